/*
 * Shows the full text of the list item under the mouse when the item is too narrow for it. A mouse
 * move finds the item, reads and measures its text and then shows or hides the tip; no item index
 * is remembered, so each move starts from scratch. Showing the tip also starts a timer, which ends
 * it when the cursor has left the list or the list has been hidden.
 */
#include "player/controls/xtip_list_box.h"

#include "platform/ui/controls.h"
#include "player/controls/tracking_tip.h"

using controls::PointInRect;

void CXTipListBox::PreSubclassWindow() {
    const HWND self = GetSafeHwnd();
    m_hTipWnd = controls::CreateTrackingTip(self, &m_tipInfo);
    if (m_hTipWnd) {
        // The tip lies over the item, its edges where the item's are.
        SetWindowLongPtr(m_hTipWnd, GWL_STYLE,
                         GetWindowLongPtr(m_hTipWnd, GWL_STYLE) &
                             ~static_cast<LONG_PTR>(WS_BORDER));
    }
}

LRESULT CXTipListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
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

void CXTipListBox::OnMouseMove(UINT, POINT point) {
    const HWND self = GetSafeHwnd();
    RECT client{};
    GetClientRect(self, &client);
    // While the list has the mouse captured, moves from outside its client area reach it as well.
    if (!PointInRect(client, point)) {
        controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
        return;
    }
    const LRESULT hit = SendMessage(self, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    // The reply packs two values: the low word is the nearest item, the high word is nonzero when
    // the point lies outside. For example, 0x00010007 means outside, with item 7 nearest.
    const int index = LOWORD(static_cast<uintptr_t>(hit));
    const bool outside = HIWORD(static_cast<uintptr_t>(hit)) != 0;
    if (hit == LB_ERR || outside) {
        return; // below the last item: an open tip stays until the timer sees the mouse go
    }
    RECT item{};
    if (SendMessage(self, LB_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
        return;
    }
    m_tipText = ui::GetListBoxItemText(self, index);
    // The assignment above may have moved the string's buffer, so the pointer is renewed before
    // the tip uses it.
    m_tipInfo.lpszText = m_tipText.data();
    POINT corner{item.left, item.top};
    ClientToScreen(self, &corner);
    const SIZE text = controls::MeasureInControlFont(self, m_tipText);
    // For an item 120 wide the limit is 117: a text of 118 gets a tip, one of 117 does not.
    if (text.cx > (item.right - item.left) - 3) {
        controls::ShowTrackingTip(m_hTipWnd, &m_tipInfo, corner);
        SetTimer(self, controls::kHideTipTimer, controls::kHideTipPeriod, nullptr);
    } else {
        // Moving from a long item to a short one ends here, which takes the long item's tip away.
        controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
    }
}

void CXTipListBox::OnTimer(UINT_PTR id) {
    const HWND self = GetSafeHwnd();
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(self, &cursor);
    RECT client{};
    GetClientRect(self, &client);
    // A hidden window still has a client rectangle. Without this test, a drop-down list that
    // closes under a resting cursor would leave its tip on screen.
    const bool visible = (GetWindowLongPtr(self, GWL_STYLE) & WS_VISIBLE) != 0;
    if (PointInRect(client, cursor) && visible) {
        return;
    }
    KillTimer(self, id);
    controls::HideTrackingTip(m_hTipWnd, &m_tipInfo);
}
