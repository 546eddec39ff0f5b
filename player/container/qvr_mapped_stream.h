// A recording read through a read-only memory map. Its byte-stream functions copy out of
// the map like read() would, and the packet reader takes its packets in place through
// qvr_stream_view instead of copying them. The stream keeps its file open, so that it can
// go back to reading with read() at any position.
#pragma once

#include "container/qvr_primitives.h"

#include <cstdint>
#include <cstdio>

// Makes `stream` a mapped stream over `handle`, a regular file opened for reading, at
// offset 0. False, with `handle` and `stream` untouched, when the file cannot be mapped
// (empty, or too large for the address space); read it with read() then.
bool qvr_mapped_stream_open(FILE* handle, QvrIoStream* stream);

// True for a stream made by qvr_mapped_stream_open.
bool qvr_is_mapped_stream(const QvrIoStream* stream);

// Unmaps the file, closes its handle and clears the stream.
void qvr_mapped_stream_close(QvrIoStream* stream);

// Reads from now on through the map (true) or through read() (false), from the position
// reached. False when the stream has no map.
bool qvr_mapped_stream_use_map(QvrIoStream* stream, bool use);

// Points `*bytes` at the `size` bytes at the stream's position, inside the map, and moves
// the position past them. Returns `size`; QVR_ERROR_EOF when the file ends first (the
// position is then at its end); 0 when the stream does not read through a map, so the
// caller reads the bytes instead. The bytes stay valid until the stream is closed.
int32_t qvr_stream_view(const QvrIoStream* stream, int32_t size, const uint8_t** bytes);
