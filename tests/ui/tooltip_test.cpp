/*
 * Drives a tooltip by messages, as a list control would, and reads the outcome back through
 * GetTooltipState. Set-up builds a chain of owner window, list box and tip, along with one
 * TOOLINFO that the tests change and send again. The tracking tests add the tool, then give it
 * text and position and activate it, since adding alone shows nothing. The hover test takes
 * another path, where the text ends up as the Qt tooltip of the control's widget.
 */
#include "dialog_fixture.h"

#include "platform/ui/tooltip.h"

namespace {

using uitest::DialogTest;

class TooltipTest : public DialogTest {
protected:
    void SetUp() override {
        // The list box is a child of this window, so its position (10, 10) is relative to the
        // client area and not to the screen.
        owner = MakeTopLevel(100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        ui::WindowSpec spec;
        spec.className = WC_LISTBOX;
        spec.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
        spec.x = 10;
        spec.y = 10;
        spec.width = 120;
        spec.height = 80;
        spec.parent = owner;
        spec.id = 7;
        control = ui::CreateWindowFrom(spec);
        // As a list control makes its tip.
        tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control,
                             nullptr, nullptr, nullptr);
        // The tests send their messages to this handle, so a failure here ends the test before its
        // body runs.
        ASSERT_TRUE(tip);
        info = TOOLINFO{};
        info.cbSize = sizeof info;
        // TTF_TRACK leaves placing and showing the tip to the program, through TTM_TRACKPOSITION
        // and TTM_TRACKACTIVATE.
        info.uFlags = TTF_TRACK | TTF_TRANSPARENT;
        info.hwnd = control;
        // A tool is identified by `hwnd` and `uId` together; changing either one names another
        // tool.
        info.uId = 0;
    }
    ui::TooltipState State() const {
        ui::TooltipState state;
        EXPECT_TRUE(ui::GetTooltipState(tip, &state));
        return state;
    }
    // Passes the address of the member itself, so a change to `info` takes effect with the next
    // message that is sent.
    LPARAM Info() { return reinterpret_cast<LPARAM>(&info); }

    HWND owner = nullptr;
    HWND control = nullptr;
    HWND tip = nullptr;
    TOOLINFO info{};
    // A writable array, because lpszText is a pointer to non-const char. The same char text goes
    // with both the W and the plain forms of the messages.
    char text[64] = "A name far too long for its list";
};

TEST_F(TooltipTest, ATrackingTipShowsItsTextAtThePositionInItsColours) {
    EXPECT_EQ(GetParent(tip), control);
    // Creation asked for neither of these bits, so they come from the tooltip class.
    EXPECT_EQ(GetWindowLongPtr(tip, GWL_STYLE) & (WS_POPUP | WS_BORDER), WS_POPUP | WS_BORDER);
    EXPECT_FALSE(State().visible);

    // The answer is the previous maximum width, and -1 means that none was set.
    EXPECT_EQ(SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 32767), -1);
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, Info()), TRUE);
    SendMessage(tip, TTM_SETTIPBKCOLOR, GetSysColor(COLOR_HIGHLIGHT), 0);
    SendMessage(tip, TTM_SETTIPTEXTCOLOR, GetSysColor(COLOR_HIGHLIGHTTEXT), 0);
    RECT margin{0, -1, 0, -1};
    SendMessage(tip, TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    // The tip takes over the control's font, so the width check below can measure the text with
    // the control.
    SendMessage(tip, WM_SETFONT, static_cast<WPARAM>(SendMessage(control, WM_GETFONT, 0, 0)),
                FALSE);
    EXPECT_FALSE(State().visible); // nothing shows until the program says so

    info.lpszText = text;
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, Info());
    // The low word is x and the high word y, in screen coordinates: 150 across and 170 down.
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(150, 170));
    SendMessage(tip, TTM_TRACKACTIVATE, TRUE, Info());
    ui::TooltipState state = State();
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.text, text);
    EXPECT_EQ(state.window.left, 150);
    EXPECT_EQ(state.window.top, 170);
    // At least the width of the text, since the window also has to hold its border.
    EXPECT_GE(state.window.right - state.window.left, ui::MeasureText(control, text).cx);
    EXPECT_EQ(state.background, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(state.textColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(state.maxWidth, 32767);
    EXPECT_EQ(state.margin.top, -1);
    // It never takes the focus or the mouse.
    EXPECT_FALSE(W(tip)->isActiveWindow());
    // With this attribute Qt passes mouse events through to whatever lies under the tip.
    EXPECT_TRUE(W(tip)->testAttribute(Qt::WA_TransparentForMouseEvents));

    // New text and place while showing; a shorter text makes a narrower tip.
    const LONG wide = state.window.right - state.window.left;
    char shorter[] = "Short";
    info.lpszText = shorter;
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, Info());
    SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 60));
    state = State();
    EXPECT_EQ(state.text, "Short");
    EXPECT_LT(state.window.right - state.window.left, wide);
    EXPECT_EQ(state.window.left, 40);
    EXPECT_EQ(state.window.top, 60);

    // Taking the border off narrows it by the border's two pixels.
    const LONG bordered = state.window.right - state.window.left;
    SetWindowLongPtr(tip, GWL_STYLE,
                     GetWindowLongPtr(tip, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER));
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, Info());
    state = State();
    // The text is still "Short", so the border, one pixel on each side, accounts for the whole
    // difference.
    EXPECT_EQ(state.window.right - state.window.left, bordered - 2);

    SendMessage(tip, TTM_TRACKACTIVATE, FALSE, Info());
    EXPECT_FALSE(State().visible);

    // A tool that was never added shows nothing.
    TOOLINFO other = info;
    // The same window with another id is a different tool, and this one is unknown to the tip.
    other.uId = 99;
    SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&other));
    EXPECT_FALSE(State().visible);

    // The tip goes with its control.
    DestroyWindow(control);
    // The control was given as the tip's parent at creation, so destroying it destroys the tip as
    // well.
    EXPECT_FALSE(IsWindow(tip));
}

TEST_F(TooltipTest, AddingAToolAgainGivesItItsNewText) {
    info.lpszText = text;
    SendMessage(tip, TTM_ADDTOOL, 0, Info());
    char again[] = "Again";
    info.lpszText = again;
    // `hwnd` and `uId` are unchanged, so this replaces the text of the existing tool; the count
    // stays at 1 instead of going to 2.
    SendMessage(tip, TTM_ADDTOOL, 0, Info());
    SendMessage(tip, TTM_TRACKACTIVATE, TRUE, Info());
    const ui::TooltipState state = State();
    EXPECT_EQ(state.toolCount, 1);
    EXPECT_EQ(state.text, "Again");
}

TEST_F(TooltipTest, AControlsToolShowsItsTextOnHoverWhileActive) {
    TOOLINFO hover{};
    hover.cbSize = sizeof hover;
    hover.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    hover.hwnd = owner;
    // With TTF_IDISHWND the id is the handle of the control that the tool covers, while `hwnd`
    // names the window that owns it.
    hover.uId = reinterpret_cast<UINT_PTR>(control);
    char tipText[] = "Play Video File";
    hover.lpszText = tipText;
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&hover));
    EXPECT_EQ(W(control)->toolTip(), QString("Play Video File"));
    // Deactivating empties the widget's tooltip but keeps the tool, so the activation below brings
    // the text back without adding it again.
    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    EXPECT_TRUE(W(control)->toolTip().isEmpty());
    EXPECT_FALSE(State().active);
    SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
    EXPECT_EQ(W(control)->toolTip(), QString("Play Video File"));
}

} // namespace
