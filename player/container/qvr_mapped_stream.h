// A recording read through a read-only memory map. Its byte-stream functions copy out of
// the map like read() would, and the packet reader takes its packets in place through
// qvr_stream_view instead of copying them. The stream keeps its file open, so that it can
// go back to reading with read() at any position, and, when asked, to read several
// packets at a time into a buffer of the stream. The map is guarded (qvr_map_guard.h):
// when the file shrinks or fails under it, what was read from then on is void, which
// qvr_stream_status tells; a copy out of the map (read) fails at once.
#pragma once

#include "player/container/qvr_primitives.h"

#include <cstdint>
#include <cstdio>

// Makes `stream` a mapped stream over `handle`, a regular file opened for reading, at
// offset 0. False, with `handle` and `stream` untouched, when the file cannot be mapped
// (empty, too large for the address space, or no guard for it); read it with read() then.
bool qvr_mapped_stream_open(FILE* handle, QvrIoStream* stream);

// The file handle of a stream made by qvr_mapped_stream_open, or none.
FILE* qvr_mapped_stream_handle(const QvrIoStream* stream);

// True for a stream made by qvr_mapped_stream_open.
bool qvr_is_mapped_stream(const QvrIoStream* stream);

// Unmaps the file, closes its handle and clears the stream.
void qvr_mapped_stream_close(QvrIoStream* stream);

// Reads from now on through the map (true) or through read() (false), from the position
// reached. False when the stream has no map.
bool qvr_mapped_stream_use_map(QvrIoStream* stream, bool use);

// While reading with read(): takes several packets per read() into a buffer of the
// stream (true), or only what each read asks for (false, the default). What was read
// ahead is served even if the file shrinks meanwhile: a reader that turns this on checks
// qvr_stream_status(stream, true) once it is done. False when the stream has no map.
bool qvr_mapped_stream_read_ahead(QvrIoStream* stream, bool on);
bool qvr_mapped_stream_reads_ahead(const QvrIoStream* stream);

// While reading ahead with read(): has a thread of its own read the next chunks while the
// caller parses (true), or reads them on the caller's thread when it needs them (false,
// the default), for a reader that goes through the whole file once: the thread's reads
// run beside the caller's work. What is borrowed, read, served after a shrink and
// reported stays as without it; packets larger than 64 KiB are read instead of borrowed.
// The thread is started at the first read that needs it and stopped (and joined) when
// this is turned off, reading ahead is turned off, the map is switched to, or the stream
// is closed. False when the stream has no map.
bool qvr_mapped_stream_read_on_thread(QvrIoStream* stream, bool on);
bool qvr_mapped_stream_reads_on_thread(const QvrIoStream* stream);

// Points `*bytes` at the `size` bytes at the stream's position, inside the map, and moves
// the position past them. Returns `size`; QVR_ERROR_EOF when the file ends first (the
// position is then at its end); 0 when the stream does not read through a map, so the
// caller reads the bytes instead. The bytes stay valid until the stream is closed.
int32_t qvr_stream_view(const QvrIoStream* stream, int32_t size, const uint8_t** bytes);

// Like qvr_stream_view for a stream made by qvr_mapped_stream_open that reads with read()
// and reads ahead:
// points `*bytes` at the next `size` bytes inside the stream's read-ahead buffer, reading
// them first when needed. Those bytes stay valid only until the stream is next read,
// moved or switched. Returns `size`; QVR_ERROR_EOF when the file ends first (the position
// is then at its end); QVR_ERROR_READ_FAILED when a read failed; 0 when the stream reads
// through its map, does not read ahead, is no such stream, or `size` is beyond the buffer,
// so the caller reads
// the bytes instead.
int32_t qvr_stream_borrow(const QvrIoStream* stream, int32_t size, const uint8_t** bytes);

// What read() has brought into the process of a stream made by qvr_mapped_stream_open (the
// map's bytes are not read()): the calls, the bytes they gave, and how far they reach from
// the file's start without a gap, as they came in order (the file's size once a reader has
// gone through all of it). Zeros for any other stream.
struct QvrReadCount {
    uint64_t reads;
    uint64_t bytes;
    uint64_t from_start;
};
QvrReadCount qvr_stream_read_count(const QvrIoStream* stream);

// 0 while every byte taken through the stream's map came from the file (and for a stream
// without a map); QVR_ERROR_EOF once the file has become shorter than it was when mapped,
// QVR_ERROR_READ_FAILED when a page of it could not be read. The file's size is looked at
// only after a failed page, or with `check_size`: the system's own copies out of the map
// (writing it to another file) fail without marking it.
int32_t qvr_stream_status(const QvrIoStream* stream, bool check_size);
