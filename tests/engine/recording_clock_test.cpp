// The one clock of a recording: it keeps with the clock it follows (an audio device's,
// here a test clock running fast or slow) without drifting over an hour, changes what it
// follows without a jump, and a channel graph on it presents the pictures of its time.
#include "player/engine/dxgraph.h"
#include "player/engine/recording_clock.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace engine_test;

namespace {

constexpr REFERENCE_TIME kSecond = 10'000'000;

// A clock whose time the test sets.
class ManualClock final : public CBaseReferenceClock {
public:
    ManualClock() : CBaseReferenceClock(L"manual clock", nullptr) { NonDelegatingAddRef(); }
    ~ManualClock() override { StopAdviseThread(); }
    void Set(REFERENCE_TIME time) { time_ = time; }
    REFERENCE_TIME GetPrivateTime() override { return time_; }

private:
    std::atomic<REFERENCE_TIME> time_{0};
};

// A device clock that runs `rate` times as fast as the machine's.
class RunningClock final : public CBaseReferenceClock {
public:
    explicit RunningClock(double rate)
        : CBaseReferenceClock(L"running clock", nullptr), rate_(rate) {
        NonDelegatingAddRef();
    }
    ~RunningClock() override { StopAdviseThread(); }
    REFERENCE_TIME GetPrivateTime() override {
        const auto since = std::chrono::steady_clock::now() - start_;
        return static_cast<REFERENCE_TIME>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100 * rate_);
    }

private:
    const double rate_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

REFERENCE_TIME Now(IReferenceClock* clock) {
    REFERENCE_TIME time = 0;
    clock->GetTime(&time);
    return time;
}

} // namespace

// An hour of a device whose clock runs 0.5 % fast or slow against the machine's, in steps
// of a tenth of a second: the recording's clock keeps the distance it had from it at the
// start, to the 100 ns, while the machine's own time drifts by 18 s.
TEST(RecordingClock, KeepsWithASkewedDeviceClockOverAnHour) {
    for (const double skew : {1.005, 0.995}) {
        SCOPED_TRACE(skew);
        auto clock = CRecordingClock::Create();
        ManualClock* device = new ManualClock;
        device->Set(42 * kSecond);
        clock->Follow(device);
        const REFERENCE_TIME distance = clock->Now() - Now(device);
        REFERENCE_TIME worst = 0;
        for (int step = 1; step <= 36000; ++step) {
            device->Set(42 * kSecond + static_cast<REFERENCE_TIME>(step * kSecond / 10 * skew));
            worst = std::max(worst, std::abs(clock->Now() - Now(device) - distance));
        }
        EXPECT_EQ(worst, 0);
        EXPECT_NEAR(static_cast<double>(Now(device) - 42 * kSecond) / kSecond, 3600 * skew, 1e-3);
        clock->Follow(nullptr);
        device->Release();
    }
}

// Changing what the clock follows never makes it jump, and it never goes back: the
// device may stand still (paused) or be far from the machine's time.
TEST(RecordingClock, ChangesWhatItFollowsWithoutAJump) {
    auto clock = CRecordingClock::Create();
    ManualClock* device = new ManualClock;
    device->Set(5000 * kSecond);
    const REFERENCE_TIME before = clock->Now();
    clock->Follow(device);
    EXPECT_TRUE(clock->Follows(device));
    const REFERENCE_TIME following = clock->Now();
    EXPECT_GE(following, before);
    EXPECT_LT(following - before, kSecond / 10);
    // The device stands still: so does the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock->Now(), following);
    device->Set(5001 * kSecond);
    EXPECT_EQ(clock->Now(), following + kSecond);
    // Back to the machine's time, on from where it stood.
    clock->Follow(nullptr);
    EXPECT_TRUE(clock->Follows(nullptr));
    const REFERENCE_TIME free = clock->Now();
    EXPECT_GE(free, following + kSecond);
    EXPECT_LT(free - (following + kSecond), kSecond / 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(clock->Now() - free, 50 * 10000);
    device->Release();
}

// A channel graph on the recording's clock presents the picture of the clock's time while
// the clock follows a device that runs fast or slow (and, to keep the test short, twice
// as fast as the machine): the distance between the picture and the device's time does
// not grow, where the machine's time leaves it behind by seconds.
TEST(RecordingClock, AChannelFollowsItsDeviceClockWithoutDrifting) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "decoding under ThreadSanitizer falls behind any clock";
#endif
    MessageRecorder messages;
    DialogWindow dialog;
    const ChannelFiles& files = LongQcifRecording();
    struct Channel {
        explicit Channel(double deviceRate) : rate(deviceRate) {}
        double rate;
        media::ComPtr<CRecordingClock> clock = CRecordingClock::Create();
        RunningClock* device = nullptr;
        GraphPtr graph;
        REFERENCE_TIME start = 0;
        std::vector<double> lags; // frames behind the device's time
    };
    Channel channels[2] = {Channel(2 * 1.005), Channel(2 * 0.995)};
    for (int c = 0; c < 2; ++c) {
        Channel& channel = channels[c];
        channel.device = new RunningClock(channel.rate);
        channel.clock->Follow(channel.device);
        channel.graph = OpenInPane(dialog, dialog.AddPane(176, 144), Wide(files.Video(c + 1)));
        ASSERT_TRUE(channel.graph->UseClock(channel.clock.get()));
        channel.graph->SetCurrentPosition(0);
        channel.graph->Pause();
    }
    for (Channel& channel : channels) {
        ASSERT_TRUE(WaitForState(*channel.graph, &CDXGraph::IsPaused));
        channel.start = channel.clock->Now() + kSecond / 5;
        channel.graph->RunAt(channel.start);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(7000);
    while (std::chrono::steady_clock::now() < until) {
        ui::ProcessEventsFor(250);
        for (Channel& channel : channels) {
            const auto picture = PresentedPicture(*channel.graph);
            const auto stamp = picture ? Stamp(*picture) : std::nullopt;
            const double due =
                static_cast<double>(channel.clock->Now() - channel.start) / kSecond * files.fps;
            if (stamp && due > 5 && due < files.seconds * files.fps - 5) {
                channel.lags.push_back(due - stamp->frame);
            }
        }
    }
    for (Channel& channel : channels) {
        SCOPED_TRACE(channel.rate);
        ASSERT_GT(channel.lags.size(), 10u);
        // The pictures keep to the device's time all along (a busy machine decodes a few
        // frames late, never early), and the lag does not grow; the machine's time would
        // leave them seconds behind.
        for (double lag : channel.lags) {
            EXPECT_GT(lag, -1.5);
            EXPECT_LT(lag, 12);
        }
        const size_t third = channel.lags.size() / 3;
        double early = 0, late = 0;
        for (size_t i = 0; i < third; ++i) {
            early += channel.lags[i] / third;
            late += channel.lags[channel.lags.size() - 1 - i] / third;
        }
        EXPECT_LT(std::abs(late - early), 3) << "the lag grew from " << early << " to " << late;
        channel.graph->Stop();
        channel.clock->Follow(nullptr);
        channel.device->Release();
    }
}
