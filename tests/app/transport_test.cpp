// Play, Pause, Stop and Replay over every checked channel of a real recording, and the
// channel check boxes switching between the four panes and the large one.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/ui/application.h"
#include "player/engine/dxgraph.h"

#include <cmath>
#include <string>

using namespace app_test;

namespace {

constexpr int kFps = 25;
constexpr int kPlay = 1016, kPause = 1017, kStop = 1020, kReplay = 1011;
constexpr int kAudioBox = 1025, kLargePane = 1008;

int CheckBox(int channel) {
    return 1020 + channel;
}
int Pane(int channel) {
    return 1003 + channel;
}

// Waits until every graph of the slots in `slots` (bits) reads the state.
bool AllIn(CPelvorMediaPlayerDlg& dialog, uint8_t slots, bool (CDXGraph::*query)()) {
    return WaitUntil([&] {
        for (int s = 0; s < 4; ++s) {
            if (((slots >> s) & 1) &&
                !(dialog.Playback().Slot(s) && (dialog.Playback().Slot(s)->*query)())) {
                return false;
            }
        }
        return true;
    });
}

// A picture of `channel` presented after `countBefore` whose frame lies in [first, last];
// the frame it shows, or -1 (with the last frame seen in the failure message).
int WaitForFrame(CDXGraph& graph, LONG countBefore, int channel, int first, int last) {
    int seen = -1;
    const auto picture = engine_test::WaitForPicture(graph, countBefore, [&](const auto& p) {
        const auto stamp = engine_test::Stamp(p);
        seen = stamp ? stamp->frame : -2;
        return stamp && stamp->channel == channel && stamp->frame >= first && stamp->frame <= last;
    });
    EXPECT_TRUE(picture) << "channel " << channel << ": wanted a frame in [" << first << ", "
                         << last << "], last seen " << seen;
    return picture ? seen : -1;
}

double Seconds(const std::string& label) {
    return LabelSeconds(label);
}

// Where a graph's video window is: its owner and its rectangle in the owner.
struct Placement {
    HWND owner = nullptr;
    LONG left = 0, top = 0, width = 0, height = 0;
};

Placement VideoPlacement(CDXGraph& graph) {
    Placement placement;
    OAHWND owner = 0;
    if (graph.VideoWindow() && SUCCEEDED(graph.VideoWindow()->get_Owner(&owner))) {
        placement.owner = reinterpret_cast<HWND>(owner);
        graph.VideoWindow()->GetWindowPosition(&placement.left, &placement.top, &placement.width,
                                               &placement.height);
    }
    return placement;
}

// The video window sits in `pane`, fitted to it with the picture's aspect ratio.
void ExpectFittedIn(CDXGraph& graph, HWND pane, double aspect) {
    const Placement placement = VideoPlacement(graph);
    ASSERT_EQ(placement.owner, pane);
    RECT client{};
    GetClientRect(pane, &client);
    EXPECT_GE(placement.left, 0);
    EXPECT_GE(placement.top, 0);
    EXPECT_LE(placement.left + placement.width, client.right);
    EXPECT_LE(placement.top + placement.height, client.bottom);
    EXPECT_TRUE(placement.width == client.right || placement.height == client.bottom)
        << "the picture touches two sides of its pane";
    EXPECT_NEAR(static_cast<double>(placement.width) / placement.height, aspect, 0.02);
}

// A four-channel recording with sound, loaded: it plays at once.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.Load({FourChannelRecording(6)});
        ASSERT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
        ASSERT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
        ASSERT_NE(dialog.Playback().AudioGraph(), nullptr);
    }

    void PlayUntilBar(int position) {
        ASSERT_TRUE(WaitUntil([&] { return window.BarPosition() >= position; }));
    }

    LONG Count(int slot) { return engine_test::PresentedCount(*dialog.Playback().Slot(slot)); }

    PlayerWindow window;
    CPelvorMediaPlayerDlg& dialog = window.dialog();
};

} // namespace

TEST_F(TransportTest, PlayAfterMovingTheBarStartsEveryChannelThere) {
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    window.DragBarTo(500);
    const double middle = dialog.Playback().TotalSeconds() * 0.5;
    EXPECT_NEAR(Seconds(window.Text(1027)), middle, 0.051);

    LONG before[4];
    for (int s = 0; s < 4; ++s) {
        before[s] = Count(s);
    }
    window.Click(kPlay);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    const int first = static_cast<int>(std::floor(middle * kFps));
    for (int s = 0; s < 4; ++s) {
        // The picture at the middle, or one shortly after it on a slow machine.
        WaitForFrame(*dialog.Playback().Slot(s), before[s], s + 1, first - 1, first + 2 * kFps);
    }
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsRunning));
    EXPECT_TRUE(WaitUntil([&] { return dialog.Playback().AudioGraph()->IsRunning(); }));
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_TRUE(window.Enabled(CheckBox(channel))) << "cameras switch while playing";
    }
    // The bar goes on from the middle, not from where the first run was paused.
    EXPECT_TRUE(WaitUntil([&] { return window.BarPosition() > 520; }));
}

TEST_F(TransportTest, PausePausesEveryChannelAndTheAudioAtTheBar) {
    PlayUntilBar(150);
    window.Click(kPause);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    EXPECT_TRUE(WaitUntil([&] { return dialog.Playback().AudioGraph()->IsPaused(); }));
    const double bar = dialog.Playback().TotalSeconds() * window.BarPosition() / 1000.0;
    for (int s = 0; s < 4; ++s) {
        double position = -1;
        ASSERT_TRUE(dialog.Playback().Slot(s)->GetCurrentPosition(&position));
        EXPECT_NEAR(position, bar, 0.05) << "slot " << s;
        EXPECT_TRUE(window.Enabled(CheckBox(s + 1)));
    }
    // Nothing moves any more: the pictures, the bar and the label stay.
    ui::ProcessEventsFor(300);
    LONG counts[4];
    for (int s = 0; s < 4; ++s) {
        counts[s] = Count(s);
    }
    const int barBefore = window.BarPosition();
    const std::string label = window.Text(1027);
    ui::ProcessEventsFor(600);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Count(s), counts[s]) << "slot " << s << " went on presenting";
    }
    EXPECT_EQ(window.BarPosition(), barBefore);
    EXPECT_EQ(window.Text(1027), label);
}

TEST_F(TransportTest, StopSetsTheBarAndTheLabelToZero) {
    PlayUntilBar(150);
    window.Click(kStop);
    EXPECT_EQ(window.BarPosition(), 0);
    EXPECT_EQ(window.Text(1027), "0:00.0");
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsStopped));
    EXPECT_TRUE(WaitUntil([&] { return dialog.Playback().AudioGraph()->IsStopped(); }));
    ui::ProcessEventsFor(300); // a few ticks of the progress timer
    EXPECT_EQ(window.BarPosition(), 0);
    EXPECT_EQ(window.Text(1027), "0:00.0");
}

TEST_F(TransportTest, ReplayStartsEveryChannelFromTheBeginning) {
    PlayUntilBar(300);
    LONG before[4];
    for (int s = 0; s < 4; ++s) {
        before[s] = Count(s);
    }
    window.Click(kReplay);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
    for (int s = 0; s < 4; ++s) {
        WaitForFrame(*dialog.Playback().Slot(s), before[s], s + 1, 0, kFps);
    }
    EXPECT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsRunning));
    EXPECT_TRUE(WaitUntil([&] { return window.BarPosition() < 200; }));
}

TEST_F(TransportTest, OneCheckedChannelTakesTheLargePaneAndASecondBringsBackFour) {
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0x0F, &CDXGraph::IsPaused));
    CDXGraph* last = dialog.Playback().Slot(3);
    CDXGraph* second = dialog.Playback().Slot(1);
    for (int channel = 1; channel <= 3; ++channel) {
        window.Click(CheckBox(channel));
        EXPECT_FALSE(window.Checked(CheckBox(channel)));
        EXPECT_EQ(dialog.Playback().Slot(channel - 1), nullptr);
    }
    EXPECT_TRUE(window.Checked(CheckBox(4)));
    EXPECT_TRUE(window.Visible(kLargePane));
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_FALSE(window.Visible(Pane(channel)));
    }
    ExpectFittedIn(*last, window.Item(kLargePane), 352.0 / 288.0);
    EXPECT_TRUE(second->IsStopped()) << "a detached channel is stopped";
    EXPECT_FALSE(last->IsRunning()) << "the pause holds";
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);

    window.Click(CheckBox(2));
    EXPECT_TRUE(window.Checked(CheckBox(2)));
    EXPECT_EQ(dialog.Playback().Slot(1), second);
    EXPECT_FALSE(window.Visible(kLargePane));
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_TRUE(window.Visible(Pane(channel)));
    }
    ExpectFittedIn(*second, window.Item(Pane(2)), 352.0 / 288.0);
    ExpectFittedIn(*last, window.Item(Pane(4)), 352.0 / 288.0);
    // Play goes on with the two shown channels only.
    window.Click(kPlay);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0b1010);
}

// A work folder whose first channel file did not open: channels 2-4 sit in slots 0-2.
TEST(TransportPanes, WithoutChannelOneUncheckingChannelTwoFreesSlotZero) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(6)});
    const auto split = SplitRecording(FourChannelRecording(6));
    OpenHandBuiltSet(window, 0b1110,
                     {split / "Video2.qvr", split / "Video3.qvr", split / "Video4.qvr"});
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0b1110);
    EXPECT_FALSE(window.Checked(CheckBox(1)));
    for (int channel = 2; channel <= 4; ++channel) {
        EXPECT_TRUE(window.Checked(CheckBox(channel)));
        ExpectFittedIn(*dialog.Playback().Slot(channel - 2), window.Item(Pane(channel)),
                       352.0 / 288.0);
    }
    CDXGraph* channel2 = dialog.Playback().Slot(0);
    window.Click(kPause);
    ASSERT_TRUE(AllIn(dialog, 0b0111, &CDXGraph::IsPaused));
    EXPECT_TRUE(WaitUntil([&] { return window.Enabled(CheckBox(2)); }));
    EXPECT_FALSE(window.Enabled(CheckBox(1))) << "channel 1 is not in this recording";

    window.Click(CheckBox(2));
    EXPECT_FALSE(window.Checked(CheckBox(2)));
    EXPECT_EQ(dialog.Playback().Slot(0), nullptr);
    EXPECT_NE(dialog.Playback().Slot(1), nullptr);
    EXPECT_NE(dialog.Playback().Slot(2), nullptr);
    EXPECT_TRUE(window.Checked(CheckBox(3)));
    EXPECT_TRUE(window.Checked(CheckBox(4)));
    EXPECT_TRUE(channel2->IsStopped());

    // Checking it again puts the same graph back into its pane.
    window.Click(CheckBox(2));
    EXPECT_EQ(dialog.Playback().Slot(0), channel2);
    ExpectFittedIn(*channel2, window.Item(Pane(2)), 352.0 / 288.0);
}
