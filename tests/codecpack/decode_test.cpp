// The decoder on the simulator's streams: every output type's pixels against FFmpeg's own
// decoding, the frame stamps, times and flags, preroll, flushing and broken input, on one
// decoding thread and on frame threads. With frame threads the decoder holds a few frames back, so
// most cases read what arrived after the end of the stream.
#include "decoder_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace codecpack_test;
using codecpack::OutputFormat;

namespace {

const Elementary& Stream() {
    static const Elementary stream = SynthStream();
    return stream;
}

// Rows of whole 16-pixel blocks, as the recorder's picture sizes have.
const Elementary& BlockWideStream() {
    static const Elementary stream = SynthStream({.width = 176});
    return stream;
}

// Frame threads hold frames back and report errors late; one thread neither.
constexpr int kFrameThreads = 4;

struct PixelCase {
    OutputFormat format;
    bool volInType; // else in front of the first frame, as the only copy
    int width;
    int threads;
};

class PixelTest : public ::testing::TestWithParam<PixelCase> {};

// The same bilinear conversion with the same rounding as ffmpeg's own is bit-exact.
TEST_P(PixelTest, EveryFrameEqualsFfmpegsDecodingWithItsTimesAndStamp) {
    const Elementary& s = GetParam().width == 176 ? BlockWideStream() : Stream();
    ASSERT_EQ(s.width, GetParam().width);
    ASSERT_GT(s.frames.size(), 20u);
    ASSERT_FALSE(s.vol.empty());
    const OutputFormat format = GetParam().format;
    const Bytes extradata = GetParam().volInType ? s.vol : Bytes{};
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, extradata), format,
                nullptr, GetParam().threads);
    ASSERT_TRUE(chain.connected());
    for (size_t i = 0; i < s.frames.size(); ++i)
        ASSERT_EQ(chain.SendFrame(s, i, false, i == 0,
                                  i == 0 && !GetParam().volInType ? s.header : Bytes{}),
                  S_OK);
    chain.EndOfStream();
    EXPECT_EQ(chain.sink().endOfStreams, 1);

    const auto layout = codecpack::LayoutOf(format, s.width, s.height);
    const auto packed = codecpack::LayoutOf(OutputFormat::Yv12, s.width, s.height).bytes;
    const size_t ffmpegBytes =
        format == OutputFormat::Yv12
            ? packed
            : size_t(s.width) * s.height * (format == OutputFormat::Rgb32 ? 4 : 3);
    const auto expected = FfmpegFrames(s.path, FfmpegPixFmt(format), ffmpegBytes);
    const auto& got = chain.sink().received;
    ASSERT_EQ(expected.size(), s.frames.size());
    ASSERT_EQ(got.size(), s.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].actualLength, LONG(layout.bytes));
        EXPECT_EQ(
            MaxDifference(AsFfmpegLayout(got[i].data, format, s.width, s.height), expected[i]), 0);
        EXPECT_EQ(StampOf(got[i].data, format, s.width, s.height), int(i));
        EXPECT_EQ(got[i].timeResult, S_OK);
        EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * s.frameTime);
        EXPECT_EQ(got[i].stop, REFERENCE_TIME(i + 1) * s.frameTime);
        EXPECT_EQ(got[i].sync, s.frames[i].key);
        EXPECT_EQ(got[i].discontinuity, i == 0);
        EXPECT_FALSE(got[i].preroll);
    }
}

std::string CaseName(const ::testing::TestParamInfo<PixelCase>& info) {
    const char* const names[] = {"Rgb32", "Rgb24", "Yv12"};
    return std::string(names[int(info.param.format)]) +
           (info.param.volInType ? "VolInType" : "VolInFirstFrame") + "Width" +
           std::to_string(info.param.width) + "Threads" + std::to_string(info.param.threads);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelTest,
                         ::testing::Values(PixelCase{OutputFormat::Rgb32, true, 178, 1},
                                           PixelCase{OutputFormat::Rgb32, true, 176, kFrameThreads},
                                           PixelCase{OutputFormat::Rgb24, true, 178, kFrameThreads},
                                           PixelCase{OutputFormat::Rgb24, true, 176, 1},
                                           PixelCase{OutputFormat::Yv12, true, 178, 1},
                                           PixelCase{OutputFormat::Yv12, true, 178, kFrameThreads},
                                           PixelCase{OutputFormat::Rgb24, false, 176, 1},
                                           PixelCase{OutputFormat::Rgb24, false, 176,
                                                     kFrameThreads}),
                         CaseName);

std::vector<int> Stamps(Chain& chain, const Elementary& s, OutputFormat format) {
    std::vector<int> stamps;
    for (const auto& r : chain.sink().received)
        stamps.push_back(StampOf(r.data, format, s.width, s.height));
    return stamps;
}

TEST(Decode, PrerollFramesAreDecodedButNotDeliveredAndTheDiscontinuityMovesOn) {
    const Elementary& s = Stream();
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, s.vol),
                OutputFormat::Rgb32);
    ASSERT_TRUE(chain.connected());
    // A seek to frame 14: from the key frame 10 on, 10..13 are preroll.
    ASSERT_TRUE(s.frames[10].key);
    for (size_t i = 10; i < 18; ++i)
        ASSERT_EQ(chain.SendFrame(s, i, i < 14, i == 10), S_OK);
    chain.EndOfStream();
    const auto& got = chain.sink().received;
    EXPECT_EQ(Stamps(chain, s, OutputFormat::Rgb32), (std::vector<int>{14, 15, 16, 17}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].discontinuity);
    EXPECT_FALSE(got[1].discontinuity);
    EXPECT_EQ(got[0].start, 14 * s.frameTime);
    for (const auto& r : got)
        EXPECT_FALSE(r.preroll);
}

TEST(Decode, AfterAFlushDecodingStartsCleanlyAtTheNextKeyFrame) {
    const Elementary& s = Stream();
    const auto yuvBytes = codecpack::LayoutOf(OutputFormat::Yv12, s.width, s.height).bytes;
    const auto expected = FfmpegFrames(s.path, "yuv420p", yuvBytes);
    ASSERT_GT(expected.size(), 23u);
    for (const auto& [volInType, threads] :
         {std::pair{true, 1}, std::pair{false, 1}, std::pair{true, kFrameThreads},
          std::pair{false, kFrameThreads}}) {
        // Ended first: every frame before the flush is out. Not ended: the frames still
        // held by the decoder at the flush are dropped, none of them comes out later.
        for (const bool endedBeforeFlush : {true, false}) {
            SCOPED_TRACE(::testing::Message() << volInType << endedBeforeFlush << threads);
            Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime,
                                  volInType ? s.vol : Bytes{}),
                        OutputFormat::Yv12, nullptr, threads);
            ASSERT_TRUE(chain.connected());
            for (size_t i = 0; i < 5; ++i)
                ASSERT_EQ(
                    chain.SendFrame(s, i, false, false, i == 0 && !volInType ? s.header : Bytes{}),
                    S_OK);
            if (endedBeforeFlush)
                chain.EndOfStream();
            chain.Flush();
            EXPECT_EQ(chain.sink().beginFlushes, 1);
            EXPECT_EQ(chain.sink().endFlushes, 1);
            const size_t before = chain.sink().received.size();
            EXPECT_TRUE(!endedBeforeFlush || before == 5u) << before;
            // P-frames right after the flush have no reference: not shown. The key frame
            // 20 and what follows decode as in an unbroken stream (the in-band VOL is kept).
            for (size_t i = 17; i < 24; ++i)
                ASSERT_EQ(chain.SendFrame(s, i, false, i == 17), S_OK);
            chain.EndOfStream();
            std::vector<int> stamps;
            for (size_t k = 0; k < before; ++k)
                stamps.push_back(int(k));
            stamps.insert(stamps.end(), {20, 21, 22, 23});
            EXPECT_EQ(Stamps(chain, s, OutputFormat::Yv12), stamps);
            const auto& got = chain.sink().received;
            ASSERT_EQ(got.size(), before + 4);
            EXPECT_TRUE(got[before].discontinuity);
            EXPECT_TRUE(got[before].sync);
            for (size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(k);
                const size_t frame = k < before ? k : 20 + (k - before);
                EXPECT_EQ(got[k].start, REFERENCE_TIME(frame) * s.frameTime);
                EXPECT_EQ(AsFfmpegLayout(got[k].data, OutputFormat::Yv12, s.width, s.height),
                          expected[frame]);
            }
        }
    }
}

// The frames still in the decoder come out at the end of the stream, even from a stream
// shorter than the decoder's delay; afterwards it takes a new run from a key frame.
TEST(Decode, TheEndOfAStreamBringsOutEveryHeldFrameAndDecodingGoesOn) {
    const Elementary& s = Stream();
    const auto rgbBytes = size_t(s.width) * s.height * 4;
    const auto expected = FfmpegFrames(s.path, "bgra", rgbBytes);
    ASSERT_GT(expected.size(), 13u);
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, s.vol),
                OutputFormat::Rgb32);
    ASSERT_TRUE(chain.connected());
    const std::vector<std::vector<size_t>> runs = {{0}, {0, 1}, {10, 11, 12, 13}};
    std::vector<size_t> frames;
    for (const auto& run : runs) {
        for (const size_t i : run)
            ASSERT_EQ(chain.SendFrame(s, i, false, i == run[0]), S_OK);
        chain.EndOfStream();
        frames.insert(frames.end(), run.begin(), run.end());
        ASSERT_EQ(chain.sink().received.size(), frames.size());
    }
    EXPECT_EQ(chain.sink().endOfStreams, int(runs.size()));
    const auto& got = chain.sink().received;
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        const size_t i = frames[k];
        EXPECT_EQ(MaxDifference(AsFfmpegLayout(got[k].data, OutputFormat::Rgb32, s.width, s.height),
                                expected[i]),
                  0);
        EXPECT_EQ(got[k].start, REFERENCE_TIME(i) * s.frameTime);
        EXPECT_EQ(got[k].stop, REFERENCE_TIME(i + 1) * s.frameTime);
        EXPECT_EQ(got[k].sync, s.frames[i].key);
        EXPECT_EQ(got[k].discontinuity, k == 0 || frames[k - 1] + 1 != i);
    }
}

TEST(Decode, SampleTimesAreKeptAsGivenOrLeftOut) {
    const Elementary& s = Stream();
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, s.vol),
                OutputFormat::Rgb24);
    ASSERT_TRUE(chain.connected());
    media_test::SampleProps negative; // preroll-free, before the segment start
    negative.start = -5;
    negative.stop = 7;
    ASSERT_EQ(chain.Send(s.frames[0].bytes, negative), S_OK);
    media_test::SampleProps startOnly;
    startOnly.start = 1000;
    ASSERT_EQ(chain.Send(s.frames[1].bytes, startOnly), S_OK);
    ASSERT_EQ(chain.Send(s.frames[2].bytes, media_test::SampleProps{}), S_OK);
    chain.EndOfStream();
    const auto& got = chain.sink().received;
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].start, -5);
    EXPECT_EQ(got[0].stop, 7);
    // A start without a stop lasts one frame.
    EXPECT_EQ(got[1].timeResult, S_OK);
    EXPECT_EQ(got[1].start, 1000);
    EXPECT_EQ(got[1].stop, 1000 + s.frameTime);
    EXPECT_TRUE(FAILED(got[2].timeResult));
}

class BrokenFrames : public ::testing::TestWithParam<int> {};

TEST_P(BrokenFrames, AreSkippedAndTheStreamRecoversAtTheNextKeyFrame) {
    const Elementary& s = Stream();
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, s.vol),
                OutputFormat::Rgb32, nullptr, GetParam());
    ASSERT_TRUE(chain.connected());
    for (size_t i = 0; i < 10; ++i) {
        Bytes bytes = s.frames[i].bytes;
        if (i == 3)
            bytes.resize(6); // a VOP header cut short
        if (i == 6)
            for (size_t k = 8; k < bytes.size(); k += 3)
                bytes[k] ^= 0x5A;
        media_test::SampleProps props;
        props.start = REFERENCE_TIME(i) * s.frameTime;
        props.stop = *props.start + s.frameTime;
        ASSERT_EQ(chain.Send(bytes, props), S_OK);
    }
    ASSERT_EQ(chain.Send({}, {}), S_OK);
    for (size_t i = 10; i < 13; ++i)
        ASSERT_EQ(chain.SendFrame(s, i), S_OK);
    chain.EndOfStream();
    const auto stamps = Stamps(chain, s, OutputFormat::Rgb32);
    ASSERT_GE(stamps.size(), 3u);
    EXPECT_EQ(std::vector<int>(stamps.end() - 3, stamps.end()), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(std::vector<int>(stamps.begin(), stamps.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_LT(stamps.size(), 13u);
}

INSTANTIATE_TEST_SUITE_P(Threads, BrokenFrames, ::testing::Values(1, kFrameThreads),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "On" + std::to_string(info.param) + "Threads";
                         });

TEST(Decode, GarbageGivesNoStreamPicturesAndNoCrash) {
    const Elementary& s = Stream();
    for (const bool withVol : {true, false}) {
        Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime,
                              withVol ? s.vol : Bytes{0, 0, 1, 0x20, 0xFF, 0x13}),
                    OutputFormat::Rgb24);
        ASSERT_TRUE(chain.connected());
        uint32_t x = 12345;
        for (int n = 0; n < 40; ++n) {
            Bytes junk(1 + (n * 977) % 5000);
            for (auto& b : junk) {
                x = x * 1103515245 + 12345;
                b = static_cast<uint8_t>(x >> 16);
            }
            // Start codes of VOPs and GOVs in among the noise.
            if (junk.size() > 8) {
                junk[0] = junk[1] = 0, junk[2] = 1, junk[3] = n % 2 ? 0xB6 : 0xB3;
            }
            ASSERT_EQ(chain.Send(junk, {}), S_OK);
        }
        chain.EndOfStream();
        EXPECT_EQ(chain.sink().endOfStreams, 1);
        // Frame threads may let an intra picture made of noise through; none of them may
        // pass for a picture of the stream.
        EXPECT_LE(chain.sink().received.size(), 4u);
        for (const auto& r : chain.sink().received)
            EXPECT_EQ(StampOf(r.data, OutputFormat::Rgb24, s.width, s.height), -1);
    }
}

} // namespace
