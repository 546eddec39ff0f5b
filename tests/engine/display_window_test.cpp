// Placing a graph's video window into a pane: fitted to the pane with the picture's
// aspect ratio and centred, as the real video renderer reports its window.
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"

#include <gtest/gtest.h>

using namespace engine_test;

namespace {

// The defaulted equality compares all four numbers, so one EXPECT_EQ checks a whole placement, and
// the stream operator below lets a failure print both sides readably.
struct Placement {
    LONG left, top, width, height;
    bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
    return out << "(" << p.left << "," << p.top << " " << p.width << "x" << p.height << ")";
}

// The getters' results are not checked; p starts zeroed, so a getter that writes nothing leaves 0
// in its field.
Placement PlacementOf(IVideoWindow* window) {
    Placement p{};
    window->get_Left(&p.left);
    window->get_Top(&p.top);
    window->get_Width(&p.width);
    window->get_Height(&p.height);
    return p;
}

TEST(DisplayWindow, ThePictureIsFittedAndCentredInThePane) {
    struct Case {
        const ChannelFiles& files;
        int paneWidth, paneHeight;
        Placement expected;
    };
    // In the cases without a note, 200 wide at 4:3 gives 150 high and (300 - 150) / 2 = 75 from
    // the top, while a pane of the picture's own shape leaves no margin on either side.
    const Case cases[] = {
        // a = 1.4666667, F = 290.95: full width, 290 high, 45 from the top.
        {SifRecording(), 426, 380, {0, 45, 426, 290}},
        {VgaRecording(), 200, 300, {0, 75, 200, 150}},
        // F = 300.5 > 100.5: full height, 133 wide (133.83 truncated), 133 from the left.
        {VgaRecording(), 400, 100, {133, 0, 133, 100}},
        {CifRecording(), 352, 288, {0, 0, 352, 288}},
    };
    WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
    // Created before the first graph opens and read after the last one, so a message recorded
    // while opening any of the cases fails the test.
    MessageRecorder messages;
    DialogWindow dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files.width) + "x" + std::to_string(c.files.height) + " in " +
                     std::to_string(c.paneWidth) + "x" + std::to_string(c.paneHeight));
        HWND pane = dialog.AddPane(c.paneWidth, c.paneHeight);
        GraphPtr graph = OpenInPane(dialog, pane, Wide(c.files.Video(1)));
        EXPECT_EQ(PlacementOf(graph->VideoWindow()), c.expected);
        // The start values differ from the expected ones, so a getter that leaves its output
        // untouched cannot pass.
        OAHWND owner = 0;
        LONG visible = OAFALSE;
        LONG style = 0;
        graph->VideoWindow()->get_Owner(&owner);
        graph->VideoWindow()->get_Visible(&visible);
        graph->VideoWindow()->get_WindowStyle(&style);
        EXPECT_EQ(owner, reinterpret_cast<OAHWND>(pane));
        EXPECT_EQ(visible, OATRUE);
        // The whole style is compared, not masked: an extra bit such as WS_BORDER, or even
        // WS_VISIBLE, would fail although get_Visible answers OATRUE.
        EXPECT_EQ(static_cast<DWORD>(style), WS_CHILD | WS_CLIPSIBLINGS);
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST(DisplayWindow, NoPaneHidesTheWindowAndTakesItOut) {
    DialogWindow dialog;
    HWND pane = dialog.AddPane(352, 288);
    GraphPtr graph = OpenInPane(dialog, pane, Wide(CifRecording().Video(1)));
    // Read while the window is still in the pane, to compare with after it is taken out.
    const Placement placed = PlacementOf(graph->VideoWindow());
    ASSERT_TRUE(graph->SetDisplayWindow(nullptr));
    OAHWND owner = 1;
    LONG visible = OATRUE;
    graph->VideoWindow()->get_Owner(&owner);
    graph->VideoWindow()->get_Visible(&visible);
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(visible, OAFALSE);
    EXPECT_EQ(PlacementOf(graph->VideoWindow()), placed) << "no geometry without a pane";
}

// An audio file's graph has no video window to place.
TEST(DisplayWindow, AGraphWithoutVideoAnswersTrueAndPlacesNothing) {
    DialogWindow dialog;
    HWND pane = dialog.AddPane(352, 288);
    GraphPtr graph = OpenInPane(dialog, nullptr, Wide(CifRecording().Audio()));
    EXPECT_TRUE(graph->SetDisplayWindow(pane));
    // The interface pointer is still there to call without video; only the failing result tells
    // that there is no window.
    LONG width = 0;
    EXPECT_TRUE(FAILED(graph->VideoWindow()->get_Width(&width)));
}

} // namespace
