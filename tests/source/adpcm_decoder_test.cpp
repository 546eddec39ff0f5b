/*
 * Runs the ADPCM decoder filter against ffmpeg's decoding of the same files. One test lets a whole
 * chain from file source to recording sink stream to its end; another feeds the decoder single
 * blocks by hand, so that preroll and flushes can be placed exactly between them. In both, the
 * filters are connected first and then paused, which is enough to make data flow, and the sink's
 * record is compared afterwards. The remaining tests cover the types the input pin turns down and
 * the registration data.
 */
#include "harness.h"

#include "platform/media/adpcm_decoder.h"
#include "platform/media/builtin_filters.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace source_test;

namespace {

// Puts the samples end to end in the order of delivery, so that the comparison does not depend on
// how the decoder cuts its output into samples.
std::vector<BYTE> Joined(const std::vector<Event>& samples) {
    std::vector<BYTE> all;
    for (const auto& s : samples)
        all.insert(all.end(), s.data.begin(), s.data.end());
    return all;
}

// The parameter is a pointer to a member of Fixtures, not a path, so the fixtures are only asked
// for when a test runs and not while the suite is being registered.
class AdpcmDecoding : public testing::TestWithParam<std::string Fixtures::*> {};

// What reaches the sink is what ffmpeg decodes from the same file, in 16-bit PCM at the
// file's rate and channels.
TEST_P(AdpcmDecoding, PcmEqualsFfmpegsDecoding) {
    const std::string file = Fixtures::Get().*GetParam();
    Chain chain(file, CLSID_QuenloAdpcmDecoder);
    auto in = Pins(chain.source.get(), PINDIR_OUTPUT);
    const CMediaType adpcm = OfferedType(in.at(0).get());
    // Points into the format block of adpcm, which therefore has to stay alive for the comparisons
    // below.
    const auto* source = adpcm.FormatAs<WAVEFORMATEX>();
    ASSERT_NE(source, nullptr);

    // The connection's type comes with a format block that the caller must free; pcm keeps its own
    // copy, so out can be freed at once.
    AM_MEDIA_TYPE out{};
    ASSERT_EQ(chain.Sink().Input()->ConnectionMediaType(&out), S_OK);
    CMediaType pcm(out);
    FreeMediaType(out);
    EXPECT_EQ(pcm.subtype, MEDIASUBTYPE_PCM);
    const auto* wfx = pcm.FormatAs<WAVEFORMATEX>();
    ASSERT_NE(wfx, nullptr);
    EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wfx->wBitsPerSample, 16);
    EXPECT_EQ(wfx->nChannels, source->nChannels);
    EXPECT_EQ(wfx->nSamplesPerSec, source->nSamplesPerSec);
    // Two bytes for each channel: 2 for mono, 4 for stereo.
    EXPECT_EQ(wfx->nBlockAlign, 2 * source->nChannels);

    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForEndOfStream());
    const auto samples = chain.Sink().Samples();
    ASSERT_FALSE(samples.empty());
    const auto expected = FfmpegPcm(file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Joined(samples), expected);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_TRUE(samples[0].discontinuity);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GT(samples[i].start, samples[i - 1].start);
        EXPECT_FALSE(samples[i].discontinuity);
        // A sample lasts as long as its PCM frames: 1000 bytes of mono are 500 frames, at 8000 Hz
        // 625,000 units of 100 ns. Multiplying by kSecond before dividing by the rate keeps the
        // fraction of a second in integer arithmetic.
        EXPECT_EQ(samples[i].stop - samples[i].start,
                  REFERENCE_TIME(samples[i].data.size() / wfx->nBlockAlign) * kSecond /
                      wfx->nSamplesPerSec);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AdpcmDecoding,
                         testing::Values(&Fixtures::splitWav, &Fixtures::stereoWav));

// Fed block by block: a preroll block is decoded but not delivered; a flush goes through
// and the decoder goes on with the next block.
TEST(AdpcmDecoder, HoldsBackPrerollAndPassesFlushes) {
    const auto& f = Fixtures::Get();
    HRESULT hr = E_FAIL;
    auto wav = LoadSource(f.splitWav, &hr);
    ASSERT_EQ(hr, S_OK);
    const CMediaType type = OfferedType(Pins(wav.get(), PINDIR_OUTPUT).at(0).get());
    const auto* wfx = type.FormatAs<WAVEFORMATEX>();
    const size_t block = wfx->nBlockAlign;
    // MS ADPCM puts the samples per block in the first two bytes after WAVEFORMATEX, low byte
    // first: F4 01 gives 500, so 1000 bytes of PCM. The channel count is left out, so this holds
    // for one channel.
    const size_t pcmBlock = size_t(reinterpret_cast<const BYTE*>(wfx + 1)[0] |
                                   reinterpret_cast<const BYTE*>(wfx + 1)[1] << 8) *
                            2;
    std::vector<BYTE> data(3 * block);
    // The ADPCM blocks of this file start at byte 90, after the RIFF headers; three of them are
    // read.
    std::ifstream(f.splitWav, std::ios::binary)
        .seekg(90)
        .read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    const auto pcm = FfmpegPcm(f.splitWav);
    ASSERT_GE(pcm.size(), 3 * pcmBlock);

    auto upstream =
        media_test::MakeRef<media_test::TestSource>(std::vector<CMediaType>{type}, LONG(block));
    auto decoder = Create(CLSID_QuenloAdpcmDecoder);
    auto sink = media_test::MakeRef<StreamSink>();
    auto in = Pins(decoder.get(), PINDIR_INPUT);
    auto out = Pins(decoder.get(), PINDIR_OUTPUT);
    // The input side is connected first, because the PCM type on the output takes its rate and
    // channels from the ADPCM type.
    ASSERT_EQ(upstream->Output()->Connect(in.at(0).get(), nullptr), S_OK);
    ASSERT_EQ(out.at(0)->Connect(sink->Input(), nullptr), S_OK);
    // Started from the sink upwards, so that each filter is ready before the one above it can
    // send.
    ASSERT_EQ(media_test::PauseAll({sink.get()}), S_OK);
    ASSERT_EQ(decoder->Pause(), S_OK);
    ASSERT_EQ(upstream->Pause(), S_OK);

    const auto blockBytes = [&](int n) {
        return std::vector<BYTE>(data.begin() + ptrdiff_t(n * block),
                                 data.begin() + ptrdiff_t((n + 1) * block));
    };
    media_test::SampleProps props;
    // The preroll block covers the second before time 0, and the next block starts at 0.
    props.start = -kSecond;
    props.stop = 0;
    props.preroll = true;
    ASSERT_EQ(upstream->Send(blockBytes(0), props), S_OK);
    props.start = 0;
    props.stop = kSecond;
    props.preroll = false;
    ASSERT_EQ(upstream->Send(blockBytes(1), props), S_OK);
    // The flush is sent straight to the decoder's input pin, between two blocks.
    in.at(0)->BeginFlush();
    in.at(0)->EndFlush();
    ASSERT_EQ(upstream->Send(blockBytes(2), props), S_OK);

    const auto events = sink->Events();
    // Block 1, the two halves of the flush and block 2. Block 0 leaves no event, which is how its
    // being held back shows.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Event::Sample);
    // Block 1 alone decodes to the second stretch of ffmpeg's output, since each MS ADPCM block
    // carries its own starting state.
    EXPECT_EQ(events[0].data, std::vector<BYTE>(pcm.begin() + ptrdiff_t(pcmBlock),
                                                pcm.begin() + ptrdiff_t(2 * pcmBlock)));
    EXPECT_EQ(events[0].start, 0);
    EXPECT_EQ(events[1].kind, Event::BeginFlush);
    EXPECT_EQ(events[2].kind, Event::EndFlush);
    EXPECT_EQ(events[3].data, std::vector<BYTE>(pcm.begin() + ptrdiff_t(2 * pcmBlock),
                                                pcm.begin() + ptrdiff_t(3 * pcmBlock)));

    // Stopped from the source down, the reverse of the start, and only then disconnected.
    media_test::StopAll({upstream.get()});
    decoder->Stop();
    sink->Stop();
    media_test::DisconnectBoth(upstream->Output());
    media_test::DisconnectBoth(out.at(0).get());
}

TEST(AdpcmDecoder, TakesOnlyMsAdpcm) {
    const auto& f = Fixtures::Get();
    HRESULT hr = E_FAIL;
    auto pcm = LoadSource(f.pcmWav, &hr);
    ASSERT_EQ(hr, S_OK);
    auto decoder = Create(CLSID_QuenloAdpcmDecoder);
    auto out = Pins(pcm.get(), PINDIR_OUTPUT);
    auto in = Pins(decoder.get(), PINDIR_INPUT);
    EXPECT_TRUE(FAILED(out.at(0)->Connect(in.at(0).get(), nullptr)));
    const CMediaType offered = OfferedType(out.at(0).get());
    // A type that is not accepted is answered with S_FALSE, which is no error code, so FAILED
    // would not notice it.
    EXPECT_EQ(in.at(0)->QueryAccept(&offered), S_FALSE);
}

// What the graph's Render chooses from: the decoder between MS ADPCM and PCM at normal
// merit, the grabber never by itself.
TEST(SourceFilters, MapperDataLetsRenderInsertTheDecoderOnly) {
    RegisterOnce();
    const auto filters = media::ListBuiltinFilters();
    const auto find = [&](REFCLSID clsid) {
        // The iterator points into filters, so the list has to outlive each result.
        return std::find_if(filters.begin(), filters.end(),
                            [&](const auto& f) { return f.clsid == clsid; });
    };
    const auto decoder = find(CLSID_QuenloAdpcmDecoder);
    ASSERT_NE(decoder, filters.end());
    EXPECT_EQ(decoder->merit, MERIT_NORMAL);
    ASSERT_EQ(decoder->pins.size(), 2u);
    EXPECT_FALSE(decoder->pins[0].output);
    EXPECT_EQ(decoder->pins[0].types.at(0), std::make_pair(MEDIATYPE_Audio, MEDIASUBTYPE_MSADPCM));
    EXPECT_TRUE(decoder->pins[1].output);
    EXPECT_EQ(decoder->pins[1].types.at(0), std::make_pair(MEDIATYPE_Audio, MEDIASUBTYPE_PCM));
    const auto grabber = find(CLSID_SampleGrabber);
    ASSERT_NE(grabber, filters.end());
    EXPECT_EQ(grabber->merit, MERIT_DO_NOT_USE);
    EXPECT_NE(find(CLSID_QuenloFileSource), filters.end());
}

} // namespace
