#include "deadline.h"
#include "tip_fixture.h"

#include "platform/ui/qt_window.h"
#include "player/controls/xtip_combo_box.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

using tiptest::kCombo;
using tiptest::kOther;
using tiptest::MessageCounter;

const char kLongName[] = "CH1_20240131_235959_front_door_camera.qvr";

class ComboTipTest : public tiptest::TipTest {
protected:
    void SetUp() override {
        TipTest::SetUp();
        combo = Item(kCombo);
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("short.qvr"));
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kLongName));
        SendMessage(combo, CB_SETCURSEL, 1, 0);
        ASSERT_TRUE(tipCombo.SubclassWindow(combo));
        tip = tipCombo.GetTipWindow();
        ASSERT_TRUE(IsWindow(tip));
        textWidth = ui::MeasureText(combo, kLongName).cx;
        ASSERT_GT(textWidth, 0);
    }

    // The client area less the drop-down button.
    RECT TextArea() const {
        RECT area{};
        GetClientRect(combo, &area);
        area.right -= GetSystemMetrics(SM_CXHTHUMB) + 2;
        return area;
    }
    // Sizes the combo box so that its text area is `spare` pixels wider than the text.
    void Fit(int spare) {
        const RECT area = TextArea();
        Widen(combo, textWidth + spare - (area.right - area.left));
        const RECT fitted = TextArea();
        ASSERT_EQ(fitted.right - fitted.left, textWidth + spare);
    }
    POINT InText() const {
        const RECT area = TextArea();
        return POINT{area.left + 4, (area.top + area.bottom) / 2};
    }
    // Somewhere on the screen outside every window of the test.
    POINT Away() const {
        RECT r{};
        GetWindowRect(dialog, &r);
        return POINT{r.right + 200, r.bottom + 200};
    }

    CXTipComboBox tipCombo;
    HWND combo = nullptr;
    HWND tip = nullptr;
    LONG textWidth = 0;
};

TEST_F(ComboTipTest, CreatingTheTipGivesItTheControlsFontAndTheHighlightColours) {
    EXPECT_EQ(GetParent(tip), combo);
    const ui::TooltipState state = Tip(tip);
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.toolCount, 1);
    EXPECT_EQ(state.maxWidth, 32767);
    EXPECT_EQ(state.margin.left, 0);
    EXPECT_EQ(state.margin.top, -1);
    EXPECT_EQ(state.margin.right, 0);
    EXPECT_EQ(state.margin.bottom, -1);
    EXPECT_EQ(state.background, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(state.textColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(SendMessage(tip, WM_GETFONT, 0, 0), SendMessage(combo, WM_GETFONT, 0, 0));
    // The combo box keeps its border: only the list's tip loses it.
    EXPECT_TRUE(GetWindowLongPtr(tip, GWL_STYLE) & WS_BORDER);
}

TEST_F(ComboTipTest, TheTipShowsExactlyWhenTheTextLeavesLessThanSixPixels) {
    // The dialog's font is not the application's: measuring in the wrong one would show.
    ASSERT_NE(ui::MeasureText(nullptr, kLongName).cx, textWidth);
    const struct {
        int spare;
        bool shows;
    } cases[] = {{7, false}, {6, false}, {5, true}, {-50, true}, {6, false}}; // the last hides it
    for (const auto& c : cases) {
        Fit(c.spare);
        MoveMouse(combo, InText());
        const ui::TooltipState state = Tip(tip);
        EXPECT_EQ(state.visible, c.shows) << "spare " << c.spare;
        if (c.shows) {
            const RECT area = TextArea();
            const POINT corner = ToScreen(combo, POINT{area.left, area.top});
            EXPECT_EQ(state.text, kLongName);
            EXPECT_EQ(state.window.left, corner.x + 1);
            EXPECT_EQ(state.window.top, corner.y + 3);
        }
    }
}

TEST_F(ComboTipTest, TheUsersMouseShowsTheTipAndTheDropDownButtonHidesIt) {
    Fit(-20);
    // A real mouse move, through the toolkit.
    QWidget* widget = ui::WidgetFromHwnd(combo);
    const POINT at = InText();
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x, at.y),
                     QPointF(widget->mapToGlobal(QPoint(at.x, at.y))), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    ASSERT_TRUE(Tip(tip).visible);

    // The first pixel of the button: hidden at once.
    const RECT area = TextArea();
    MoveMouse(combo, POINT{area.right, at.y});
    EXPECT_FALSE(Tip(tip).visible);
    MoveMouse(combo, POINT{area.right - 1, at.y});
    EXPECT_TRUE(Tip(tip).visible);

    // Another selection that fits shows no tip.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    MoveMouse(combo, at);
    EXPECT_FALSE(Tip(tip).visible);
}

TEST_F(ComboTipTest, FocusedTheTipUsesTheHighlightColoursElseTheWindowColours) {
    ASSERT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW));
    ASSERT_NE(GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_WINDOWTEXT));
    Fit(0);
    const struct {
        HWND focus;
        COLORREF background;
        COLORREF text;
    } cases[] = {
        {combo, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
        {Item(kOther), GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)},
        {combo, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
    };
    for (const auto& c : cases) {
        SetFocus(c.focus);
        ASSERT_TRUE(ui::ProcessEventsUntil([&] { return GetFocus() == c.focus; },
                                           test_support::kDeadlineMs));
        MoveMouse(combo, InText());
        const ui::TooltipState state = Tip(tip);
        ASSERT_TRUE(state.visible);
        EXPECT_EQ(state.background, c.background);
        EXPECT_EQ(state.textColor, c.text);
    }
}

TEST_F(ComboTipTest, TheTimerHidesTheTipOnceTheCursorHasLeftAndStops) {
    Fit(-20);
    MessageCounter counts(combo);
    MoveMouse(combo, InText());
    ASSERT_TRUE(Tip(tip).visible);

    // While the cursor stays on the text the ticks leave the tip alone.
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return counts[WM_TIMER] >= 3; }, test_support::kDeadlineMs));
    EXPECT_TRUE(Tip(tip).visible);

    // The cursor leaves without the combo box hearing of a move: a tick hides the tip.
    const POINT away = Away();
    SetCursorPos(away.x, away.y);
    const int moves = counts[WM_MOUSEMOVE];
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return !Tip(tip).visible; }, test_support::kDeadlineMs));
    EXPECT_EQ(counts[WM_MOUSEMOVE], moves);

    // That tick killed the timer.
    const int ticks = counts[WM_TIMER];
    ui::ProcessEventsFor(300);
    EXPECT_EQ(counts[WM_TIMER], ticks);
}

TEST_F(ComboTipTest, ADestroyedComboBoxReleasesItsDropDownList) {
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(tipCombo.GetDropList().GetSafeHwnd());
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(dialog);
    EXPECT_FALSE(tipCombo.GetSafeHwnd());
    EXPECT_FALSE(tipCombo.GetDropList().GetSafeHwnd());
}

} // namespace
