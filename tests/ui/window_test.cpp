/*
 * Covers the life of a window: creation and its refusal, geometry, visibility, text, input,
 * closing, window classes and modal loops. A WindowSpec goes through the fixture into a window
 * whose procedure logs a message before it handles it, so even a swallowed message can be checked.
 * Many tests look at a window from two sides, through its HWND and through the QWidget behind it,
 * because a change can start on either. Results that may depend on the window system are awaited
 * with a deadline; others are read from the log straight after the call.
 */
#include "deadline.h"
#include "ui_fixture.h"

#include "platform/ui/qt_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

using uitest::UiTest;

// Fills in a description and creates nothing; the caller passes it to MakeWindow, or to
// CreateWindowFrom when no logging is wanted. The position is in the parent's client coordinates.
// A caller that overrides `style` replaces the whole default and has to repeat WS_CHILD.
ui::WindowSpec Child(HWND parent, int id, int x, int y, int width, int height,
                     DWORD style = WS_CHILD | WS_VISIBLE) {
    ui::WindowSpec spec;
    spec.parent = parent;
    spec.id = id;
    spec.style = style;
    spec.x = x;
    spec.y = y;
    spec.width = width;
    spec.height = height;
    return spec;
}

// A failing call is recorded as a test failure and gives an all-zero rectangle, so the test
// carries on.
RECT ClientRect(HWND hwnd) {
    RECT r{};
    EXPECT_TRUE(GetClientRect(hwnd, &r));
    return r;
}

// Gives the whole window including its frame, in screen coordinates, unlike ClientRect, which
// starts at (0, 0).
RECT WindowRect(HWND hwnd) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(hwnd, &r));
    return r;
}

// The client size as WM_SIZE packs it.
LPARAM ClientSize(HWND hwnd) {
    // As the client area starts at (0, 0), right and bottom are its width and height. A size of
    // 300 by 200 packs to 0x00C8012C, with the width in the low word.
    const RECT r = ClientRect(hwnd);
    return MAKELPARAM(r.right, r.bottom);
}

TEST_F(UiTest, ResizingATopLevelWindowSendsWmSizeWithItsClientSize) {
    const HWND hwnd = MakeTopLevel(50, 60, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(hwnd);
    ASSERT_FALSE(Messages(hwnd, WM_SIZE).empty()); // creation reports the first size

    ASSERT_TRUE(MoveWindow(hwnd, 40, 30, 420, 310, TRUE));
    // The window system may apply the move later or in steps, so this waits until the outer
    // rectangle is the requested one and the newest WM_SIZE agrees with the client area.
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] {
            const RECT r = WindowRect(hwnd);
            return r.left == 40 && r.right - r.left == 420 && r.bottom - r.top == 310 &&
                   Last(hwnd, WM_SIZE).lParam == ClientSize(hwnd);
        },
        test_support::kDeadlineMs));
    const RECT whole = WindowRect(hwnd);
    EXPECT_EQ(whole.left, 40);
    EXPECT_EQ(whole.top, 30);
    EXPECT_EQ(whole.right - whole.left, 420);
    EXPECT_EQ(whole.bottom - whole.top, 310);
    // The 420 by 310 passed to MoveWindow includes the frame, so WM_SIZE is compared with the
    // client size and not with those numbers.
    const RECT client = ClientRect(hwnd);
    const auto last = Messages(hwnd, WM_SIZE).back();
    EXPECT_EQ(last.wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(last.lParam), client.right);
    EXPECT_EQ(HIWORD(last.lParam), client.bottom);
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);

    // A resize from the window system (the user dragging the border) reports the same way.
    ui::WidgetFromHwnd(hwnd)->resize(333, 222);
    // QWidget::resize sets the size without the frame, so 333 by 222 turns up unchanged in
    // WM_SIZE.
    EXPECT_TRUE(ui::ProcessEventsUntil(
        [&] { return Last(hwnd, WM_SIZE).lParam == LPARAM{MAKELPARAM(333, 222)}; },
        test_support::kDeadlineMs));
}

TEST_F(UiTest, MinimisingAndMaximisingAreReportedInWmSize) {
    const HWND hwnd = MakeTopLevel(10, 10, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Kept for later: restoring must report this same client size again.
    const RECT restored = ClientRect(hwnd);
    ShowWindow(hwnd, SW_MINIMIZE);
    // Last gives a record of zeros while no message has come, and the wait compares the newest
    // WM_SIZE, so it ends when the state change is reported and not when ShowWindow returns.
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Last(hwnd, WM_SIZE).wParam == SIZE_MINIMIZED; },
                                       test_support::kDeadlineMs));
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().wParam, SIZE_MINIMIZED);
    // A minimised window reports a client size of 0 by 0.
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().lParam, 0);

    ShowWindow(hwnd, SW_RESTORE);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Last(hwnd, WM_SIZE).wParam == SIZE_RESTORED; },
                                       test_support::kDeadlineMs));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().wParam, SIZE_RESTORED);
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().lParam, MAKELPARAM(restored.right, restored.bottom));

    ShowWindow(hwnd, SW_MAXIMIZE);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Last(hwnd, WM_SIZE).wParam == SIZE_MAXIMIZED; },
                                       test_support::kDeadlineMs));
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().wParam, SIZE_MAXIMIZED);
    // The maximised size depends on the screen, so it is compared with the present client area and
    // not with fixed numbers.
    EXPECT_EQ(Messages(hwnd, WM_SIZE).back().lParam,
              MAKELPARAM(ClientRect(hwnd).right, ClientRect(hwnd).bottom));
}

TEST_F(UiTest, TheMinimumTrackingSizeFromWmGetMinMaxInfoHolds) {
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    spec.x = 0;
    spec.y = 0;
    spec.width = 500;
    spec.height = 450;
    const HWND hwnd = MakeWindow(spec, [](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (m != WM_GETMINMAXINFO) {
            return false;
        }
        // The structure belongs to the sender, and writing into it is how the procedure answers.
        // The limit applies to the whole window with its frame.
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{356, 348};
        *r = 0;
        return true;
    });
    ASSERT_TRUE(hwnd);
    // Asks for less than the minimum in both directions, so 100 by 100 has to become 356 by 348.
    MoveWindow(hwnd, 0, 0, 100, 100, TRUE);
    // The outcome of the wait is not checked here, since the comparisons below show the actual
    // size if it falls short.
    ui::ProcessEventsUntil(
        [&] {
            const RECT r = WindowRect(hwnd);
            return r.right - r.left == 356 && r.bottom - r.top == 348;
        },
        test_support::kDeadlineMs);
    RECT whole = WindowRect(hwnd);
    EXPECT_EQ(whole.right - whole.left, 356);
    EXPECT_EQ(whole.bottom - whole.top, 348);
    // This resize goes to the widget directly and not through MoveWindow, and the minimum has to
    // hold on that way too.
    ui::WidgetFromHwnd(hwnd)->resize(10, 10);
    ui::ProcessEventsFor(20);
    whole = WindowRect(hwnd);
    EXPECT_GE(whole.right - whole.left, 356);
    EXPECT_GE(whole.bottom - whole.top, 348);
    for (const auto& m : Messages(hwnd, WM_SIZE)) {
        // WM_SIZE carries the client width, which may be smaller than the window by its frame.
        // Allowing 50 pixels for that makes the limit 306.
        EXPECT_GE(LOWORD(m.lParam), 356 - 50) << "a WM_SIZE below the minimum";
    }
    // Larger sizes are free.
    MoveWindow(hwnd, 0, 0, 700, 600, TRUE);
    // The left edge is at 0, so the right edge equals the width.
    EXPECT_EQ(WindowRect(hwnd).right, 700);
}

TEST_F(UiTest, AChildWindowMovesInItsParentsClientCoordinates) {
    const HWND parent = MakeTopLevel(100, 80, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HWND child = MakeWindow(Child(parent, 1004, 10, 20, 50, 40));
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetDlgItem(parent, 1004), child);
    // An id that no child has gives a null handle.
    EXPECT_EQ(GetDlgItem(parent, 1005), nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), 1004);

    POINT origin{0, 0};
    // Turns the client area's corner into a screen position. The child's screen rectangle must
    // start 10 to the right of it and 20 below.
    ClientToScreen(parent, &origin);
    RECT r = WindowRect(child);
    EXPECT_EQ(r.left, origin.x + 10);
    EXPECT_EQ(r.top, origin.y + 20);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 40);
    r = ClientRect(child);
    // The child has no border style, so its client area is as large as the window itself.
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 40);

    ASSERT_TRUE(MoveWindow(child, 30, 40, 60, 70, TRUE));
    // Both messages are read without pumping, so they have to be sent within MoveWindow. WM_MOVE
    // gives the position in the parent's client area, not on the screen.
    EXPECT_EQ(Messages(child, WM_SIZE).back().lParam, MAKELPARAM(60, 70));
    EXPECT_EQ(Messages(child, WM_MOVE).back().lParam, MAKELPARAM(30, 40));
    // The layout code's way of reading a control's rectangle in the dialog's client area.
    r = WindowRect(child);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // Converted one corner at a time: the child at (30, 40) with a size of 60 by 70 has its far
    // corner at (30 + 60, 40 + 70) = (90, 110).
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    EXPECT_EQ(corners[0].x, 30);
    EXPECT_EQ(corners[0].y, 40);
    EXPECT_EQ(corners[1].x, 90);
    EXPECT_EQ(corners[1].y, 110);
    POINT viaMap[1] = {{0, 0}};
    // Maps the child's own corner (0, 0) into the parent's client area, which gives the child's
    // position there.
    MapWindowPoints(child, parent, viaMap, 1);
    EXPECT_EQ(viaMap[0].x, 30);
    EXPECT_EQ(viaMap[0].y, 40);

    // A move to the parent's other corner, as the layout of the panes does.
    SetWindowPos(child, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // SWP_NOSIZE makes the call ignore the 0 by 0 size it was given, so the width of 60 stays.
    EXPECT_EQ(ClientRect(child).right, 60);
    r = WindowRect(child);
    EXPECT_EQ(r.left, origin.x + 200);
    EXPECT_EQ(r.top, origin.y + 150);
}

TEST_F(UiTest, VisibilityAndEnabledStateFollowTheStyleBitsAndTheParent) {
    const HWND parent = MakeTopLevel(0, 0, 300, 200); // created hidden
    const HWND shown = MakeWindow(Child(parent, 1, 0, 0, 10, 10));
    const HWND hidden = MakeWindow(Child(parent, 2, 0, 0, 10, 10, WS_CHILD));
    EXPECT_FALSE(IsWindowVisible(shown)); // its parent is hidden
    // The style bit records the child's own state, while IsWindowVisible also takes the parent
    // into account.
    EXPECT_TRUE(GetWindowLongPtr(shown, GWL_STYLE) & WS_VISIBLE);

    // ShowWindow answers whether the window was visible before the call, not whether it worked:
    // FALSE the first time, TRUE the second.
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(parent));
    EXPECT_TRUE(IsWindowVisible(shown));
    // Showing the parent does not show a child that lacks its own WS_VISIBLE.
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(ShowWindow(shown, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(shown));
    EXPECT_FALSE(GetWindowLongPtr(shown, GWL_STYLE) & WS_VISIBLE);

    EXPECT_FALSE(EnableWindow(shown, FALSE)); // was enabled
    EXPECT_FALSE(IsWindowEnabled(shown));
    EXPECT_TRUE(GetWindowLongPtr(shown, GWL_STYLE) & WS_DISABLED);
    EXPECT_TRUE(EnableWindow(shown, TRUE)); // was disabled
    EnableWindow(parent, FALSE);
    EXPECT_TRUE(IsWindowEnabled(shown)); // its own flag, not its parent's
    EXPECT_FALSE(IsWindowEnabled(parent));

    // Style bits a dialog adds to its panes are kept.
    const LONG_PTR style = GetWindowLongPtr(hidden, GWL_STYLE);
    // The call replaces the whole style, so the new bit is joined to the value read before;
    // otherwise WS_CHILD would be lost.
    SetWindowLongPtr(hidden, GWL_STYLE, style | WS_CLIPCHILDREN);
    EXPECT_TRUE(GetWindowLongPtr(hidden, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_FALSE(IsWindowVisible(hidden));
}

TEST_F(UiTest, ClosingSendsWmCloseWhoseDefaultDestroysTheWindowAndItsChildren) {
    // The handler holds this by reference, so the test can change its answer between the two
    // closes.
    bool keepOpen = true;
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    const HWND hwnd = MakeWindow(spec, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        // Returning true ends the handling here, so DefWindowProc never sees the message and the
        // window stays.
        if (m == WM_CLOSE && keepOpen) {
            *r = 0;
            return true;
        }
        return false;
    });
    const HWND child = MakeWindow(Child(hwnd, 1008, 0, 0, 20, 20));
    QWidget* widget = ui::WidgetFromHwnd(hwnd);
    widget->close();
    // The log entry is made before the handler is asked, so the refused close is counted as well.
    ASSERT_EQ(Messages(hwnd, WM_CLOSE).size(), 1u);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(widget->isVisible());

    keepOpen = false;
    widget->close();
    EXPECT_EQ(Messages(hwnd, WM_CLOSE).size(), 2u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(child));
    // The log keeps messages of all windows in order of arrival, so filtering it shows how the
    // ends of parent and child interleave.
    std::vector<std::pair<HWND, UINT>> ends;
    for (const auto& m : log) {
        if (m.message == WM_DESTROY || m.message == WM_NCDESTROY) {
            ends.emplace_back(m.hwnd, m.message);
        }
    }
    // WM_DESTROY goes to the parent first, while its child still exists; WM_NCDESTROY comes to the
    // parent last, after the child is gone.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {hwnd, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {hwnd, WM_NCDESTROY}};
    EXPECT_EQ(ends, expected);
    ui::ProcessEventsFor(20); // the widgets are deleted now, not in the middle of close()
}

TEST_F(UiTest, SystemCloseCommandPostedToTheWindowClosesIt) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Passes through two default steps: WM_SYSCOMMAND with SC_CLOSE becomes WM_CLOSE, and the
    // default for WM_CLOSE destroys the window.
    PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(ui::ProcessEventsUntil([&] { return !IsWindow(hwnd); }, test_support::kDeadlineMs));
    // The log can still be asked about the handle, because it compares the value and does not need
    // a living window.
    EXPECT_EQ(Messages(hwnd, WM_CLOSE).size(), 1u);
}

TEST_F(UiTest, AWindowWhoseWidgetIsDeletedIsDestroyed) {
    const HWND parent = MakeTopLevel(0, 0, 100, 100);
    const HWND child = MakeWindow(Child(parent, 3, 0, 0, 10, 10));
    // Here the end starts on the Qt side. The handle must become invalid, WM_DESTROY must still be
    // sent, and the parent must forget the child's id.
    delete ui::WidgetFromHwnd(child);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(Messages(child, WM_DESTROY).size(), 1u);
    EXPECT_EQ(GetDlgItem(parent, 3), nullptr);
}

TEST_F(UiTest, AnAdoptedWidgetIsAWindowInsideItsOwner) {
    const HWND pane = MakeTopLevel(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The Qt parent is what makes the pane the owner: AdoptWidget is given no parent, yet
    // GetParent finds the pane.
    auto* video = new QWidget(ui::WidgetFromHwnd(pane));
    std::vector<LPARAM> sizes;
    // This procedure does not write to the fixture's log, so the sizes are collected separately.
    // It refers to the local `sizes`, and the window is destroyed before that vector goes.
    const HWND hwnd = ui::AdoptWidget(video, [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_SIZE) {
            sizes.push_back(l);
        }
        return DefWindowProc(h, m, w, l);
    });
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(ui::HwndFromWidget(video), hwnd);
    EXPECT_EQ(ui::WidgetFromHwnd(hwnd), video);
    EXPECT_EQ(GetParent(hwnd), pane);
    EXPECT_EQ(ui::AdoptWidget(video), nullptr); // once only
    MoveWindow(hwnd, 0, 45, 300, 110, TRUE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), MAKELPARAM(300, 110));
    // Destroying the pane also ends the adopted window inside it.
    DestroyWindow(pane);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(UiTest, CreationIsRefusedForUnknownClassesBadParentsAndByWmCreate) {
    ui::WindowSpec unknown;
    unknown.className = "NoSuchClass";
    EXPECT_EQ(ui::CreateWindowFrom(unknown), nullptr);
    // WS_CHILD requires a parent, so both a null parent and a handle that belongs to no window are
    // refused.
    EXPECT_EQ(ui::CreateWindowFrom(Child(nullptr, 1, 0, 0, 5, 5)), nullptr);
    EXPECT_EQ(ui::CreateWindowFrom(Child(reinterpret_cast<HWND>(0x8), 1, 0, 0, 5, 5)), nullptr);

    // The handle is caught inside the procedure because the creating call returns null when
    // creation is refused.
    HWND refused = nullptr;
    const HWND result = MakeWindow({}, [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CREATE) {
            return false;
        }
        // WM_CREATE reaches the procedure with a valid handle; answering -1 to it cancels the
        // creation.
        refused = h;
        *r = -1;
        return true;
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(IsWindow(refused));
    // A refused window is still taken down in the regular way, so its procedure gets a final
    // WM_NCDESTROY.
    EXPECT_EQ(Messages(refused, WM_NCDESTROY).size(), 1u);

    // A registered class makes its own widget; the Win32 form takes the id in `menu`.
    ui::RegisterWindowClass(
        "Pane", {[](QWidget* p, const ui::WindowSpec&) { return new QWidget(p); }, {}, {}, {}, {}});
    const HWND parent = MakeTopLevel(0, 0, 100, 100);
    // The class was registered as "Pane" and is asked for as "PANE": the name is matched without
    // regard to case.
    const HWND pane = CreateWindowEx(0, "PANE", "", WS_CHILD, 1, 2, 3, 4, parent,
                                     reinterpret_cast<HMENU>(intptr_t{1005}), nullptr, nullptr);
    EXPECT_EQ(GetDlgItem(parent, 1005), pane);
}

TEST_F(UiTest, WindowTextIsTheCaptionOfATopLevelWindowAndKeptForAChild) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    ASSERT_TRUE(SetWindowText(hwnd, "Quenlo"));
    EXPECT_EQ(ui::WidgetFromHwnd(hwnd)->windowTitle(), "Quenlo");
    // Room for three characters and the terminator, so "Quenlo" is cut to "Que". The count
    // returned leaves the terminator out, while GetWindowTextLength still gives the full 6.
    char buffer[4];
    EXPECT_EQ(GetWindowText(hwnd, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Que");
    EXPECT_EQ(GetWindowTextLength(hwnd), 6);
    const HWND child = MakeWindow(Child(hwnd, 1, 0, 0, 5, 5));
    SetWindowText(child, "/home/user/Video 1.qvr");
    EXPECT_EQ(ui::GetWindowTextString(child), "/home/user/Video 1.qvr");
    // A handle without a window gives a length of 0.
    EXPECT_EQ(GetWindowText(reinterpret_cast<HWND>(0x8), buffer, sizeof buffer), 0);
}

TEST_F(UiTest, MouseButtonsAndKeysBecomeMessages) {
    const HWND hwnd = MakeTopLevel(0, 0, 200, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    QWidget* widget = ui::WidgetFromHwnd(hwnd);
    // Pairs each Qt event with the message it has to become.
    const struct {
        QEvent::Type type;
        Qt::MouseButton button;
        UINT message;
    } clicks[] = {{QEvent::MouseButtonPress, Qt::LeftButton, WM_LBUTTONDOWN},
                  {QEvent::MouseButtonRelease, Qt::LeftButton, WM_LBUTTONUP},
                  {QEvent::MouseButtonPress, Qt::RightButton, WM_RBUTTONDOWN},
                  {QEvent::MouseButtonDblClick, Qt::LeftButton, WM_LBUTTONDBLCLK}};
    for (const auto& c : clicks) {
        const QPointF at(12, 34);
        // Qt reports the buttons held after the event, so the one just released is no longer among
        // them.
        const Qt::MouseButtons held =
            c.type == QEvent::MouseButtonRelease ? Qt::NoButton : c.button;
        QMouseEvent event(c.type, at, widget->mapToGlobal(at), c.button, held, Qt::ShiftModifier);
        // sendEvent delivers at once, so the log can be read on the next line without processing
        // events.
        QApplication::sendEvent(widget, &event);
        ASSERT_EQ(Messages(hwnd, c.message).size(), 1u) << c.message;
        // The position is that within the widget, x in the low word and y in the high word, not
        // the global one that the event also carries.
        EXPECT_EQ(Messages(hwnd, c.message).back().lParam, MAKELPARAM(12, 34));
        EXPECT_TRUE(Messages(hwnd, c.message).back().wParam & MK_SHIFT);
    }
    EXPECT_TRUE(Messages(hwnd, WM_LBUTTONDOWN).back().wParam & MK_LBUTTON);

    // Escape is sent without text and the letter with "p". Both give a WM_KEYDOWN, but only the
    // letter also gives a WM_CHAR.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &escape);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    QApplication::sendEvent(widget, &letter);
    const auto downs = Messages(hwnd, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, VK_ESCAPE);
    // WM_KEYDOWN carries the key, a capital P, while WM_CHAR below carries the typed character, a
    // small p.
    EXPECT_EQ(downs[1].wParam, WPARAM{'P'});
    ASSERT_EQ(Messages(hwnd, WM_CHAR).size(), 1u);
    EXPECT_EQ(Messages(hwnd, WM_CHAR)[0].wParam, WPARAM{'p'});
}

// Records the messages that a ui::Window object gets, can hold back WM_CLOSE, and notes when
// PostNcDestroy is called.
class Counter : public ui::Window {
public:
    std::vector<UINT> seen;
    bool finalDestroy = false;
    bool swallowClose = false;

protected:
    // The message is recorded before any decision, so a swallowed WM_CLOSE is in `seen` too. The
    // rest goes to Default, which leads on to the window's previous procedure or the standard
    // handling.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == WM_CLOSE && swallowClose) {
            return 0;
        }
        return Default(message, wParam, lParam);
    }
    void PostNcDestroy() override { finalDestroy = true; }
};

TEST_F(UiTest, AWindowClassGetsTheMessagesOfTheWindowItCreatesOrAttaches) {
    {
        Counter counter;
        ui::WindowSpec spec;
        spec.style = WS_OVERLAPPEDWINDOW;
        ASSERT_TRUE(counter.Create(spec));
        const HWND hwnd = counter.GetSafeHwnd();
        ASSERT_TRUE(hwnd);
        // WM_CREATE is sent during creation, so finding it shows that the object was connected
        // before Create returned.
        EXPECT_NE(std::find(counter.seen.begin(), counter.seen.end(), WM_CREATE),
                  counter.seen.end());
        counter.swallowClose = true;
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(hwnd));
        counter.swallowClose = false;
        SendMessage(hwnd, WM_CLOSE, 0, 0); // Default: DestroyWindow
        EXPECT_FALSE(IsWindow(hwnd));
        // The object drops its handle when the window ends, so GetSafeHwnd gives null and not a
        // stale value.
        EXPECT_EQ(counter.GetSafeHwnd(), nullptr);
        EXPECT_TRUE(counter.finalDestroy);
    }

    // Attached to a window with a procedure of its own: Default() reaches that one, and
    // Detach gives the window back to it.
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    {
        Counter counter;
        ASSERT_TRUE(counter.Attach(hwnd));
        SendMessage(hwnd, WM_USER + 5, 0, 0);
        // One message is counted once on each side: the object sees it first, then Default passes
        // it to the fixture's procedure, which logs it.
        EXPECT_EQ(std::count(counter.seen.begin(), counter.seen.end(), WM_USER + 5), 1);
        EXPECT_EQ(Messages(hwnd, WM_USER + 5).size(), 1u);
    } // the destructor detaches only: the window was not its own
    EXPECT_TRUE(IsWindow(hwnd));
    SendMessage(hwnd, WM_USER + 5, 0, 0);
    // The second entry shows that the fixture's procedure receives messages directly again after
    // the object is gone.
    EXPECT_EQ(Messages(hwnd, WM_USER + 5).size(), 2u);
}

TEST_F(UiTest, AModalLoopRunsUntilEndedOrUntilItsWindowIsDestroyed) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // No modal loop is running for the window yet, so there is nothing to end.
    EXPECT_FALSE(ui::EndModalLoop(hwnd, 1));
    // Posted beforehand because RunModalLoop does not return until the loop ends; the task runs
    // inside that loop and ends it with 2.
    ui::PostToGuiThread([hwnd] { ui::EndModalLoop(hwnd, 2); }); // like EndDialog(IDCANCEL)
    EXPECT_EQ(ui::RunModalLoop(hwnd), 2);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
    // The queued WM_CLOSE destroys the window by default, which ends the loop without a call to
    // EndModalLoop. The result is then the second argument, -7.
    EXPECT_EQ(ui::RunModalLoop(hwnd, -7), -7);
    EXPECT_FALSE(IsWindow(hwnd));
    // The window is already gone, so the call comes back with -1 instead of waiting for an end
    // that could not come.
    EXPECT_EQ(ui::RunModalLoop(hwnd), -1);
}

} // namespace
