/*
 * Shows a combo box's text in a tip over its field when the field would cut it off. A mouse move
 * over the text reads and measures it afresh, then shows or hides the tip; showing it also starts
 * a timer that polls the cursor and ends the tip once the mouse is off the text. The drop-down
 * list is taken over when it first asks for its colours and let go when the combo box is
 * destroyed.
 */
#include "player/controls/xtip_combo_box.h"

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "player/controls/tracking_tip.h"

using controls::PointInRect;

void CXTipComboBox::PreSubclassWindow() {
    m_hTipWnd = controls::CreateTrackingTip(GetSafeHwnd(), &m_tipInfo);
}

LRESULT CXTipComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORLISTBOX:
        return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                          CTLCOLOR_LISTBOX);
    case WM_DESTROY:
        // The list is let go before the combo box's own procedure carries on with the destruction.
        OnDestroy();
        return Default(message, wParam, lParam);
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return Default(message, wParam, lParam);
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

RECT CXTipComboBox::TextArea() const {
    RECT area{};
    GetClientRect(GetSafeHwnd(), &area);
    // The width of a scroll bar thumb stands in for that of the drop-down button: a client area
    // 150 wide with a thumb of 17 leaves 131 for the text.
    area.right -= GetSystemMetrics(SM_CXHTHUMB) + 2;
    return area;
}

LRESULT CXTipComboBox::OnCtlColor(HDC dc, HWND window, UINT kind) {
    // The list asks for its colours whenever it paints, so the handle check keeps it from being
    // subclassed twice.
    if (kind == CTLCOLOR_LISTBOX && !m_dropList.GetSafeHwnd()) {
        m_dropList.SubclassWindow(window);
    }
    // The message still goes on, since the default handling supplies the brush for the list's
    // background.
    return Default(WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(window));
}

void CXTipComboBox::OnDestroy() {
    if (m_dropList.GetSafeHwnd()) {
        m_dropList.UnsubclassWindow();
    }
}

void CXTipComboBox::OnMouseMove(UINT, POINT point) {
    const HWND self = GetSafeHwnd();
    RECT area = TextArea();
    // Moves over the drop-down button arrive here too and end the tip at once, without waiting for
    // the timer.
    if (!PointInRect(area, point)) {
        controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
        return;
    }
    POINT corner{area.left, area.top};
    ClientToScreen(self, &corner);
    const LONG areaWidth = area.right - area.left;
    m_tipText = ui::GetWindowTextString(self);
    // Taken again after each assignment, because assigning to the string can move its buffer.
    m_tipInfo.lpszText = m_tipText.data();
    const SIZE text = controls::MeasureInControlFont(self, m_tipText);
    // With an area 131 wide the limit is 125: a text of 126 gets a tip, one of 125 does not.
    if (text.cx > areaWidth - 6) {
        // Where the combo box draws its text.
        corner.x += 1;
        corner.y += 3;
        // A focused combo box draws its text selected.
        const bool focused = GetFocus() == self;
        // Set at each showing, because the focus can change between two moves.
        SendMessage(m_hTipWnd, TTM_SETTIPBKCOLOR,
                    GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW), 0);
        SendMessage(m_hTipWnd, TTM_SETTIPTEXTCOLOR,
                    GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT), 0);
        controls::ShowTrackingTip(m_hTipWnd, &m_tipInfo, corner);
        // Setting a timer with the same id restarts it, so repeated moves leave one timer running
        // and not several.
        SetTimer(self, controls::kHideTipTimer, controls::kHideTipPeriod, nullptr);
    } else {
        controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
    }
}

void CXTipComboBox::OnTimer(UINT_PTR id) {
    const HWND self = GetSafeHwnd();
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(self, &cursor);
    // The timer keeps running while the cursor is on the text. Polling is needed because a mouse
    // that leaves the window sends it no further moves.
    if (PointInRect(TextArea(), cursor)) {
        return;
    }
    KillTimer(self, id);
    controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
}
