// The recorder's fixed header layout, for every variant of the header.
#include "asf_check.h"

#include <gtest/gtest.h>

using namespace synth_test;
using qvr_synth::Options;
using qvr_synth::StreamObjects;

namespace {

// Writes a recording for each header variant and reads the header back at fixed byte offsets. The
// parameterized test fills the writer's options from a HeaderCase, lists the header objects and
// compares sizes, GUIDs and fields; a walk over the data packets supplies the expected send
// duration. Where a variant lacks video or audio, padding stands in that slot and the settings
// object still starts at 621. Further video stream objects follow the settings. A second test
// compares whole files written with equal and with different seeds.
const char* const kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char* const kHeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
const char* const kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
const char* const kCodecList = "86D15240-311D-11D0-A3A4-00A0C90348F6";
const char* const kPadding = "1806D474-CADF-4509-A4BA-9AABCB96AAE8";
const char* const kSettings = "7A1E5D42-93C4-4B8E-A6F1-2D0C51E7B9A3";
const char* const kData = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
const char* const kAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
const char* const kVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";

// One variant: the settings given to the writer, which also serve as the expected header values.
// The name becomes both the fixture folder and the test name suffix, so it must be unique and hold
// only letters, digits and underscores.
struct HeaderCase {
    const char* name;
    int channels;
    bool audio;
    int width, height;
    int definition;
    StreamObjects objects;
};

class HeaderLayout : public testing::TestWithParam<HeaderCase> {};

// Checks one video stream properties object at `at` for stream `stream`.
void expect_video_spo(const Bytes& f, size_t at, int stream, const HeaderCase& c) {
    // Offsets count from the start of the object. Its fixed part takes 78 bytes and the
    // type-specific data 51, hence the size of 129.
    EXPECT_EQ(guid_text(f, at), kStreamProperties);
    EXPECT_EQ(u64(f, at + 16), 129u);
    EXPECT_EQ(guid_text(f, at + 24), kVideoMedia);
    const uint32_t specific = u32(f, at + 64);
    EXPECT_EQ(specific, 51u);
    EXPECT_EQ(u16(f, at + 72), stream);
    EXPECT_EQ(u32(f, at + 74), 0u);
    const size_t t = at + 78;
    EXPECT_EQ(u32(f, t), static_cast<uint32_t>(c.width)); // encoded width
    EXPECT_EQ(u32(f, t + 4), static_cast<uint32_t>(c.height));
    EXPECT_EQ(f[t + 8], 2);                                    // reserved flags
    // The 40-byte bitmap header sits behind 11 bytes: width, height, one flags byte and a two-byte
    // length. 40 + 11 gives the 51 above.
    EXPECT_EQ(u32(f, t + 11) + 11, specific);                  // biSize
    EXPECT_EQ(u32(f, t + 15), static_cast<uint32_t>(c.width)); // biWidth
    EXPECT_EQ(u32(f, t + 19), static_cast<uint32_t>(c.height));
    EXPECT_EQ(std::string(f.begin() + t + 27, f.begin() + t + 31), "MP4S");
}

TEST_P(HeaderLayout, FixedOffsetsHold) {
    const HeaderCase c = GetParam();
    Options o;
    o.output = fixture_dir(std::string("header_") + c.name) + "/rec.qvr";
    o.channels = c.channels;
    o.audio = c.audio;
    o.width = c.width;
    o.height = c.height;
    o.audio_definition = c.definition;
    o.stream_objects = c.objects;
    o.seconds = 1;
    const Bytes f = read_file(write(o));
    // Stops here if the file is too short for the fixed header offsets read below, the highest of
    // which lie near 33000.
    ASSERT_GT(f.size(), 40000u);

    uint64_t header_size = 0;
    const auto objects = header_objects(f, header_size);
    EXPECT_EQ(u32(f, 24), objects.size());
    // The first video object has its slot at 180, so only channels beyond the first add one: 3
    // channels give 2 extras and a header of 32661 + 258 = 32919 bytes. The max keeps zero
    // channels from giving -1.
    const int extra_spos = c.objects == StreamObjects::PerChannel ? std::max(0, c.channels - 1) : 0;
    EXPECT_EQ(header_size, 32661u + 129u * extra_spos);
    // The objects must fill the header without a gap, since the data object is looked up right at
    // header_size.
    ASSERT_EQ(objects.back().offset + objects.back().size, header_size);
    EXPECT_EQ(guid_text(f, header_size), kData);

    EXPECT_EQ(guid_text(f, 30), kFileProperties);
    EXPECT_EQ(u64(f, 30 + 16), 104u);
    EXPECT_EQ(u64(f, 70), f.size());                              // file size
    // The data object opens with 50 bytes of its own before the first 32768-byte packet.
    EXPECT_EQ(u64(f, 86), (f.size() - header_size - 50) / 32768); // packets
    EXPECT_EQ(u64(f, 86), u64(f, header_size + 40));
    // Durations count 100 ns units and include the 3000 ms preroll: one second of recording gives
    // 4000 ms, or 40000000 units. The preroll field itself is in milliseconds.
    EXPECT_EQ(u64(f, 94), (1000u + 3000u) * 10000u); // play duration
    EXPECT_EQ(u64(f, 110), 3000u);                   // preroll
    EXPECT_EQ(u32(f, 122), 32768u);
    EXPECT_EQ(u32(f, 126), 32768u);
    EXPECT_EQ(guid_text(f, header_size + 24), guid_text(f, 30 + 24)); // File ID

    // Send Duration at 102: where the last packet's time span ends.
    const Walk w = walk_packets(f, header_size);
    ASSERT_EQ(w.fault, "");
    uint64_t send_end = 0;
    // Takes the maximum over all packets, so the result doesn't rest on the last packet having the
    // latest end.
    for (size_t k = 0; k < w.send_times.size(); ++k)
        send_end = std::max<uint64_t>(send_end, w.send_times[k] + w.durations[k]);
    EXPECT_EQ(u64(f, 102), send_end * 10000);

    EXPECT_EQ(guid_text(f, 134), kHeaderExtension);
    EXPECT_EQ(u64(f, 150), 46u);
    EXPECT_EQ(u32(f, 176), 0u);

    if (c.channels > 0) {
        expect_video_spo(f, 180, 2, c);
        // The low byte of the stream number: 180 + 72. The format tag checked next is at 180 + 78
        // + 27 = 285, and the tag at 617 fills the last four bytes before the settings object.
        EXPECT_EQ(f[252], 2);
        EXPECT_EQ(std::string(f.begin() + 285, f.begin() + 289), "MP4S");
        EXPECT_EQ(std::string(f.begin() + 617, f.begin() + 621), "MP4S");
    } else {
        EXPECT_EQ(guid_text(f, 180), kPadding);
    }
    if (c.audio) {
        EXPECT_EQ(guid_text(f, 309), kStreamProperties);
        EXPECT_EQ(u64(f, 325), 128u);
        EXPECT_EQ(guid_text(f, 333), kAudioMedia);
        EXPECT_EQ(u16(f, 381), 1); // stream 1
        const size_t wf = 309 + 78;
        EXPECT_EQ(u16(f, wf), 2);     // MS ADPCM
        EXPECT_EQ(u16(f, wf + 2), 1); // mono
        EXPECT_EQ(u32(f, wf + 4), 8000u);
        EXPECT_EQ(u16(f, wf + 12), 256); // block align
        EXPECT_EQ(u16(f, wf + 16), 32);  // cbSize
        // A mono block of 256 bytes has a 7-byte header that holds two samples; the other 249
        // bytes hold two each, so 498 + 2 = 500. The 32 extra bytes are two 16-bit counts and
        // seven 4-byte coefficient pairs.
        EXPECT_EQ(u16(f, wf + 18), 500); // samples per block
        EXPECT_EQ(u16(f, wf + 20), 7);   // coefficients
        EXPECT_EQ(guid_text(f, 437), kCodecList);
    } else {
        EXPECT_EQ(guid_text(f, 309), kPadding);
        // Padding at 309 alone would not rule out an audio stream object elsewhere in the header,
        // so every object is looked at.
        for (const auto& obj : objects) {
            if (obj.guid == kStreamProperties) {
                EXPECT_NE(guid_text(f, obj.offset + 24), kAudioMedia);
            }
        }
    }

    EXPECT_EQ(guid_text(f, 621), kSettings);
    EXPECT_EQ(u64(f, 637), 32040u);
    EXPECT_EQ(f[649], c.definition);
    // The settings object has 40 bytes before this room and 32000 bytes in it: 621 + 40 = 661, and
    // 661 + 32000 = 32661.
    for (size_t at = 661; at < 32661; ++at)
        ASSERT_EQ(f[at], 0) << "audio offset room at " << at;
    // Stream 2 is in the fixed slot, so the extra objects number their streams from 3.
    for (int k = 0; k < extra_spos; ++k)
        expect_video_spo(f, 32661 + 129 * k, 3 + k, c);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, HeaderLayout,
    testing::Values(
        HeaderCase{"default", 4, true, 352, 288, 0, StreamObjects::OneForAll},
        HeaderCase{"no_audio", 2, false, 352, 288, 0, StreamObjects::OneForAll},
        HeaderCase{"audio_only", 0, true, 352, 288, 0, StreamObjects::OneForAll},
        HeaderCase{"per_channel", 3, true, 352, 288, 2, StreamObjects::PerChannel},
        HeaderCase{"per_channel_no_audio", 4, false, 640, 480, 4, StreamObjects::PerChannel},
        HeaderCase{"vga_definition_15", 1, true, 640, 480, 15, StreamObjects::OneForAll}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two runs differ only in where they write, so equal bytes show that no path, clock or
// leftover state gets into the recording or its elementary files. The third run changes the seed,
// and the File ID at 30 + 24 = 54 must change with it.
TEST(Determinism, SameOptionsSameBytesAndTheSeedChangesTheFileId) {
    const std::string dir = fixture_dir("determinism");
    Options o;
    o.seconds = 2;
    o.mid_gop = 3;
    o.zeroed_continuation = true;
    o.stream_objects = StreamObjects::PerChannel;
    o.output = dir + "/a.qvr";
    o.elementary_dir = dir + "/a";
    write(o);
    o.output = dir + "/b.qvr";
    o.elementary_dir = dir + "/b";
    write(o);
    const Bytes a = read_file(dir + "/a.qvr");
    EXPECT_TRUE(a == read_file(dir + "/b.qvr"));
    for (const char* name : {"/channel1.m4v", "/channel4.m4v", "/audio.adpcm"})
        EXPECT_TRUE(read_file(dir + "/a" + name) == read_file(dir + "/b" + name)) << name;

    o.seed = 2;
    o.output = dir + "/c.qvr";
    o.elementary_dir.clear();
    const Bytes c = read_file(write(o));
    EXPECT_NE(guid_text(a, 54), guid_text(c, 54));
    EXPECT_FALSE(a == c);
}

} // namespace
