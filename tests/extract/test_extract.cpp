// The channel extraction on hand-made recordings: routing, the key-frame and audio gates,
// the VOL header, packet forms, times, the index, the WAV header, the audio markers, the
// synchronised layout, and every failure the split can meet.
#include "output_reader.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace qvrtest;
using extracttest::ChannelFile;
using extracttest::le16;
using extracttest::le32;
using extracttest::le64;
using extracttest::read_channel_file;
using extracttest::read_file;
using extracttest::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr size_t kAudioSpo = 309;
constexpr size_t kAudioSpoSize = 128;
constexpr uint32_t kPacket = 32768;

// The recorder's VOL header for 352 x 288.
const Bytes kVol352 = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0xC8,
                       0x88, 0xBA, 0x98, 0x50, 0xB0, 0x42, 0x41, 0x41, 0x83};
// Marked with the bytes of its header where a VOL header would begin.
Bytes frame(size_t size, uint8_t seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>(seed + i * 7);
    }
    data[0] = 0x00;
    data[1] = 0x00;
    data[2] = 0x01;
    data[3] = 0xB6;
    return data;
}
Bytes block(uint8_t seed) {
    Bytes data(256);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(seed ^ i);
    }
    return data;
}
// Blocks behind E1 1E markers, after `lead` bytes.
Bytes audio(const std::vector<Bytes>& blocks, const Bytes& lead = {}) {
    Bytes data = lead;
    for (const Bytes& b : blocks) {
        data.push_back(0xE1);
        data.push_back(0x1E);
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}
Payload video(uint8_t stream, bool key, uint8_t object, uint32_t time, Bytes data) {
    return Payload{stream, key, object, 0, 0, time, std::move(data)};
}
Payload sound(uint8_t object, uint32_t time, Bytes data) {
    return Payload{1, false, object, 0, 0, time, std::move(data)};
}

class Extract : public testing::Test {
protected:
    void TearDown() override { close_recording(&opened_); }
    // Writes the recording, opens it and splits it into the test's folder (replacing what
    // an earlier split of the test left there, unless told otherwise).
    int32_t split(const Recording& recording, int32_t sync = QVR_SYNC_OFF, bool replace = true,
                  const std::string& folder = {}) {
        recording.write(recording_);
        EXPECT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
        QvrExtractOptions options;
        options.sync = sync;
        options.replace_existing = replace ? 1 : 0;
        const int32_t result = qvr_extract_channels(
            opened_, (folder.empty() ? folder_.path : folder).c_str(), &options);
        close_recording(&opened_);
        return result;
    }
    std::string out(const std::string& name) const { return folder_.path + "/" + name; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    Bytes wav_data() const {
        const Bytes wav = read_file(out("Audio1.wav"));
        return Bytes(wav.begin() + std::min<size_t>(90, wav.size()), wav.end());
    }

    TempFolder recordings_{"in"};
    std::string recording_ = recordings_.path + "/Rec0001.qvr";
    TempFolder folder_{"out"};
    QvrFile* opened_ = nullptr;
};

TEST_F(Extract, RoutesChannelsGatesKeyFramesAndPutsTheVolInFront) {
    Recording r = recorder_recording();
    const Bytes vol_frame = concat({kVol352, frame(300, 5)});
    r.packets.push_back(
        multi_packet(0, 0,
                     {sound(0, 0, audio({block(1)})), // before any key frame
                      video(2, false, 0, 40, frame(80, 1)), video(2, true, 1, 100, frame(100, 2)),
                      video(3, true, 0, 100, vol_frame)}));
    r.packets.push_back(multi_packet(200, 0,
                                     {sound(1, 200, audio({block(2), block(3), block(4)})),
                                      video(2, false, 2, 140, frame(120, 3)),
                                      video(3, false, 1, 140, frame(90, 4))}));
    ASSERT_EQ(split(r), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"Audio1.wav", "Video1.qvr", "Video2.qvr",
                                                 "Video3.qvr", "Video4.qvr"}));

    const Bytes header = r.header();
    for (int channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        ChannelFile f = read_channel_file(out("Video" + std::to_string(channel) + ".qvr"));
        ASSERT_EQ(f.error, "");
        const Bytes& b = f.bytes;
        EXPECT_EQ(f.header_size, header.size() - kAudioSpoSize);
        EXPECT_EQ(le32(b, 24), le32(header, 24) - 1);
        EXPECT_EQ(le32(b, 252), 1u + channel);
        EXPECT_EQ(Bytes(b.begin() + 285, b.begin() + 289), (Bytes{'M', 'P', '4', 'S'}));
        EXPECT_EQ(Bytes(b.begin() + 617 - kAudioSpoSize, b.begin() + 621 - kAudioSpoSize),
                  (Bytes{'M', 'P', '4', 'S'}));
        EXPECT_EQ(le64(b, 70), b.size()) << "File Size counts every byte, the index too";
        EXPECT_EQ(le64(b, 86), f.packet_count);
        EXPECT_EQ(f.objects.size(), 1u) << "only the channel's own stream";
        ASSERT_TRUE(f.index);
        EXPECT_EQ(le32(f.index_bytes, 0), 0x33000890u);
    }
    ChannelFile v1 = read_channel_file(out("Video1.qvr"));
    ASSERT_EQ(v1.objects[2].size(), 2u);
    EXPECT_TRUE(v1.objects[2][0].key);
    EXPECT_EQ(v1.objects[2][0].data, concat({kVol352, frame(100, 2)}));
    EXPECT_EQ(v1.objects[2][1].data, frame(120, 3));
    ChannelFile v2 = read_channel_file(out("Video2.qvr"));
    ASSERT_EQ(v2.objects[3].size(), 2u);
    EXPECT_EQ(v2.objects[3][0].data, vol_frame) << "a VOL header already there is not repeated";

    // A channel without payloads keeps the recording's header without the audio stream.
    const Bytes all = r.bytes();
    const Bytes placeholder(all.begin(), all.begin() + header.size() + 50);
    const Bytes written = read_file(out("Video3.qvr"));
    ASSERT_EQ(written.size(), placeholder.size() - kAudioSpoSize);
    EXPECT_EQ(le64(written, 16), header.size() - kAudioSpoSize);
    EXPECT_EQ(le32(written, 24), le32(placeholder, 24) - 1);
    EXPECT_EQ(Bytes(written.begin() + 28, written.begin() + kAudioSpo),
              Bytes(placeholder.begin() + 28, placeholder.begin() + kAudioSpo));
    EXPECT_EQ(Bytes(written.begin() + kAudioSpo, written.end()),
              Bytes(placeholder.begin() + kAudioSpo + kAudioSpoSize, placeholder.end()));
    EXPECT_EQ(read_file(out("Video4.qvr")), written);

    EXPECT_EQ(wav_data(), concat({block(2), block(3), block(4)}))
        << "audio before channel 1's first key frame is dropped, markers removed";
}

// One shift for every output: the earliest content moves to 650 ms, the others keep
// their distance from it; content that begins before 650 ms is not moved at all.
TEST_F(Extract, ShiftsEveryOutputAlikeSoTheChannelsKeepTheirDistances) {
    struct Case {
        const char* name;
        uint32_t channel1, channel2; // first key frames
        uint32_t send1, send2;       // their send times in the outputs
    };
    for (const Case c : {Case{"one late start", 3000, 3000, 650, 650},
                         Case{"second channel two seconds later", 3000, 5000, 650, 2650},
                         Case{"second channel first", 5000, 3000, 2650, 650},
                         Case{"early start moves nothing", 400, 2400, 400, 2400}}) {
        SCOPED_TRACE(c.name);
        Recording r = recorder_recording();
        const uint32_t first = std::min(c.channel1, c.channel2);
        r.packets.push_back(multi_packet(first, 0,
                                         {video(2, true, 0, c.channel1, frame(40, 1)),
                                          video(3, true, 0, c.channel2, frame(40, 2)),
                                          sound(0, c.channel1, audio({block(1)}))}));
        r.packets.push_back(multi_packet(first + 400, 0,
                                         {video(2, false, 1, c.channel1 + 400, frame(40, 3)),
                                          video(3, false, 1, c.channel2 + 400, frame(40, 4))}));
        recording_ = recordings_.path + "/" + std::to_string(c.channel2) + ".qvr";
        r.write(recording_);
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
        QvrExtractReport report{};
        QvrExtractOptions options;
        options.sync = QVR_SYNC_OFF;
        options.report = &report;
        options.replace_existing = 1; // the files of the case before
        ASSERT_EQ(qvr_extract_channels(opened_, folder_.path.c_str(), &options), 1);
        close_recording(&opened_);
        const uint32_t sends[2] = {c.send1, c.send2};
        for (int channel = 1; channel <= 2; ++channel) {
            SCOPED_TRACE(channel);
            ChannelFile f = read_channel_file(out("Video" + std::to_string(channel) + ".qvr"));
            ASSERT_EQ(f.error, "");
            ASSERT_EQ(f.packets.size(), 1u); // both frames fit one packet
            const uint32_t send = sends[channel - 1];
            EXPECT_EQ(f.packets[0].send_time, send);
            EXPECT_EQ(f.packets[0].duration, 400u);
            EXPECT_EQ(f.packets[0].payloads[1].time, send + 400);
            EXPECT_EQ(le64(f.bytes, 102), (send + 400ull) * 10000) << "Send Duration";
            EXPECT_EQ(report.outputs[channel].started, 1);
            EXPECT_DOUBLE_EQ(report.outputs[channel].start_seconds, send / 1000.0);
        }
        EXPECT_EQ(report.shift_ms, c.send1 == c.channel1 ? 0u : c.channel1 - c.send1);
        // The WAV file has no times: the report says where its first block plays.
        EXPECT_EQ(report.outputs[0].started, 1);
        EXPECT_DOUBLE_EQ(report.outputs[0].start_seconds, c.send1 / 1000.0);
        EXPECT_EQ(report.outputs[3].started, 0) << "a channel that is not recorded";
        qvr_free_report(&report);
    }
}

TEST_F(Extract, PacksPayloadsInTheRecordersTwoPacketForms) {
    Recording r = recorder_recording();
    const uint32_t fill = kPacket - 11 - 17 - (17 + 100) - 19; // second payload fills the packet
    const Bytes big = frame(3 * kPacket, 9);                   // split over four packets
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(100, 1))}));
    r.packets.push_back(single_packet(40, 0, video(2, false, 1, 40, frame(fill, 2))));
    // The big frame arrives in pieces, as the recorder splits it.
    const uint32_t first_piece = kPacket - 11 - 17 - (17 + 50);
    r.packets.push_back(multi_packet(80, 0,
                                     {video(3, true, 0, 80, frame(50, 3)),
                                      Payload{2, false, 2, 0, static_cast<uint32_t>(big.size()), 80,
                                              Bytes(big.begin(), big.begin() + first_piece)}}));
    uint32_t at = first_piece;
    while (big.size() - at > kPacket - 25) {
        r.packets.push_back(
            single_packet(80, 0,
                          Payload{2, false, 2, at, static_cast<uint32_t>(big.size()), 80,
                                  Bytes(big.begin() + at, big.begin() + at + (kPacket - 25))}));
        at += kPacket - 25;
    }
    r.packets.push_back(multi_packet(80, 0,
                                     {Payload{2, false, 2, at, static_cast<uint32_t>(big.size()),
                                              80, Bytes(big.begin() + at, big.end())},
                                      video(2, false, 3, 120, frame(60, 4))}));
    ASSERT_EQ(split(r), 1);

    ChannelFile f = read_channel_file(out("Video1.qvr"));
    ASSERT_EQ(f.error, "");
    ASSERT_GE(f.packets.size(), 5u);
    // VOL + first frame, then the frame that exactly fills the rest: padding 0.
    EXPECT_TRUE(f.packets[0].multiple);
    EXPECT_EQ(f.packets[0].payloads.size(), 2u);
    EXPECT_EQ(f.packets[0].padding, 0u);
    // The big frame: its first piece opens a packet of its own, the middle pieces fill
    // single-payload packets, the last piece opens the next packet with the next frame.
    for (size_t p = 1; p + 1 < f.packets.size(); ++p) {
        EXPECT_EQ(f.packets[p].payloads.size(), 1u);
        EXPECT_FALSE(f.packets[p].multiple) << "a lone payload is written in the single form";
    }
    EXPECT_TRUE(f.packets.back().multiple);
    EXPECT_EQ(f.packets.back().payloads.size(), 2u);
    ASSERT_EQ(f.objects.at(2).size(), 4u);
    EXPECT_EQ(f.objects.at(2)[2].data, big);
    EXPECT_EQ(f.objects.at(2)[3].data, frame(60, 4));
    // A single-payload packet with a short payload: 3 more padding bytes than the 11/17
    // layout would have, still 32768 bytes (checked by the reader).
    ChannelFile g = read_channel_file(out("Video2.qvr"));
    ASSERT_EQ(g.error, "");
    ASSERT_EQ(g.packets.size(), 1u);
    EXPECT_FALSE(g.packets[0].multiple);
    EXPECT_EQ(g.packets[0].padding, kPacket - 10 - 15 - 19 - 50);
}

TEST_F(Extract, IndexHasOneEntryPerSecondOfPlayDuration) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    for (uint32_t t = 1000; t <= 12000; t += 1000) {
        r.packets.push_back(multi_packet(t, 0, {video(2, true, 1, t, frame(kPacket - 100, 2))}));
    }
    r.packets.push_back(
        multi_packet(12300, 0, {video(2, false, 2, 12300, frame(kPacket - 100, 3))}));
    ASSERT_EQ(split(r), 1);
    ChannelFile f = read_channel_file(out("Video1.qvr"));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(le64(f.bytes, 94), 12300u * 10000) << "Play Duration 12.3 s";
    ASSERT_EQ(f.index_bytes.size(), 134u);
    EXPECT_EQ(le64(f.index_bytes, 16), 134u);
    EXPECT_EQ(le64(f.index_bytes, 40), 10000000u);
    EXPECT_EQ(le32(f.index_bytes, 52), 13u);
    EXPECT_EQ(le32(f.index_bytes, 56), 0u);
    EXPECT_EQ(le16(f.index_bytes, 60), 1u);
}

// The index covers the data's real duration: a preroll near 2^32 ms that no presentation
// time reaches adds no entries (before: four million of them, 26 MB per channel file);
// a preroll the times do hold still counts, a second per entry.
TEST_F(Extract, IndexIsBoundByTheDataNotByAPrerollTheTimesNeverReach) {
    struct Case {
        uint64_t preroll;
        uint32_t entries;
    };
    for (const Case& c : {Case{UINT32_MAX - 1000, 3}, Case{3000, 5}}) {
        SCOPED_TRACE(c.preroll);
        RecordingOptions options;
        options.properties.preroll = c.preroll;
        Recording r = recorder_recording(options);
        for (uint32_t t = 0; t <= 2000; t += 1000) {
            // Presentation times as the recorder stores them: from 3000 ms on.
            r.packets.push_back(multi_packet(t, 0,
                                             {video(2, t == 0, static_cast<uint8_t>(t / 1000),
                                                    3000 + t, frame(kPacket - 100, 2))}));
        }
        ASSERT_EQ(split(r), 1);
        ChannelFile f = read_channel_file(out("Video1.qvr"));
        ASSERT_EQ(f.error, "");
        ASSERT_TRUE(f.index);
        EXPECT_EQ(le32(f.index_bytes, 52), c.entries);
        EXPECT_LT(f.bytes.size(), 200000u);
    }
}

TEST_F(Extract, WavHeaderDescribesTheBlocksWritten) {
    RecordingOptions options;
    options.properties.send_duration = 50000000; // 5 s
    Recording r = recorder_recording(options);
    constexpr size_t kExtra = kAudioSpo + 24 + 54 + 18;
    set16(r.objects[3], kExtra - kAudioSpo, 505); // samples per block
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    std::vector<Bytes> blocks;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back(block(static_cast<uint8_t>(i)));
    }
    for (int p = 0; p < 10; ++p) {
        r.packets.push_back(
            multi_packet(100 + p, 0,
                         {sound(static_cast<uint8_t>(p), 100 + p,
                                audio(std::vector<Bytes>(blocks.begin() + p * 10,
                                                         blocks.begin() + p * 10 + 10)))}));
    }
    ASSERT_EQ(split(r), 1);
    const Bytes wav = read_file(out("Audio1.wav"));
    ASSERT_EQ(wav.size(), 90u + 25600);
    const Bytes spo = r.objects[3];
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
    EXPECT_EQ(le32(wav, 4), 25600u + 82);
    EXPECT_EQ(le32(wav, 16), 50u);
    EXPECT_EQ(le16(wav, 20), 2u);
    EXPECT_EQ(Bytes(wav.begin() + 22, wav.begin() + 28), Bytes(spo.begin() + 80, spo.begin() + 86));
    // The blocks' own rate, not the data over the Send Duration (25600 / 5 s = 5120).
    ASSERT_EQ(le32(wav, 24), 8000u);
    EXPECT_EQ(le32(wav, 28), 8000u * 256 / 505) << "sample rate x block align / samples per block";
    EXPECT_EQ(le16(wav, 32), 256u);
    EXPECT_EQ(le16(wav, 34), 4u);
    EXPECT_EQ(le16(wav, 36), 32u);
    EXPECT_EQ(Bytes(wav.begin() + 38, wav.begin() + 70),
              Bytes(spo.begin() + 96, spo.begin() + 128));
    EXPECT_EQ(Bytes(wav.begin() + 70, wav.begin() + 78), (Bytes{'f', 'a', 'c', 't', 4, 0, 0, 0}));
    EXPECT_EQ(le32(wav, 78), 50500u);
    EXPECT_EQ(Bytes(wav.begin() + 82, wav.begin() + 86), (Bytes{'d', 'a', 't', 'a'}));
    EXPECT_EQ(le32(wav, 86), 25600u);
    Bytes all;
    for (const Bytes& b : blocks) {
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Bytes(wav.begin() + 90, wav.end()), all);
}

TEST_F(Extract, AudioMarkersAreRemovedAndUnmarkedObjectsDropped) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    const Bytes lead = {0x00, 0x01, 0x00, 0x00};
    const Bytes junk = {0x11, 0x22, 0x33};
    const Bytes tail(100, 0x5A);
    r.packets.push_back(multi_packet(
        10, 0,
        {sound(0, 10, audio({block(1), block(2)}, lead)), // lead-in of the first object: dropped
         sound(1, 20, junk),                              // no marker at all: dropped
         sound(2, 30, audio({block(3)}, junk)),           // later lead-in: kept
         sound(3, 40, concat({{0xE1, 0x1E}, block(4), junk, {0xE1, 0x1E}, block(5)})),
         sound(4, 50, concat({junk, audio({block(6)}), {0xE1, 0x1E}, tail}))}));
    ASSERT_EQ(split(r), 1);
    EXPECT_EQ(wav_data(), concat({block(1), block(2), junk, block(3), block(4), block(5), junk,
                                  block(6), tail}));
}

TEST_F(Extract, SynchronisedFilesCarryTheAudioInItsChannel) {
    RecordingOptions options;
    options.audio_definition = 1; // the audio belongs to channel 2
    Recording r = recorder_recording(options);
    std::vector<Payload> first = {video(2, true, 0, 0, frame(40, 1)),
                                  video(3, true, 0, 0, frame(40, 2))};
    r.packets.push_back(multi_packet(0, 0, first));
    for (uint8_t n = 0; n < 4; ++n) {
        r.packets.push_back(multi_packet(
            100 + n * 100, 0,
            {video(3, false, static_cast<uint8_t>(1 + n), 100 + n * 100, frame(30, n)),
             sound(n, 100 + n * 100, audio({block(n)})),
             sound(static_cast<uint8_t>(10 + n), 150 + n * 100, audio({block(n + 10)}))}));
    }
    ASSERT_EQ(split(r, QVR_SYNC_ON), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"rec0001_Video1.asf", "rec0001_Video2.asf",
                                                 "rec0001_Video3.asf", "rec0001_Video4.asf"}))
        << "the base name is lower-cased; no WAV file";

    ChannelFile carrier = read_channel_file(out("rec0001_Video2.asf"));
    ASSERT_EQ(carrier.error, "");
    EXPECT_EQ(carrier.header_size, r.header().size()) << "the audio stream properties stay";
    ASSERT_EQ(carrier.objects[1].size(), 8u);
    EXPECT_EQ(carrier.objects[1][0].data, block(0));
    ASSERT_TRUE(carrier.index);
    EXPECT_EQ(le32(carrier.index_bytes, 0), 0x33000891u);
    const Bytes& h = carrier.bytes;
    EXPECT_EQ(h[650], 4) << "resolution code of 352 x 288";
    EXPECT_EQ(h[651], 1);
    // The audio offset table: big-endian offsets of the audio payloads that do not open
    // their packet, each pointing at the payload's stream number byte.
    size_t listed = 0;
    for (size_t at = 661; le32(h, at) != 0; at += 4, ++listed) {
        const uint32_t offset =
            (uint32_t{h[at]} << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
        EXPECT_EQ(h.at(offset) & 0x7F, 1) << offset;
    }
    EXPECT_EQ(listed, 8u);

    for (const char* name : {"rec0001_Video1.asf", "rec0001_Video3.asf"}) {
        SCOPED_TRACE(name);
        const Bytes b = read_file(out(name));
        EXPECT_EQ(le64(b, 16), r.header().size() - kAudioSpoSize);
        ChannelFile f = read_channel_file(out(name));
        EXPECT_FALSE(f.index);
        EXPECT_EQ(f.objects.count(1), 0u);
    }
    // The settings of a file without the audio stream moved with the cut.
    const Bytes v1 = read_file(out("rec0001_Video1.asf"));
    EXPECT_EQ(v1[650 - kAudioSpoSize], 4);
    EXPECT_EQ(v1[651 - kAudioSpoSize], 1);
}

TEST_F(Extract, AudioOffsetTableStopsAtTheEndOfItsRoom) {
    RecordingOptions options;
    options.settings_room = 8; // room for two offsets
    Recording r = recorder_recording(options);
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    std::vector<Payload> payloads = {video(2, false, 1, 10, frame(30, 2))};
    for (uint8_t n = 0; n < 5; ++n) {
        payloads.push_back(sound(n, 10 + n, audio({block(n)})));
    }
    r.packets.push_back(multi_packet(10, 0, payloads));
    ASSERT_EQ(split(r, QVR_SYNC_ON), 1);
    ChannelFile f = read_channel_file(out("rec0001_Video1.asf"));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.objects[1].size(), 5u);
    EXPECT_NE(le32(f.bytes, 661), 0u);
    EXPECT_NE(le32(f.bytes, 665), 0u);
    EXPECT_EQ(f.bytes[669], 0x36) << "the object behind the table is untouched (data object GUID)";
}

TEST_F(Extract, RecordingErrorsEndTheSplit) {
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        size_t settings_room;
        uint64_t preroll;
        int32_t expected;
    };
    const Bytes piece(100, 7);
    const std::vector<Case> cases = {
        {"stream 6",
         {multi_packet(0, 0, {video(6, true, 0, 0, frame(40, 1))})},
         32000,
         0,
         QVR_ERROR_INVALID_STREAM_NUMBER},
        {"stream 0 behind a valid payload",
         {multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1)), video(0, true, 0, 0, piece)})},
         32000,
         0,
         QVR_ERROR_INVALID_STREAM_NUMBER},
        {"a continuation of another size",
         {multi_packet(0, 0, {Payload{2, true, 0, 0, 1000, 0, piece}}),
          single_packet(0, 0, Payload{2, true, 0, 100, 999, 0, piece})},
         32000,
         0,
         QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE},
        {"a piece longer than its object",
         {multi_packet(0, 0, {Payload{2, true, 0, 0, 50, 0, piece}})},
         32000,
         0,
         QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE},
        {"a header too short for the recorder's fields",
         {multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))})},
         0,
         0,
         QVR_ERROR_INVALID_OBJECT_SIZE},
        {"a preroll beyond 32-bit milliseconds",
         {multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))})},
         32000,
         1ull << 40,
         QVR_ERROR_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            fs::remove(entry.path());
        }
        RecordingOptions options;
        options.settings_room = c.settings_room;
        options.properties.preroll = c.preroll;
        Recording r = recorder_recording(options);
        r.packets = c.packets;
        EXPECT_EQ(split(r), c.expected);
        EXPECT_EQ(files(), std::vector<std::string>{}) << "nothing of a failed split stays";
    }
    // An object in front of the video stream's: the recorder's fixed fields fall into
    // other objects, which the writers' patches would break.
    Recording shifted = recorder_recording();
    shifted.objects.insert(shifted.objects.begin() + 2, object(kUnknownGuid, Bytes(8, 0)));
    shifted.packets = {multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))})};
    EXPECT_EQ(split(shifted), QVR_ERROR_INVALID_OBJECT_SIZE);
    EXPECT_EQ(files(), std::vector<std::string>{});
    // Cutting the audio object out moves a later byte onto the channel files' audio channel
    // definition: one that names none would make channel files that do not open.
    Recording moved = recorder_recording();
    moved.packets = {multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))})};
    size_t at = 30; // behind the header object's own fields
    for (Bytes& o : moved.objects) {
        const size_t lands = QVR_AUDIO_DEFINITION_OFFSET + kAudioSpoSize;
        if (lands < at + o.size()) {
            o[lands - at] = 0x0F;
            break;
        }
        at += o.size();
    }
    EXPECT_EQ(split(moved), QVR_ERROR_INVALID_OBJECT_SIZE);
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(Extract, AnOutputThatCannotBeCreated) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    const std::string missing = folder_.path + "/missing";
    testing::internal::CaptureStdout();
    EXPECT_EQ(split(r, QVR_SYNC_OFF, false, missing), 0);
    EXPECT_EQ(split(r, QVR_SYNC_ON, false, missing), QVR_ERROR_FAIL_OPEN_FILE);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error opening file " + missing + "/Video1.qvr ..... \n"),
              std::string::npos);
    EXPECT_NE(printed.find("Error opening file " + missing + "/rec0001_Video1.asf\n"),
              std::string::npos);
}

// A file size limit makes the writes fail when the files reach it: a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
};

TEST_F(Extract, AFailedWriteFailsTheSplitAndLeavesNoFiles) {
    // A channel file with a packet is its header (about 32 KiB) and 32 KiB more; the WAV
    // file of 300 blocks is 77 KiB.
    std::vector<Bytes> blocks;
    for (int i = 0; i < 300; ++i) {
        blocks.push_back(block(static_cast<uint8_t>(i)));
    }
    const Bytes sound_data = audio(blocks);
    struct Case {
        const char* name;
        rlim_t limit;
        int32_t sync;
    };
    for (const Case& c :
         {Case{"channel files", 40000, QVR_SYNC_OFF}, Case{"the WAV file", 70000, QVR_SYNC_OFF},
          Case{"synchronised channel files", 40000, QVR_SYNC_ON}}) {
        SCOPED_TRACE(c.name);
        Recording r = recorder_recording();
        r.packets.push_back(multi_packet(
            0, 0, {video(2, true, 0, 0, frame(40, 1)), video(3, true, 0, 0, frame(40, 2))}));
        for (uint8_t i = 0; i < 3; ++i) {
            r.packets.push_back(
                multi_packet(10, 0,
                             {sound(i, 10,
                                    Bytes(sound_data.begin() + i * 100 * 258,
                                          sound_data.begin() + (i + 1) * 100 * 258))}));
        }
        r.write(recording_);
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
        QvrExtractOptions options;
        options.sync = c.sync;
        int32_t result = 0;
        {
            FileSizeLimit limit(c.limit);
            result = qvr_extract_channels(opened_, folder_.path.c_str(), &options);
        }
        close_recording(&opened_);
        EXPECT_EQ(result, QVR_ERROR_FAIL_WRITE_FILE);
        EXPECT_EQ(files(), std::vector<std::string>{}) << "no partial file passes for a good one";
    }
}

// The threads of the process, this one included.
size_t thread_count() {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// Channel files of several write batches, each written by its output's own thread while the
// split reads on: however the split ends, every thread is gone when it returns, a batch that
// failed fails the split, and a failure of the recording stays the error reported.
TEST_F(Extract, EveryEndOfASplitOfManyBatchesLeavesNoThreadBehind) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(
        0, 0, {video(2, true, 0, 0, frame(kPacket - 200, 1)), video(3, true, 0, 0, frame(40, 2))}));
    // About 4 MiB for channel 1, in frames of three packets and more: most packets hold
    // one piece alone, in the form with the shorter headers.
    const Bytes large = frame(100000, 3);
    for (uint32_t i = 1; i <= 40; ++i) {
        for (uint32_t at = 0; at < large.size(); at += 25000) {
            const Payload piece{2,
                                false,
                                static_cast<uint8_t>(i),
                                at,
                                100000,
                                i * 40,
                                Bytes(large.begin() + at, large.begin() + at + 25000)};
            // A piece that goes on with its object comes in a packet of its own.
            r.packets.push_back(at == 0 ? multi_packet(i * 40, 0, {piece})
                                        : single_packet(i * 40, 0, piece));
        }
    }
    Recording broken = r;
    broken.packets.push_back(multi_packet(5000, 0, {video(6, true, 0, 0, frame(40, 1))}));
    struct Case {
        const char* name;
        const Recording* recording;
        rlim_t file_limit; // 0: none
        bool cancelled;
        int32_t expected;
    };
    const size_t before = thread_count();
    for (const Case& c :
         {Case{"whole", &r, 0, false, 1},
          Case{"a batch fails in the middle", &r, 1500000, false, QVR_ERROR_FAIL_WRITE_FILE},
          Case{"cancelled", &r, 0, true, QVR_ERROR_CANCELLED},
          Case{"the recording breaks at the end", &broken, 0, false,
               QVR_ERROR_INVALID_STREAM_NUMBER}}) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            fs::remove(entry.path());
        }
        c.recording->write(recording_);
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
        const std::atomic<int32_t> cancel{c.cancelled ? 1 : 0};
        QvrExtractOptions options;
        options.sync = QVR_SYNC_OFF;
        options.cancel = &cancel;
        int32_t result = 0;
        {
            std::optional<FileSizeLimit> limit;
            if (c.file_limit != 0) {
                limit.emplace(c.file_limit);
            }
            result = qvr_extract_channels(opened_, folder_.path.c_str(), &options);
        }
        close_recording(&opened_);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(thread_count(), before);
        if (c.expected == 1) {
            ChannelFile f = read_channel_file(out("Video1.qvr"));
            ASSERT_EQ(f.error, "");
            ASSERT_EQ(f.objects[2].size(), 41u);
            for (size_t i = 1; i < f.objects[2].size(); ++i) {
                ASSERT_EQ(f.objects[2][i].data, large) << "frame " << i;
            }
        } else {
            EXPECT_EQ(files(), std::vector<std::string>{}) << "nothing of a failed split stays";
        }
    }
}

// Outputs are made afresh: a name that is taken refuses the split before anything is
// written, unless a regular file there is to be replaced; a link is never written through.
TEST_F(Extract, OutputsThatExistAreRefusedOrReplacedButNeverFollowed) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    const std::string victim = recordings_.path + "/victim";
    const Bytes kept = {'k', 'e', 'e', 'p'};
    auto write = [](const std::string& path, const Bytes& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write(victim, kept);
    write(out("Video2.qvr"), kept);
    QvrExtractReport report{};
    r.write(recording_);
    ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
    QvrExtractOptions options;
    options.sync = QVR_SYNC_OFF;
    options.report = &report;
    EXPECT_EQ(qvr_extract_channels(opened_, folder_.path.c_str(), &options),
              QVR_ERROR_OUTPUT_EXISTS);
    close_recording(&opened_);
    ASSERT_NE(report.refused, nullptr);
    EXPECT_EQ(std::string(report.refused), out("Video2.qvr"));
    qvr_free_report(&report);
    EXPECT_EQ(files(), std::vector<std::string>{"Video2.qvr"});
    EXPECT_EQ(read_file(out("Video2.qvr")), kept);

    // Replaced: the regular file gives way to the new output.
    EXPECT_EQ(split(r, QVR_SYNC_OFF, true), 1);
    EXPECT_GT(read_file(out("Video2.qvr")).size(), kept.size());

    // A link at an output's name stops the split, replacing or not; its target stays.
    fs::remove(out("Video3.qvr"));
    fs::create_symlink(victim, out("Video3.qvr"));
    for (const bool replace : {false, true}) {
        EXPECT_EQ(split(r, QVR_SYNC_OFF, replace), QVR_ERROR_OUTPUT_EXISTS);
        EXPECT_EQ(read_file(victim), kept);
        EXPECT_TRUE(fs::is_symlink(out("Video3.qvr")));
    }
    for (const auto& entry : fs::directory_iterator(folder_.path)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".partial")) << entry.path();
    }
}

// Splitting a recording into its own folder, where it has an output's name, would write
// over it: refused before anything is opened for writing, by name, hard link or link.
TEST_F(Extract, AnOutputThatIsTheRecordingItselfIsRefused) {
    Recording r = recorder_recording();
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    const Bytes original = r.bytes();
    struct Case {
        const char* name;
        std::function<std::string()> place; // makes the recording's path
    };
    const std::string own = out("Video1.qvr");
    const std::vector<Case> cases = {
        {"its own name", [&] { return own; }},
        {"a hard link",
         [&] {
             fs::create_hard_link(recording_, out("Video2.qvr"));
             return recording_;
         }},
        {"a link",
         [&] {
             fs::create_symlink(recording_, out("Audio1.wav"));
             return recording_;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            fs::remove(entry.path());
        }
        r.write(recording_);
        const std::string path = c.place();
        r.write(path);
        ASSERT_EQ(qvr_open_recording(path.c_str(), &opened_), 1);
        QvrExtractOptions options;
        options.sync = QVR_SYNC_OFF;
        options.replace_existing = 1;
        EXPECT_EQ(qvr_extract_channels(opened_, folder_.path.c_str(), &options),
                  QVR_ERROR_OUTPUT_IS_INPUT);
        close_recording(&opened_);
        EXPECT_EQ(read_file(path), original);
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".partial"));
        }
    }
}

// A header whose video place holds padding and whose one stream is neither audio nor
// video: the channel files keep that stream as it is (found by the fuzzer: it was padded
// out too, and the files had no stream at all, which the reader refuses).
TEST_F(Extract, EveryChannelFileItWritesItsOwnReaderReads) {
    Recording r = recorder_recording();
    const size_t video_size = r.objects[2].size();
    r.objects[2] = object(guid_of(QVR_GUID_PADDING), Bytes(video_size - 24, 0));
    Bytes& other = r.objects[3]; // the audio stream's object, now of a stream of no known type
    Bytes type;
    put_guid(type, kUnknownGuid);
    std::copy(type.begin(), type.end(), other.begin() + 24);
    r.packets.push_back(multi_packet(0, 0, {video(2, true, 0, 0, frame(40, 1))}));
    for (const int32_t sync : {QVR_SYNC_OFF, QVR_SYNC_ON}) {
        SCOPED_TRACE(sync);
        for (const auto& entry : fs::directory_iterator(folder_.path)) {
            fs::remove(entry.path());
        }
        ASSERT_EQ(split(r, sync), 1);
        ASSERT_FALSE(files().empty());
        for (const std::string& name : files()) {
            SCOPED_TRACE(name);
            EXPECT_EQ(qvr_open_recording(out(name).c_str(), &opened_), 1);
            close_recording(&opened_);
        }
    }
}

// The recording is cut short while the split reads it (the progress report comes every
// 256 packets): a read error, never a signal, and no file left behind.
TEST_F(Extract, ARecordingThatShrinksWhileItIsSplitFailsCleanly) {
    Recording r = recorder_recording();
    for (uint32_t i = 0; i < 600; ++i) {
        r.packets.push_back(multi_packet(i * 40, 40,
                                         {video(2, i % 10 == 0, static_cast<uint8_t>(i), i * 40,
                                                frame(20000, static_cast<uint8_t>(i))),
                                          video(3, i % 10 == 0, static_cast<uint8_t>(i), i * 40,
                                                frame(9000, static_cast<uint8_t>(i + 1)))}));
    }
    r.write(recording_);
    const uint64_t header = r.header().size() + 50;
    for (const uint64_t keep : {header + 100 * kPacket, header + 300 * kPacket + 5}) {
        SCOPED_TRACE(keep);
        r.write(recording_);
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened_), 1);
        struct Cut {
            std::string path;
            uint64_t keep;
            bool done;
        } cut{recording_, keep, false};
        QvrExtractOptions options;
        options.sync = QVR_SYNC_OFF;
        options.progress_context = &cut;
        options.progress = [](void* context, uint64_t, uint64_t) {
            auto* c = static_cast<Cut*>(context);
            if (!c->done) {
                c->done = true;
                ASSERT_EQ(truncate(c->path.c_str(), static_cast<off_t>(c->keep)), 0);
            }
        };
        testing::internal::CaptureStdout();
        const int32_t result = qvr_extract_channels(opened_, folder_.path.c_str(), &options);
        testing::internal::GetCapturedStdout();
        close_recording(&opened_);
        EXPECT_TRUE(cut.done);
        EXPECT_EQ(result, QVR_ERROR_EOF);
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

} // namespace
