// Operations on a dialog's controls by id, the keyboard focus and the mouse cursor.
#include "platform/ui/controls_internal.h"
#include "platform/ui/window_internal.h"

#include <QApplication>
#include <QCursor>

#include <charconv>
#include <cstdio>

// Answers the control's own WM_SETTEXT result, or FALSE when the dialog has no control with this
// id.
BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    const HWND item = GetDlgItem(dialog, id);
    return item
               ? static_cast<BOOL>(SendMessage(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
               : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int maxCount) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // Leaves an empty string when the control is missing, so a caller that ignores the count
        // does not read an unset buffer.
        if (buffer && maxCount > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return static_cast<UINT>(SendMessage(item, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(buffer)));
}

// The value arrives as 32 unsigned bits and isSigned picks how they are read: 0xFFFFFFFF is
// written as "-1" when set and as "4294967295" when not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The longest text is "-2147483648", 11 characters and the terminator.
    char text[16];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemText(dialog, id, text);
}

// Skips leading spaces, then reads digits up to the first other character, so " 12px" gives 12. A
// leading '+', a missing number or one outside the chosen 32-bit range gives 0, and only
// `translated` tells that from a real 0. A negative number comes back as its bit pattern, -1 as
// 0xFFFFFFFF.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    const std::string text = ui::GetWindowTextString(GetDlgItem(dialog, id));
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        start = text.size();
    }
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    // Wider than the result, so that both the signed and the unsigned range can be checked after
    // parsing.
    long long value = 0;
    const auto parsed = std::from_chars(begin, end, value);
    const bool ok = parsed.ec == std::errc() && begin != end &&
                    (isSigned ? value >= INT32_MIN && value <= INT32_MAX
                              : value >= 0 && value <= static_cast<long long>(UINT32_MAX));
    if (translated) {
        *translated = ok ? TRUE : FALSE;
    }
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item) {
        return FALSE;
    }
    // The message's result is dropped: TRUE says only that the control was found.
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

HWND GetFocus() {
    if (!ui::detail::OnGuiThread()) {
        return nullptr;
    }
    // The focus may sit on an inner widget without a handle of its own; the nearest ancestor that
    // has one is reported instead.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (const HWND hwnd = ui::HwndFromWidget(w)) {
            return hwnd;
        }
    }
    return nullptr;
}

HWND SetFocus(HWND hwnd) {
    // Read before the focus moves; it is returned even when hwnd has no widget and nothing
    // changes.
    const HWND previous = GetFocus();
    if (QWidget* widget = ui::WidgetFromHwnd(hwnd)) {
        // As the classic call does for a window of this thread: its top-level window
        // becomes the active one.
        widget->window()->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

BOOL GetCursorPos(POINT* point) {
    if (!point || !QApplication::instance()) {
        return FALSE;
    }
    const QPoint at = QCursor::pos();
    *point = POINT{at.x(), at.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!QApplication::instance()) {
        return FALSE;
    }
    QCursor::setPos(x, y);
    return TRUE;
}
