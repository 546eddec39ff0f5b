// Cameras and sound as they were recorded: on a recording whose channels begin at
// staggered key frames, every pane shows the same recorded moment (read from the stamps
// of the pictures the renderers really presented), while playing, after seeks, after a
// pause and a resume, and after a channel is switched off and on again; the sound really
// rendered keeps with them. A channel that has not begun yet holds its first picture.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/media/renderer_probe.h"
#include "platform/ui/application.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace app_test;

namespace {

constexpr int kFps = 25;
// Channel c's first key frame: 0.8 s, 2.8 s, 1.6 s and 3.6 s into the recording.
constexpr int kStartFrames[4] = {20, 70, 40, 90};
// The recorded time of position 0: the earliest channel's first picture.
constexpr double kOrigin = 20.0 / kFps;
// The sound follows channel 1's first key frame: from its audio object at 1.0 s.
constexpr double kSoundStart = 1.0;
constexpr double kPcmBytesPerSecond = 8000 * 2; // the decoded track: 8 kHz, 16-bit mono

std::filesystem::path StaggeredRecording() {
    return Recording("staggered-16", "--channels 4 --audio --fps 25 --gop 25 --seconds 16 "
                                     "--start-frames 20,70,40,90");
}

// What the panes show: each channel's frame number, and the position just before and
// just after it was read (reading a picture takes a while on a busy machine).
struct Snapshot {
    std::array<double, 4> before{};
    std::array<double, 4> after{};
    std::array<std::optional<int>, 4> frames;
    std::string Describe() const {
        std::ostringstream text;
        for (int c = 0; c < 4; ++c) {
            text << " [" << before[c] << "-" << after[c] << ": "
                 << (frames[c] ? std::to_string(*frames[c]) : "-") << "]";
        }
        return text.str();
    }
};

Snapshot Take(CPelvorMediaPlayerDlg& dialog) {
    Snapshot snapshot;
    for (int channel = 1; channel <= 4; ++channel) {
        CDXGraph* graph = dialog.Playback().Slot(channel - 1);
        if (!graph || !dialog.IsChannelChecked(channel)) {
            continue;
        }
        snapshot.before[channel - 1] = dialog.Playback().Position();
        if (auto picture = engine_test::PresentedPicture(*graph)) {
            if (auto stamp = engine_test::Stamp(*picture); stamp && stamp->channel == channel) {
                snapshot.frames[channel - 1] = stamp->frame;
            }
        }
        snapshot.after[channel - 1] = dialog.Playback().Position();
    }
    return snapshot;
}

// Every shown channel presents the recorded moment of the one position, or its first
// picture while the position is before it: the picture read is the one due at some
// instant while it was read, give or take half a frame, so that the channels are within
// a frame of each other. Where decoding is slow a picture may be up to `slack` frames
// late.
bool InStep(const Snapshot& s, int slack) {
    for (int c = 0; c < 4; ++c) {
        if (!s.frames[c]) {
            continue;
        }
        const int frame = *s.frames[c];
        const double first = (s.before[c] + kOrigin) * kFps;
        const double last = (s.after[c] + kOrigin) * kFps;
        if (last < kStartFrames[c]) {
            if (frame != kStartFrames[c]) {
                return false;
            }
            continue;
        }
        // On time, the picture shown is the last one due: `moment - frame` is 0 to 1.
        const double earliest = std::max<double>(kStartFrames[c], std::floor(first)) - 0.5;
        if (frame < earliest - slack || frame > std::floor(last) + 0.5) {
            return false;
        }
    }
    return true;
}

// Waits until the shown channels are seen in step; a channel missing from `shown`
// (bit c-1) is not looked at.
void ExpectInStep(CPelvorMediaPlayerDlg& dialog, uint8_t shown, int slack,
                  const std::string& when) {
    Snapshot last;
    const bool ok = WaitUntil([&] {
        last = Take(dialog);
        for (int c = 0; c < 4; ++c) {
            if (((shown >> c) & 1) && !last.frames[c]) {
                return false;
            }
        }
        return InStep(last, slack);
    });
    EXPECT_TRUE(ok) << when << ": " << last.Describe();
}

// The renderer that plays the recording's sound: in the audio graph, or with
// synchronisation on in the channel graph that carries it.
IRendererProbe* SoundProbe(CDXGraph& graph) {
    for (const std::wstring& name : engine_test::FilterNames(graph)) {
        if (name.find(L"Audio") == std::wstring::npos) {
            continue;
        }
        IBaseFilter* filter = engine_test::FindFilter(graph, name.c_str());
        IRendererProbe* probe = nullptr;
        if (filter &&
            FAILED(filter->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe)))) {
            probe = nullptr;
        }
        if (filter) {
            filter->Release();
        }
        if (probe) {
            return probe;
        }
    }
    return nullptr;
}

class RecordedMoment : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // What the output device plays goes into a file (the driver is chosen when the
        // first output opens).
        played_ = (ScratchFolder() / "played.raw").string();
        std::filesystem::remove(played_);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played_.c_str(), 1);
        window_.Load({StaggeredRecording()});
        ASSERT_EQ(dialog_.Playback().ChannelMask(), 0x0F);
        EXPECT_TRUE(window_.Messages().empty()) << window_.Messages().front();
    }

    void WaitForPosition(double seconds) {
        ASSERT_TRUE(WaitUntil([&] { return dialog_.Playback().Position() >= seconds; }))
            << "at " << dialog_.Playback().Position() << ", playing "
            << int(dialog_.Playback().PlayingSlots()) << ", total "
            << dialog_.Playback().TotalSeconds() << ", clock " << dialog_.Playback().Clock()->Now();
    }

    IRendererProbe* Sound() {
        CDXGraph* graph = GetParam() ? dialog_.Playback().Slot(0) : dialog_.Playback().AudioGraph();
        return graph ? SoundProbe(*graph) : nullptr;
    }

    SyncConfig sync_{GetParam()};
    std::string played_;
    PlayerWindow window_;
    CPelvorMediaPlayerDlg& dialog_ = window_.dialog();
};

} // namespace

TEST_P(RecordedMoment, EveryChannelShowsTheSameRecordedMoment) {
    // Opening plays from the start: channel 1 moves at once, the later ones hold their
    // first picture until the clock reaches them.
    WaitForPosition(0.4);
    ExpectInStep(dialog_, 0x0F, 1, "before channels 2-4 begin");
    WaitForPosition(3.2);
    ExpectInStep(dialog_, 0x0F, 1, "every channel playing");

    // A seek while playing, to a moment where every channel has pictures.
    window_.DragBarTo(600);
    const double target = dialog_.Playback().TotalSeconds() * 0.6;
    WaitForPosition(target + 0.3);
    ExpectInStep(dialog_, 0x0F, 1, "after a seek while playing");

    window_.Click(IDC_PAUSE);
    EXPECT_EQ(dialog_.Playback().PlayingSlots(), 0);
    const double paused = dialog_.Playback().Position();
    ui::ProcessEventsFor(300);
    EXPECT_EQ(dialog_.Playback().Position(), paused) << "paused: the position stands";
    ExpectInStep(dialog_, 0x0F, 0, "paused");
    EXPECT_NEAR(LabelSeconds(window_.Text(IDC_POSITION)), paused, 0.051); // to the tenth

    // Off and on again while paused: it shows the moment of the others, not its start,
    // and the position label does not move.
    window_.Click(IDC_CHANNEL1_CHECK + 2);
    EXPECT_NEAR(LabelSeconds(window_.Text(IDC_POSITION)), paused, 0.051);
    window_.Click(IDC_CHANNEL1_CHECK + 2);
    ExpectInStep(dialog_, 0x0F, 0, "channel 3 checked again while paused");

    // A seek while paused back to where channels 2 and 4 have not begun.
    window_.DragBarTo(150);
    ExpectInStep(dialog_, 0x0F, 0, "a seek while paused");

    window_.Click(IDC_PLAY);
    WaitForPosition(dialog_.Playback().TotalSeconds() * 0.15 + 2.5);
    ExpectInStep(dialog_, 0x0F, 1, "resumed");

    // Off and on again while playing: it joins in step.
    window_.Click(IDC_CHANNEL1_CHECK + 1);
    EXPECT_FALSE(window_.Checked(IDC_CHANNEL1_CHECK + 1));
    ExpectInStep(dialog_, 0x0D, 1, "channel 2 off while playing");
    window_.Click(IDC_CHANNEL1_CHECK + 1);
    EXPECT_NE(dialog_.Playback().PlayingSlots() & 0x02, 0) << "it plays again";
    ExpectInStep(dialog_, 0x0F, 1, "channel 2 checked again while playing");
}

// Where the simulator's sound is: its tone swells and fades once a second, so the phase of
// the loudness tells the recorded time of any stretch of it, modulo one second. The
// stretches of a file the output device played, each after the silence a start begins
// with: the sample they begin at and the recorded time their sound is from.
struct Stretch {
    size_t first = 0;
    double recorded = 0; // modulo 1 s
};

std::vector<Stretch> PlayedStretches(const std::vector<int16_t>& pcm) {
    constexpr size_t kSilence = 200; // samples of exact zeros: a start's lead
    constexpr size_t kBlock = 80;    // 10 ms
    constexpr size_t kLength = 8000; // a second of sound to read the phase from
    std::vector<Stretch> stretches;
    size_t zeros = kSilence;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (pcm[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= kSilence && i + kLength <= pcm.size()) {
            // Loudness ~ a + b sin(2 pi t) + c cos(2 pi t), t from the stretch's start.
            double sb = 0, sc = 0, n = 0, mean = 0;
            std::vector<std::pair<double, double>> points;
            for (size_t at = i; at + kBlock <= i + kLength; at += kBlock) {
                double energy = 0;
                for (size_t k = at; k < at + kBlock; ++k) {
                    energy += double(pcm[k]) * pcm[k];
                }
                const double t = (at - i + kBlock / 2.0) / 8000.0;
                points.emplace_back(t, std::sqrt(energy / kBlock));
                mean += points.back().second;
                ++n;
            }
            mean /= n;
            for (const auto& [t, rms] : points) {
                sb += (rms - mean) * std::sin(2 * M_PI * t);
                sc += (rms - mean) * std::cos(2 * M_PI * t);
            }
            double phase = std::atan2(sc, sb) / (2 * M_PI);
            stretches.push_back({i, phase < 0 ? phase + 1 : phase});
        }
        zeros = 0;
    }
    return stretches;
}

// The difference of two times modulo one second, in -0.5..0.5.
double Wrapped(double a, double b) {
    double d = std::fmod(a - b, 1.0);
    return d > 0.5 ? d - 1 : d < -0.5 ? d + 1 : d;
}

// The sound really rendered keeps with the position the pictures show. What the device
// played (the disk driver's file) is the sound of the moment it was due at: after the
// start, the sound's first moment, held back until it was recorded; after a seek while
// playing, the moment of the new position. And it keeps time with the position: over a
// second of playing the bytes the device consumed (a few tens of milliseconds at a time,
// so the largest lead seen is the true one) stay within 40 ms of it.
TEST_P(RecordedMoment, TheSoundKeepsWithThePictures) {
    WaitForPosition(1.6);
    window_.DragBarTo(400);
    const double from = dialog_.Playback().TotalSeconds() * 0.4;
    ASSERT_GT(from + kOrigin, kSoundStart);
    IRendererProbe* sound = Sound();
    ASSERT_NE(sound, nullptr);
    const LONGLONG before = sound->GetRenderedBytes();
    const double seekedAt = dialog_.Playback().Position(); // the seek restarted everything here
    EXPECT_NEAR(seekedAt, from, 0.001);
    WaitForPosition(from + 0.4);
    double lead = -1e9;
    for (int i = 0; i < 100; ++i) {
        const double heard = from + (sound->GetRenderedBytes() - before) / kPcmBytesPerSecond;
        lead = std::max(lead, heard - dialog_.Playback().Position());
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    EXPECT_LT(std::abs(lead), 0.040) << "the sound is " << lead << " s ahead of the pictures";
    ExpectInStep(dialog_, 0x0F, 1, "while the sound plays");
    sound->Release();
    WaitForPosition(from + 1.5);
    window_.Click(IDC_PAUSE);
    window_.Command(ID_FILE_CLOSE_ALL);

    std::ifstream file(played_, std::ios::binary);
    std::vector<int16_t> pcm;
    for (int16_t sample; file.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
        pcm.push_back(sample);
    }
    const std::vector<Stretch> stretches = PlayedStretches(pcm);
    ASSERT_EQ(stretches.size(), 2u) << "the start and the seek";
    EXPECT_LT(std::abs(Wrapped(stretches[0].recorded, kSoundStart)), 0.040)
        << "the first sound played is from " << stretches[0].recorded;
    EXPECT_LT(std::abs(Wrapped(stretches[1].recorded, from + kOrigin)), 0.040)
        << "after the seek the sound is from " << stretches[1].recorded;
}

// Stop shows every channel's picture of the start, and Play then plays from there.
TEST_P(RecordedMoment, StopShowsTheStartAndPlayGoesOnFromIt) {
    WaitForPosition(3.2);
    window_.Click(IDC_STOP);
    EXPECT_EQ(window_.BarPosition(), 0);
    for (int channel = 1; channel <= 4; ++channel) {
        CDXGraph* graph = dialog_.Playback().Slot(channel - 1);
        EXPECT_TRUE(graph->IsStopped());
        const auto picture = engine_test::PresentedPicture(*graph);
        ASSERT_TRUE(picture);
        const auto stamp = engine_test::Stamp(*picture);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->frame, kStartFrames[channel - 1]) << "channel " << channel;
    }
    window_.Click(IDC_PLAY);
    EXPECT_EQ(dialog_.Playback().PlayingSlots(), 0x0F);
    WaitForPosition(0.3);
    EXPECT_LT(dialog_.Playback().Position(), 1.5) << "from the start, not from where it stopped";
    ExpectInStep(dialog_, 0x0F, 1, "after Stop and Play");
}

INSTANTIATE_TEST_SUITE_P(Sync, RecordedMoment, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "sound_in_channel_file"
                                                           : "sound_in_wav_file");
                         });
