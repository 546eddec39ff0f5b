#include "deadline.h"
#include "tip_fixture.h"

#include "player/controls/xtip_combo_box.h"
#include "player/controls/xtip_list_box.h"

#include <string>

namespace {

using tiptest::kCombo;
using tiptest::kList;
using tiptest::MessageCounter;

const char kLongName[] = "CH3_20240131_235959_parking_lot_camera.qvr";

RECT ItemRect(HWND list, int index) {
    RECT item{};
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&item)),
              LB_OKAY);
    return item;
}

POINT Middle(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class ListTipTest : public tiptest::TipTest {
protected:
    void SetUp() override {
        TipTest::SetUp();
        list = Item(kList);
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a.qvr"));
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kLongName));
        ASSERT_TRUE(tipList.SubclassDlgItem(kList, dialog));
        tip = tipList.GetTipWindow();
        ASSERT_TRUE(IsWindow(tip));
        textWidth = ui::MeasureText(list, kLongName).cx;
    }
    // Sizes the list so that the long item's rectangle is `spare` pixels wider than its
    // text (the items' width follows the list's after a relayout).
    void Fit(int spare) {
        for (int i = 0; i < 5; ++i) {
            const RECT item = ItemRect(list, 1);
            const int delta = textWidth + spare - (item.right - item.left);
            if (delta == 0) {
                return;
            }
            Widen(list, delta);
        }
        const RECT item = ItemRect(list, 1);
        ASSERT_EQ(item.right - item.left, textWidth + spare);
    }

    CXTipListBox tipList;
    HWND list = nullptr;
    HWND tip = nullptr;
    LONG textWidth = 0;
};

TEST_F(ListTipTest, TheTipShowsExactlyOverAnItemLessThanThreePixelsTooWide) {
    EXPECT_EQ(GetParent(tip), list);
    EXPECT_FALSE(GetWindowLongPtr(tip, GWL_STYLE) & WS_BORDER);
    ASSERT_NE(ui::MeasureText(nullptr, kLongName).cx, textWidth);

    const struct {
        int spare;
        bool shows;
    } cases[] = {{4, false}, {3, false}, {2, true}, {-60, true}, {3, false}}; // the last hides it
    for (const auto& c : cases) {
        Fit(c.spare);
        const RECT item = ItemRect(list, 1);
        MoveMouse(list, Middle(item));
        const ui::TooltipState state = Tip(tip);
        EXPECT_EQ(state.visible, c.shows) << "spare " << c.spare;
        if (c.shows) {
            const POINT corner = ToScreen(list, POINT{item.left, item.top});
            EXPECT_EQ(state.text, kLongName);
            EXPECT_EQ(state.window.left, corner.x);
            EXPECT_EQ(state.window.top, corner.y);
            EXPECT_EQ(state.background, GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_EQ(state.textColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
    }
    // An item that fits hides the tip.
    Fit(-60);
    MoveMouse(list, Middle(ItemRect(list, 1)));
    ASSERT_TRUE(Tip(tip).visible);
    MoveMouse(list, Middle(ItemRect(list, 0)));
    EXPECT_FALSE(Tip(tip).visible);
}

TEST_F(ListTipTest, BelowTheItemsTheTipStaysUntilTheCursorLeavesTheList) {
    Fit(-60);
    const RECT item = ItemRect(list, 1);
    MoveMouse(list, Middle(item));
    ASSERT_TRUE(Tip(tip).visible);
    const RECT shown = Tip(tip).window;

    RECT client{};
    GetClientRect(list, &client);
    const POINT below{item.left + 5, item.bottom + 10};
    ASSERT_LT(below.y, client.bottom);
    MessageCounter counts(list);
    MoveMouse(list, below);
    // Several ticks with the cursor inside the list: the tip stays where it was.
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return counts[WM_TIMER] >= 3; }, test_support::kDeadlineMs));
    ui::TooltipState state = Tip(tip);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.window.left, shown.left);
    EXPECT_EQ(state.window.top, shown.top);

    // The cursor leaves the list unheard: the next tick hides the tip.
    RECT dialogRect{};
    GetWindowRect(dialog, &dialogRect);
    SetCursorPos(dialogRect.right + 200, dialogRect.bottom + 200);
    EXPECT_TRUE(
        ui::ProcessEventsUntil([&] { return !Tip(tip).visible; }, test_support::kDeadlineMs));

    // A move out of the client area hides it at once.
    MoveMouse(list, Middle(item));
    ASSERT_TRUE(Tip(tip).visible);
    MoveMouse(list, POINT{client.right + 3, item.top});
    EXPECT_FALSE(Tip(tip).visible);
}

TEST_F(ListTipTest, AComboBoxsDropDownListShowsTipsAndClosingItHidesThem) {
    const HWND combo = Item(kCombo);
    // The open list grows to its widest item, up to the screen's width: only a name
    // wider than the screen needs the tip there.
    std::string huge;
    while (ui::MeasureText(combo, huge).cx <= GetSystemMetrics(SM_CXSCREEN)) {
        huge += kLongName;
    }
    for (const std::string& name : {std::string("b.qvr"), huge}) {
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    CXTipComboBox tipCombo;
    ASSERT_TRUE(tipCombo.SubclassWindow(combo));
    EXPECT_FALSE(tipCombo.GetDropList().GetSafeHwnd()); // taken over when it first opens

    // Narrow enough that the long name cannot fit in the open list.
    Widen(
        combo, 80 - [&] {
            RECT r{};
            GetWindowRect(combo, &r);
            return static_cast<int>(r.right - r.left);
        }());
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; },
                                       test_support::kDeadlineMs));
    ASSERT_EQ(tipCombo.GetDropList().GetSafeHwnd(), info.hwndList);
    const HWND listTip = tipCombo.GetDropList().GetTipWindow();
    ASSERT_TRUE(IsWindow(listTip));
    EXPECT_EQ(GetParent(listTip), info.hwndList);

    const RECT item = ItemRect(info.hwndList, 1);
    ASSERT_GT(ui::MeasureText(info.hwndList, huge).cx, item.right - item.left - 3);
    MoveMouse(info.hwndList, Middle(item));
    ui::TooltipState state = Tip(listTip);
    ASSERT_TRUE(state.visible);
    EXPECT_EQ(state.text, huge);
    const POINT corner = ToScreen(info.hwndList, POINT{item.left, item.top});
    EXPECT_EQ(state.window.left, corner.x);
    EXPECT_EQ(state.window.top, corner.y);

    // Closed with the cursor where the list was: the next tick hides the tip.
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_TRUE(
        ui::ProcessEventsUntil([&] { return !Tip(listTip).visible; }, test_support::kDeadlineMs));

    // Opening it again keeps the same list and tip.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; },
                                       test_support::kDeadlineMs));
    EXPECT_EQ(tipCombo.GetDropList().GetTipWindow(), listTip);
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

} // namespace
