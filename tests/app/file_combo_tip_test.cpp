// The recording combo box of the real window shows a name wider than itself whole in a
// tooltip: over the closed box and over the item in its open list, as the user's mouse
// moves there.
#include "app_environment.h"

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/tooltip.h"
#include "player/resources/resource_ids.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

// A recording under a 150-character name, as a recorder's long camera names give.
fs::path LongNamedRecording() {
    std::string name = "CH1_20240131_235959_front_door_camera_";
    while (name.size() < 146) {
        name += "x";
    }
    name += ".qvr";
    EXPECT_EQ(name.size(), 150u);
    const fs::path file = ScratchFolder() / "long-names" / name;
    fs::create_directories(file.parent_path());
    fs::copy_file(Recording("combo-tip", "--channels 1 --no-audio --fps 10 --gop 10 --width 176 "
                                         "--height 144 --seconds 2"),
                  file, fs::copy_options::overwrite_existing);
    return file;
}

// The user's mouse at `at` (client co-ordinates of `window`): the cursor goes there, as
// the hide timers read it, and the toolkit delivers the move.
void MoveMouse(HWND window, POINT at) {
    POINT screen = at;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    QWidget* widget = ui::WidgetFromHwnd(window);
    ASSERT_NE(widget, nullptr);
    // The toolkit gives the move to the innermost widget under the cursor (for a list,
    // the viewport of its view).
    const QPoint point(at.x, at.y);
    QWidget* target = widget->childAt(point);
    if (!target) {
        target = widget;
    }
    const QPointF local = target->mapFrom(widget, point);
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

ui::TooltipState Tip(HWND tip) {
    ui::TooltipState state;
    EXPECT_TRUE(ui::GetTooltipState(tip, &state));
    return state;
}

TEST(FileComboTip, ALongNameShowsWholeOverTheClosedBoxAndInTheOpenList) {
    const fs::path file = LongNamedRecording();
    PlayerWindow window;
    window.Load({file});
    ASSERT_EQ(PlayerDialogTestAccess::CurrentEntry(window.dialog()), 0);
    const HWND combo = window.Item(IDC_FILE_COMBO);
    ASSERT_EQ(PlayerDialogTestAccess::FileCombo(window.dialog()).GetSafeHwnd(), combo)
        << "the box is the tip combo";
    const HWND tip = PlayerDialogTestAccess::FileCombo(window.dialog()).GetTipWindow();
    ASSERT_TRUE(IsWindow(tip));

    // The closed box: over its text the whole name shows; over the button it goes.
    RECT client{};
    GetClientRect(combo, &client);
    const LONG button = GetSystemMetrics(SM_CXHTHUMB) + 2;
    ASSERT_GT(ui::MeasureText(combo, file.string()).cx, client.right - button - 6);
    MoveMouse(combo, POINT{10, (client.top + client.bottom) / 2});
    ui::TooltipState state = Tip(tip);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.text, file.string());
    MoveMouse(combo, POINT{client.right - button / 2, (client.top + client.bottom) / 2});
    EXPECT_FALSE(Tip(tip).visible);

    // The open list: the item under the mouse shows whole where it is wider than the list.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }));
    ASSERT_EQ(PlayerDialogTestAccess::FileCombo(window.dialog()).GetDropList().GetSafeHwnd(),
              info.hwndList);
    const HWND listTip =
        PlayerDialogTestAccess::FileCombo(window.dialog()).GetDropList().GetTipWindow();
    ASSERT_TRUE(IsWindow(listTip));
    RECT item{};
    ASSERT_NE(SendMessage(info.hwndList, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
    ASSERT_GT(ui::MeasureText(info.hwndList, file.string()).cx, item.right - item.left - 3)
        << "the open list is held to the screen's width";
    MoveMouse(info.hwndList, POINT{item.left + 5, (item.top + item.bottom) / 2});
    state = Tip(listTip);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.text, file.string());
    POINT corner{item.left, item.top};
    ClientToScreen(info.hwndList, &corner);
    EXPECT_EQ(state.window.left, corner.x);
    EXPECT_EQ(state.window.top, corner.y);

    // Closing the list hides its tip at the next tick.
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !Tip(listTip).visible; }));
}

} // namespace
