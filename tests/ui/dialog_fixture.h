// Dialogs and controls whose messages are logged, on top of the window fixture.
#pragma once

#include "ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_window.h"

#include <QApplication>
#include <QMouseEvent>

namespace uitest {

// Base for tests that watch message traffic. Windows made with MakeDialog or passed to Watch write
// to the log that Messages and Commands read.
class DialogTest : public UiTest {
protected:
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

    // The procedure logs first and then asks the handler. True from the handler ends the matter
    // with its result; false, or no handler, leaves the message to DefWindowProc. It holds a
    // pointer to the fixture, which must outlive its use.
    ui::WindowProcedure Logging(Handler handle = {}) {
        return [this, handle](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            log.push_back({h, m, w, l, std::this_thread::get_id()});
            LRESULT result = 0;
            if (handle && handle(h, m, w, l, &result)) {
                return result;
            }
            return DefWindowProc(h, m, w, l);
        };
    }

    HWND MakeDialog(const DialogTemplate& t, Handler handle = {}, HWND owner = nullptr) {
        // The logging procedure is there from creation, so WM_INITDIALOG is logged too.
        return CreateDialogIndirectParam(t, owner, Logging(std::move(handle)), 0);
    }

    // Logs a control's messages too; it keeps working, as its procedure defaults.
    void Watch(HWND control) { ui::SetWindowProcedure(control, Logging()); }

    // WM_COMMAND notifications `code` from control `id` that reached `parent`.
    size_t Commands(HWND parent, int id, WORD code) const {
        size_t n = 0;
        for (const Logged& l : Messages(parent, WM_COMMAND)) {
            // WM_COMMAND packs the control's id in the low word of wParam and the code in the high
            // word; both must match.
            n += LOWORD(l.wParam) == id && HIWORD(l.wParam) == code ? 1 : 0;
        }
        return n;
    }

    static QWidget* W(HWND hwnd) { return ui::WidgetFromHwnd(hwnd); }

    static void Mouse(QWidget* target, QEvent::Type type, QPoint at,
                      Qt::MouseButton button = Qt::NoButton,
                      Qt::MouseButtons buttons = Qt::NoButton) {
        // `button` is the one that changed and `buttons` those held down: a move during a drag has
        // none for the first and the left for the second.
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        // Delivered straight to the target before returning, with no hit testing.
        QApplication::sendEvent(target, &event);
    }
};

// A dialog with one control of each kind, as the player's dialogs use them.
inline DialogTemplate SampleTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT;
    t.x = 10;
    t.y = 10;
    t.cx = 220;
    t.cy = 130;
    t.caption = "Sample";
    t.fontFace = "MS Shell Dlg";
    t.fontPointSize = 8;
    // Each entry gives text, id, class, style, then x, y, width and height in dialog units. Tests
    // find the controls by these ids.
    t.items = {
        {"Play", 1016, WC_BUTTON, BS_PUSHBUTTON | BS_ICON | WS_TABSTOP | WS_VISIBLE, 10, 10, 31,
         20},
        {"Audio", 1025, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 50, 12, 30, 10},
        {"Manual", 1026, WC_BUTTON, BS_CHECKBOX | WS_VISIBLE, 50, 24, 40, 10},
        {"0.0", 1027, WC_STATIC, SS_LEFT | WS_VISIBLE, 95, 12, 37, 8},
        {"", 1004, WC_STATIC, SS_BLACKRECT | WS_VISIBLE, 5, 36, 60, 36},
        {"", 1037, WC_COMBOBOX, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 70, 36,
         120, 82},
        {"", 1050, WC_LISTBOX, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_VISIBLE, 5, 76, 80, 50},
        {"", 1029, TRACKBAR_CLASS, TBS_NOTICKS | WS_TABSTOP | WS_VISIBLE, 90, 76, 120, 15},
        {"", 1060, WC_EDIT, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 90, 95, 60, 12},
        {"OK", 1, WC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 160, 110, 25, 14},
        {"", 1032, WC_BUTTON, BS_OWNERDRAW | WS_DISABLED, 190, 110, 25, 14},
    };
    return t;
}

} // namespace uitest
