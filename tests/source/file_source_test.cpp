/*
 * Loads files into the file source filter and checks what a graph would see of them: pins and
 * media types, the samples, segments and flushes that reach recording sinks, and the answers to
 * seeking calls. The expected values come from the files' own bytes or from ffprobe. Streaming
 * tests build a Chain, set a position if they need one, pause it and wait on the sinks before
 * reading the events. After a seek during streaming only what follows the last flush counts, and
 * sample times are relative to the segment's start. The last test works on the source's allocator
 * alone.
 */
#include "harness.h"

#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "platform/media/source_stream.h"
#include "platform/media/task_memory.h"
#include "platform/media/video_format.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace source_test;

namespace {

// Returns what is there when the file ends before count bytes, and nothing when it cannot be
// opened, since the result is cut to gcount. The audio seek test relies on this to read up to the
// end of the file.
std::vector<BYTE> ReadBytes(const std::string& path, size_t offset, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<BYTE> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Takes the block's full length, so that bytes behind the fixed structure are compared too.
std::vector<BYTE> FormatBytes(const CMediaType& type) {
    return std::vector<BYTE>(type.Format(), type.Format() + type.FormatLength());
}

// Keeps the file's order, so that entry i can be compared with sample i of the matching sink.
std::vector<ProbePacket> OfStream(const std::vector<ProbePacket>& all, int stream) {
    std::vector<ProbePacket> mine;
    for (const auto& p : all)
        if (p.stream == stream)
            mine.push_back(p);
    return mine;
}

// The samples delivered after the last flush (or all of them).
std::vector<Event> SamplesAfterLastFlush(const std::vector<Event>& events) {
    // Stays 0 when there was no flush, which makes the whole list count.
    size_t from = 0;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == Event::EndFlush)
            from = i + 1;
    std::vector<Event> samples;
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].kind == Event::Sample)
            samples.push_back(events[i]);
    return samples;
}

// Looks backwards, so whichever comes last decides: an end of stream delivered before a seek is
// cut off by the EndFlush after it and does not count. Used as the condition to wait for after a
// seek, where a plain wait could be met by the old end.
bool EndsAfterLastFlush(const std::vector<Event>& events) {
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (e->kind == Event::EndOfStream)
            return true;
        if (e->kind == Event::EndFlush)
            return false;
    }
    return false;
}

TEST(FileSource, ChannelFileOffersMp4sWithTheVolFoundInItsFirstFrame) {
    const auto& f = Fixtures::Get();
    // Starts as a failure, so that a load which never sets it cannot pass. The tests that expect a
    // failure start from S_OK for the same reason.
    HRESULT hr = E_FAIL;
    auto source = LoadSource(f.channelFile, &hr);
    ASSERT_EQ(hr, S_OK);
    auto pins = Pins(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_TRUE(Pins(source.get(), PINDIR_INPUT).empty());
    EXPECT_EQ(PinName(pins[0].get()), L"Video");

    const CMediaType type = OfferedType(pins[0].get());
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MP4S);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
    const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    // biSize counts the fixed header only; the VOL bytes that follow it in the format block are
    // not included.
    EXPECT_EQ(vih->bmiHeader.biSize, 40u);
    EXPECT_EQ(vih->bmiHeader.biWidth, 352);
    EXPECT_EQ(vih->bmiHeader.biHeight, 288);
    EXPECT_EQ(vih->bmiHeader.biCompression, media::MakeFourCC('M', 'P', '4', 'S'));
    // 10,000,000 units of 100 ns divided by 25 frames, so 400,000.
    EXPECT_EQ(vih->AvgTimePerFrame, kSecond / 25);
    EXPECT_EQ(vih->rcSource.right, 0);

    // The channel file's header holds no private data: the VOL header comes from the
    // first key frame, exactly as the simulator wrote it.
    const std::vector<BYTE> vol = ReadBytes(f.channelElementary, 0, 19);
    // The 19 bytes of the VOL header directly follow the VIDEOINFOHEADER, with no padding between
    // or behind them.
    ASSERT_EQ(type.FormatLength(), sizeof(VIDEOINFOHEADER) + vol.size());
    EXPECT_EQ(std::vector<BYTE>(type.Format() + sizeof(VIDEOINFOHEADER),
                                type.Format() + type.FormatLength()),
              vol);
}

TEST(FileSource, PinsFollowTheStreamsOfARecording) {
    HRESULT hr = E_FAIL;
    auto source = LoadSource(Fixtures::Get().perChannel, &hr);
    ASSERT_EQ(hr, S_OK);
    auto pins = Pins(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(pins.size(), 3u);
    // Pins come in the order of the streams, and a second stream of the same kind gets a number
    // while the first keeps the plain name.
    EXPECT_EQ(PinName(pins[0].get()), L"Video");
    EXPECT_EQ(PinName(pins[1].get()), L"Audio");
    EXPECT_EQ(PinName(pins[2].get()), L"Video 2");
    EXPECT_EQ(OfferedType(pins[1].get()).subtype, MEDIASUBTYPE_MSADPCM);
    // Both video pins, on either side of the audio pin, carry a 19-byte header of their own.
    for (int n : {0, 2}) {
        const CMediaType type = OfferedType(pins[size_t(n)].get());
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_MP4S);
        EXPECT_EQ(type.FormatLength(), sizeof(VIDEOINFOHEADER) + 19);
    }
}

// One file of a parameterized suite. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct WavCase {
    const char* name;
    std::string Fixtures::*file;
    size_t fmtSize; // the fmt chunk's size in the file
};

class WavTypes : public testing::TestWithParam<WavCase> {};

// The format block is the file's own fmt chunk, extra bytes and all.
TEST_P(WavTypes, AudioTypeCarriesTheFmtChunk) {
    const auto& c = GetParam();
    const std::string file = Fixtures::Get().*(c.file);
    HRESULT hr = E_FAIL;
    auto source = LoadSource(file, &hr);
    ASSERT_EQ(hr, S_OK);
    auto pins = Pins(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(PinName(pins[0].get()), L"Audio");
    const CMediaType type = OfferedType(pins[0].get());
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    // The chunk's content starts at byte 20, after the 12-byte RIFF header and the 8 bytes of the
    // chunk's own id and size.
    const std::vector<BYTE> fmt = ReadBytes(file, 20, c.fmtSize);
    const auto* wfx = type.FormatAs<WAVEFORMATEX>();
    ASSERT_NE(wfx, nullptr);
    EXPECT_EQ(type.subtype, media::WaveFormatGuid(wfx->wFormatTag));
    EXPECT_TRUE(type.IsFixedSize());
    // The sample size is one block, the smallest piece that can be decoded or played by itself.
    EXPECT_EQ(type.GetSampleSize(), wfx->nBlockAlign);
    // A plain PCM chunk has 16 bytes and stops before cbSize, so the block offered is longer than
    // the chunk: its first 16 bytes must match and cbSize must be 0. The 50-byte chunks are 18
    // bytes of WAVEFORMATEX and 32 extra bytes, and are compared whole.
    if (c.fmtSize >= sizeof(WAVEFORMATEX)) {
        EXPECT_EQ(FormatBytes(type), fmt);
    } else {
        EXPECT_EQ(std::vector<BYTE>(type.Format(), type.Format() + c.fmtSize), fmt);
        EXPECT_EQ(wfx->cbSize, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WavTypes,
                         testing::Values(WavCase{"split", &Fixtures::splitWav, 50},
                                         WavCase{"stereo", &Fixtures::stereoWav, 50},
                                         WavCase{"pcm", &Fixtures::pcmWav, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// Borrows WavCase for its name and file; fmtSize is not read here, so the cases pass 0, and video
// files are among them.
class Packets : public testing::TestWithParam<WavCase> {};

// Every packet, in order, with ffprobe's bytes, times and key-frame flags; then one end
// of stream on every pin.
TEST_P(Packets, EveryPacketArrivesAsFfprobeReadsIt) {
    const std::string file = Fixtures::Get().*(GetParam().file);
    const auto probed = ProbePackets(file);
    ASSERT_FALSE(probed.empty());
    Chain chain(file);
    ASSERT_EQ(chain.Pause(), S_OK);
    // Each stream ends by itself, so all sinks have to be waited for before any of them is
    // compared.
    for (auto& sink : chain.sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream());

    // The stream numbers found in the packets, once each. Packets of different streams are
    // interleaved, so numbers met in the order 0, 2, 1 are sorted to 0, 1, 2 to match sink n with
    // the n-th stream.
    std::vector<int> streams;
    for (const auto& p : probed)
        if (std::find(streams.begin(), streams.end(), p.stream) == streams.end())
            streams.push_back(p.stream);
    std::sort(streams.begin(), streams.end());
    ASSERT_EQ(chain.sinks.size(), streams.size());
    for (size_t n = 0; n < streams.size(); ++n) {
        SCOPED_TRACE("stream " + std::to_string(streams[n]));
        const auto expected = OfStream(probed, streams[n]);
        const auto events = chain.Sink(n).Events();
        // With two events at least, the first and the last checked below cannot be the same one.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front().kind, Event::NewSegment);
        EXPECT_EQ(events.front().segmentStart, 0);
        EXPECT_EQ(events.back().kind, Event::EndOfStream);
        EXPECT_EQ(CountEnds(events), 1u);
        const auto samples = chain.Sink(n).Samples();
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            EXPECT_EQ(Md5(samples[i].data), expected[i].hash);
            ASSERT_TRUE(samples[i].timed);
            // Ten units of 100 ns are one microsecond, the finest step ffprobe prints.
            EXPECT_NEAR(double(samples[i].start), double(expected[i].time), 10.0); // ffprobe: µs
            EXPECT_GT(samples[i].stop, samples[i].start);
            EXPECT_EQ(samples[i].sync, expected[i].key);
            // Only the first packet after the start is a break in the stream; a later flag would
            // tell a decoder that data was lost.
            EXPECT_EQ(samples[i].discontinuity, i == 0);
            EXPECT_FALSE(samples[i].preroll);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Packets,
                         testing::Values(WavCase{"channel", &Fixtures::channelFile, 0},
                                         WavCase{"recording", &Fixtures::perChannel, 0},
                                         WavCase{"split_wav", &Fixtures::splitWav, 0},
                                         WavCase{"stereo_wav", &Fixtures::stereoWav, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream exists but holds no packets. Its pin must still send the end of stream, or whatever
// waits for it downstream would never finish.
TEST(FileSource, AChannelWithoutPacketsEndsAtOnce) {
    Chain chain(Fixtures::Get().emptyChannel);
    ASSERT_EQ(chain.sinks.size(), 1u);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForEndOfStream());
    EXPECT_TRUE(chain.Sink().Samples().empty());
}

// Seeking while paused, the sink holding a sample as a paused renderer does: flush, a new
// segment at the target, then the stream from a key frame at or before the target; the
// frames that end by the target are preroll, the one showing at the target is not.
class PausedSeek : public testing::TestWithParam<double> {};

TEST_P(PausedSeek, RestartsAtTheKeyFrameBeforeTheTarget) {
    const auto& f = Fixtures::Get();
    const auto probed = ProbePackets(f.channelFile);
    const REFERENCE_TIME frame = kSecond / 25;
    // Rounded, because a product such as 2.43 times 10,000,000 need not be exact in a double and
    // cutting it off could end one unit short.
    const REFERENCE_TIME target = std::llround(GetParam() * kSecond);
    Chain chain(f.channelFile);
    // Set before Pause; otherwise the stream could run to its end before the seek. With a sample
    // held, the source is in the middle of a delivery when the seek arrives, and the flush has to
    // free it.
    chain.Sink().SetHolding(true);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForSamples(1));

    ASSERT_EQ(chain.Seek(target), S_OK);
    // Let go only after the seek, so that the rest of the file can flow through to the end of
    // stream.
    chain.Sink().SetHolding(false);
    ASSERT_TRUE(chain.Sink().WaitFor(EndsAfterLastFlush));

    // The position reported is the target asked for, not the key frame from which reading
    // restarted.
    LONGLONG current = -1;
    ASSERT_EQ(chain.Seeking()->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, target);

    const auto events = chain.Sink().Events();
    auto flush = std::find_if(events.begin(), events.end(),
                              [](const Event& e) { return e.kind == Event::BeginFlush; });
    ASSERT_NE(flush, events.end());
    ASSERT_LT(flush + 2, events.end());
    // The three events must be direct neighbours: a sample between them would belong to neither
    // the old nor the new segment.
    EXPECT_EQ(flush[1].kind, Event::EndFlush);
    EXPECT_EQ(flush[2].kind, Event::NewSegment);
    EXPECT_EQ(flush[2].segmentStart, target);

    const auto samples = SamplesAfterLastFlush(events);
    ASSERT_FALSE(samples.empty());
    // Sample times count from the segment's start, so the target is added to get the time in the
    // file: with a target of 1.5 s, a sample starting at -0.5 s is the frame at 1 s.
    const REFERENCE_TIME first = samples[0].start + target;
    EXPECT_TRUE(samples[0].sync);
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_LE(first, target);
    // From there on, the file's frames in order.
    auto from = std::find_if(probed.begin(), probed.end(),
                             [&](const ProbePacket& p) { return p.time == first; });
    ASSERT_NE(from, probed.end());
    EXPECT_TRUE(from->key);
    // No frame from the key frame to the end of the file may be missing or sent twice.
    ASSERT_EQ(samples.size(), size_t(probed.end() - from));
    int shown = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const REFERENCE_TIME time = samples[i].start + target;
        EXPECT_EQ(time, from[ptrdiff_t(i)].time);
        EXPECT_EQ(Md5(samples[i].data), from[ptrdiff_t(i)].hash);
        // A frame is preroll when it is over by the target. For 2.43 s the frame at 2.36 ends at
        // 2.40 and is preroll, while the one at 2.40 lasts until 2.44 and is shown. For 2.4 s the
        // frame at 2.36 ends exactly at the target and is still preroll.
        EXPECT_EQ(samples[i].preroll, time + frame <= target) << time;
        EXPECT_EQ(samples[i].discontinuity, i == 0);
        // Counts the frames that are not preroll and have started by the target, which can only be
        // the one on screen at that moment.
        shown += !samples[i].preroll && time <= target;
    }
    // The frame on screen at the target is delivered, unless the target is past the end.
    EXPECT_EQ(shown, target < probed.back().time + frame ? 1 : 0);
}

// At 25 frames a second 2.4 and 3.96 fall on the start of a frame, 1.5 and 2.43 inside one. The
// names use milliseconds, as in ms2430, because a test name cannot contain a point.
INSTANTIATE_TEST_SUITE_P(Targets, PausedSeek, testing::Values(0.0, 1.0, 1.5, 2.4, 2.43, 3.96, 5.0),
                         [](const auto& info) {
                             return "ms" + std::to_string(std::llround(info.param * 1000));
                         });

TEST(FileSource, TheLastOfTwoSeeksWins) {
    const REFERENCE_TIME frame = kSecond / 25;
    Chain chain(Fixtures::Get().channelFile);
    chain.Sink().SetHolding(true);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForSamples(1));
    ASSERT_EQ(chain.Seek(3 * kSecond), S_OK);
    // The sink counts from the start of the test, so the second sample is the first one after the
    // seek to 3 s. Waiting for it makes sure that the second seek interrupts the first one's
    // stream and does not merely replace its target.
    ASSERT_TRUE(chain.Sink().WaitForSamples(2)); // held again: the first after the seek
    ASSERT_EQ(chain.Seek(kSecond), S_OK);
    chain.Sink().SetHolding(false);
    ASSERT_TRUE(chain.Sink().WaitFor(EndsAfterLastFlush));

    const auto events = chain.Sink().Events();
    int flushes = 0;
    REFERENCE_TIME lastSegment = -1;
    for (const auto& e : events) {
        flushes += e.kind == Event::BeginFlush;
        if (e.kind == Event::NewSegment)
            lastSegment = e.segmentStart;
    }
    // Each seek flushes once, and the segment announced last is that of the second seek.
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(lastSegment, kSecond);
    const auto samples = SamplesAfterLastFlush(events);
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples[0].sync);
    EXPECT_LE(samples[0].start, 0);
    // Skips the frames between the key frame and the target; the first one left must start right
    // at the segment's start.
    const auto shown =
        std::find_if(samples.begin(), samples.end(), [](const Event& e) { return !e.preroll; });
    ASSERT_NE(shown, samples.end());
    EXPECT_EQ(shown->start, 0); // the frame at exactly 1 s
    EXPECT_EQ(shown->stop, frame);
}

// A target set while stopped is where streaming starts, every time the filter leaves
// Stopped.
TEST(FileSource, StartsAtATargetSetWhileStopped) {
    Chain chain(Fixtures::Get().channelFile);
    ASSERT_EQ(chain.Seek(2 * kSecond), S_OK);
    // The second round shows that the target survives a stop: streaming starts at 2 s again and
    // does not go on from where the first round ended.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Without this the first event would still be the segment of the round before.
        chain.Sink().Clear();
        ASSERT_EQ(chain.Pause(), S_OK);
        ASSERT_TRUE(chain.Sink().WaitForEndOfStream());
        const auto events = chain.Sink().Events();
        ASSERT_EQ(events.front().kind, Event::NewSegment);
        EXPECT_EQ(events.front().segmentStart, 2 * kSecond);
        const auto samples = chain.Sink().Samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(samples[0].sync);
        EXPECT_LE(samples[0].start, 0);
        EXPECT_TRUE(samples[0].discontinuity);
        ASSERT_EQ(chain.Stop(), S_OK);
    }
}

// Audio restarts at the packet that holds the target: it starts before the target and is
// not preroll, as it still has sound to play after it; from there the file's data follows
// to its end.
TEST(FileSource, AudioSeekStartsWithThePacketHoldingTheTarget) {
    const auto& f = Fixtures::Get();
    // Multiplied before dividing, so that no fraction is lost: 15,000,000 units, or 1.5 s.
    const REFERENCE_TIME target = 1500 * kSecond / 1000;
    Chain chain(f.splitWav);
    ASSERT_EQ(chain.Seek(target), S_OK);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForEndOfStream());
    const auto samples = chain.Sink().Samples();
    ASSERT_FALSE(samples.empty());
    // The packet starts at or before the target and stops after it, so the target lies inside it.
    EXPECT_LE(samples[0].start, 0);
    EXPECT_GT(samples[0].stop, 0);
    EXPECT_FALSE(samples[0].preroll);
    std::vector<BYTE> delivered;
    for (const auto& s : samples)
        delivered.insert(delivered.end(), s.data.begin(), s.data.end());
    // Asks for 1 MiB from the first block on and gets whatever the file has, so it reaches the end
    // of any file smaller than that.
    const auto file = ReadBytes(f.splitWav, 90, 1 << 20);
    // Less than the whole sound data, or the seek would have skipped nothing.
    ASSERT_LT(delivered.size(), file.size());
    EXPECT_EQ(delivered.size() % 256, 0u); // whole blocks
    // What arrived must equal the last bytes of the file, so nothing was dropped or repeated
    // between the target's packet and the end.
    EXPECT_TRUE(
        std::equal(delivered.begin(), delivered.end(), file.end() - ptrdiff_t(delivered.size())));
}

TEST(FileSource, DurationIsTheLongestStreamAsFfprobeGivesIt) {
    const auto& f = Fixtures::Get();
    for (const auto& file : {f.channelFile, f.splitWav, f.perChannel, f.stereoWav}) {
        SCOPED_TRACE(file);
        HRESULT hr = E_FAIL;
        auto source = LoadSource(file, &hr);
        ASSERT_EQ(hr, S_OK);
        auto seeking = Query<IMediaSeeking>(source.get(), IID_IMediaSeeking);
        ASSERT_TRUE(seeking);
        LONGLONG duration = 0, stop = 0;
        ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), double(ProbeDuration(file)), 10.0); // ffprobe: 1 µs
        // With no stop position set, the stop is the end of the longest stream.
        ASSERT_EQ(seeking->GetStopPosition(&stop), S_OK);
        EXPECT_EQ(stop, duration);
    }
}

TEST(FileSource, SeeksInMediaTimeOnly) {
    HRESULT hr = E_FAIL;
    auto source = LoadSource(Fixtures::Get().channelFile, &hr);
    ASSERT_EQ(hr, S_OK);
    // The source is neither connected nor paused here; position calls have to work on a filter
    // that has only loaded its file.
    auto seeking = Query<IMediaSeeking>(source.get(), IID_IMediaSeeking);
    DWORD caps = 0;
    ASSERT_EQ(seeking->GetCapabilities(&caps), S_OK);
    const DWORD needed = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                         AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                         AM_SEEKING_CanGetDuration;
    EXPECT_EQ(caps & needed, needed);
    // When only some of the capabilities asked for are there, the answer is S_FALSE and the mask
    // is cut down to those, so the bit for playing backwards must be gone afterwards.
    DWORD asked = needed | AM_SEEKING_CanPlayBackwards;
    EXPECT_EQ(seeking->CheckCapabilities(&asked), S_FALSE);
    EXPECT_EQ(asked, needed);
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
    EXPECT_TRUE(FAILED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME)));
    LONGLONG converted = 0;
    // A null format stands for the one in use, here media time, so the value comes back unchanged.
    EXPECT_EQ(seeking->ConvertTimeFormat(&converted, nullptr, kSecond, &TIME_FORMAT_MEDIA_TIME),
              S_OK);
    EXPECT_EQ(converted, kSecond);
    EXPECT_EQ(seeking->ConvertTimeFormat(&converted, &TIME_FORMAT_FRAME, kSecond, nullptr),
              E_INVALIDARG);

    // Relative positioning and the time handed back.
    LONGLONG at = 2 * kSecond;
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    at = -kSecond / 2;
    // Half a second back from 2 s. AM_SEEKING_ReturnTime overwrites the offset in at with the
    // absolute position reached: 20,000,000 - 5,000,000 = 15,000,000.
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime,
                                    nullptr, 0),
              S_OK);
    EXPECT_EQ(at, 3 * kSecond / 2);
    // A position before the start is accepted and moved to 0.
    at = -kSecond;
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    LONGLONG current = -1;
    seeking->GetCurrentPosition(&current);
    EXPECT_EQ(current, 0);
}

TEST(FileSource, ReportsTheFileItLoaded) {
    const auto& f = Fixtures::Get();
    HRESULT hr = E_FAIL;
    auto source = LoadSource(f.channelFile, &hr);
    ASSERT_EQ(hr, S_OK);
    auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type{};
    // The name is allocated for the caller, who has to free it with CoTaskMemFree.
    ASSERT_EQ(file->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(media::WideToUtf8(name), f.channelFile);
    CoTaskMemFree(name);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_Asf);
    // A filter loads one file in its life; a second Load is refused even though the file is a good
    // one.
    EXPECT_EQ(file->Load(media::Utf8ToWide(f.splitWav).c_str(), nullptr), E_UNEXPECTED);
}

// A path is a path: a colon in a file name does not make it a URL.
TEST(FileSource, OpensFileNamesThatLookLikeUrls) {
    const auto& f = Fixtures::Get();
    const std::string odd = f.folder + "/http:odd name.wav";
    // The content is a good WAV, so only the name could make the load fail. Overwriting allows for
    // a copy left by an earlier run.
    std::filesystem::copy_file(f.splitWav, odd, std::filesystem::copy_options::overwrite_existing);
    HRESULT hr = E_FAIL;
    auto source = LoadSource(odd, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Pins(source.get(), PINDIR_OUTPUT).size(), 1u);
}

// A recording's name takes the ASF demuxer only (the sound track's the WAV one), whatever
// the letter case: a playlist or a concat list named .qvr is not a recording and opens
// nothing else. Other names are probed among plain containers, never a playlist.
TEST(FileSource, RecordingsAreReadAsAsfOnlyAndNothingOpensAnotherFile) {
    const auto& f = Fixtures::Get();
    const std::string secret = f.folder + "/secret.wav";
    // The lists below point at a file that would load, so a load that followed one of them would
    // succeed and fail the test.
    std::filesystem::copy_file(f.splitWav, secret,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + secret + "\n#EXT-X-ENDLIST\n";
    const std::string concat = "ffconcat version 1.0\nfile '" + secret + "'\n";
    // Each list is tried under recording and sound track names, in upper and lower case, and under
    // its own usual extension.
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"list.qvr", playlist},
                                                          {"LIST.ASF", playlist},
                                                          {"concat.qvr", concat},
                                                          {"Audio1.wav", concat},
                                                          {"list.m3u8", playlist},
                                                          {"list.ffconcat", concat}}) {
        SCOPED_TRACE(name);
        const std::string path = f.folder + "/" + name;
        std::ofstream(path) << text;
        HRESULT hr = S_OK;
        auto source = LoadSource(path, &hr);
        EXPECT_TRUE(FAILED(hr));
    }
    // Nor a FIFO named so, which would block the open for good.
    const std::string fifo = f.folder + "/fifo.qvr";
    // mkfifo fails when the name exists, so one left by an earlier run has to go first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    HRESULT refused = S_OK;
    auto none = LoadSource(fifo, &refused);
    EXPECT_TRUE(FAILED(refused));
    // The real files still open, in any letter case.
    const std::string upper = f.folder + "/VIDEO1.QVR";
    std::filesystem::copy_file(f.channelFile, upper,
                               std::filesystem::copy_options::overwrite_existing);
    // The counterpart to the refusals above: a recording with its name in capitals and a sound
    // track must still load.
    for (const std::string& path : {upper, f.splitWav}) {
        SCOPED_TRACE(path);
        HRESULT hr = E_FAIL;
        auto source = LoadSource(path, &hr);
        EXPECT_EQ(hr, S_OK);
    }
}

TEST(FileSource, FilesItCannotReadFailToLoad) {
    const auto& f = Fixtures::Get();
    const std::string empty = f.folder + "/empty.qvr";
    std::ofstream(empty).close();
    // The first 200 bytes of a good file, so it begins like a recording but breaks off early.
    const std::string truncated = f.folder + "/truncated.qvr";
    {
        const auto head = ReadBytes(f.channelFile, 0, 200);
        std::ofstream(truncated, std::ios::binary)
            .write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    // An expected value of S_OK cannot be meant literally in a table of failures, so it marks the
    // files for which the exact error code does not matter.
    const struct {
        std::string path;
        HRESULT expected; // S_OK: any failure
    } cases[] = {
        {f.folder + "/missing.qvr", HResultFromWin32(ERROR_FILE_NOT_FOUND)},
        {f.garbage, VFW_E_UNKNOWN_FILE_TYPE},
        {empty, S_OK},
        {truncated, S_OK},
        {f.folder, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HRESULT hr = S_OK;
        auto source = LoadSource(c.path, &hr);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        if (c.expected != S_OK) {
            EXPECT_EQ(hr, c.expected) << std::hex << hr;
        }
        // A failed load must leave the filter as if nothing had been loaded: no pins, no file name
        // and no duration.
        EXPECT_TRUE(Pins(source.get(), PINDIR_OUTPUT).empty());
        auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
        LPOLESTR name = nullptr;
        EXPECT_EQ(file->GetCurFile(&name, nullptr), E_FAIL);
        EXPECT_EQ(name, nullptr);
        LONGLONG duration = 0;
        EXPECT_TRUE(
            FAILED(Query<IMediaSeeking>(source.get(), IID_IMediaSeeking)->GetDuration(&duration)));
        EXPECT_EQ(source->Pause(), S_OK); // nothing to stream, nothing to fail
        EXPECT_EQ(source->Stop(), S_OK);
    }
}

// A sample of the source's allocator grows for a packet bigger than the agreed buffers.
TEST(SourceAllocator, GrowsOneSampleOnDemand) {
    HRESULT hr = S_OK;
    auto* allocator = new CSourceAllocator(L"test", &hr);
    // A new object starts without references; this one is given back by NonDelegatingRelease at
    // the end, which destroys the allocator.
    allocator->NonDelegatingAddRef();
    // Two buffers of 64 bytes, aligned to 16, without a prefix.
    ALLOCATOR_PROPERTIES want{2, 64, 16, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    // 3,145,728 bytes, far more than the 64 agreed on.
    constexpr LONG kBig = 3 << 20;
    ASSERT_EQ(allocator->EnsureSampleSize(sample, kBig), S_OK);
    EXPECT_EQ(sample->GetSize(), kBig);
    BYTE* data = nullptr;
    // Asked for after growing, because the larger buffer may lie elsewhere. The alignment agreed
    // on must hold for it as well.
    sample->GetPointer(&data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    // Writing the last byte shows that the memory is really there and not just reported by
    // GetSize.
    data[kBig - 1] = 0x5A;
    EXPECT_EQ(sample->SetActualDataLength(kBig), S_OK);
    sample->Release();
    // Another allocator's sample is not this one's to grow.
    auto* other = new CSourceAllocator(L"other", &hr);
    other->NonDelegatingAddRef();
    other->SetProperties(&want, &got);
    other->Commit();
    IMediaSample* foreign = nullptr;
    ASSERT_EQ(other->GetBuffer(&foreign, nullptr, nullptr, 0), S_OK);
    // Refused although the sample has the same class and properties: an allocator only grows
    // samples it handed out itself.
    EXPECT_EQ(allocator->EnsureSampleSize(foreign, kBig), E_INVALIDARG);
    // The sample goes back before its allocator is decommitted and released.
    foreign->Release();
    other->Decommit();
    other->NonDelegatingRelease();
    allocator->Decommit();
    allocator->NonDelegatingRelease();
}

} // namespace
