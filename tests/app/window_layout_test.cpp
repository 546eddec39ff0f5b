// The window's layout on every resize: the bottom strip keeps its distance to the bottom
// edge and its x, the video area fills the rest with the left margin on both sides, the
// four panes split it in halves rounded half up; the minimum size holds; minimising
// moves nothing.
#include "app_environment.h"

#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "player/engine/dxgraph.h"

#include <map>

using namespace app_test;

namespace {

constexpr int kArea = 1008;
constexpr int kBar = 1029;

RECT ClientRectOf(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

int W(const RECT& r) {
    return r.right - r.left;
}
int H(const RECT& r) {
    return r.bottom - r.top;
}

struct Geometry {
    RECT client{};
    std::map<int, RECT> controls; // every control 1000..1047 by id
};

Geometry Measure(const PlayerWindow& window) {
    Geometry g;
    GetClientRect(window.hwnd(), &g.client);
    for (int id = 1000; id <= 1049; ++id) {
        if (const HWND control = window.Item(id)) {
            g.controls[id] = ClientRectOf(window.hwnd(), control);
        }
    }
    return g;
}

// Frame width and height around the client area.
SIZE FrameExtra(HWND hwnd) {
    RECT whole{};
    RECT client{};
    GetWindowRect(hwnd, &whole);
    GetClientRect(hwnd, &client);
    return SIZE{W(whole) - W(client), H(whole) - H(client)};
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Waits until the window's client area is cx × cy and the dialog has laid itself out
// for it.
bool LaidOutAt(PlayerWindow& window, int cx, int cy) {
    return WaitUntil([&] {
        RECT client{};
        GetClientRect(window.hwnd(), &client);
        return client.right == cx && client.bottom == cy &&
               Same(PlayerDialogTestAccess::LastClientRect(window.dialog()), client);
    });
}

// Resizes the window so that its client area becomes cx × cy (as far as it may).
void ResizeClient(PlayerWindow& window, int cx, int cy) {
    const SIZE extra = FrameExtra(window.hwnd());
    SetWindowPos(window.hwnd(), nullptr, 0, 0, cx + extra.cx, cy + extra.cy,
                 SWP_NOMOVE | SWP_NOZORDER);
    LaidOutAt(window, cx, cy);
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(W(r)) +
           "x" + std::to_string(H(r)) + ")";
}

// The strip's controls in the order a reader meets them: rows of buttons, the check
// boxes after them, the list's controls last.
const int kStripOrder[] = {1029, 1027, 1018, 1028, 1016, 1017, 1020, 1030, 1026, 1043, 1047, 1009,
                           1011, 1025, 1021, 1022, 1023, 1024, 1042, 1037, 1039, 1038, 1048, 1049};

// More than the pixel that rounding dialog units may give neighbours in the template.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left + 1 < b.right && b.left + 1 < a.right && a.top + 1 < b.bottom &&
           b.top + 1 < a.bottom;
}

// The layout the window must have at `now`'s client size, given the one it was created
// with.
void ExpectLayout(const Geometry& initial, const Geometry& now) {
    const int cx = now.client.right;
    const int cy = now.client.bottom;
    // Every control of the strip whole, in the client, below the video area, of its
    // size (the seek bar and the list take the width), none over another.
    const RECT& areaNow = now.controls.at(kArea);
    for (size_t i = 0; i < std::size(kStripOrder); ++i) {
        const int id = kStripOrder[i];
        const RECT& r = now.controls.at(id);
        EXPECT_GE(r.left, 0) << id << " " << Describe(r);
        EXPECT_LE(r.right, cx) << id << " " << Describe(r);
        EXPECT_LE(r.bottom, cy) << id << " " << Describe(r);
        EXPECT_GE(r.top, areaNow.bottom) << id << " " << Describe(r);
        EXPECT_EQ(H(r), H(initial.controls.at(id))) << id;
        if (id != kBar && id != 1037) {
            EXPECT_EQ(W(r), W(initial.controls.at(id))) << id;
        }
        for (size_t j = i + 1; j < std::size(kStripOrder); ++j) {
            EXPECT_FALSE(Overlap(r, now.controls.at(kStripOrder[j])))
                << id << " over " << kStripOrder[j];
        }
        if (i > 0) { // after the one before: on its line to its right, or on a later line
            const RECT& before = now.controls.at(kStripOrder[i - 1]);
            const bool sameLine = before.top < r.bottom && r.top < before.bottom;
            EXPECT_TRUE(sameLine ? r.left + 1 >= before.right : r.top >= before.top)
                << kStripOrder[i - 1] << " comes before " << id << ": " << Describe(before) << " "
                << Describe(r);
        }
    }
    // The seek bar and the list take the width the window gains (down to a least width).
    for (const int grows : {kBar, 1037}) {
        const int expected = W(initial.controls.at(grows)) + cx - initial.client.right;
        EXPECT_EQ(W(now.controls.at(grows)), std::max(expected, 100)) << grows;
    }
    EXPECT_EQ(cx - now.controls.at(1038).right,
              initial.client.right - initial.controls.at(1038).right)
        << "Del keeps its distance to the right edge";
    EXPECT_EQ(cy - now.controls.at(1037).bottom,
              initial.client.bottom - initial.controls.at(1037).bottom)
        << "the list keeps its distance to the bottom";

    const RECT& area0 = initial.controls.at(kArea);
    const RECT& area = now.controls.at(kArea);
    const int margin = area0.left;
    const int gap = initial.controls.at(kBar).top - area0.bottom;
    EXPECT_EQ(area.left, area0.left);
    EXPECT_EQ(area.top, area0.top);
    EXPECT_EQ(W(area), cx - 2 * margin) << "the right margin equals the left one";
    EXPECT_EQ(area.bottom, now.controls.at(kBar).top - gap);

    const int w = static_cast<int>(W(area) * 0.5 + 0.5);
    const int h = static_cast<int>(H(area) * 0.5 + 0.5);
    const RECT& p1 = now.controls.at(1004);
    const RECT& p2 = now.controls.at(1005);
    const RECT& p3 = now.controls.at(1006);
    const RECT& p4 = now.controls.at(1007);
    EXPECT_TRUE(Same(p1, RECT{area0.left, area0.top, area0.left + w, area0.top + h}))
        << Describe(p1);
    EXPECT_TRUE(Same(p2, RECT{p1.right, initial.controls.at(1005).top, p1.right + w,
                              initial.controls.at(1005).top + h}))
        << Describe(p2);
    EXPECT_TRUE(Same(p3, RECT{initial.controls.at(1006).left, p1.bottom,
                              initial.controls.at(1006).left + w, p1.bottom + h}))
        << Describe(p3);
    EXPECT_TRUE(Same(p4, RECT{p3.right, p2.bottom, p3.right + w, p2.bottom + h})) << Describe(p4);

    const auto expectLabel = [&](int id, int left, int top) {
        const RECT& label = now.controls.at(id);
        const RECT& label0 = initial.controls.at(id);
        EXPECT_TRUE(Same(label, RECT{left, top, left + W(label0), top + H(label0)}))
            << id << " " << Describe(label);
    };
    expectLabel(1000, initial.controls.at(1000).left, initial.controls.at(1000).top);
    expectLabel(1001, p2.right, p2.top);
    expectLabel(1002, p3.left - W(initial.controls.at(1002)), p3.top);
    expectLabel(1003, p4.right, p4.top);
}

} // namespace

TEST(WindowLayout, EverySizeLaysTheWindowOut) {
    PlayerWindow window;
    const Geometry initial = Measure(window);
    const int margin = initial.controls.at(kArea).left;
    ASSERT_GT(margin, 0);
    struct Size {
        int cx;
        int cy;
    };
    // An odd video area of 427, then larger, smaller, near the minimum, and back.
    const Size sizes[] = {{427 + 2 * margin, 600},
                          {1201, 901},
                          {600, 500},
                          {428 + 2 * margin, 555},
                          {initial.client.right, initial.client.bottom}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        ResizeClient(window, size.cx, size.cy);
        const Geometry now = Measure(window);
        ASSERT_EQ(now.client.right, size.cx);
        ASSERT_EQ(now.client.bottom, size.cy);
        ExpectLayout(initial, now);
    }
}

TEST(WindowLayout, OddAreaOf427GivesPanesOf214) {
    PlayerWindow window;
    const int margin = Measure(window).controls.at(kArea).left;
    ResizeClient(window, 427 + 2 * margin, 600);
    const Geometry now = Measure(window);
    ASSERT_EQ(W(now.controls.at(kArea)), 427);
    for (int pane = 1004; pane <= 1007; ++pane) {
        EXPECT_EQ(W(now.controls.at(pane)), 214) << pane;
    }
    EXPECT_EQ(now.controls.at(1005).left, now.controls.at(1004).right);
    EXPECT_EQ(now.controls.at(1007).left, now.controls.at(1006).right);
}

// The minimum size is the least that shows every control whole: there, and at the
// sizes users try (500 × 420, a wide 1270 × 990), nothing is cut off; a smaller window
// is refused.
TEST(WindowLayout, MinimumSizeShowsEveryControlWhole) {
    PlayerWindow window;
    MINMAXINFO info{};
    info.ptMaxTrackSize = {5000, 4000};
    SendMessage(window.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxTrackSize.x, 5000) << "no maximum is set";
    EXPECT_EQ(info.ptMaxTrackSize.y, 4000);
    const SIZE least{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
    EXPECT_LE(least.cx, 500) << "500 x 420 holds the whole window";
    EXPECT_LE(least.cy, 420);

    const Geometry initial = Measure(window);
    for (const SIZE asked : {SIZE{100, 100}, SIZE{least.cx - 1, 600}, SIZE{600, least.cy - 1},
                             least, SIZE{500, 420}, SIZE{1270, 990}}) {
        SCOPED_TRACE(std::to_string(asked.cx) + "x" + std::to_string(asked.cy));
        SetWindowPos(window.hwnd(), nullptr, 0, 0, asked.cx, asked.cy, SWP_NOMOVE | SWP_NOZORDER);
        const SIZE extra = FrameExtra(window.hwnd());
        LaidOutAt(window, std::max<int>(asked.cx, least.cx) - extra.cx,
                  std::max<int>(asked.cy, least.cy) - extra.cy);
        RECT whole{};
        GetWindowRect(window.hwnd(), &whole);
        EXPECT_EQ(W(whole), std::max<int>(asked.cx, least.cx));
        EXPECT_EQ(H(whole), std::max<int>(asked.cy, least.cy));
        ExpectLayout(initial, Measure(window));
    }
    // The widest row fills the minimum width: one pixel less would cut it.
    SetWindowPos(window.hwnd(), nullptr, 0, 0, least.cx, least.cy, SWP_NOMOVE | SWP_NOZORDER);
    const SIZE extra = FrameExtra(window.hwnd());
    LaidOutAt(window, least.cx - extra.cx, least.cy - extra.cy);
    const Geometry atLeast = Measure(window);
    int rightmost = 0;
    int rightmostInitially = 0;
    for (const int id : kStripOrder) {
        rightmost = std::max<int>(rightmost, atLeast.controls.at(id).right);
        rightmostInitially = std::max<int>(rightmostInitially, initial.controls.at(id).right);
    }
    EXPECT_EQ(atLeast.client.right - rightmost, initial.client.right - rightmostInitially);
}

TEST(WindowLayout, MinimisingMovesNothingAndRestoringLaysOutAgain) {
    PlayerWindow window;
    window.Load({FourChannelRecording(4)});
    const Geometry initial = Measure(window);
    ResizeClient(window, 700, 560);
    const Geometry before = Measure(window);

    ShowWindow(window.hwnd(), SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(window.hwnd()) != FALSE; }));
    ui::ProcessEventsFor(200); // room for a resize that must not come
    const Geometry minimised = Measure(window);
    for (const auto& [id, rect] : before.controls) {
        EXPECT_TRUE(Same(minimised.controls.at(id), rect)) << id;
    }
    EXPECT_TRUE(Same(PlayerDialogTestAccess::LastClientRect(window.dialog()), before.client))
        << Describe(PlayerDialogTestAccess::LastClientRect(window.dialog()));

    ShowWindow(window.hwnd(), SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(window.hwnd()); }));
    LaidOutAt(window, 700, 560);
    const Geometry restored = Measure(window);
    ASSERT_EQ(restored.client.right, 700);
    ExpectLayout(initial, restored);
    ResizeClient(window, 820, 640);
    ExpectLayout(initial, Measure(window));
}

// A resize fits the pictures again: one channel checked keeps its picture in the large
// area, two or more keep theirs each in its own pane.
TEST(WindowLayout, ResizeKeepsThePicturesInTheirPanes) {
    PlayerWindow window;
    window.Load({FourChannelRecording(4)});
    auto& dialog = window.dialog();
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x0F);
    const auto ownerOf = [&](int slot) {
        OAHWND owner = 0;
        dialog.Playback().Slot(slot)->VideoWindow()->get_Owner(&owner);
        return reinterpret_cast<HWND>(owner);
    };
    // The picture keeps its aspect inside `target`, filling it in one direction.
    const auto expectFitted = [&](int slot, int target) {
        LONG width = 0;
        LONG height = 0;
        dialog.Playback().Slot(slot)->VideoWindow()->get_Width(&width);
        dialog.Playback().Slot(slot)->VideoWindow()->get_Height(&height);
        const RECT pane = ClientRectOf(window.hwnd(), window.Item(target));
        EXPECT_TRUE(width == W(pane) || height == H(pane))
            << width << "x" << height << " in " << Describe(pane);
        EXPECT_LE(width, W(pane));
        EXPECT_LE(height, H(pane));
    };

    // Paused (the channel boxes are disabled while it plays), channels 3 and 4 off:
    // channels 1 and 2 stay in their panes.
    window.Click(1017);
    ASSERT_TRUE(window.Enabled(1023));
    window.Click(1023);
    window.Click(1024);
    ASSERT_FALSE(window.Checked(1023));
    ResizeClient(window, 900, 700);
    for (int slot = 0; slot < 2; ++slot) {
        ASSERT_NE(dialog.Playback().Slot(slot), nullptr);
        EXPECT_EQ(ownerOf(slot), window.Item(1004 + slot)) << slot;
        expectFitted(slot, 1004 + slot);
    }

    // Channel 2 off too: channel 1 alone, in the large area, fitted to it at each size.
    window.Click(1022);
    for (const SIZE size : {SIZE{1000, 700}, SIZE{640, 520}}) {
        ResizeClient(window, size.cx, size.cy);
        ASSERT_NE(dialog.Playback().Slot(0), nullptr);
        EXPECT_EQ(ownerOf(0), window.Item(kArea));
        expectFitted(0, kArea);
    }
}
