// One open container file: the parsed header, the file properties and the stream table.
// The same record serves a recording opened for reading and an output file opened for
// writing. The file record itself is made with new (value-initialised, so fields added
// to it start zeroed); every record it points to, `index` included, is allocated with
// malloc and released by qvr_file_close with free.
#pragma once

#include "player/container/qvr_guids.h"
#include "player/container/qvr_primitives.h"

#include <cstdint>
#include <memory>

inline constexpr int32_t QVR_STREAM_NONE = 0;
inline constexpr int32_t QVR_STREAM_AUDIO = 1;
inline constexpr int32_t QVR_STREAM_VIDEO = 2;
inline constexpr int32_t QVR_STREAM_COMMAND = 3;
inline constexpr int32_t QVR_STREAM_OTHER = 255;

inline constexpr uint16_t QVR_STREAM_FLAG_FORMAT = 0x1;   // type-specific record present
inline constexpr uint16_t QVR_STREAM_FLAG_EMBEDDED = 0x2; // came from an extended record
inline constexpr uint16_t QVR_STREAM_FLAG_EXTENDED = 0x4; // extended record present

inline constexpr uint32_t QVR_FILE_FLAG_SEEKABLE = 0x2;
// The recorder's audio channel definition: the low 4 bits of the byte at this offset, 0-4.
inline constexpr uint64_t QVR_AUDIO_DEFINITION_OFFSET = 649;
inline constexpr int32_t QVR_MAX_AUDIO_DEFINITION = 4;
inline constexpr int QVR_MAX_STREAMS = 128;

// From the WAVEFORMATEX of an audio stream.
struct QvrAudioFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
    uint8_t* extra; // inside the header buffer
};

// The BITMAPINFOHEADER of a video stream.
struct QvrVideoFormat {
    uint32_t bmi_size;
    uint32_t bmi_width;
    uint32_t bmi_height;
    uint16_t bmi_planes;
    uint16_t bmi_bit_count;
    uint32_t bmi_compression;
    uint32_t bmi_image_size;
    uint32_t bmi_x_pels_per_meter;
    uint32_t bmi_y_pels_per_meter;
    uint32_t bmi_colors_used;
    uint32_t bmi_colors_important;
    uint8_t* extra; // the bytes after the 40-byte BITMAPINFOHEADER, inside the header buffer
};

struct QvrExtendedStreamProperties {
    uint64_t start_time;
    uint64_t end_time;
    uint32_t data_bitrate;
    uint32_t buffer_size;
    uint32_t initial_buffer_fullness;
    uint32_t alt_data_bitrate;
    uint32_t alt_buffer_size;
    uint32_t alt_initial_buffer_fullness;
    uint32_t max_object_size;
    uint32_t flags;
    uint16_t stream_number;
    uint16_t language_index;
    uint64_t avg_time_per_frame;
    uint16_t stream_name_count;
    uint16_t payload_extension_system_count;
};

struct QvrStreamInfo {
    uint32_t type;  // QVR_STREAM_*
    uint16_t flags; // QVR_STREAM_FLAG_*
    void* format;   // QvrAudioFormat or QvrVideoFormat, by type
    QvrExtendedStreamProperties* extended;
};

struct QvrHeaderExtension {
    QvrObject object;
    QvrGuid reserved_guid;
    uint16_t reserved_u16;
    uint32_t data_size;
    uint8_t* data;
    QvrObject* first;
    QvrObject* last;
};

struct QvrHeader {
    QvrObject object; // the header object itself
    uint16_t object_count;
    uint8_t reserved1;
    uint8_t reserved2;
    QvrHeaderExtension* extension;
    QvrObject* first; // the other sub-objects, in file order
    QvrObject* last;
    uint8_t* buffer;      // the header's bytes after its first 30 (inside `bytes`)
    uint64_t buffer_size; // header size - 30
    // The whole header object as read, followed by the 50-byte data object header once
    // it was read: the bytes an output file's header is made from.
    uint8_t* bytes;
    uint64_t bytes_size;
};

struct QvrDataObject {
    QvrObject object;
    QvrGuid file_id;
    uint64_t total_packets;
    uint16_t reserved;
    uint64_t packets_position; // file offset of the first packet
};

struct QvrFile {
    char* path; // when set, closing the file also closes its file stream
    QvrIoStream stream;
    uint64_t position; // bytes consumed; header size + 50 after a successful open
    QvrHeader* header;
    QvrDataObject* data;
    void* index; // never filled while reading a recording
    uint64_t data_position;
    uint64_t index_position;
    QvrGuid file_id;
    uint64_t file_size;
    uint64_t creation_date;
    uint64_t data_packets_count;
    uint64_t play_duration; // 100-ns units
    uint64_t send_duration; // 100-ns units
    uint64_t preroll;       // milliseconds
    uint32_t flags;         // QVR_FILE_FLAG_*
    uint32_t packet_size;
    uint32_t max_bitrate;
    QvrStreamInfo streams[QVR_MAX_STREAMS];
    uint64_t packets_read; // data packets read so far
    // What the writers need of a recording: the low 4 bits of the byte at offset 649
    // (0-4), and the file offset and size of the audio stream properties object, which
    // the channel files leave out (0 when there is none).
    int32_t audio_channel_definition;
    uint64_t audio_spo_position;
    uint64_t audio_spo_size;
    // A recording cut short (see qvr_cut_short.h): the packets its header announces, more
    // than data_packets_count, and where its last whole packet ends; both 0 otherwise.
    uint64_t packets_announced;
    uint64_t readable_ms;
    // The state of an output file's writer follows here.
};

enum QvrOpenMode : int32_t {
    QVR_FOR_READING = 0,        // "rb", a regular file only; checks the audio channel definition
    QVR_FOR_WRITING = 1,        // "wb+"
    QVR_FOR_WRITING_CREATE = 2, // "wb+" on a new file: fails when the name exists, even as a link
};

// Opens `path` (UTF-8 bytes) and returns a zeroed file object around its stream, or
// none. Anything but a regular file (a FIFO, a device, a folder) is refused for reading,
// without waiting on it. A recording whose audio channel definition (low 4 bits of the
// byte at offset 649) is above 4 is refused with a "Warning" message box.
QvrFile* qvr_file_open(const char* path, int32_t mode);

// Frees the header tree, the data object, the index, the stream formats, closes the
// stream when `path` is set, and frees the object. Accepts none.
void qvr_file_close(QvrFile* file);

// A file object owned by its holder.
struct QvrFileClose {
    void operator()(QvrFile* file) const { qvr_file_close(file); }
};
using QvrFilePtr = std::unique_ptr<QvrFile, QvrFileClose>;

// A regular file opened for reading has a guarded read-only memory map, but is read with
// read() until asked: through the map a file that shrinks or fails while it is open gives
// read errors, not a signal. Switches its reading to the map (true) or back to read()
// (false) from the position reached; false when the file has no map.
bool qvr_file_use_map(QvrFile* file, bool use);

// While reading with read(), a reader that goes through the whole recording can have it
// read several packets per read() (true; off by default). Packets read ahead are served
// even if the file shrinks meanwhile, so such a reader checks the file once it is done
// (qvr_stream_status with its size checked). False when the file has no map.
bool qvr_file_read_ahead(QvrFile* file, bool on);
bool qvr_file_reads_ahead(const QvrFile* file);
// And has a thread of its own do those reads beside the caller's work (true; off by
// default), for a reader whose own work is the longer part (the split). False when the
// file has no map.
bool qvr_file_read_on_thread(QvrFile* file, bool on);
bool qvr_file_reads_on_thread(const QvrFile* file);

// The size of the file on disk now, or -1 when it is not known (a stream not opened by
// qvr_file_open).
int64_t qvr_file_size_on_disk(const QvrFile* file);
