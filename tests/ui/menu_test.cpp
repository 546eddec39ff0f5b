/*
 * Tests menus in two stages: building, querying and editing the item tree from a template, and
 * then showing a pop-up that talks to its owner window. The pop-up tests queue an action for the
 * moment the menu appears, because TrackPopupMenu blocks until the menu closes. Before a menu
 * shows, the owner gets WM_INITMENUPOPUP and updates the items; a choice then arrives as a posted
 * WM_COMMAND, or as the return value under TPM_RETURNCMD.
 */
#include "deadline.h"
#include "ui_fixture.h"

#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace {

using uitest::UiTest;

constexpr UINT kLoad = 32772;
constexpr UINT kClose = 32773;
constexpr UINT kExit = 32771;
constexpr UINT kDevice = 1740;

// A File menu shaped like the player's: commands, a separator, two sub-menus.
MenuTemplate FileMenu() {
    // The tests depend on these positions: 0 and 1 are commands, 2 the separator, 3 the empty File
    // List, 4 Audio Device and 5 Exit.
    MenuTemplate t;
    t.items = {{"&File",
                {
                    {"&Load File..", kLoad},
                    {"&Close File", kClose},
                    MenuItemTemplate::Separator(),
                    {"File List", std::vector<MenuItemTemplate>{}},
                    {"Audio Device", {{"Default", kDevice}}},
                    {"E&xit", kExit},
                }}};
    return t;
}

// The text has to match exactly, ampersand included; no match gives nullptr. Sub-menus are not
// searched, so an item inside one needs that sub-menu passed in.
QAction* ActionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Runs `act` on the open pop-up menu once it shows.
void WhenMenuShows(std::function<void(QMenu*)> act) {
    // Must be called before the blocking TrackPopupMenu, whose event loop fires the timer. The
    // action is copied into it, but anything the action captures by reference has to live until
    // the menu closes.
    QTimer::singleShot(0, [act] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            act(menu);
            return;
        }
        // No menu is up yet, so try again on the next turn of the event loop.
        WhenMenuShows(act);
    });
}

TEST_F(UiTest, AMenuResourceBuildsItsItemTree) {
    const HMENU bar = ui::LoadMenuIndirect(FileMenu());
    ASSERT_TRUE(IsMenu(bar));
    const HMENU file = GetSubMenu(bar, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(GetMenuItemCount(file), 6);
    EXPECT_EQ(GetMenuItemID(file, 0), kLoad);
    // A separator answers 0, whereas a sub-menu and a position past the end both answer -1, so -1
    // alone doesn't mean that the item is missing.
    EXPECT_EQ(GetMenuItemID(file, 2), 0u);                    // separator
    EXPECT_EQ(GetMenuItemID(file, 3), static_cast<UINT>(-1)); // sub-menu
    EXPECT_EQ(GetMenuItemID(file, 9), static_cast<UINT>(-1));
    // An empty sub-menu still has a menu handle, with a count of 0; a plain command has none and
    // gives nullptr.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(file, 3)), 0);
    EXPECT_EQ(GetSubMenu(file, 0), nullptr);
    EXPECT_EQ(ui::GetMenuItemText(file, kExit, MF_BYCOMMAND), "E&xit");
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(file, 4, MF_BYPOSITION) & MF_POPUP);

    // By command, sub-menus are searched; the previous state is answered.
    EXPECT_EQ(EnableMenuItem(bar, kClose, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    // The same item by position: it answers MF_GRAYED, the state left by the call above made
    // through the bar, which shows that both ways of addressing reach one item.
    EXPECT_EQ(EnableMenuItem(file, 1, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(bar, kDevice, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(GetMenuState(GetSubMenu(file, 4), 0, MF_BYPOSITION) & MF_CHECKED);
    // An unknown command or position answers -1, distinct from the previous states.
    EXPECT_EQ(CheckMenuItem(bar, 4711, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(-1));
    EXPECT_EQ(EnableMenuItem(file, 40, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(-1));

    // Filling and emptying the File List, as the dialog does with its entries.
    const HMENU list = GetSubMenu(file, 3);
    EXPECT_TRUE(AppendMenu(list, MF_STRING, 1641, "b.qvr"));
    EXPECT_TRUE(InsertMenu(list, 0, MF_BYPOSITION | MF_STRING, 1640, "a.qvr"));
    // By command, the new item goes before the one with the given ID: a (1640), between (1642), b
    // (1641).
    EXPECT_TRUE(InsertMenu(list, 1641, MF_BYCOMMAND | MF_STRING, 1642, "between.qvr"));
    EXPECT_EQ(GetMenuItemCount(list), 3);
    EXPECT_EQ(GetMenuItemID(list, 1), 1642u);
    EXPECT_TRUE(DeleteMenu(list, 1642, MF_BYCOMMAND));
    // The item is already gone, so a second delete fails and leaves the list as it was.
    EXPECT_FALSE(DeleteMenu(list, 1642, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemID(list, 1), 1641u);

    // RemoveMenu hands a sub-menu back; DeleteMenu destroys it.
    const HMENU devices = GetSubMenu(file, 4);
    EXPECT_TRUE(RemoveMenu(file, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(devices));
    // The detached sub-menu is attached again at the end of the File menu. File List keeps
    // position 3, which the next delete relies on.
    EXPECT_TRUE(AppendMenu(file, MF_POPUP, reinterpret_cast<UINT_PTR>(devices), "Audio Device"));
    EXPECT_TRUE(DeleteMenu(file, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(list));

    // Destroying the bar takes the attached menus with it, including the one that was removed and
    // appended again. A second destroy of the same handle fails.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_FALSE(IsMenu(devices));
    EXPECT_FALSE(DestroyMenu(bar));
}

TEST_F(UiTest, MenuResourcesAreLoadedById) {
    ui::RegisterMenuResource(132, FileMenu());
    const HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(132));
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 6);
    // An ID that wasn't registered and a resource given by name both yield no menu.
    EXPECT_EQ(LoadMenu(nullptr, MAKEINTRESOURCE(133)), nullptr);
    EXPECT_EQ(LoadMenu(nullptr, "File"), nullptr);
    DestroyMenu(menu);
}

class PopupMenuTest : public UiTest {
protected:
    void SetUp() override {
        // Only the top menu is owned here; file is its sub-menu, so destroying menu in TearDown is
        // enough.
        menu = ui::LoadMenuIndirect(FileMenu());
        file = GetSubMenu(menu, 0);
        // The owner's update handlers run on WM_INITMENUPOPUP.
        owner = MakeWindow(
            [] {
                ui::WindowSpec spec;
                spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
                spec.x = 0;
                spec.y = 0;
                spec.width = 400;
                spec.height = 300;
                return spec;
            }(),
            [this](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
                // The message's wParam carries the menu about to show, so the owner can change
                // just the items of that menu.
                if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == file) {
                    EnableMenuItem(file, kClose, MF_BYCOMMAND | MF_GRAYED);
                    CheckMenuItem(file, kLoad, MF_BYCOMMAND | MF_CHECKED);
                }
                if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == GetSubMenu(file, 4)) {
                    // Passing file is enough: a lookup by command also searches its sub-menus.
                    CheckMenuItem(file, kDevice, MF_BYCOMMAND | MF_CHECKED);
                }
                return false;
            });
    }
    void TearDown() override { DestroyMenu(menu); }

    HMENU menu = nullptr;
    HMENU file = nullptr;
    HWND owner = nullptr;
};

TEST_F(PopupMenuTest, TheOwnerUpdatesTheMenuFirstAndHearsTheChoiceAsWmCommand) {
    bool closeEnabled = true;
    bool loadChecked = false;
    QPoint shownAt;
    // Reads the states from the visible Qt menu, so it proves that the owner's changes were
    // applied before the menu was shown, and then picks Exit.
    WhenMenuShows([&](QMenu* shown) {
        shownAt = shown->pos();
        closeEnabled = ActionNamed(shown, "&Close File")->isEnabled();
        loadChecked = ActionNamed(shown, "&Load File..")->isChecked();
        ActionNamed(shown, "E&xit")->trigger();
    });
    // Without TPM_RETURNCMD the result reports success, not the chosen command.
    EXPECT_TRUE(TrackPopupMenu(file, TPM_RIGHTBUTTON, 120, 90, 0, owner, nullptr));
    EXPECT_FALSE(closeEnabled);
    EXPECT_TRUE(loadChecked);
    EXPECT_EQ(shownAt, QPoint(120, 90));
    // Posted: it arrives once the menu is gone.
    EXPECT_TRUE(Messages(owner, WM_COMMAND).empty());
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !Messages(owner, WM_COMMAND).empty(); },
                                       test_support::kDeadlineMs));
    // The high word is 0, which marks a WM_COMMAND that comes from a menu rather than a control.
    EXPECT_EQ(Messages(owner, WM_COMMAND).back().wParam, MAKEWPARAM(kExit, 0));

    // Other messages are filtered out so that the order of these two can be compared directly.
    std::vector<UINT> order;
    for (const uitest::Logged& l : log) {
        if (l.hwnd == owner && (l.message == WM_INITMENUPOPUP || l.message == WM_COMMAND)) {
            order.push_back(l.message);
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_INITMENUPOPUP, WM_COMMAND}));
    EXPECT_EQ(Messages(owner, WM_INITMENUPOPUP).front().wParam, reinterpret_cast<WPARAM>(file));
}

TEST_F(PopupMenuTest, ASubMenuIsUpdatedWhenItOpens) {
    bool deviceChecked = false;
    WhenMenuShows([&](QMenu* shown) {
        QMenu* devices = ActionNamed(shown, "Audio Device")->menu();
        // Opening the sub-menu by hand must make the owner hear a second WM_INITMENUPOPUP, during
        // popup() itself, as the next line already reads the tick.
        devices->popup(shown->pos() + QPoint(shown->width(), 0));
        deviceChecked = ActionNamed(devices, "Default")->isChecked();
        ActionNamed(devices, "Default")->trigger();
    });
    const BOOL chosen =
        TrackPopupMenu(file, TPM_RETURNCMD | TPM_RIGHTALIGN, 300, 90, 0, owner, nullptr);
    // With TPM_RETURNCMD the BOOL holds the command ID itself.
    EXPECT_EQ(static_cast<UINT>(chosen), kDevice);
    EXPECT_TRUE(deviceChecked);
    const auto updates = Messages(owner, WM_INITMENUPOPUP);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].wParam, reinterpret_cast<WPARAM>(GetSubMenu(file, 4)));
    // The low word of lParam is the position of the sub-menu in its parent, here 4.
    EXPECT_EQ(LOWORD(updates[1].lParam), 4);
    // Gives a wrongly posted command time to arrive before its absence is checked.
    ui::ProcessEventsFor(20);
    EXPECT_TRUE(Messages(owner, WM_COMMAND).empty()); // TPM_RETURNCMD answers instead
}

TEST_F(PopupMenuTest, ADismissedMenuCommandsNothing) {
    WhenMenuShows([](QMenu* shown) { shown->close(); });
    // Closing the menu without a choice still counts as success; what shows the dismissal is that
    // no WM_COMMAND follows.
    EXPECT_TRUE(TrackPopupMenu(file, 0, 50, 50, 0, owner, nullptr));
    ui::ProcessEventsFor(20);
    EXPECT_TRUE(Messages(owner, WM_COMMAND).empty());
    // An owner handle that doesn't name a window makes the call fail.
    EXPECT_FALSE(TrackPopupMenu(file, 0, 50, 50, 0, reinterpret_cast<HWND>(0x4), nullptr));
}

TEST_F(PopupMenuTest, TheTestHookAnswersWithoutAMenu) {
    // The hook stands in for the visible menu and returns the chosen command.
    auto previous = ui::SetPopupMenuHandler([&](HMENU shown, int x, int y, HWND by) -> UINT {
        EXPECT_EQ(shown, file);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        EXPECT_EQ(by, owner);
        // Close is already grayed, so the owner's update ran before the hook was called.
        EXPECT_EQ(GetMenuState(file, kClose, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
        return kLoad;
    });
    EXPECT_TRUE(TrackPopupMenu(file, 0, 7, 8, 0, owner, nullptr));
    // The hook refers to this test's locals, so the earlier handler goes back before they end.
    ui::SetPopupMenuHandler(previous);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !Messages(owner, WM_COMMAND).empty(); },
                                       test_support::kDeadlineMs));
    // The hook's answer takes the same route as a click: a WM_COMMAND posted to the owner.
    EXPECT_EQ(LOWORD(Messages(owner, WM_COMMAND).back().wParam), kLoad);
}

} // namespace
