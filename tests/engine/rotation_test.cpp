// Turning a channel's picture: RotateRight/RotateLeft on a playing graph, the presented
// frames against the upright picture, and the value kept in Rotate.ini.
#include "engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "ui/application.h"
#include "velmora/rotation_mode.h"

#include <gtest/gtest.h>

using namespace engine_test;

namespace {

std::string RotateIniWith(int32_t mode) {
    return "[PelvorMediaPlayer]\nRotation=" + std::to_string(mode) + "\n";
}

class Rotation : public ::testing::Test {
protected:
    void Open() {
        pane_ = dialog_.AddPane(400, 400);
        graph_ = OpenInPane(dialog_, pane_, Wide(CifRecording().Video(1)));
        ASSERT_TRUE(messages_.messages().empty()) << messages_.Texts()[0];
    }

    // Paused at 1 s: the picture as presented, checked to be frame 25 turned by `mode`.
    Picture PausedAtOneSecond(int32_t mode) {
        graph_->Pause();
        graph_->SetCurrentPosition(1.0);
        const bool swaps = RotationSwapsDimensions(mode);
        auto shown = WaitForPicture(*graph_, 0, [&](const Picture& p) {
            auto stamp = Stamp(Unturned(p, mode));
            return p.width == (swaps ? 288 : 352) && p.height == (swaps ? 352 : 288) && stamp &&
                   stamp->frame == 25 && stamp->channel == 1;
        });
        EXPECT_TRUE(shown.has_value()) << "mode " << mode;
        return shown.value_or(Picture{});
    }

    MessageRecorder messages_;
    DialogWindow dialog_;
    HWND pane_ = nullptr;
    GraphPtr graph_;
};

TEST_F(Rotation, RightStepsWhilePlayingTurnThePictureAndComeBackAfterFour) {
    WriteRotateIni(RotateIniWith(0));
    Open();
    const Picture upright = PausedAtOneSecond(RotationNone);
    for (int32_t step = 1; step <= 4; ++step) {
        graph_->Run();
        ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
        ui::ProcessEventsFor(300);

        graph_->RotateRight();
        const int32_t mode = step % 4;
        EXPECT_EQ(StoredRotationText(), std::to_string(mode));
        EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsStopped)) << "left stopped";
        ASSERT_TRUE(graph_->SetDisplayWindow(pane_));

        // Playing again shows turned pictures of the running stream.
        graph_->Run();
        const bool swaps = RotationSwapsDimensions(mode);
        EXPECT_TRUE(WaitForPicture(*graph_, 0,
                                   [&](const Picture& p) {
                                       return p.width == (swaps ? 288 : 352) &&
                                              Stamp(Unturned(p, mode));
                                   })
                        .has_value())
            << "mode " << mode;

        // Pixel for pixel, the upright picture turned.
        const Picture turned = PausedAtOneSecond(mode);
        EXPECT_EQ(Unturned(turned, mode).rgb, upright.rgb) << "mode " << mode;
    }
}

TEST_F(Rotation, FlipModesFromRotateIniStepIntoTheQuarterTurns) {
    struct Case {
        int32_t stored;
        bool right;
        int32_t after;
    };
    const Case cases[] = {
        {FlipHorizontal, false, FlipVertical}, {FlipHorizontal, true, RotationNone},
        {FlipDiagonal, false, FlipHorizontal}, {FlipVertical, false, Rotation270},
        {Rotation180, false, Rotation90},      {RotationNone, false, Rotation270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + (c.right ? " right" : " left"));
        WriteRotateIni(RotateIniWith(c.stored));
        Open();
        PausedAtOneSecond(c.stored);
        c.right ? graph_->RotateRight() : graph_->RotateLeft();
        EXPECT_EQ(StoredRotationText(), std::to_string(c.after));
        ASSERT_TRUE(graph_->SetDisplayWindow(pane_));
        PausedAtOneSecond(c.after);
        graph_.reset();
    }
}

} // namespace
