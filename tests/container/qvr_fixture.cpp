/*
 * Builds small ASF-style recordings in memory, byte by byte, for tests to parse. The put functions
 * append little-endian fields, object wraps a body with its GUID and size, and the builders above
 * them produce the individual header objects and packets. A Recording collects these parts. Its
 * bytes method joins them and fills in the file size and packet count, which are known only then,
 * while its override fields let a test write figures that do not match the content. TempPath and
 * MemoryStream then provide a file name or a read callback.
 */
#include "qvr_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qvrtest {

// Takes the address of the caller's pointer so that it can be cleared, leaving no pointer to a
// closed recording.
void close_recording(QvrFile** recording) {
    qvr_file_close(*recording);
    *recording = nullptr;
}

namespace {

struct GuidOfType {
    int32_t type;
    QvrGuid guid;
};

// guid_of searches this table; a type used by a builder must have an entry here.
constexpr GuidOfType kGuids[] = {
    {QVR_GUID_HEADER,
     {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}}},
    {QVR_GUID_DATA, {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}}},
    {QVR_GUID_INDEX,
     {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}}},
    {QVR_GUID_FILE_PROPERTIES,
     {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}}},
    {QVR_GUID_STREAM_PROPERTIES,
     {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}}},
    {QVR_GUID_CONTENT_DESCRIPTION,
     {0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}}},
    {QVR_GUID_HEADER_EXTENSION,
     {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}}},
    {QVR_GUID_MARKER,
     {0xF487CD01, 0xA951, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}}},
    {QVR_GUID_CODEC_LIST,
     {0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}}},
    {QVR_GUID_PADDING,
     {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}}},
    {QVR_GUID_EXTENDED_STREAM_PROPERTIES,
     {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}}},
    {QVR_GUID_STREAM_TYPE_AUDIO,
     {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}}},
    {QVR_GUID_STREAM_TYPE_VIDEO,
     {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}}},
    {QVR_GUID_STREAM_TYPE_BINARY,
     {0x3AFB65E2, 0x47EF, 0x40F2, {0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43}}},
};

// ASF_No_Error_Correction and ASF_Reserved_1, as ASF files carry them.
constexpr QvrGuid kNoErrorCorrection{
    0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr QvrGuid kExtensionReserved{
    0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
// Written low byte first, it becomes 4D 50 34 53, which reads MP4S in the file.
constexpr uint32_t kFourCcMp4s = 0x5334504D; // "MP4S"

// Writes one 16-bit unit per char, so it suits plain ASCII text. No terminator is added; callers
// include it in the text where they want one.
void put_utf16(Bytes& out, const std::string& text) {
    for (char c : text) {
        put16(out, static_cast<uint8_t>(c));
    }
}

// The fixed part takes 54 bytes: two GUIDs, an 8-byte time offset, two 4-byte lengths, 2 bytes of
// flags and 4 reserved. The type-specific data follows.
Bytes stream_properties(const QvrGuid& type, uint8_t stream, const Bytes& specific) {
    Bytes body;
    put_guid(body, type);
    put_guid(body, kNoErrorCorrection);
    put64(body, 0);
    put32(body, static_cast<uint32_t>(specific.size()));
    // No error correction data follows, in line with the GUID above.
    put32(body, 0);
    put16(body, stream);
    put32(body, 0);
    body.insert(body.end(), specific.begin(), specific.end());
    return object(guid_of(QVR_GUID_STREAM_PROPERTIES), body);
}

// Writes 15 bytes, or 17 with the length field. The field widths must agree with the 0x5D byte
// that both packet builders write.
void put_payload_header(Bytes& out, const Payload& payload, bool with_length) {
    // Zero means that the payload holds a whole media object; a fragment gives the size of the
    // full object instead.
    const uint32_t size =
        payload.object_size != 0 ? payload.object_size : static_cast<uint32_t>(payload.data.size());
    // The low seven bits hold the stream number and the top bit marks a key frame.
    put8(out, static_cast<uint8_t>(payload.stream | (payload.key ? 0x80 : 0)));
    put8(out, payload.object);
    put32(out, payload.offset);
    // Eight replicated bytes follow: the object's size and its time.
    put8(out, 8);
    put32(out, size);
    put32(out, payload.time);
    // Needed only when several payloads share a packet. A single payload's length follows from the
    // packet size less headers and padding.
    if (with_length) {
        put16(out, static_cast<uint16_t>(payload.data.size()));
    }
}

} // namespace

const QvrGuid kUnknownGuid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const QvrGuid kFileId{0xCAFEF00D, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};

void put8(Bytes& out, uint8_t value) {
    out.push_back(value);
}
// Low byte first, so 0x1234 becomes 34 12. The wider functions are built on this one and keep the
// same order.
void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(Bytes& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value));
    put16(out, static_cast<uint16_t>(value >> 16));
}
void put64(Bytes& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}
// The first three fields are little-endian numbers and the last eight bytes are copied as they
// stand, so 0x75B22630 begins 30 26 B2 75.
void put_guid(Bytes& out, const QvrGuid& guid) {
    put32(out, guid.data1);
    put16(out, guid.data2);
    put16(out, guid.data3);
    out.insert(out.end(), guid.data4, guid.data4 + 8);
}
// The set functions overwrite bytes already present; at throws when the position lies outside the
// buffer.
void set16(Bytes& out, size_t at, uint16_t value) {
    out.at(at) = static_cast<uint8_t>(value);
    out.at(at + 1) = static_cast<uint8_t>(value >> 8);
}
void set32(Bytes& out, size_t at, uint32_t value) {
    set16(out, at, static_cast<uint16_t>(value));
    set16(out, at + 2, static_cast<uint16_t>(value >> 16));
}
void set64(Bytes& out, size_t at, uint64_t value) {
    set32(out, at, static_cast<uint32_t>(value));
    set32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

QvrGuid guid_of(int32_t type) {
    for (const GuidOfType& known : kGuids) {
        if (known.type == type) {
            return known.guid;
        }
    }
    throw std::invalid_argument("no GUID for that type in the fixture table");
}

// The size counts the object's own header, 16 bytes of GUID and 8 of size, so an empty body gives
// 24.
Bytes object(const QvrGuid& guid, const Bytes& body) {
    Bytes out;
    put_guid(out, guid);
    put64(out, 24 + body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The body is 80 bytes, 104 with the object header. Recording::bytes patches the size at body
// offset 16 and the packet count at 32, so the order of the fields up to there must not change.
Bytes file_properties(const FileProperties& properties, uint64_t packets) {
    Bytes body;
    put_guid(body, kFileId);
    put64(body, 0);                  // file size, patched by Recording::bytes
    put64(body, 0x01D0000000000000); // creation date
    put64(body, packets);
    put64(body, properties.play_duration);
    put64(body, properties.send_duration);
    put64(body, properties.preroll);
    put32(body, properties.flags);
    put32(body, properties.min_packet_size);
    put32(body, properties.max_packet_size);
    put32(body, 2000000);
    return object(guid_of(QVR_GUID_FILE_PROPERTIES), body);
}

Bytes video_stream_properties(const VideoStream& video) {
    Bytes specific;
    // Zero means that the encoded width equals the display width; another value makes the two
    // differ.
    put32(specific, video.encoded_width != 0 ? video.encoded_width : video.width);
    put32(specific, video.height);
    put8(specific, video.reserved_flags);
    // Length of the format block that follows, which repeats it as its own first field: 4 + 4 + 4
    // + 2 + 2 and six 4-byte fields make 40.
    put16(specific, 40);
    put32(specific, 40);
    put32(specific, video.width);
    put32(specific, video.height);
    put16(specific, 1);
    put16(specific, 24);
    put32(specific, kFourCcMp4s);
    // Image size at 24 bits a pixel: 320 by 240 would give 230400.
    put32(specific, video.width * video.height * 3);
    put32(specific, 0);
    put32(specific, 0);
    put32(specific, 0);
    put32(specific, 0);
    return stream_properties(guid_of(QVR_GUID_STREAM_TYPE_VIDEO), video.stream, specific);
}

Bytes audio_stream_properties(uint8_t stream) {
    Bytes specific;
    put16(specific, 2);    // MS ADPCM
    put16(specific, 1);    // mono
    put32(specific, 8000); // samples per second
    // Follows from the block layout: 8000 samples at 500 per 256-byte block need 16 blocks a
    // second, or 4096 bytes.
    put32(specific, 4096); // bytes per second
    put16(specific, 256);  // block align
    put16(specific, 4);    // bits per sample
    // Covers the samples per block, the coefficient count and 14 coefficients of two bytes: 2 + 2
    // + 28 = 32.
    put16(specific, 32);   // extra bytes
    // A mono block has a 7-byte header holding two samples, and the other 249 bytes hold two each:
    // 498 + 2 = 500.
    put16(specific, 500);  // samples per block
    put16(specific, 7);    // coefficients
    const int16_t coefficients[14] = {256, 0,   512, -256, 0,    0,   192,
                                      64,  240, 0,   460,  -208, 392, -232};
    for (int16_t c : coefficients) {
        put16(specific, static_cast<uint16_t>(c));
    }
    return stream_properties(guid_of(QVR_GUID_STREAM_TYPE_AUDIO), stream, specific);
}

// Without sub-objects the data size is zero and the object is 46 bytes long.
Bytes header_extension(const std::vector<Bytes>& sub_objects) {
    Bytes sub;
    for (const Bytes& object : sub_objects) {
        sub.insert(sub.end(), object.begin(), object.end());
    }
    Bytes body;
    put_guid(body, kExtensionReserved);
    put16(body, 6);
    put32(body, static_cast<uint32_t>(sub.size()));
    body.insert(body.end(), sub.begin(), sub.end());
    return object(guid_of(QVR_GUID_HEADER_EXTENSION), body);
}

Bytes codec_list() {
    Bytes body;
    put_guid(body, kExtensionReserved);
    put32(body, 2);
    put16(body, 2); // audio codec entry
    // Name lengths count 16-bit units including the terminator: five letters and a zero.
    put16(body, 6);
    put_utf16(body, std::string("ADPCM") + '\0');
    put16(body, 0);
    // Two bytes of codec information follow: the same format tag that the audio stream uses.
    put16(body, 2);
    put16(body, 2);
    const std::string name = std::string("MPEG-4 Video") + '\0';
    // Name and description together always take 53 units, here 13 and 40. This keeps the list's
    // length fixed, on which the position of the audio definition byte depends.
    const std::string description(53 - name.size(), ' ');
    put16(body, 1); // video codec entry
    put16(body, static_cast<uint16_t>(name.size()));
    put_utf16(body, name);
    put16(body, static_cast<uint16_t>(description.size()));
    put_utf16(body, description);
    put16(body, 4);
    put32(body, kFourCcMp4s);
    return object(guid_of(QVR_GUID_CODEC_LIST), body);
}

// The audio definition lands at body offset 4 and the resolution code at 5. The body is 16 bytes
// plus the requested room.
Bytes settings_object(uint8_t audio_definition, size_t room) {
    Bytes body(4, 0);
    body.push_back(audio_definition);
    body.resize(body.size() + 11 + room, 0);
    body[5] = 4; // resolution code
    return object(kUnknownGuid, body);
}

Bytes multi_packet(uint32_t send_time, uint16_t duration, const std::vector<Payload>& payloads,
                   uint32_t size) {
    Bytes body;
    for (const Payload& payload : payloads) {
        put_payload_header(body, payload, true);
        body.insert(body.end(), payload.data.begin(), payload.data.end());
    }
    Bytes out;
    put8(out, 0x11); // multiple payloads, 16-bit padding length
    put8(out, 0x5D); // 1-byte replicated length, 4-byte offset, 1-byte object number
    // The packet header takes 11 bytes. One payload of 100 bytes makes a body of 117, so a
    // 256-byte packet gets 128 bytes of padding. An oversized body makes this subtraction wrap,
    // but the check below then throws.
    put16(out, static_cast<uint16_t>(size - 11 - body.size()));
    put32(out, send_time);
    put16(out, duration);
    // The top bits say that payload lengths are 16 bits wide, and the low six bits hold the number
    // of payloads, so at most 63 fit.
    put8(out, static_cast<uint8_t>(0x80 | payloads.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (out.size() > size) {
        throw std::invalid_argument("payloads do not fit the packet");
    }
    // The added zeros are the padding announced in the header.
    out.resize(size, 0);
    return out;
}

Bytes single_packet(uint32_t send_time, uint16_t duration, const Payload& payload, uint32_t size) {
    Bytes out;
    // A single payload with a 16-bit padding length.
    put8(out, 0x10);
    put8(out, 0x5D);
    // Without the payload count the packet header is 10 bytes, and the payload header without its
    // length is 15.
    put16(out, static_cast<uint16_t>(size - 10 - 15 - payload.data.size()));
    put32(out, send_time);
    put16(out, duration);
    put_payload_header(out, payload, false);
    out.insert(out.end(), payload.data.begin(), payload.data.end());
    if (out.size() > size) {
        throw std::invalid_argument("payload does not fit the packet");
    }
    out.resize(size, 0);
    return out;
}

Bytes Recording::header() const {
    Bytes sub;
    for (const Bytes& o : objects) {
        sub.insert(sub.end(), o.begin(), o.end());
    }
    Bytes out;
    put_guid(out, guid_of(QVR_GUID_HEADER));
    // The header's own fields take 30 bytes: GUID 16, size 8, object count 4 and two reserved
    // bytes.
    put64(out, 30 + sub.size());
    // A count of zero or more replaces the real one, so a test can announce a wrong number of
    // objects.
    put32(out, static_cast<uint32_t>(object_count >= 0 ? object_count : objects.size()));
    put8(out, 1);
    put8(out, 2);
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

Bytes Recording::bytes() const {
    const uint64_t count = packets_count >= 0 ? packets_count : packets.size();
    Bytes out = header();
    uint64_t packet_bytes = 0;
    for (const Bytes& p : packets) {
        packet_bytes += p.size();
    }
    // Replaces the announced size only; the packets themselves are still written in full.
    if (this->packet_bytes >= 0) {
        packet_bytes = static_cast<uint64_t>(this->packet_bytes);
    }
    // 50 is the data object's fixed part: 24 for the object header, 16 for the file id, 8 for the
    // packet count and 2 reserved.
    const uint64_t file_size = out.size() + 50 + packet_bytes;
    // Patch the first file properties object: file size and packet count.
    const QvrGuid fp = guid_of(QVR_GUID_FILE_PROPERTIES);
    for (size_t at = 30; at + 24 <= out.size();) {
        QvrObject o;
        qvr_parse_object_header(out.data() + at, &o);
        // A size under 24 could keep the walk from advancing, and one past the end would lead it
        // out of the buffer, so damaged headers stay unpatched.
        if (o.size < 24 || at + o.size > out.size()) {
            break;
        }
        if (qvr_guid_equal(&o.guid, &fp) && o.size >= 104) {
            // Past the 24-byte object header, the file id takes 16 bytes; the size and the
            // creation date then put the packet count at 32.
            set64(out, at + 24 + 16, file_size);
            set64(out, at + 24 + 32, count);
            break;
        }
        at += o.size;
    }
    put_guid(out, guid_of(QVR_GUID_DATA));
    put64(out, 50 + packet_bytes);
    put_guid(out, data_file_id);
    // This override changes the data object's count alone, so it can disagree with the one in the
    // file properties.
    put64(out, total_packets >= 0 ? static_cast<uint64_t>(total_packets) : count);
    put16(out, 0x0101);
    for (const Bytes& p : packets) {
        out.insert(out.end(), p.begin(), p.end());
    }
    // With audio and an empty header extension, the parts before the settings object take 30 + 104
    // + 46 + 129 + 128 + 184 = 621 bytes. Its 24-byte header and four leading bytes put the audio
    // definition at 649. Other layouts move the object, but this write stays at 649.
    if (audio_definition_byte >= 0 && out.size() > 649) {
        out[649] = static_cast<uint8_t>(audio_definition_byte);
    }
    return out;
}

void Recording::write(const std::string& path) const {
    const Bytes data = bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // A failed open also leaves the stream in an error state, so this check covers it too.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

Recording recorder_recording(const RecordingOptions& options) {
    Recording recording;
    // The packet count of zero is a placeholder that Recording::bytes replaces. The order and
    // sizes of the objects from here on determine where the audio definition byte falls.
    recording.objects.push_back(file_properties(options.properties, 0));
    recording.objects.push_back(header_extension());
    recording.objects.push_back(video_stream_properties(options.video));
    if (options.audio) {
        recording.objects.push_back(audio_stream_properties());
    }
    recording.objects.push_back(codec_list());
    recording.objects.push_back(settings_object(options.audio_definition, options.settings_room));
    recording.audio_definition_byte = options.audio_definition;
    return recording;
}

TempPath::TempPath(const std::string& name) {
    // Null when no test is running, in which case a fixed word takes the test's place.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("fixture");
    // Names of parameterised tests contain slashes, which would be taken for folders.
    std::replace(test.begin(), test.end(), '/', '_');
    // The process id keeps test programs running at the same time apart.
    path = testing::TempDir() + "qvr-" + std::to_string(getpid()) + "-" + test + "-" + name;
}

TempPath::~TempPath() {
    // The result is ignored, as a test may never have created the file.
    std::remove(path.c_str());
}

namespace {

int32_t memory_read(void* opaque, uint8_t* buffer, int32_t size) {
    auto* memory = static_cast<MemoryStream*>(opaque);
    if (memory->position >= memory->fail_at) {
        return -1;
    }
    // Delivers at most chunk bytes a call, so that readers have to cope with short reads.
    size_t count = std::min<size_t>(static_cast<size_t>(size), memory->chunk);
    // The inner minimum keeps the subtraction from wrapping when a seek went past the end; the
    // count is then zero, which means end of data.
    count =
        std::min(count, memory->bytes.size() - std::min(memory->position, memory->bytes.size()));
    // Bytes before the failure point are still delivered. With fail_at 100 and position 90, a
    // request for 64 gives 10 and the next call fails.
    count = std::min(count, memory->fail_at - memory->position);
    std::memcpy(buffer, memory->bytes.data() + memory->position, count);
    memory->position += count;
    return static_cast<int32_t>(count);
}

// Positions past the end are accepted. Success is reported as 0, not as the new position.
int64_t memory_seek(void* opaque, int64_t offset) {
    auto* memory = static_cast<MemoryStream*>(opaque);
    if (offset < 0) {
        return -1;
    }
    memory->position = static_cast<size_t>(offset);
    return 0;
}

} // namespace

// The stream refers to this object through its last field, so the object must stay in place for as
// long as the stream is used.
QvrIoStream MemoryStream::stream() {
    return QvrIoStream{memory_read, nullptr, memory_seek, this};
}

} // namespace qvrtest
