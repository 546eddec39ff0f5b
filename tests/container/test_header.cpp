// Opening a recording: header object, header extension, file properties, stream table,
// data object header and the recorder's own checks.
#include "platform/ui/message_box.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_file.h"
#include "player/container/qvr_header.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace qvrtest;

namespace {

// One message box the opener asked for, as the handler installed by SetUp received it. Tests read
// the vector size as the number of boxes shown.
struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned type;
};

// Gives each test one file path, one open recording and a record of the message boxes shown. Every
// open() rewrites the same file and closes the recording held before it, so a test that needs two
// at once must take the first pointer out of recording_.
class QvrHeaderTest : public testing::Test {
protected:
    void SetUp() override {
        // The handler replaces the real message box, so no test waits for a click. It captures
        // this and therefore must be gone before the fixture is; the handler it displaces is kept
        // for TearDown to put back.
        previous_ = ui::SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, unsigned type) {
                messages_.push_back({text, caption, type});
                return IDOK;
            });
    }
    void TearDown() override {
        // Closing comes first so that the recording is released while path_ still exists and while
        // a box shown during closing would still be caught by the handler.
        close_recording();
        ui::SetMessageBoxHandler(previous_);
    }

    int32_t open(const Recording& recording) { return open(recording.bytes()); }
    // Writes the bytes, closes the recording left from an earlier call and returns the opener's
    // own code: 1 on success, a QVR_ERROR_ value otherwise. Without the close, the pointer to the
    // earlier recording would be overwritten and lost.
    int32_t open(const Bytes& bytes) {
        write_bytes(bytes);
        close_recording();
        return qvr_open_recording(path_.path.c_str(), &recording_);
    }
    void close_recording() {
        // Also runs when recording_ is null, on the first open() of a test and after a refused
        // one. Resetting the pointer keeps TearDown from closing the same recording twice.
        qvr_file_close(recording_);
        recording_ = nullptr;
    }
    // Returns nothing because the ASSERT macros of GoogleTest can only be used in void functions.
    // Closing the stream flushes the bytes before the opener reads them.
    void write_bytes(const Bytes& bytes) {
        FILE* out = std::fopen(path_.path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }

    TempPath path_{"recording.qvr"};
    QvrFile* recording_ = nullptr; // the recording open() opened last
    std::vector<ShownMessage> messages_;
    ui::MessageBoxHandler previous_;
};

RecordingOptions without_audio() {
    RecordingOptions options;
    options.audio = false;
    return options;
}

// One packet with a single key-frame payload of stream 2. The payload time equals the send time,
// so the presentation time a test expects is send_time minus the preroll, for example 3100 - 3000
// = 100.
Bytes packet_at(uint32_t send_time) {
    Payload payload;
    payload.stream = 2;
    payload.key = true;
    payload.time = send_time;
    payload.data.assign(100, 0x5A);
    return single_packet(send_time, 40, payload);
}

// Builds one extended record by hand. The fixed part is 64 bytes after the 24-byte object header,
// so names start at offset 88, followed by the optional extension entry with its data and then the
// embedded object. The malformed cases patch fields by these offsets, so a change of the layout
// here moves them.
Bytes extended_stream_properties(uint16_t stream, const std::vector<std::string>& names,
                                 const Bytes& embedded = {}, uint32_t extension_info = 0) {
    Bytes body;
    put64(body, 0);
    put64(body, 0);
    for (int i = 0; i < 7; ++i) {
        // Seven different values, 1000 to 1006, so that a field read from a neighbouring place is
        // noticed; the last one is checked later as max_object_size 1006.
        put32(body, 1000 + i);
    }
    put32(body, 0); // flags
    put16(body, stream);
    put16(body, 0);
    // Read back as avg_time_per_frame.
    put64(body, 333333);
    // Sits at body offset 60, which is offset 84 of the object; one malformed case raises it to 1
    // without adding a name.
    put16(body, static_cast<uint16_t>(names.size()));
    // At most one extension entry is written, and the count must agree with the block below or the
    // parser would take other bytes for an entry.
    put16(body, extension_info != 0 ? 1 : 0);
    for (const std::string& name : names) {
        // Each name is a 16-bit zero, a 16-bit byte length and the bytes without a terminator, so
        // "cam" takes 2 + 2 + 3 = 7 bytes.
        put16(body, 0);
        put16(body, static_cast<uint16_t>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
    }
    if (extension_info != 0) {
        put_guid(body, kUnknownGuid);
        put16(body, 0);
        // The length stands 16 + 2 = 18 bytes into the entry, after the GUID and the 16-bit field;
        // that many zero bytes follow it.
        put32(body, extension_info);
        body.resize(body.size() + extension_info, 0);
    }
    // The embedded object comes last, so whatever remains after the names and extension entries is
    // read as that object.
    body.insert(body.end(), embedded.begin(), embedded.end());
    return object(guid_of(QVR_GUID_EXTENDED_STREAM_PROPERTIES), body);
}

// Walks through everything a good open leaves behind: positions, the file properties, the object
// list, the stream table and the raw header copy, and then reads a packet to show that the file
// stands at the first one.
TEST_F(QvrHeaderTest, RecorderRecordingOpensAtItsFirstPacket) {
    RecordingOptions options;
    options.properties.preroll = 3000;
    Recording recording = recorder_recording(options);
    recording.packets = {packet_at(3100), packet_at(3140)};
    const Bytes bytes = recording.bytes();
    ASSERT_EQ(open(bytes), 1);

    QvrFile* file = recording_;
    ASSERT_NE(file, nullptr);
    // The data object's own header takes 50 bytes, so the first packet begins at 32661 + 50 =
    // 32711.
    const uint64_t header_size = 32661;
    EXPECT_EQ(file->header->object.size, header_size);
    EXPECT_EQ(file->position, header_size + 50);
    EXPECT_EQ(file->data_position, header_size);
    // No index was found, which is recorded as position 0.
    EXPECT_EQ(file->index_position, 0u);
    EXPECT_EQ(file->data->packets_position, header_size + 50);
    EXPECT_EQ(file->data_packets_count, 2u);
    EXPECT_EQ(file->file_size, bytes.size());
    EXPECT_EQ(file->packet_size, 32768u);
    EXPECT_EQ(file->preroll, 3000u);
    EXPECT_EQ(file->flags, 2u);
    EXPECT_EQ(file->max_bitrate, 2000000u);
    EXPECT_EQ(qvr_guid_equal(&file->file_id, &kFileId), 1);
    // Counts all six sub-objects, the header extension included, while the linked list checked
    // below holds only five.
    EXPECT_EQ(file->header->object_count, 6);
    EXPECT_EQ(file->header->reserved1, 1);
    EXPECT_EQ(file->header->reserved2, 2);

    // Sub-objects in file order, the extension kept apart.
    std::vector<int32_t> types;
    for (QvrObject* o = file->header->first; o != nullptr; o = o->next) {
        types.push_back(o->type);
        // Each object starts with a 24-byte header, a 16-byte GUID and a 64-bit size. The size
        // covers that header, hence datalen is size - 24.
        EXPECT_EQ(o->data, o->full + 24);
        EXPECT_EQ(o->datalen, o->size - 24);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{QVR_GUID_FILE_PROPERTIES, QVR_GUID_STREAM_PROPERTIES,
                                           QVR_GUID_STREAM_PROPERTIES, QVR_GUID_CODEC_LIST,
                                           QVR_GUID_UNKNOWN}));
    ASSERT_NE(file->header->extension, nullptr);
    // The header object's fixed part is 30 bytes and the file properties take 104, so the
    // extension starts at 134.
    EXPECT_EQ(file->header->extension->object.full - file->header->bytes, 134);
    EXPECT_EQ(file->header->extension->data_size, 0u);

    // The table is indexed by stream number: audio is stream 1 and video stream 2, although the
    // video object comes first in the file.
    const QvrStreamInfo& audio = file->streams[1];
    ASSERT_EQ(audio.type, static_cast<uint32_t>(QVR_STREAM_AUDIO));
    EXPECT_EQ(audio.flags, QVR_STREAM_FLAG_FORMAT);
    const auto* wave = static_cast<const QvrAudioFormat*>(audio.format);
    EXPECT_EQ(wave->format_tag, 2);
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->samples_per_second, 8000u);
    EXPECT_EQ(wave->block_align, 256);
    EXPECT_EQ(wave->bits_per_sample, 4);
    EXPECT_EQ(wave->extra_size, 32);
    // For format tag 2, a mono block of 256 bytes has a 7-byte preamble holding two samples, and
    // each later byte holds two more: (256 - 7) * 2 + 2 = 500.
    EXPECT_EQ(qvr_get_u16(wave->extra), 500); // samples per block

    const QvrStreamInfo& video = file->streams[2];
    ASSERT_EQ(video.type, static_cast<uint32_t>(QVR_STREAM_VIDEO));
    const auto* bmi = static_cast<const QvrVideoFormat*>(video.format);
    EXPECT_EQ(bmi->bmi_size, 40u);
    EXPECT_EQ(bmi->bmi_width, 352u);
    EXPECT_EQ(bmi->bmi_height, 288u);
    EXPECT_EQ(bmi->bmi_compression, 0x5334504Du);
    // The video object starts at 180, its type-specific data 78 bytes later, and that data is 11
    // bytes followed by the 40-byte bitmap header. With nothing extra, the pointer lands at 309,
    // just past the object.
    EXPECT_EQ(bmi->extra - file->header->bytes, 180 + 78 + 51);

    // The audio object follows the video object directly, at 180 + 129 = 309. Its 128 bytes are 78
    // fixed, 18 of wave format and 32 of extra data.
    EXPECT_EQ(recording_->audio_spo_position, 309u);
    EXPECT_EQ(recording_->audio_spo_size, 128u);
    EXPECT_EQ(recording_->audio_channel_definition, 0);
    int32_t count = -1;
    ASSERT_TRUE(qvr_count_media_streams(recording_, &count));
    EXPECT_EQ(count, 2);

    // The raw header and data object header, as the output headers are made from them.
    uint64_t size = 0;
    const uint8_t* raw = qvr_header_bytes(file, &size);
    ASSERT_NE(raw, nullptr);
    // The copy holds the header object and the 50-byte data object header without any packet, byte
    // for byte as in the file.
    ASSERT_EQ(size, header_size + 50);
    EXPECT_EQ(std::memcmp(raw, bytes.data(), size), 0);

    QvrPacket* packet = qvr_packet_create(file, 1);
    // A successful read returns the full packet size. The payload time 3100 less the preroll 3000
    // gives the presentation time 100, while the send time stays as stored.
    EXPECT_EQ(qvr_get_packet(file, packet, nullptr), 32768);
    EXPECT_EQ(packet->send_time, 3100u);
    EXPECT_EQ(packet->payloads[0].pts, 100u);
    qvr_packet_free(packet);
}

// Only the low four bits of the byte are the definition, and 0 to 4 are accepted. 0x24 gives 4 and
// 0x30 gives 0, while 0x15 gives 5 and 0x0F gives 15, which are refused with a warning box and no
// recording.
TEST_F(QvrHeaderTest, AudioChannelDefinitionAboveFourIsRefused) {
    struct Case {
        uint8_t byte;
        int32_t result;
        int32_t definition;
    };
    for (const Case& c : {Case{0x15, QVR_ERROR_FAIL_OPEN_FILE, -1}, Case{0x24, 1, 4},
                          Case{0x0F, QVR_ERROR_FAIL_OPEN_FILE, -1}, Case{0x30, 1, 0}}) {
        // The fixture lives through all four cases, so boxes from an earlier byte must not be
        // counted again.
        messages_.clear();
        Recording recording = recorder_recording();
        recording.audio_definition_byte = c.byte;
        // Capturing begins before the open because the refusal also prints a line; the capture has
        // to be ended in each round before the next can begin.
        testing::internal::CaptureStdout();
        EXPECT_EQ(open(recording), c.result) << int(c.byte);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.result < 0) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].text,
                      "The Audio channel definition isn't correct, please check it !");
            EXPECT_EQ(messages_[0].caption, "Warning");
            EXPECT_EQ(messages_[0].type, MB_OK);
            EXPECT_EQ(out, "Error opening file " + path_.path + "\n");
            // Unlike the malformed headers below, this refusal hands back no recording, so there
            // is nothing to close.
            EXPECT_EQ(recording_, nullptr);
        } else {
            EXPECT_TRUE(messages_.empty());
            EXPECT_EQ(recording_->audio_channel_definition, c.definition);
        }
        close_recording();
    }
}

TEST_F(QvrHeaderTest, MissingFileOrDirectoryCannotBeOpened) {
    // testing::TempDir() stands for a path that exists but is a directory; both paths must give
    // the same code and the same printed line.
    for (const std::string& path : {path_.path + ".missing", testing::TempDir()}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(qvr_open_recording(path.c_str(), &recording_), QVR_ERROR_FAIL_OPEN_FILE);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file " + path + "\n");
        int32_t count = 0;
        // With no recording open, counting reports failure through its return value instead of a
        // count of 0.
        EXPECT_FALSE(qvr_count_media_streams(recording_, &count));
    }
}

// One way to spoil the recorder's header. edit changes the objects before they are turned into
// bytes, so the fixture can lay them out anew; corrupt patches finished bytes and leaves all other
// sizes as they were. Either may be null.
struct HeaderCase {
    const char* name;
    std::function<void(Recording&)> edit;
    std::function<void(Bytes&)> corrupt;
    int32_t expected;
};

// Each case starts from a good recording and spoils one thing, so the code that comes back belongs
// to that check. Several cases also pin the order of checks, since an object can break more than
// one rule.
TEST_F(QvrHeaderTest, MalformedHeadersGiveTheirCodes) {
    auto video_spo = [](VideoStream v) { return video_stream_properties(v); };
    // Offsets patched below: file properties start at 30, the header extension at 134, video at
    // 180, audio at 309, the next object at 437 and the data object at 32661. Every object's size
    // is 16 bytes after its start. The packet sizes at 122 and 126 are 92 and 96 bytes into the
    // file properties.
    const HeaderCase cases[] = {
        {"packet size 65536", nullptr,
         [](Bytes& b) {
             set32(b, 122, 65536);
             set32(b, 126, 65536);
         },
         QVR_ERROR_INVALID_PACKET_SIZE},
        {"minimum and maximum packet size differ", nullptr, [](Bytes& b) { set32(b, 126, 32000); },
         QVR_ERROR_INVALID_VALUE},
        {"no header extension", [](Recording& r) { r.objects.erase(r.objects.begin() + 1); },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"two file properties", [](Recording& r) { r.objects.push_back(file_properties({}, 0)); },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"no file properties", [](Recording& r) { r.objects.erase(r.objects.begin()); }, nullptr,
         QVR_ERROR_INVALID_OBJECT},
        {"no stream properties",
         [](Recording& r) { r.objects.erase(r.objects.begin() + 2, r.objects.begin() + 4); },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"object count 7 with 6 objects", [](Recording& r) { r.object_count = 7; }, nullptr,
         QVR_ERROR_INVALID_VALUE},
        {"object count 5 leaves bytes", [](Recording& r) { r.object_count = 5; }, nullptr,
         QVR_ERROR_INVALID_VALUE},
        {"object count 0 with objects", [](Recording& r) { r.object_count = 0; }, nullptr,
         QVR_ERROR_INVALID_VALUE},
        {"sub-object size beyond the header", nullptr, [](Bytes& b) { set64(b, 437 + 16, 40000); },
         QVR_ERROR_INVALID_VALUE},
        {"sub-object size below 24", nullptr, [](Bytes& b) { set64(b, 437 + 16, 23); },
         QVR_ERROR_INVALID_VALUE},
        {"encoded width differs from biWidth",
         [&](Recording& r) {
             VideoStream v;
             // The bitmap header keeps 352, so the two widths now disagree by one.
             v.encoded_width = 353;
             r.objects[2] = video_spo(v);
         },
         nullptr, QVR_ERROR_INVALID_VALUE},
        {"video reserved flags not 2",
         [&](Recording& r) {
             VideoStream v;
             v.reserved_flags = 0;
             r.objects[2] = video_spo(v);
         },
         nullptr, QVR_ERROR_INVALID_VALUE},
        {"biSize + 11 differs from the type-specific length", nullptr,
         [](Bytes& b) { set32(b, 180 + 78 + 11, 44); }, QVR_ERROR_INVALID_LENGTH},
        {"type-specific length beyond the object", nullptr,
         [](Bytes& b) { set32(b, 180 + 24 + 40, 52); }, QVR_ERROR_INVALID_LENGTH},
        {"audio extra size beyond its data", nullptr, [](Bytes& b) { set16(b, 309 + 78 + 16, 35); },
         QVR_ERROR_INVALID_LENGTH},
        {"two stream properties for one stream",
         [](Recording& r) { r.objects[3] = video_stream_properties({}); }, nullptr,
         QVR_ERROR_INVALID_OBJECT},
        {"stream properties shorter than 78",
         [](Recording& r) {
             // 24 + 53 = 77 bytes, one below the minimum.
             r.objects.push_back(object(guid_of(QVR_GUID_STREAM_PROPERTIES), Bytes(53, 0)));
         },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"file properties shorter than 104",
         [](Recording& r) {
             // This is also a second file properties object, yet at 24 + 79 = 103 bytes the size
             // error is expected, so the size is checked before the duplicate.
             r.objects.push_back(object(guid_of(QVR_GUID_FILE_PROPERTIES), Bytes(79, 0)));
         },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"codec list shorter than 44",
         [](Recording& r) { r.objects[4] = object(guid_of(QVR_GUID_CODEC_LIST), Bytes(19, 0)); },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"content description lengths beyond the object",
         [](Recording& r) {
             Bytes body(10, 0);
             // The 10-byte body holds only 16-bit lengths. Making one of them 1 asks for a byte
             // that the object does not have.
             set16(body, 4, 1);
             r.objects.push_back(object(guid_of(QVR_GUID_CONTENT_DESCRIPTION), body));
         },
         nullptr, QVR_ERROR_INVALID_LENGTH},
        {"data object inside the header",
         [](Recording& r) { r.objects.push_back(object(guid_of(QVR_GUID_DATA), Bytes(26, 0))); },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"a second header extension", [](Recording& r) { r.objects.push_back(header_extension()); },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"header extension data size wrong", nullptr, [](Bytes& b) { set32(b, 134 + 42, 1); },
         QVR_ERROR_INVALID_LENGTH},
        {"header extension shorter than 46",
         [](Recording& r) {
             // 24 + 21 = 45 bytes, one short of the fixed part.
             r.objects[1] = object(guid_of(QVR_GUID_HEADER_EXTENSION), Bytes(21, 0));
         },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"header extension with a short sub-object",
         [](Recording& r) { r.objects[1] = header_extension({Bytes(30, 0)}); }, nullptr,
         QVR_ERROR_INVALID_LENGTH},
        {"extended stream properties shorter than 88",
         [](Recording& r) {
             // 24 + 63 = 87 bytes, one short of the fixed part that ends where the names begin.
             r.objects[1] = header_extension(
                 {object(guid_of(QVR_GUID_EXTENDED_STREAM_PROPERTIES), Bytes(63, 0))});
         },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"extended stream properties stream number above 127",
         [](Recording& r) {
             r.objects[1] = header_extension({extended_stream_properties(300, {})});
         },
         nullptr, QVR_ERROR_INVALID_VALUE},
        {"stream name longer than the object",
         [](Recording& r) {
             Bytes esp = extended_stream_properties(3, {"cam"});
             set16(esp, 88 + 2, 4); // 4 + 4 > the 7 bytes left
             r.objects[1] = header_extension({esp});
         },
         nullptr, QVR_ERROR_INVALID_LENGTH},
        {"stream name count without names",
         [](Recording& r) {
             Bytes esp = extended_stream_properties(3, {});
             // Offset 84 is the name count. It now promises a name although the object ends at 88.
             set16(esp, 24 + 60, 1);
             r.objects[1] = header_extension({esp});
         },
         nullptr, QVR_ERROR_INVALID_VALUE},
        {"payload extension info longer than the object",
         [](Recording& r) {
             Bytes esp = extended_stream_properties(3, {}, {}, 4);
             // The extension entry starts at 88 and its length field 18 bytes later; it claims 5
             // bytes where 4 remain.
             set32(esp, 88 + 18, 5);
             r.objects[1] = header_extension({esp});
         },
         nullptr, QVR_ERROR_INVALID_LENGTH},
        {"embedded stream properties for a stream already seen",
         [](Recording& r) {
             // Stream 2 already has its own properties directly in the header, so the embedded set
             // would describe it a second time.
             r.objects[1] =
                 header_extension({extended_stream_properties(2, {}, video_stream_properties({}))});
         },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"embedded stream properties of another stream",
         [](Recording& r) {
             VideoStream v;
             // The surrounding record is for stream 3, and an embedded object must carry the same
             // number.
             v.stream = 4;
             r.objects[1] =
                 header_extension({extended_stream_properties(3, {}, video_stream_properties(v))});
         },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"embedded object not stream properties",
         [](Recording& r) {
             // At 24 + 60 = 84 bytes the object passes the minimum of 78, so its GUID is what gets
             // it refused.
             r.objects[1] = header_extension(
                 {extended_stream_properties(3, {}, object(kUnknownGuid, Bytes(60, 0)))});
         },
         nullptr, QVR_ERROR_INVALID_OBJECT},
        {"embedded object shorter than 78",
         [](Recording& r) {
             // The GUID is unknown here as well, but 24 + 10 = 34 bytes fails the size check
             // first.
             r.objects[1] = header_extension(
                 {extended_stream_properties(3, {}, object(kUnknownGuid, Bytes(10, 0)))});
         },
         nullptr, QVR_ERROR_INVALID_OBJECT_SIZE},
        {"header size below 30", nullptr, [](Bytes& b) { set64(b, 16, 29); },
         QVR_ERROR_INVALID_OBJECT_SIZE},
        {"header size of a terabyte", nullptr, [](Bytes& b) { set64(b, 16, 1ull << 40); },
         QVR_ERROR_INVALID_LENGTH},
        {"header size beyond the end of the file", nullptr,
         [](Bytes& b) { set64(b, 16, b.size() + 100000); }, QVR_ERROR_EOF},
        {"data object File ID differs", [](Recording& r) { r.data_file_id = kUnknownGuid; },
         nullptr, QVR_ERROR_INVALID_VALUE},
        {"data object packet count differs", [](Recording& r) { r.total_packets = 3; }, nullptr,
         QVR_ERROR_INVALID_VALUE},
        {"data object size below 50", nullptr, [](Bytes& b) { set64(b, 32661 + 16, 49); },
         QVR_ERROR_INVALID_OBJECT_SIZE},
        {"file ends inside the data object header", nullptr, [](Bytes& b) { b.resize(32661 + 30); },
         QVR_ERROR_EOF},
    };
    for (const HeaderCase& c : cases) {
        // A fresh recording for each case, since both callbacks change it in place.
        Recording recording = recorder_recording();
        recording.packets = {packet_at(0)};
        if (c.edit) {
            c.edit(recording);
        }
        Bytes bytes = recording.bytes();
        if (c.corrupt) {
            c.corrupt(bytes);
        }
        EXPECT_EQ(open(bytes), c.expected) << c.name;
        // A header that fails to parse still leaves the opened file in recording_, and the caller
        // has to close it.
        EXPECT_NE(recording_, nullptr) << c.name;
        close_recording();
    }
    // These failures are reported by code alone; none of them opens a message box.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(QvrHeaderTest, AcceptedVariantsOfTheHeader) {
    // Total Data Packets of 0 in the data object, a padding and a marker object, an
    // extended stream properties record with names, extension data and an embedded
    // audio stream: all open.
    Recording recording = recorder_recording(without_audio());
    // A count of 0 passes although one packet is present, while the malformed cases show that 3
    // against one packet does not.
    recording.total_packets = 0;
    recording.objects.push_back(object(guid_of(QVR_GUID_PADDING), Bytes(10, 0)));
    recording.objects.push_back(object(guid_of(QVR_GUID_MARKER), Bytes(10, 0)));
    // Stream 1 is described only by the object embedded in the first record, because the recording
    // was made without audio. The second record adds to stream 2, which has its own properties in
    // the header.
    recording.objects[1] = header_extension(
        {extended_stream_properties(1, {"sound", "x"}, audio_stream_properties(1), 3),
         extended_stream_properties(2, {})});
    recording.packets = {packet_at(0)};
    ASSERT_EQ(open(recording), 1);
    const QvrFile* file = recording_;
    const QvrStreamInfo& audio = file->streams[1];
    EXPECT_EQ(audio.type, static_cast<uint32_t>(QVR_STREAM_AUDIO));
    // The three bits tell that a format was parsed, that it came from an embedded object and that
    // an extended record exists; stream 2 below lacks only the embedded bit.
    EXPECT_EQ(audio.flags,
              QVR_STREAM_FLAG_FORMAT | QVR_STREAM_FLAG_EMBEDDED | QVR_STREAM_FLAG_EXTENDED);
    ASSERT_NE(audio.extended, nullptr);
    EXPECT_EQ(audio.extended->stream_number, 1);
    EXPECT_EQ(audio.extended->avg_time_per_frame, 333333u);
    EXPECT_EQ(audio.extended->stream_name_count, 2);
    EXPECT_EQ(audio.extended->max_object_size, 1006u);
    EXPECT_EQ(file->streams[2].flags, QVR_STREAM_FLAG_FORMAT | QVR_STREAM_FLAG_EXTENDED);
    // An audio stream only inside the extension is not the one the writers cut out.
    EXPECT_EQ(recording_->audio_spo_position, 0u);
}

// A binary stream can name audio as its inner type. It must then be listed as audio, with its wave
// format found behind a 64-byte prefix of the type-specific data.
TEST_F(QvrHeaderTest, BinaryMediaCarryingAudioIsAnAudioStream) {
    Bytes specific;
    put_guid(specific, guid_of(QVR_GUID_STREAM_TYPE_AUDIO));
    // Pads the 16-byte inner type to the 64-byte prefix; the wave format must start exactly there
    // to be read properly.
    specific.resize(64, 0);
    const Bytes wave = audio_stream_properties();
    // The first 78 bytes of the ordinary audio object are its fixed part, so the copy starts at
    // its wave format.
    specific.insert(specific.end(), wave.begin() + 78, wave.end());
    Bytes body;
    put_guid(body, guid_of(QVR_GUID_STREAM_TYPE_BINARY));
    // Leaves the second GUID zero. With the fields that follow, the body's fixed part is 54 bytes,
    // or 78 with the object header.
    body.resize(32, 0);
    put64(body, 0);
    put32(body, static_cast<uint32_t>(specific.size()));
    put32(body, 0);
    put16(body, 3);
    put32(body, 0);
    body.insert(body.end(), specific.begin(), specific.end());
    Recording recording = recorder_recording();
    recording.objects.push_back(object(guid_of(QVR_GUID_STREAM_PROPERTIES), body));
    recording.packets = {packet_at(0)};
    ASSERT_EQ(open(recording), 1);
    const QvrStreamInfo& entry = recording_->streams[3];
    EXPECT_EQ(entry.type, static_cast<uint32_t>(QVR_STREAM_AUDIO));
    EXPECT_EQ(static_cast<const QvrAudioFormat*>(entry.format)->block_align, 256);
    int32_t count = 0;
    ASSERT_TRUE(qvr_count_media_streams(recording_, &count));
    // The audio and video streams of the recorder plus this one.
    EXPECT_EQ(count, 3);
}

// The audio position and size belong to each recording. Opening a second one without audio must
// neither inherit them nor clear those of the first.
TEST_F(QvrHeaderTest, TwoRecordingsOpenAtOnceKeepTheirOwnAudioStreamProperties) {
    Recording with_audio = recorder_recording();
    with_audio.packets = {packet_at(0)};
    ASSERT_EQ(open(with_audio), 1);
    QvrFile* first = recording_;
    // Gives up the fixture's hold on the first recording, so the test itself must close it at the
    // end.
    recording_ = nullptr; // kept open beside the second

    Recording without = recorder_recording(without_audio());
    without.packets = {packet_at(0)};
    TempPath second_path("second.qvr");
    {
        // Written by hand because write_bytes() always writes to path_, the file the first
        // recording still has open.
        FILE* out = std::fopen(second_path.path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const Bytes bytes = without.bytes();
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    ASSERT_EQ(qvr_open_recording(second_path.path.c_str(), &recording_), 1);
    EXPECT_EQ(recording_->audio_spo_position, 0u);
    EXPECT_EQ(recording_->audio_spo_size, 0u);
    int32_t count = 0;
    ASSERT_TRUE(qvr_count_media_streams(recording_, &count));
    EXPECT_EQ(count, 1);

    EXPECT_EQ(first->audio_spo_position, 309u);
    EXPECT_EQ(first->audio_spo_size, 128u);
    ASSERT_TRUE(qvr_count_media_streams(first, &count));
    EXPECT_EQ(count, 2);
    qvr_file_close(first);
}

// Flag value 2 marks a seekable recording. With or without it, the open must leave the file at the
// first packet, and reading one moves the position to 32661 + 50 + 32768 = 65479.
TEST_F(QvrHeaderTest, SeekableOrNotTheFirstPacketIsNext) {
    for (uint32_t flags : {0u, 2u}) {
        RecordingOptions options;
        options.properties.flags = flags;
        Recording recording = recorder_recording(options);
        recording.packets = {packet_at(1234)};
        ASSERT_EQ(open(recording), 1) << flags;
        QvrFile* file = recording_;
        QvrPacket* packet = qvr_packet_create(file, 1);
        EXPECT_EQ(qvr_get_packet(file, packet, nullptr), 32768) << flags;
        EXPECT_EQ(packet->send_time, 1234u) << flags;
        EXPECT_EQ(file->position, 32661u + 50 + 32768);
        qvr_packet_free(packet);
        close_recording();
    }
}

// A file opened for writing can also be read and sought. After a seek to offset 1 the read returns
// the second byte, 2.
TEST(QvrFileOpen, OutputFilesAreCreatedForWriting) {
    TempPath path("output.qvr");
    QvrFile* file = qvr_file_open(path.path.c_str(), QVR_FOR_WRITING);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->path, path.path.c_str());
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(file->stream.write(file->stream.opaque, bytes, 3), 3);
    EXPECT_EQ(file->stream.seek(file->stream.opaque, 1), 0);
    uint8_t back = 0;
    EXPECT_EQ(file->stream.read(file->stream.opaque, &back, 1), 1);
    EXPECT_EQ(back, 2);
    qvr_file_close(file);
    EXPECT_EQ(std::filesystem::file_size(path.path), 3u);
    // The parent of this path is the regular file just written, so nothing can be created below
    // it.
    EXPECT_EQ(qvr_file_open((path.path + "/no/such/dir").c_str(), QVR_FOR_WRITING), nullptr);
}

// Only a regular file is a recording: a FIFO, a device or a folder is refused at once with
// the open-failure code (a FIFO without a writer would otherwise block the reader for good).
TEST(QvrFileOpen, AnythingButARegularFileIsRefused) {
    TempPath fifo("fifo.qvr");
    // Nobody opens the writing end, so an ordinary blocking open for reading would wait here.
    ASSERT_EQ(mkfifo(fifo.path.c_str(), 0600), 0);
    TempPath folder("folder.qvr");
    std::filesystem::create_directory(folder.path);
    // Keeps the printed failure lines out of the test log; the captured text is dropped after the
    // loop.
    testing::internal::CaptureStdout();
    for (const std::string& path : {fifo.path, std::string("/dev/zero"), folder.path}) {
        SCOPED_TRACE(path);
        QvrFile* recording = nullptr;
        EXPECT_EQ(qvr_open_recording(path.c_str(), &recording), QVR_ERROR_FAIL_OPEN_FILE);
        EXPECT_EQ(recording, nullptr);
    }
    testing::internal::GetCapturedStdout();
    std::filesystem::remove(folder.path);
}

// A new output never takes a name that exists, not even that of a link.
TEST(QvrFileOpen, NewOutputsAreNeverExistingFilesOrLinks) {
    TempPath target("target");
    TempPath link("link.qvr");
    {
        // Creates an empty target, so the link made next points at a file that exists.
        std::FILE* f = std::fopen(target.path.c_str(), "wb");
        std::fclose(f);
    }
    std::filesystem::create_symlink(target.path, link.path);
    // Refused for the link's own name, and the next call is refused for the target's name.
    EXPECT_EQ(qvr_file_open(link.path.c_str(), QVR_FOR_WRITING_CREATE), nullptr);
    EXPECT_EQ(qvr_file_open(target.path.c_str(), QVR_FOR_WRITING_CREATE), nullptr);
    std::filesystem::remove(link.path);
    // Once the link is removed the same name is free, so only its existence caused the refusal.
    QvrFile* file = qvr_file_open(link.path.c_str(), QVR_FOR_WRITING_CREATE);
    ASSERT_NE(file, nullptr);
    qvr_file_close(file);
    EXPECT_TRUE(std::filesystem::is_regular_file(link.path));
}

} // namespace
