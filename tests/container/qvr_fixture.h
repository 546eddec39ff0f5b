// Hand-made recordings for the reader's tests: the recorder's header layout and data
// packets assembled in memory, with every field reachable so a test can break one.
#pragma once

#include "player/container/qvr_file.h"
#include "player/container/qvr_guids.h"
#include "player/container/qvr_primitives.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvrtest {

// Closes a recording a test opened (none is fine) and forgets it.
void close_recording(QvrFile** recording);

using Bytes = std::vector<uint8_t>;

void put8(Bytes& out, uint8_t value);
void put16(Bytes& out, uint16_t value);
void put32(Bytes& out, uint32_t value);
void put64(Bytes& out, uint64_t value);
void put_guid(Bytes& out, const QvrGuid& guid);
void set16(Bytes& out, size_t at, uint16_t value);
void set32(Bytes& out, size_t at, uint32_t value);
void set64(Bytes& out, size_t at, uint64_t value);

QvrGuid guid_of(int32_t type); // the first GUID of a type code
extern const QvrGuid kUnknownGuid;
extern const QvrGuid kFileId;

// A whole object: its 24-byte header, then `body`.
Bytes object(const QvrGuid& guid, const Bytes& body);

struct FileProperties {
    uint32_t min_packet_size = 32768;
    uint32_t max_packet_size = 32768;
    uint64_t preroll = 0;
    uint32_t flags = 2; // seekable
    uint64_t play_duration = 0;
    uint64_t send_duration = 0;
};
Bytes file_properties(const FileProperties& properties, uint64_t packets);

struct VideoStream {
    uint8_t stream = 2;
    uint32_t width = 352;
    uint32_t height = 288;
    uint32_t encoded_width = 0; // 0: the same as width
    uint8_t reserved_flags = 2;
};
Bytes video_stream_properties(const VideoStream& video);
// Mono 8000 Hz MS ADPCM, block align 256, 32 extra bytes: 128 bytes in all.
Bytes audio_stream_properties(uint8_t stream = 1);
Bytes header_extension(const std::vector<Bytes>& sub_objects = {});
Bytes codec_list(); // 184 bytes, the video FourCC in its last 4
// The recorder's settings object: 24 + 4 + 1 (audio channel definition) + 11 + room.
Bytes settings_object(uint8_t audio_definition, size_t room);

// One payload as the recorder writes it (1-byte object number, 4-byte offset, 8 bytes of
// replicated data: media object size and presentation time).
struct Payload {
    uint8_t stream = 2;
    bool key = false;
    uint8_t object = 0;
    uint32_t offset = 0;
    uint32_t object_size = 0; // 0: the data's size
    uint32_t time = 0;        // presentation time, preroll included
    Bytes data;
};
// Recorder packets of `size` bytes, padded: 11-byte header + 17-byte payload headers, or
// 10-byte header + one 15-byte payload header.
Bytes multi_packet(uint32_t send_time, uint16_t duration, const std::vector<Payload>& payloads,
                   uint32_t size = 32768);
Bytes single_packet(uint32_t send_time, uint16_t duration, const Payload& payload,
                    uint32_t size = 32768);

struct Recording {
    std::vector<Bytes> objects; // header sub-objects, in file order
    int64_t object_count = -1;  // -1: objects.size()
    std::vector<Bytes> packets;
    int64_t packets_count = -1; // -1: packets.size(), patched into the file properties
    int64_t total_packets = -1; // data object field; -1: the same as packets_count
    int64_t packet_bytes = -1;  // bytes of packets behind the header; -1: the packets'
    QvrGuid data_file_id = kFileId;
    int audio_definition_byte = 0; // forced at offset 649; -1 leaves it alone

    Bytes header() const; // the header object
    Bytes bytes() const;  // header, data object header, packets
    void write(const std::string& path) const;
};

struct RecordingOptions {
    bool audio = true;
    VideoStream video;
    FileProperties properties;
    uint8_t audio_definition = 0;
    size_t settings_room = 32000;
};
// Header at the recorder's offsets: file properties 30, extension 134, video 180, audio
// 309, codec list 437, settings 621 (byte 649). Without audio the objects behind move up.
Recording recorder_recording(const RecordingOptions& options = {});

// A file path under the test program's temp folder, removed when the object dies.
struct TempPath {
    explicit TempPath(const std::string& name);
    ~TempPath();
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    std::string path;
};

// An in-memory stream for QvrIoStream tests: at most `chunk` bytes per read, and an
// error instead of data once `fail_at` bytes were delivered.
struct MemoryStream {
    Bytes bytes;
    size_t position = 0;
    size_t chunk = SIZE_MAX;
    size_t fail_at = SIZE_MAX;
    QvrIoStream stream();
};

} // namespace qvrtest
