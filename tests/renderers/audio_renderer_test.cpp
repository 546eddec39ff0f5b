// The audio renderer on SDL's drivers: what the disk driver really wrote, the clock's
// speed, the silent consumer when no device opens, end of stream, flushing, volume.
// Each test chooses its SDL driver before the renderer opens its output.
#include "deadline.h"
#include "renderer_fixture.h"

#include "platform/media/audio_renderer.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace renderer_test {
namespace {

using media_test::MakeRef;
using media_test::Ref;
using media_test::TestSource;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Derives the dependent fields from the arguments: 44100 Hz, 2 channels and 16 bits give a block
// of 4 bytes and 176400 bytes per second. The other bit depths and tags serve to build types the
// renderer must refuse.
CMediaType PcmType(int rate, int channels, int bits = 16, WORD tag = WAVE_FORMAT_PCM) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(rate);
    wfx.wBitsPerSample = static_cast<WORD>(bits);
    wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx.nAvgBytesPerSec = static_cast<DWORD>(rate) * wfx.nBlockAlign;
    type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
    type.SetSampleSize(wfx.nBlockAlign);
    return type;
}

// Samples of a tone whose every value is non-zero, so where it starts in the written
// file is plain. Little-endian 16-bit, channels interleaved.
std::vector<BYTE> Tone(size_t frames, int channels, int seed = 0) {
    std::vector<BYTE> pcm;
    pcm.reserve(frames * static_cast<size_t>(channels) * 2);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // With seed 0, channel 0 stays within 1000 to 17000 and channel 1 within -17000 to
            // -1000, so neither crosses zero and swapped channels would show. A seed can shift a
            // value onto zero, which the next check catches.
            auto v = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i) + c) +
                                          (c ? -9000 : 9000) + seed);
            if (v == 0)
                v = 1;
            pcm.push_back(static_cast<BYTE>(v & 0xFF));
            pcm.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        }
    return pcm;
}

// The environment belongs to the whole process, so the choice lasts until the next call. An empty
// `diskFile` leaves an earlier file name in place.
void UseDriver(const char* driver, const std::string& diskFile = {}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!diskFile.empty())
        setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
}

// One source connected to one audio renderer, with the renderer's interfaces at hand. A test calls
// Pause, starts Stream, then calls Run; Close may come early or be left to the destructor.
struct AudioRig {
    AudioRig(RecordingGraph* graph, const CMediaType& type, LONG bufferSize)
        : source(MakeRef<TestSource>(std::vector<CMediaType>{type}, bufferSize)),
          renderer(MakeFilter(CLSID_DSoundRender)) {
        renderer->JoinFilterGraph(graph, L"Audio Renderer");
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(source->Output()->Connect(InputOf(renderer.get()).get(), &type), S_OK);
        clock = Query<IReferenceClock>(renderer.get(), IID_IReferenceClock);
        probe = Query<IRendererProbe>(renderer.get(), IID_IRendererProbe);
        audio = Query<IBasicAudio>(renderer.get(), IID_IBasicAudio);
        // The graph gives every filter the renderer's clock, the renderer included.
        renderer->SetSyncSource(clock.get());
    }
    ~AudioRig() { Close(); }
    // Stops and disconnects: the device is closed and everything it wrote is out.
    void Close() {
        // Close resets `renderer` at its end, so the destructor does nothing after an explicit
        // Close.
        if (!renderer)
            return;
        source->Stop();
        renderer->Stop();
        media_test::DisconnectBoth(source->Output());
        renderer->SetSyncSource(nullptr);
        renderer->JoinFilterGraph(nullptr, nullptr);
        renderer.reset();
    }
    void Pause() {
        // The renderer is paused before the source, so the receiving end is ready first. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(renderer->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }
    REFERENCE_TIME Now() {
        REFERENCE_TIME t = 0;
        EXPECT_EQ(clock->GetTime(&t), S_OK);
        return t;
    }
    // Runs the way a graph does: from the clock's time now plus a little lead.
    void Run() {
        const REFERENCE_TIME start = Now() + 10 * kMs;
        // Both filters get the same start time, so a sample stamped 0 is due when the clock
        // reaches it.
        ASSERT_EQ(renderer->Run(start), S_OK);
        ASSERT_EQ(source->Run(start), S_OK);
    }
    // Sends `pcm` in samples of `chunk` bytes with their times, on a thread (the
    // renderer blocks while its buffer is full).
    std::future<HRESULT> Stream(const std::vector<BYTE>& pcm, size_t chunk, int bytesPerSecond,
                                bool endOfStream) {
        // The thread gets its own copy of the bytes but only a bare pointer to the source, so the
        // rig must outlive the returned future.
        TestSource* s = source.get();
        return std::async(std::launch::async, [s, pcm, chunk, bytesPerSecond, endOfStream] {
            for (size_t at = 0; at < pcm.size(); at += chunk) {
                const size_t n = std::min(chunk, pcm.size() - at);
                // Times are in 100 ns units and come from the byte offset, so rounding does not
                // add up over the stream. At 64000 bytes per second, a chunk of 3200 bytes lasts
                // 500000 units, or 50 ms, and the second chunk starts at 500000.
                const auto start = static_cast<REFERENCE_TIME>(at) * 10'000'000 / bytesPerSecond;
                const auto length = static_cast<REFERENCE_TIME>(n) * 10'000'000 / bytesPerSecond;
                const HRESULT hr =
                    s->Send(std::vector<BYTE>(pcm.begin() + static_cast<long>(at),
                                              pcm.begin() + static_cast<long>(at + n)),
                            At(start, length));
                // Any result but S_OK ends the stream, S_FALSE included, and then no end of stream
                // is sent.
                if (hr != S_OK)
                    return hr;
            }
            return endOfStream ? s->Output()->DeliverEndOfStream() : S_OK;
        });
    }

    Ref<TestSource> source;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IReferenceClock> clock;
    ComPtr<IRendererProbe> probe;
    ComPtr<IBasicAudio> audio;
};

// A file that cannot be opened gives an empty vector, which the caller's size check then reports.
std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps test processes running side by side from sharing a file.
std::filesystem::path TempFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string(name) + "-" + std::to_string(getpid()) + ".raw");
}

using AudioRendererTest = RendererTest;

struct VolumeCase {
    // Used both in the test's name and in the temporary file's name, so it must be unique and made
    // of letters, digits or underscores.
    const char* name;
    // In hundredths of a decibel: 0 is full volume, -600 is -6 dB.
    LONG volume;
    int channels;
    int rate;
};

class DiskDriverTest : public RendererTest, public ::testing::WithParamInterface<VolumeCase> {};

// Plays 0.6 s of tone into a file, finds where the tone begins and compares each sample with the
// sent one times the gain.
TEST_P(DiskDriverTest, WritesTheDeliveredPcmScaledByTheVolume) {
    const VolumeCase& c = GetParam();
    const auto file = TempFile(c.name);
    UseDriver("disk", file.string());
    const int frameBytes = c.channels * 2;
    const std::vector<BYTE> pcm = Tone(static_cast<size_t>(c.rate) * 6 / 10, c.channels);
    {
        AudioRig rig(&graph, PcmType(c.rate, c.channels), 4096);
        ASSERT_EQ(rig.audio->put_Volume(c.volume), S_OK);
        rig.Pause();
        // The chunk is rounded down to whole frames, so no sample is split between two deliveries.
        auto streamed = rig.Stream(pcm, 4096 - 4096 % frameBytes, c.rate * frameBytes, true);
        FILTER_STATE state{};
        ASSERT_EQ(rig.renderer->GetState(test_support::kDeadlineMs, &state), S_OK);
        rig.Run();
        ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, test_support::kDeadline));
        // Waiting with a deadline first keeps get() from blocking the test forever.
        ASSERT_TRUE(Finishes(streamed, test_support::kDeadline));
        EXPECT_EQ(streamed.get(), S_OK);
        // The probe counts the delivered bytes alone; the silence around them in the file is not
        // included.
        EXPECT_EQ(rig.probe->GetRenderedBytes(), static_cast<LONGLONG>(pcm.size()));
        rig.Close();
    }
    const std::vector<BYTE> written = ReadFile(file);
    std::filesystem::remove(file);

    // Silence (while paused, then the lead to the start time), the samples, silence again.
    size_t first = 0;
    // The search steps by whole 16-bit samples. It relies on Tone having no zero sample, and at -6
    // dB the smallest value is still about 501.
    while (first + 1 < written.size() && written[first] == 0 && written[first + 1] == 0)
        first += 2;
    // Back to a frame boundary, so that left is compared with left even if the first non-zero
    // sample was in the second channel.
    first -= first % static_cast<size_t>(frameBytes);
    // Guards the reads below, which index up to first + pcm.size().
    ASSERT_GE(written.size(), first + pcm.size());
    // 2000 units are 20 dB, a factor of ten in amplitude. For -600 the gain is 10^-0.3, about
    // 0.501, so a sample of 9000 should come out as 4511.
    const double gain = std::pow(10.0, c.volume / 2000.0);
    int mismatches = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const auto sent = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        const auto got = static_cast<int16_t>(written[first + i] | (written[first + i + 1] << 8));
        const long want = std::lround(sent * gain);
        // Full volume must be bit-exact; a scaled sample may be off by one for rounding. All
        // mismatches are counted, but only the first five are printed.
        if (std::abs(got - want) > (c.volume == 0 ? 0 : 1) && ++mismatches <= 5)
            ADD_FAILURE() << "sample at byte " << i << ": " << got << ", want " << want;
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t i = first + pcm.size(); i < written.size(); ++i)
        ASSERT_EQ(written[i], 0) << "after the end, at byte " << i;
}

// The first two cases check untouched samples in stereo and mono, the third the scaling.
INSTANTIATE_TEST_SUITE_P(Volumes, DiskDriverTest,
                         ::testing::Values(VolumeCase{"StereoFullVolume", 0, 2, 22050},
                                           VolumeCase{"MonoFullVolume", 0, 1, 8000},
                                           VolumeCase{"StereoMinus6dB", -600, 2, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock and end of stream on a real device driver and on the silent consumer that
// stands in when no device opens.
class DriverTest : public RendererTest, public ::testing::WithParamInterface<const char*> {};

// Compares the renderer's clock with the wall clock over one short stream, then checks that it
// stands still during both pauses.
TEST_P(DriverTest, ClockFollowsThePlayedAudioAndStandsWhilePaused) {
    UseDriver(GetParam());
    const int rate = 16000;
    // 12800 stereo frames make 51200 bytes, sent as 16 chunks of 50 ms each.
    const std::vector<BYTE> pcm = Tone(rate * 8 / 10, 2); // 0.8 s
    AudioRig rig(&graph, PcmType(rate, 2), 3200);
    rig.Pause();
    auto streamed = rig.Stream(pcm, 3200, rate * 4, true);
    FILTER_STATE state{};
    ASSERT_EQ(rig.renderer->GetState(test_support::kDeadlineMs, &state), S_OK);

    const REFERENCE_TIME pausedAt = rig.Now();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(rig.Now(), pausedAt) << "paused: the clock stands";

    const auto wallStart = steady_clock::now();
    rig.Run();
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, test_support::kDeadline));
    // Uses the time recorded with the event, so a late wake-up of this thread does not lengthen
    // the measured span.
    const double wall =
        std::chrono::duration<double>(graph.Events().front().at - wallStart).count();
    // The clock stood still since `pausedAt`, so this span starts at the same moment as the wall
    // time.
    const double clock = static_cast<double>(rig.Now() - pausedAt) / 1e7;
    // 0.8 s of audio after a 10 ms lead; the device's buffering adds a little.
    EXPECT_GT(wall, 0.7);
    EXPECT_LT(wall, 5.0);
    EXPECT_GT(clock, 0.7);
    // The tolerance is a quarter of the wall time: for 1.0 s, the clock may show 0.75 to 1.25 s.
    EXPECT_NEAR(clock, wall, 0.25 * wall) << "the clock keeps real speed";
    EXPECT_EQ(rig.probe->GetRenderedBytes(), static_cast<LONGLONG>(pcm.size()));
    EXPECT_EQ(graph.Count(EC_COMPLETE), 1);

    // Monotonic, and standing again once paused.
    ASSERT_EQ(rig.renderer->Pause(), S_OK);
    const REFERENCE_TIME again = rig.Now();
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(rig.Now(), again);
    EXPECT_GE(again, pausedAt);
}

TEST_P(DriverTest, FlushReleasesAWriterBlockedOnAFullBuffer) {
    UseDriver(GetParam());
    const int rate = 8000;
    AudioRig rig(&graph, PcmType(rate, 1), 1600);
    // The renderer is paused and not run, so nothing drains its buffer and the writer has to
    // block.
    rig.Pause();
    // Three seconds while paused: far more than the buffer holds.
    auto streamed = rig.Stream(Tone(rate * 3, 1), 1600, rate * 2, false);
    FILTER_STATE state{};
    ASSERT_EQ(rig.renderer->GetState(test_support::kDeadlineMs, &state), S_OK);
    // Still unfinished after 300 ms: the thread is held inside a delivery.
    EXPECT_FALSE(Finishes(streamed, milliseconds(300)));
    // Sent from this thread, since the streaming thread is the one that is stuck.
    ASSERT_EQ(rig.source->Output()->DeliverBeginFlush(), S_OK);
    // The writer must be gone before the flush ends, or its remaining chunks could enter the
    // renderer as new data.
    ASSERT_TRUE(Finishes(streamed, test_support::kDeadline));
    ASSERT_EQ(rig.source->Output()->DeliverEndFlush(), S_OK);
    EXPECT_EQ(rig.probe->GetRenderedBytes(), 0) << "nothing played while paused";

    // After the flush, a stream that ends completes once it has played.
    rig.Run();
    // 1600 mono frames, 0.2 s, in two chunks of 1600 bytes.
    auto rest = rig.Stream(Tone(rate / 5, 1), 1600, rate * 2, true);
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, test_support::kDeadline));
    ASSERT_TRUE(Finishes(rest, test_support::kDeadline));
    // 3200 bytes, the second stream alone; what the flush threw away does not count as rendered.
    EXPECT_EQ(rig.probe->GetRenderedBytes(), rate / 5 * 2);
}

// "dummy" is SDL's driver that plays to no hardware; "nonexistent" names no driver, so no device
// opens.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverTest, ::testing::Values("dummy", "nonexistent"));

TEST_F(AudioRendererTest, DeviceListAndNamedDevices) {
    UseDriver("dummy");
    const std::vector<std::string> devices = media::ListAudioOutputDevices();
    ASSERT_FALSE(devices.empty());
    ComPtr<IBaseFilter> named;
    // A renderer made for a named device must report the same class id as the default one.
    ASSERT_EQ(media::CreateAudioRenderer(devices.front(), named.put()), S_OK);
    CLSID clsid{};
    EXPECT_EQ(named->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DSoundRender);

    UseDriver("nonexistent");
    // The list follows the driver chosen last, not the one seen by the earlier call.
    EXPECT_TRUE(media::ListAudioOutputDevices().empty());
}

TEST_F(AudioRendererTest, AcceptsOnly16BitPcmInOneOrTwoChannels) {
    ComPtr<IBaseFilter> renderer = MakeFilter(CLSID_DSoundRender);
    ComPtr<IPin> pin = InputOf(renderer.get());
    const CMediaType stereo = PcmType(44100, 2), mono = PcmType(8000, 1);
    EXPECT_EQ(pin->QueryAccept(&stereo), S_OK);
    EXPECT_EQ(pin->QueryAccept(&mono), S_OK);
    // In turn: 8 bits, three channels, a rate of zero, a format tag other than PCM, and a video
    // type.
    for (const CMediaType& refused :
         {PcmType(44100, 2, 8), PcmType(44100, 3), PcmType(0, 2), PcmType(44100, 2, 16, 3),
          media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32)})
        EXPECT_NE(pin->QueryAccept(&refused), S_OK);

    auto audio = Query<IBasicAudio>(renderer.get(), IID_IBasicAudio);
    // Starts at a value put_Volume refuses, so a get_Volume that wrote nothing would be noticed.
    LONG volume = 1;
    EXPECT_EQ(audio->put_Volume(-2500), S_OK);
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -2500);
    // One step beyond each end of the range from -10000 to 0.
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);

    // The clock is an object of its own: holding it keeps no reference on the filter.
    auto clock = Query<IReferenceClock>(renderer.get(), IID_IReferenceClock);
    ComPtr<IBaseFilter> back;
    // Were the clock an interface of the filter itself, this query would succeed.
    EXPECT_EQ(clock->QueryInterface(IID_IBaseFilter, back.put_void()), E_NOINTERFACE);
    REFERENCE_TIME t1 = 0, t2 = 0;
    clock->GetTime(&t1);
    std::this_thread::sleep_for(milliseconds(20));
    clock->GetTime(&t2);
    EXPECT_GT(t2, t1) << "unconnected, the clock runs on its own";
}

} // namespace
} // namespace renderer_test
