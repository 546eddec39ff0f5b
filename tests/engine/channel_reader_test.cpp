// A recording's slots read straight from it (ChannelPacketReader) against the files the
// split makes of it read by libavformat (media::Demuxer), for simulator recordings of
// several kinds, from the start and after seeks:
// - the streams: number, kind, media type (format block byte for byte), frame duration
//   and sample size;
// - video, and the sound inside a channel's file from the start: every packet's stream,
//   time, duration, key flag and bytes; video after a seek the same from the last key
//   frame at or before the position (libavformat may restart at an earlier one, whose
//   pictures are decoded and not shown; past the end it gives the last group of pictures,
//   none of them shown, where the recording gives nothing);
// - the sound alone, and the sound of a channel's file after a seek: what the audio
//   renderer would play of it, block by block from the position: each ADPCM block's bytes
//   and the time it starts playing at, with the renderer's rules for preroll, gaps and
//   overlaps (the WAV file's packets hold more blocks than the recording's objects, and
//   after a seek either reader may restart the sound earlier than the other).
#include "player/engine/channel_packet_reader.h"

#include "engine_environment.h"
#include "platform/media/demuxer.h"
#include "platform/media/video_format.h"
#include "player/container/qvr_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace engine_test;

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// The audio renderer's tolerance: a sample this far from where the sound before it ends
// plays as if it followed on (platform/media/audio_renderer.cpp).
constexpr REFERENCE_TIME kRendererGap = 200'000;

struct Case {
    const char* name;
    const char* synth;
    bool sync;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"channels_from_different_key_frames", "--channels 4 --seconds 3 --start-frames 0,5,13,20",
     false},
    {"channels_from_different_key_frames_sync", "--channels 4 --seconds 3 --start-frames 0,5,13,20",
     true},
    {"sound_starts_before_its_channel_sync", "--channels 2 --seconds 2 --start-frames 20,0", true},
    {"qcif_30fps_no_sound", "--channels 2 --no-audio --width 176 --height 144 --fps 30 --gop 10",
     false},
    {"vol_in_stream_7fps", "--channels 2 --fps 7 --gop 7 --seconds 3 --vol-in-stream", false},
    {"per_channel_stream_objects_sync", "--channels 3 --seconds 2 --stream-objects per-channel",
     true},
    {"objects_across_packets_zeroed",
     "--channels 2 --seconds 2 --bitrate 3000000 --zeroed-continuation", false},
    {"recorder_like", "--recorder-like --seconds 3", false},
    {"recorder_like_sync", "--recorder-like --seconds 3", true},
};

using Packets = std::vector<media::DemuxedPacket>;

// Every packet of every stream, stream by stream (the other streams' packets stay queued).
std::vector<Packets> ReadAll(media::PacketReader& reader) {
    std::vector<Packets> all;
    const std::atomic<bool> stop{false};
    for (const auto& stream : reader.Streams()) {
        Packets packets;
        media::DemuxedPacket packet;
        while (reader.Next(stream.index, stop, &packet) == media::PacketReader::Result::Packet)
            packets.push_back(std::move(packet));
        all.push_back(std::move(packets));
    }
    return all;
}

std::string Describe(const media::DemuxedPacket& p) {
    return "stream " + std::to_string(p.stream) + " time " + std::to_string(p.time) + " duration " +
           std::to_string(p.duration) + " key " + std::to_string(p.key) + " bytes " +
           std::to_string(p.data.size());
}

void ExpectSamePackets(const Packets& expected, const Packets& actual, const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const auto& a = actual[i];
        ASSERT_TRUE(e.stream == a.stream && e.timed == a.timed && e.time == a.time &&
                    e.duration == a.duration && e.key == a.key && e.data == a.data)
            << what << " packet " << i << ": split file " << Describe(e) << ", recording "
            << Describe(a);
    }
}

struct PlayedBlock {
    REFERENCE_TIME start; // from the position
    size_t skippedSamples;
    std::vector<BYTE> bytes;
    bool operator==(const PlayedBlock&) const = default;
};

// What the audio renderer plays of a sound from the segment start (time 0): samples that
// end before it are preroll and dropped; a sample beginning more than the gap after the
// sound queued so far gets silence in front; one beginning that much earlier loses its
// part that is already due.
std::vector<PlayedBlock> Played(const Packets& packets, const WAVEFORMATEX& format) {
    const size_t align = format.nBlockAlign;
    const int64_t perBlock = 2 + (int64_t(align) - 7 * format.nChannels) * 2 / format.nChannels;
    const auto timeOf = [&](int64_t samples) {
        return samples * kUnitsPerSecond / format.nSamplesPerSec;
    };
    std::vector<PlayedBlock> played;
    REFERENCE_TIME queuedEnd = 0;
    for (const auto& packet : packets) {
        const size_t blocks = packet.data.size() / align;
        const REFERENCE_TIME length = timeOf(int64_t(blocks) * perBlock);
        if (packet.time + length <= 0)
            continue;
        int64_t skip = 0;
        if (packet.time - queuedEnd > kRendererGap)
            queuedEnd = packet.time;
        else if (queuedEnd - packet.time > kRendererGap)
            skip = (queuedEnd - packet.time) * format.nSamplesPerSec / kUnitsPerSecond;
        for (size_t b = 0; b < blocks; ++b) {
            const int64_t blockSkip =
                std::clamp<int64_t>(skip - int64_t(b) * perBlock, 0, perBlock);
            if (blockSkip == perBlock)
                continue;
            played.push_back({queuedEnd, size_t(blockSkip),
                              std::vector<BYTE>(packet.data.begin() + b * align,
                                                packet.data.begin() + (b + 1) * align)});
            queuedEnd += timeOf(perBlock - blockSkip);
        }
    }
    return played;
}

// The packets from the last key frame at or before `target`: those a reader may send
// before it are decoded as preroll and never shown.
Packets FromLastKeyFrame(const Packets& packets, REFERENCE_TIME target) {
    size_t from = 0;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].key && packets[i].time <= target)
            from = i;
    return Packets(packets.begin() + static_cast<std::ptrdiff_t>(from), packets.end());
}

// Whether any of the packets is shown from `target` on: ends after it.
bool Shows(const Packets& packets, REFERENCE_TIME target) {
    return std::any_of(packets.begin(), packets.end(),
                       [&](const auto& p) { return p.time + p.duration > target; });
}

// Packets from `target` on, as the file source times them for a segment starting there.
Packets FromPosition(Packets packets, REFERENCE_TIME target) {
    for (auto& p : packets)
        p.time -= target;
    return packets;
}

class ChannelReaderOracle : public ::testing::TestWithParam<Case> {
protected:
    const SplitRecording& Recording() {
        return SplitSimulatorRecording(GetParam().name, GetParam().synth, GetParam().sync);
    }

    std::unique_ptr<media::Demuxer> OpenSplit(int slot) {
        std::unique_ptr<media::Demuxer> demuxer;
        EXPECT_EQ(media::Demuxer::Open(Recording().outputs.at(slot).path.string(), &demuxer), S_OK);
        return demuxer;
    }

    std::unique_ptr<ChannelPacketReader> OpenRecording(int slot) {
        std::unique_ptr<ChannelPacketReader> reader;
        EXPECT_EQ(ChannelPacketReader::Open(Recording().recording.string(), slot,
                                            GetParam().sync ? 1 : 0, &reader),
                  1);
        return reader;
    }

    // The two readers' packets of each stream, positioned at `target` first when set.
    void ExpectSameContent(media::PacketReader& split, media::PacketReader& direct,
                           std::optional<REFERENCE_TIME> target, const std::string& what) {
        if (target) {
            ASSERT_EQ(split.Seek(*target), S_OK) << what;
            ASSERT_EQ(direct.Seek(*target), S_OK) << what;
        }
        const auto expected = ReadAll(split);
        const auto actual = ReadAll(direct);
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t s = 0; s < expected.size(); ++s) {
            const auto& stream = split.Streams()[s];
            const std::string streamWhat = what + " stream " + std::to_string(stream.index);
            // The sound of a channel's file is the same packets from the start; after a seek
            // the two may restart it at different objects before the position, which the
            // renderer does not play.
            if (stream.video && target) {
                if (!Shows(expected[s], *target)) {
                    // Past the end: neither has a picture to show.
                    EXPECT_FALSE(Shows(actual[s], *target)) << streamWhat;
                    continue;
                }
                ExpectSamePackets(FromLastKeyFrame(expected[s], *target),
                                  FromLastKeyFrame(actual[s], *target), streamWhat);
                EXPECT_TRUE(!actual[s].empty() && actual[s].front().key &&
                            actual[s].front().time <= std::max<REFERENCE_TIME>(*target, 0))
                    << streamWhat << ": restarts at a key frame at or before the position";
                continue;
            }
            if (stream.video || (direct.FormatName() == "asf" && !target)) {
                ExpectSamePackets(expected[s], actual[s], streamWhat);
                continue;
            }
            WAVEFORMATEX format{};
            std::memcpy(&format, stream.type.Format(), sizeof format);
            const REFERENCE_TIME from = target.value_or(0);
            const auto played = Played(FromPosition(expected[s], from), format);
            if (!target) {
                EXPECT_FALSE(played.empty()) << streamWhat;
            }
            EXPECT_TRUE(played == Played(FromPosition(actual[s], from), format)) << streamWhat;
        }
    }
};

TEST_P(ChannelReaderOracle, OffersTheStreamsOfTheSplitFile) {
    for (const auto& [slot, output] : Recording().outputs) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        auto split = OpenSplit(slot);
        auto direct = OpenRecording(slot);
        ASSERT_TRUE(split && direct);
        EXPECT_NEAR(direct->StartSeconds(), output.start, 0.0005);
        EXPECT_EQ(direct->FormatName(), split->FormatName());
        ASSERT_EQ(direct->Streams().size(), split->Streams().size());
        for (size_t s = 0; s < split->Streams().size(); ++s) {
            const auto& e = split->Streams()[s];
            const auto& a = direct->Streams()[s];
            EXPECT_EQ(a.index, e.index);
            EXPECT_EQ(a.video, e.video);
            EXPECT_TRUE(a.type == e.type) << "stream " << e.index;
            EXPECT_EQ(a.type.FormatLength(), e.type.FormatLength());
            if (a.type.FormatLength() == e.type.FormatLength()) {
                EXPECT_EQ(std::memcmp(a.type.Format(), e.type.Format(), e.type.FormatLength()), 0)
                    << "format block of stream " << e.index;
            }
            EXPECT_EQ(a.frameDuration, e.frameDuration);
            EXPECT_EQ(a.bufferSize, e.bufferSize);
        }
    }
}

TEST_P(ChannelReaderOracle, GivesThePacketsOfTheSplitFileFromTheStartAndAfterSeeks) {
    for (const auto& [slot, output] : Recording().outputs) {
        auto split = OpenSplit(slot);
        auto direct = OpenRecording(slot);
        ASSERT_TRUE(split && direct);
        const std::string what = "slot " + std::to_string(slot);
        ExpectSameContent(*split, *direct, std::nullopt, what + " from the start");
        // Key frames, between them, back to the start, within the last frame of channel 1
        // (the recordings of 3 s), and past the end.
        for (const REFERENCE_TIME target : std::vector<REFERENCE_TIME>{
                 kUnitsPerSecond * 13 / 10, kUnitsPerSecond / 2, kUnitsPerSecond, 0LL,
                 kUnitsPerSecond * 297 / 100, kUnitsPerSecond * 20}) {
            ExpectSameContent(*split, *direct, target,
                              what + " from " + std::to_string(target / 10'000) + " ms");
        }
        EXPECT_EQ(direct->ReadError(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ChannelReaderOracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelReader, RefusesASlotWithoutContentAndAMissingRecording) {
    const auto& split = SplitSimulatorRecording("two_channels_no_sound",
                                                "--channels 2 --no-audio --seconds 1", false);
    std::unique_ptr<ChannelPacketReader> reader;
    for (int slot : {0, 3, 4, 5, -1}) {
        EXPECT_EQ(ChannelPacketReader::Open(split.recording.string(), slot, 0, &reader),
                  QVR_ERROR_INVALID_VALUE)
            << "slot " << slot;
        EXPECT_EQ(reader, nullptr);
    }
    EXPECT_EQ(ChannelPacketReader::Open(split.recording.string(), 2, 0, &reader), 1);
    EXPECT_LT(ChannelPacketReader::Open((ScratchFolder() / "none.qvr").string(), 1, 0, &reader), 0);
}

} // namespace
