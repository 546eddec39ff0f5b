// A channel file split from a simulator recording, played in a CDXGraph: real speed,
// the pictures shown when paused and after seeks (read back by the simulator's frame
// stamps and compared with its own pictures), the end of the stream and event draining.
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace engine_test;

namespace {

// Mean difference per colour byte allowed between a decoded picture and the simulator's:
// the channel files are compressed at 512 kbit/s (about 2 here; a picture five frames
// away differs by about 14, another channel's by 74).
constexpr double kCodingNoise = 6.0;

// Frames between the position and the picture shown, while playing and when paused.
// Under ThreadSanitizer decoding runs many times slower and falls behind the clock by
// any number of frames; there the test looks for races, not at timing.
#if defined(__SANITIZE_THREAD__)
constexpr double kPlayingFrameSlack = 1e9;
constexpr double kPausedFrameSlack = 1e9;
#else
constexpr double kPlayingFrameSlack = 12;
constexpr double kPausedFrameSlack = 1.5;
#endif

std::function<bool(const Picture&)> ShowsFrame(int frame) {
    return [frame](const Picture& p) {
        auto stamp = Stamp(p);
        return stamp && stamp->frame == frame && stamp->channel == 1;
    };
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
        pane_ = dialog_.AddPane(352, 288);
        graph_ = OpenInPane(dialog_, pane_, Wide(CifRecording().Video(1)));
        ASSERT_TRUE(messages_.messages().empty());
    }

    MessageRecorder messages_;
    DialogWindow dialog_;
    HWND pane_ = nullptr;
    GraphPtr graph_;
};

TEST_F(Playback, PlaysAtRealSpeedAndPauseShowsTheFrameAtThePosition) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const auto runCalled = Clock::now();
    graph_->Run();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
    // The clock may start before the first picture is decoded; the pictures are compared
    // with the position below, so the first one must be up before the second is timed.
    ASSERT_TRUE(WaitForPicture(*graph_, 0, [](const Picture&) { return true; }).has_value());
    double first = 0;
    ASSERT_TRUE(graph_->GetCurrentPosition(&first));
    const auto running = Clock::now();
    ui::ProcessEventsFor(1000);
    double position = 0;
    ASSERT_TRUE(graph_->GetCurrentPosition(&position));
    const double elapsed = seconds(Clock::now() - running);
    // One second of play moves the position by one second; starting takes a moment.
    EXPECT_NEAR(position - first, elapsed, 0.1 * elapsed);
    EXPECT_LE(position, seconds(Clock::now() - runCalled));
    EXPECT_TRUE(graph_->IsRunning());
    // The pictures keep up with the position.
    auto shown = PresentedPicture(*graph_);
    ASSERT_TRUE(shown.has_value());
    auto stamp = Stamp(*shown);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_NEAR(stamp->frame, position * 25, kPlayingFrameSlack);

    graph_->Pause();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsPaused));
    ASSERT_TRUE(graph_->GetCurrentPosition(&position));
    ui::ProcessEventsFor(200);
    double later = 0;
    ASSERT_TRUE(graph_->GetCurrentPosition(&later));
    EXPECT_EQ(later, position) << "a paused graph stands still";
    // The frame at the position, or the next one, which the renderer was waiting for. A
    // slow machine may still be decoding it when the pause comes, so wait for it.
    const auto atPosition = [&](const Picture& picture) {
        const auto s = Stamp(picture);
        return s && std::abs(s->frame - position * 25) <= kPausedFrameSlack;
    };
    shown = WaitForPicture(*graph_, 0, atPosition, test_support::kDeadlineMs);
    ASSERT_TRUE(shown.has_value()) << "no picture near frame " << position * 25;
    stamp = Stamp(*shown);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_LT(DifferenceFromSimulator(*shown, stamp->frame, 1), kCodingNoise);
}

TEST_F(Playback, SeekingWhilePausedShowsTheTargetFrame) {
    graph_->Pause();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsPaused));
    for (double target : {2.0, 1.6, 0.4, 3.96}) {
        ASSERT_TRUE(graph_->SetCurrentPosition(target));
        const int frame = static_cast<int>(std::lround(target * 25));
        auto shown = WaitForPicture(*graph_, 0, ShowsFrame(frame));
        ASSERT_TRUE(shown.has_value()) << target;
        EXPECT_LT(DifferenceFromSimulator(*shown, frame, 1), kCodingNoise) << target;
        double position = 0;
        ASSERT_TRUE(graph_->GetCurrentPosition(&position));
        EXPECT_NEAR(position, target, 1e-6);
    }
}

// The stream's only VOL header is in its first frame: a seek before anything was decoded
// needs it from the media type.
TEST_F(Playback, SeekingBeforeAnythingWasPlayedShowsTheRightPicture) {
    ASSERT_TRUE(graph_->SetCurrentPosition(2.4));
    graph_->Pause();
    auto shown = WaitForPicture(*graph_, 0, [](const Picture&) { return true; });
    ASSERT_TRUE(shown.has_value());
    auto stamp = Stamp(*shown);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->frame, 60);
    EXPECT_EQ(PresentedCount(*graph_), 1) << "the first frame shown is the target";
}

TEST_F(Playback, TheEndReachesTheNotifyWindowAndLeavesTheGraphPausedOnItsLastPicture) {
    ASSERT_TRUE(graph_->SetCurrentPosition(3.5));
    graph_->Run();
    int answer = -1;
    ASSERT_TRUE(WaitForTheEnd(dialog_, *graph_, &answer)) << "last answer " << answer;
    EXPECT_EQ(dialog_.PlaybackNotifications(), dialog_.Notifications()) << "lParam 0";
    EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsPaused));
    double position = -1;
    ASSERT_TRUE(graph_->GetCurrentPosition(&position));
    EXPECT_GT(position, 3.5);
    const int last = static_cast<int>(CifRecording().seconds * CifRecording().fps) - 1;
    EXPECT_TRUE(WaitForPicture(*graph_, 0, ShowsFrame(last)).has_value());
    EXPECT_EQ(graph_->HandleGraphEvents(), 1) << "drained";
}

// Stop does not rewind: Run after Stop, with no seek between, plays on from where the
// graph stood, not from the last seek target.
TEST_F(Playback, RunAfterStopGoesOnFromWhereItStopped) {
    ASSERT_TRUE(graph_->SetCurrentPosition(0.4));
    graph_->Run();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
    double position = 0;
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] { return graph_->GetCurrentPosition(&position) && position >= 1.6; },
        test_support::kDeadlineMs));
    graph_->Stop();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsStopped));
    double stopped = 0;
    ASSERT_TRUE(graph_->GetCurrentPosition(&stopped));
    EXPECT_GE(stopped, 1.6);
    const LONG before = PresentedCount(*graph_);
    graph_->Run();
    const auto shown = WaitForPicture(*graph_, before, [](const Picture&) { return true; });
    ASSERT_TRUE(shown.has_value());
    const auto stamp = Stamp(*shown);
    ASSERT_TRUE(stamp.has_value());
    // The key frame at or before the stop (one a second), never the frames of 0.4 s.
    EXPECT_GE(stamp->frame, 25) << "played from the last seek target";
    double position2 = 0;
    ASSERT_TRUE(graph_->GetCurrentPosition(&position2));
    EXPECT_GE(position2, stopped);
}

TEST_F(Playback, EventsAreDrainedUpToTheFirstCompletionOrAbort) {
    graph_->SetCurrentPosition(1.0);
    graph_->Pause();
    ASSERT_TRUE(WaitForPicture(*graph_, 0, ShowsFrame(25)).has_value());
    while (graph_->HandleGraphEvents() != 1) {
    }
    IMediaEventSink* sink = nullptr;
    ASSERT_EQ(graph_->Graph()->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)),
              S_OK);
    sink->Notify(EC_VIDEO_SIZE_CHANGED, 0, 0);
    sink->Notify(EC_USERABORT, 0, 0);
    sink->Notify(EC_USERABORT, 0, 0);
    sink->Release();
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return dialog_.Notifications() >= 3; },
                                       test_support::kDeadlineMs));

    EXPECT_EQ(graph_->HandleGraphEvents(), 0);
    EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsStopped));
    double position = -1;
    ASSERT_TRUE(graph_->GetCurrentPosition(&position));
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(graph_->HandleGraphEvents(), 0) << "the second abort stayed queued";
    EXPECT_EQ(graph_->HandleGraphEvents(), 1);
}

TEST_F(Playback, TransportCallsAreIdempotent) {
    graph_->Pause();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsPaused));
    graph_->Pause();
    EXPECT_TRUE(graph_->IsPaused());
    graph_->Run();
    ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
    EXPECT_FALSE(graph_->IsPaused());
    graph_->Run();
    EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
    graph_->SetCurrentPosition(0);
    graph_->Stop();
    EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsStopped));
    EXPECT_FALSE(graph_->IsRunning());
}

} // namespace
