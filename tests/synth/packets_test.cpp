// The data packets: both layouts, split media objects, times, key frames, audio markers,
// and the zeroed continuation headers.
#include "asf_check.h"
#include "media_sources.h"
#include "recording.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace synth_test;
using qvr_synth::Options;

namespace {

// Writes recordings with varied frame rates, key frame positions and bitrates, then walks their
// packets and puts the media objects together again. Each PacketCase sets the writer's options and
// the values expected back: times, key flags, object numbers and payload bytes, which must also
// match the elementary files written beside the recording. Two further tests cover frames larger
// than a packet and the zeroed continuation headers. The walk must end without a fault before its
// results are used.
struct PacketCase {
    const char* name;
    int channels;
    int fps, gop, mid_gop;
    double seconds;
    int64_t bitrate;
    bool vol_in_stream;
    double reuse_after; // < 0: not given
};

class Packets : public testing::TestWithParam<PacketCase> {};

// Checks packet timing first, then each video stream frame by frame, then the audio. The frames
// are gathered into one stream per channel, so the comparison with the elementary file also
// catches lost, repeated or reordered data.
TEST_P(Packets, ParseAndCarryEveryFrameAndBlock) {
    const PacketCase c = GetParam();
    const std::string dir = fixture_dir(std::string("packets_") + c.name);
    Options o;
    o.output = dir + "/rec.qvr";
    o.elementary_dir = dir;
    o.channels = c.channels;
    o.fps = c.fps;
    o.gop = c.gop;
    o.mid_gop = c.mid_gop;
    o.seconds = c.seconds;
    o.bitrate = c.bitrate;
    o.vol_in_stream = c.vol_in_stream;
    if (c.reuse_after >= 0)
        o.reuse_after = c.reuse_after;
    qvr_synth::RecordingSummary summary;
    std::string error;
    ASSERT_TRUE(qvr_synth::write_recording(o, summary, error)) << error;
    const Bytes f = read_file(o.output);
    const Walk w = walk_packets(f, summary.header_size);
    ASSERT_EQ(w.fault, "");
    EXPECT_EQ(w.send_times.size(), summary.packets);

    size_t singles = 0, split = 0;
    for (size_t i = 0; i < w.payloads.size(); ++i) {
        const Payload& y = w.payloads[i];
        singles += !y.multi;
        split += y.offset > 0;
        // A packet takes its send time from its first payload, less the 3000 ms preroll: a payload
        // with pts 3040 goes out at 40. Later payloads in the same packet don't affect it.
        if (y.index == 0) {
            EXPECT_EQ(w.send_times[y.packet], y.pts - 3000) << "packet " << y.packet;
            if (y.packet > 0) {
                EXPECT_GE(w.send_times[y.packet], w.send_times[y.packet - 1]);
            }
        }
    }
    // Without a split object the reassembly checks below would pass without testing anything about
    // continuations.
    EXPECT_GT(split, 0u) << "no media object was split across packets";

    const int64_t frames = std::llround(c.seconds * c.fps);
    const auto vol = qvr_synth::recorder_vol(o.width, o.height);
    for (int ch = 1; ch <= c.channels; ++ch) {
        // Stream 1 is audio, so channel 1 is stream 2, channel 2 is stream 3 and so on.
        const auto& objects = w.objects.at(ch + 1);
        ASSERT_EQ(static_cast<int64_t>(objects.size()), frames);
        Bytes stream;
        for (int64_t i = 0; i < frames; ++i) {
            const MediaObject& m = objects[i];
            // Frames before mid_gop belong to a group whose key frame was never recorded. With
            // mid_gop 4 and gop 10 the key frames are 4, 14, 24 and so on, and frames 0 to 3 are
            // not keys.
            const bool key = i >= c.mid_gop && (i - c.mid_gop) % c.gop == 0;
            ASSERT_EQ(m.key, key) << "channel " << ch << " frame " << i;
            // Multiplying before dividing keeps the rounding from adding up: at 30 frames a second
            // the times run 3000, 3033, 3066, and frame 30 is at exactly 4000.
            EXPECT_EQ(m.pts, 3000 + i * 1000 / c.fps);
            EXPECT_EQ(m.number, i % 256);
            // The VOL goes in front of the first key frame only. The comparison works both ways,
            // so a VOL in front of any other frame fails too.
            const bool with_vol = c.vol_in_stream && i == c.mid_gop;
            EXPECT_EQ(std::equal(vol.begin(), vol.end(), m.data.begin()), with_vol) << i;
            const size_t vop = with_vol ? vol.size() : 0;
            // A key frame opens a group of VOPs, any other frame is a VOP.
            EXPECT_EQ(Bytes(m.data.begin() + vop, m.data.begin() + vop + 4),
                      (Bytes{0, 0, 1, static_cast<uint8_t>(key ? 0xB3 : 0xB6)}));
            stream.insert(stream.end(), m.data.begin(), m.data.end());
        }
        // The elementary file is the VOL and then the very same frames.
        Bytes expected(vol.begin(), vol.end());
        // Here the first frame already begins with the VOL, so the file must not hold it twice in
        // a row. With mid_gop 4 it appears both at the start of the file and again inside frame 4.
        if (c.vol_in_stream && c.mid_gop == 0)
            expected.clear();
        expected.insert(expected.end(), stream.begin(), stream.end());
        EXPECT_TRUE(read_file(dir + "/channel" + std::to_string(ch) + ".m4v") == expected);
        // When pictures are reused, a frame equals the one a whole cycle earlier. The + 1 picks
        // the frame after the first key frame: in the "reuse" case, with mid_gop 2, frame 3 is
        // compared with its repeat.
        if (summary.reuse_cycle_frames > 0) {
            const int64_t i = c.mid_gop + summary.reuse_cycle_frames + 1;
            EXPECT_TRUE(objects[i].data == objects[i - summary.reuse_cycle_frames].data);
        }
    }

    // Audio: 250 ms objects of four blocks, each behind E1 1E; a few bytes in front of the
    // first marker of the first object only.
    const auto& audio = w.objects.at(1);
    // A started quarter second still gets a whole object: 1.5 seconds give 6 objects, 3 seconds
    // give 12.
    ASSERT_EQ(static_cast<int64_t>(audio.size()), static_cast<int64_t>(std::ceil(c.seconds * 4)));
    Bytes blocks;
    for (size_t n = 0; n < audio.size(); ++n) {
        const MediaObject& m = audio[n];
        // Each block takes 258 bytes, two of marker and 256 of ADPCM, so an object is 1032 bytes
        // and the first one 1036.
        const size_t lead = n == 0 ? 4 : 0;
        ASSERT_EQ(m.data.size(), lead + 4 * 258);
        EXPECT_EQ(m.pts, 3000 + 250 * n);
        for (size_t b = 0; b < 4; ++b) {
            const size_t at = lead + b * 258;
            ASSERT_EQ(m.data[at], 0xE1);
            ASSERT_EQ(m.data[at + 1], 0x1E);
            // Only the ADPCM bytes are collected; the elementary file holds neither the markers
            // nor the four leading bytes.
            blocks.insert(blocks.end(), m.data.begin() + at + 2, m.data.begin() + at + 258);
        }
    }
    EXPECT_TRUE(read_file(dir + "/audio.adpcm") == blocks);
    EXPECT_EQ(audio[0].data[4], 0xE1);
    EXPECT_NE(audio[0].data[0], 0xE1);
}

// The rate in "large_frames" averages 12000000 / 25 / 8 = 60000 bytes a frame, more than one
// 32768-byte packet, while "default" averages 2560, so many frames can share a packet.
INSTANTIATE_TEST_SUITE_P(
    Variants, Packets,
    testing::Values(PacketCase{"default", 4, 25, 25, 0, 3, 512000, false, -1},
                    PacketCase{"mid_gop_vol", 2, 25, 10, 4, 2, 512000, true, -1},
                    PacketCase{"large_frames", 2, 25, 25, 0, 2, 12000000, false, -1},
                    PacketCase{"fps30_gop12", 1, 30, 12, 0, 1.5, 300000, true, -1},
                    PacketCase{"reuse", 3, 10, 10, 2, 6, 512000, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// At 25 frames a second this rate averages 200000 bytes a frame, about six packets. The test looks
// for a piece that neither starts nor ends its object and is alone in its packet.
TEST(Packets, LargeKeyFramesSpanWholePacketsInTheSinglePayloadLayout) {
    Options o;
    o.output = fixture_dir("packets_span") + "/rec.qvr";
    o.channels = 1;
    o.audio = false;
    o.seconds = 1;
    o.bitrate = 40000000;
    o.width = 640;
    o.height = 480;
    qvr_synth::RecordingSummary summary;
    std::string error;
    ASSERT_TRUE(qvr_synth::write_recording(o, summary, error)) << error;
    const Walk w = walk_packets(read_file(o.output), summary.header_size);
    ASSERT_EQ(w.fault, "");
    bool middle_piece = false;
    for (const Payload& y : w.payloads)
        middle_piece |= !y.multi && y.offset > 0 && y.offset + y.length < y.object_size;
    EXPECT_TRUE(middle_piece) << "no frame needed a packet of its own";
}

// With --zeroed-continuation the identity fields of a continuing payload at the head of
// a multiple-payload packet are zeros exactly where a reader is collecting that object:
// where it took the object's first piece. A reader takes a channel's frames from its
// first key frame on, and audio once channel (definition + 1) has had its first key frame.
TEST(Packets, ZeroedContinuationOnlyWhereTheFirstPieceWasTaken) {
    const std::string dir = fixture_dir("zeroed");
    Options o;
    o.channels = 3;
    o.audio_definition = 2; // audio follows channel 3
    // The first 12 frames of each channel come before its first key frame, so a reader skips them.
    // Their continuations supply the cases that must keep their fields.
    o.mid_gop = 12;
    o.gop = 25;
    o.seconds = 3;
    o.bitrate = 2000000;
    o.output = dir + "/faithful.qvr";
    qvr_synth::RecordingSummary summary;
    std::string error;
    ASSERT_TRUE(qvr_synth::write_recording(o, summary, error)) << error;
    // Nothing else but the output path changes, so the two files may differ only in the zeroed
    // bytes.
    o.zeroed_continuation = true;
    o.output = dir + "/zeroed.qvr";
    qvr_synth::RecordingSummary zeroed_summary;
    ASSERT_TRUE(qvr_synth::write_recording(o, zeroed_summary, error)) << error;

    const Bytes faithful = read_file(dir + "/faithful.qvr");
    // The faithful file is the one walked, because it still names the stream and object of every
    // piece. The expected file is then made by zeroing bytes in a copy of it.
    const Walk w = walk_packets(faithful, summary.header_size);
    ASSERT_EQ(w.fault, "");
    std::map<int, bool> key_seen;
    std::map<std::pair<int, int>, bool> taken; // (stream, object number)
    Bytes expected = faithful;
    size_t zeroed = 0, kept = 0;
    for (const Payload& y : w.payloads) {
        if (y.offset == 0) {
            bool take = false;
            if (y.stream == 1) {
                // Definition 2 means channel 3, which is stream 4. Audio objects that start before
                // that stream's first key frame are not taken.
                take = key_seen[4];
            } else {
                key_seen[y.stream] = key_seen[y.stream] || y.key;
                take = key_seen[y.stream];
            }
            // The decision is made once, at the first piece, and holds for all later pieces of the
            // object. A key frame that arrives in between doesn't change it.
            taken[{y.stream, y.number}] = take;
        } else if (y.multi && y.index == 0) {
            if (taken.at({y.stream, y.number})) {
                // Zeroes the stream number, object number and offset (1 + 1 + 4 bytes), then the
                // object size and presentation time (4 + 4). Byte 6, the length of the replicated
                // data, stays, and so does the payload length behind them; a reader needs both to
                // find the next payload.
                std::fill(expected.begin() + y.header_at, expected.begin() + y.header_at + 6, 0);
                std::fill(expected.begin() + y.header_at + 7, expected.begin() + y.header_at + 15,
                          0);
                ++zeroed;
            } else {
                ++kept;
            }
        }
    }
    EXPECT_GT(zeroed, 0u);
    // Both branches must have run, otherwise a writer that zeroed every continuation, or none,
    // could pass.
    EXPECT_GT(kept, 0u) << "no continuation of a skipped object; the case is not covered";
    EXPECT_EQ(zeroed_summary.zeroed_continuations, zeroed);
    EXPECT_TRUE(read_file(dir + "/zeroed.qvr") == expected);
}

} // namespace
