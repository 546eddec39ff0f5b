// Right and Left on a real four-channel recording: the orientation steps through its
// four values for every channel and is kept in Rotate.ini, the transport state holds,
// and each turned picture is fitted into its pane again.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/ui/application.h"
#include "player/engine/dxgraph.h"
#include "player/engine/rotation_setting.h"

#include <cmath>
#include <string>
#include <vector>

using namespace app_test;

namespace {

constexpr int kFps = 25;
constexpr int kRight = 1043, kLeft = 1047, kPause = 1017, kLargePane = 1008;

bool AllIn(CPelvorMediaPlayerDlg& dialog, uint8_t mask, bool (CDXGraph::*query)()) {
    return WaitUntil([&] {
        for (int s = 0; s < 4; ++s) {
            if (((mask >> s) & 1) &&
                !(dialog.Playback().Slot(s) && (dialog.Playback().Slot(s)->*query)())) {
                return false;
            }
        }
        return true;
    });
}

// The frame of a picture that, turned back from `mode`, is channel `channel`'s picture
// with a frame in [first, last]; -1 when none came. A turn renders the filter's output
// again, so the renderer that presents it is a new one, and all its pictures are new.
int WaitForTurnedFrame(CDXGraph& graph, int32_t mode, int channel, int first, int last) {
    int seen = -1;
    const auto picture = engine_test::WaitForPicture(graph, 0, [&](const auto& p) {
        const auto stamp = engine_test::Stamp(engine_test::Unturned(p, mode));
        seen = stamp ? stamp->frame : -2;
        return stamp && stamp->channel == channel && stamp->frame >= first && stamp->frame <= last;
    });
    EXPECT_TRUE(picture) << "channel " << channel << " in mode " << mode << ": wanted a frame in ["
                         << first << ", " << last << "], last seen " << seen;
    return picture ? seen : -1;
}

// The video window of the graph is in `pane`, fitted with the aspect ratio `aspect`.
void ExpectFittedIn(CDXGraph& graph, HWND pane, double aspect) {
    OAHWND owner = 0;
    ASSERT_TRUE(graph.VideoWindow() && SUCCEEDED(graph.VideoWindow()->get_Owner(&owner)));
    EXPECT_EQ(reinterpret_cast<HWND>(owner), pane);
    LONG left = 0, top = 0, width = 0, height = 0;
    graph.VideoWindow()->GetWindowPosition(&left, &top, &width, &height);
    RECT client{};
    GetClientRect(pane, &client);
    EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= client.right &&
                top + height <= client.bottom)
        << "(" << left << ", " << top << ") " << width << "×" << height << " in " << client.right
        << "×" << client.bottom;
    EXPECT_TRUE(width == client.right || height == client.bottom);
    EXPECT_NEAR(static_cast<double>(width) / height, aspect, 0.02);
}

constexpr double kUpright = 352.0 / 288.0;
constexpr double kTurned = 288.0 / 352.0;

class RotationButtons : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(RotateIniPath()); // upright, whatever ran before
        window.Load({FourChannelRecording(6)});
        ASSERT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    }

    LONG Count(int slot) { return engine_test::PresentedCount(*dialog.Playback().Slot(slot)); }
    double BarSeconds() { return dialog.Playback().TotalSeconds() * window.BarPosition() / 1000.0; }

    PlayerWindow window;
    CPelvorMediaPlayerDlg& dialog = window.dialog();
};

struct Direction {
    const char* name;
    int button;
    std::vector<int32_t> modes; // after each click
};

class RotationSteps : public RotationButtons, public ::testing::WithParamInterface<Direction> {};

} // namespace

// Four clicks come back to the first orientation; every channel shows each step.
TEST_P(RotationSteps, FourClicksReturnToTheFirstOrientation) {
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    for (const int32_t mode : GetParam().modes) {
        window.Click(GetParam().button);
        EXPECT_EQ(engine_test::StoredRotationText(), std::to_string(mode));
        for (int s = 0; s < 4; ++s) {
            WaitForTurnedFrame(*dialog.Playback().Slot(s), mode, s + 1, 0, 6 * kFps);
            ExpectFittedIn(*dialog.Playback().Slot(s), window.Item(1004 + s),
                           mode % 2 ? kTurned : kUpright);
        }
    }
    EXPECT_EQ(engine_test::StoredRotationText(), "0");
}

INSTANTIATE_TEST_SUITE_P(Buttons, RotationSteps,
                         ::testing::Values(Direction{"Right", kRight, {1, 2, 3, 0}},
                                           Direction{"Left", kLeft, {3, 2, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotationButtons, RotatingWhilePlayingPlaysOnFromTheBar) {
    ASSERT_TRUE(WaitUntil([&] { return window.BarPosition() >= 300; }));
    window.Click(kRight);
    const double bar = BarSeconds();
    EXPECT_GT(bar, 1.5) << "the bar stays where it was";
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    const int first = static_cast<int>(std::floor(bar * kFps)) - 1;
    for (int s = 0; s < 4; ++s) {
        WaitForTurnedFrame(*dialog.Playback().Slot(s), 1, s + 1, first, first + 2 * kFps);
        ExpectFittedIn(*dialog.Playback().Slot(s), window.Item(1004 + s), kTurned);
    }
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsRunning));
    EXPECT_TRUE(WaitUntil([&] { return BarSeconds() > bar + 0.3; })) << "the bar moves on";
}

TEST_F(RotationButtons, RotatingWhilePausedStaysPausedAtTheBar) {
    ASSERT_TRUE(WaitUntil([&] { return window.BarPosition() >= 200; }));
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    const double bar = BarSeconds();
    window.Click(kRight);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    const int frame = static_cast<int>(std::floor(bar * kFps));
    for (int s = 0; s < 4; ++s) {
        // The paused picture, turned: the frame at the bar.
        WaitForTurnedFrame(*dialog.Playback().Slot(s), 1, s + 1, frame - 1, frame + 1);
    }
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    ui::ProcessEventsFor(300);
    LONG counts[4];
    for (int s = 0; s < 4; ++s) {
        counts[s] = Count(s);
    }
    ui::ProcessEventsFor(500);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Count(s), counts[s]) << "slot " << s << " plays";
        double position = -1;
        EXPECT_TRUE(dialog.Playback().Slot(s)->GetCurrentPosition(&position));
        EXPECT_NEAR(position, bar, 0.05);
    }
    EXPECT_NEAR(BarSeconds(), bar, 0.01);
}

TEST_F(RotationButtons, TheOneChannelInTheLargePaneIsFittedThereAgain) {
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    for (int channel = 1; channel <= 3; ++channel) {
        window.Click(1020 + channel);
    }
    CDXGraph& shown = *dialog.Playback().Slot(3);
    ExpectFittedIn(shown, window.Item(kLargePane), kUpright);
    window.Click(kRight);
    WaitForTurnedFrame(shown, 1, 4, 0, 6 * kFps);
    ExpectFittedIn(shown, window.Item(kLargePane), kTurned);
    EXPECT_TRUE(window.Visible(kLargePane));
    EXPECT_EQ(dialog.Playback().Slot(0), nullptr) << "only the checked channel is turned";
}
