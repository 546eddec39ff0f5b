// The seek bar and the position label against real playback: following the lowest
// playing slot while channels end one after the other, the return to 0 at the end,
// seeking while paused, and the player's keys wherever the focus is.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_window.h"
#include "player/engine/dxgraph.h"

#include <QApplication>
#include <QKeyEvent>

#include <cmath>
#include <string>
#include <vector>

using namespace app_test;

namespace {

constexpr int kFps = 25;
constexpr int kPause = 1017, kSeekBar = 1029, kPositionLabel = 1027;

int CheckBox(int channel) {
    return 1020 + channel;
}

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

double BarSeconds(PlayerWindow& window) {
    return window.dialog().Playback().TotalSeconds() * window.BarPosition() / 1000.0;
}

struct Sample {
    uint8_t playing;
    int bar;
};

} // namespace

// Channels 1-4 of 2, 4, 3 and 5 seconds (as a recording whose cameras stopped at
// different times would split): the bar moves on until the last one ends.
TEST(Progress, TheBarFollowsTheLowestPlayingSlotUntilTheLastChannelEnds) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(6)});
    const double seconds[4] = {2, 4, 3, 5};
    std::vector<std::filesystem::path> files;
    for (int channel = 1; channel <= 4; ++channel) {
        files.push_back(SplitRecording(FourChannelRecording(seconds[channel - 1])) /
                        ("Video" + std::to_string(channel) + ".qvr"));
    }
    OpenHandBuiltSet(window, 0x0F, files, SplitRecording(FourChannelRecording(5)) / "Audio1.wav");
    ASSERT_NEAR(dialog.Playback().TotalSeconds(), 5, 0.1);
    ASSERT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    ASSERT_NE(dialog.Playback().AudioGraph(), nullptr);

    std::vector<Sample> samples;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (samples.empty() || samples.back().playing != dialog.Playback().PlayingSlots() ||
                samples.back().bar != window.BarPosition()) {
                samples.push_back({dialog.Playback().PlayingSlots(), window.BarPosition()});
            }
            for (int channel = 1; channel <= 4; ++channel) {
                if (!window.Enabled(CheckBox(channel))) {
                    ADD_FAILURE() << "box " << channel << " disabled while playing";
                }
            }
            return dialog.Playback().PlayingSlots() == 0;
        },
        test_support::kDeadlineMs));

    // The slots end in the order of their lengths: 1 (2 s), 3 (3 s), 2 (4 s), 4 (5 s).
    std::vector<uint8_t> states;
    for (const Sample& sample : samples) {
        if (states.empty() || states.back() != sample.playing) {
            states.push_back(sample.playing);
        }
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{0x0F, 0x0E, 0x0A, 0x08, 0x00}));
    // While anything plays the bar only moves forward (two graphs' clocks may differ a
    // little where one slot takes over from another), and it gets near the end.
    int highest = 0;
    int lastOnlyFour = -1;
    for (const Sample& sample : samples) {
        if (sample.playing == 0) {
            continue;
        }
        EXPECT_GE(sample.bar, highest - 30) << "the bar went back while playing";
        highest = std::max(highest, sample.bar);
        if (sample.playing == 0x08) {
            lastOnlyFour = sample.bar;
        }
    }
    EXPECT_GT(highest, 850);
    EXPECT_GT(lastOnlyFour, 850) << "the bar follows channel 4 once the others have ended";

    // The end: bar and label at 0, the sound stopped at 0, the boxes free on the next tick.
    EXPECT_EQ(window.BarPosition(), 0);
    EXPECT_EQ(window.Text(kPositionLabel), "0:00.0");
    EXPECT_TRUE(WaitUntil([&] { return dialog.Playback().AudioGraph()->IsStopped(); }));
    double audioAt = -1;
    EXPECT_TRUE(dialog.Playback().AudioGraph()->GetCurrentPosition(&audioAt));
    EXPECT_NEAR(audioAt, 0, 0.05);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (int channel = 1; channel <= 4; ++channel) {
                if (!window.Enabled(CheckBox(channel))) {
                    return false;
                }
            }
            return true;
        },
        test_support::kDeadlineMs));
    // Every slot has ended paused at its start; nothing moves the bar again.
    ui::ProcessEventsFor(300);
    EXPECT_EQ(window.BarPosition(), 0);
    EXPECT_EQ(window.Text(kPositionLabel), "0:00.0");
    for (int s = 0; s < 4; ++s) {
        double position = -1;
        EXPECT_TRUE(dialog.Playback().Slot(s)->GetCurrentPosition(&position));
        EXPECT_NEAR(position, 0, 0.05) << "slot " << s;
        EXPECT_FALSE(dialog.Playback().Slot(s)->IsRunning()) << "slot " << s;
    }
}

TEST(Progress, DraggingTheBarWhilePausedMovesTheLabelAndThePicturesWithoutPlaying) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(6)});
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));

    LONG before[4];
    for (int s = 0; s < 4; ++s) {
        before[s] = engine_test::PresentedCount(*dialog.Playback().Slot(s));
    }
    window.DragBarTo(750);
    const double target = dialog.Playback().TotalSeconds() * 0.75;
    EXPECT_NEAR(LabelSeconds(window.Text(kPositionLabel)), target, 0.051);
    const int frame = static_cast<int>(std::floor(target * kFps));
    for (int s = 0; s < 4; ++s) {
        // A paused graph shows the picture at the new position.
        int seen = -1;
        const auto picture = engine_test::WaitForPicture(
            *dialog.Playback().Slot(s), before[s], [&](const engine_test::Picture& p) {
                const auto stamp = engine_test::Stamp(p);
                seen = stamp ? stamp->frame : -2;
                return stamp && stamp->channel == s + 1 && std::abs(stamp->frame - frame) <= 1;
            });
        EXPECT_TRUE(picture) << "slot " << s << " shows frame " << seen << ", not " << frame;
    }
    ui::ProcessEventsFor(500);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    EXPECT_FALSE(dialog.Playback().AudioGraph()->IsRunning());
    EXPECT_EQ(window.BarPosition(), 750);
    EXPECT_NEAR(LabelSeconds(window.Text(kPositionLabel)), target, 0.051);
}

namespace {

// Presses and releases a key as the keyboard does: to the focused control of the
// window, or to the window itself when nothing in it has the focus.
void PressKey(PlayerWindow& window, Qt::Key key) {
    QWidget* top = ui::WidgetFromHwnd(window.hwnd());
    ASSERT_NE(top, nullptr);
    QWidget* target = top->focusWidget() ? top->focusWidget() : top;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

struct FocusCase {
    const char* name;
    int control; // 0: where the focus is when the window opens
};

class PlayerKeys : public ::testing::TestWithParam<FocusCase> {};

} // namespace

// Space plays and pauses and the arrows seek by 5 s, whichever control has the focus:
// a focused button or check box does not take them as a click.
TEST_P(PlayerKeys, SpaceAndArrowsReachThePlayer) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(12)});
    ASSERT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    window.Click(kPause); // the boxes can take the focus only while paused
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    if (GetParam().control) {
        SetFocus(window.Item(GetParam().control));
        ASSERT_EQ(ui::WidgetFromHwnd(window.hwnd())->focusWidget(),
                  ui::WidgetFromHwnd(window.Item(GetParam().control)));
    }
    const double from = BarSeconds(window);

    PressKey(window, Qt::Key_Right);
    EXPECT_NEAR(BarSeconds(window), from + 5, 0.05);
    EXPECT_NEAR(LabelSeconds(window.Text(kPositionLabel)), from + 5, 0.1);
    double position = -1;
    dialog.Playback().Slot(0)->GetCurrentPosition(&position);
    EXPECT_NEAR(position, from + 5, 0.05) << "the graphs are sought";
    PressKey(window, Qt::Key_Left);
    PressKey(window, Qt::Key_Left);
    EXPECT_EQ(window.BarPosition(), 0) << "Left stops at 0";
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0) << "seeking does not start playing";

    PressKey(window, Qt::Key_Space);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0x0F) << "Space plays";
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_TRUE(window.Checked(CheckBox(channel))) << "box " << channel << " was toggled";
    }
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsRunning));
    // The focus may have moved on (a box is disabled while playing): Space still pauses.
    PressKey(window, Qt::Key_Space);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0) << "Space pauses";
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
}

INSTANTIATE_TEST_SUITE_P(Focus, PlayerKeys,
                         ::testing::Values(FocusCase{"AsOpened", 0}, FocusCase{"PlayButton", 1016},
                                           FocusCase{"PauseButton", 1017},
                                           FocusCase{"ChannelBox", 1021},
                                           FocusCase{"SeekBar", kSeekBar},
                                           FocusCase{"FileList", 1037}),
                         [](const auto& info) { return std::string(info.param.name); });
