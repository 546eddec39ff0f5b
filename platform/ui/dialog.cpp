// Dialogs made from templates, their modal runs and their standard keys.
#include "platform/ui/dialog.h"

#include "platform/ui/controls_internal.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_internal.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <map>

namespace ui {
namespace detail {
namespace {

// Builds dialog windows from templates and runs them, modal or modeless, for both the Dialog class
// and the free functions. DialogSpec turns the template into a hidden window's placement; once
// that window exists, BuildDialog adds font, units and controls and sends WM_INITDIALOG. A
// modeless dialog is then shown if its template says so, while RunDialog shows a modal one,
// disables the owner and loops. EndDialog leaves the outcome in this widget's `ended` and
// `result`, where RunDialog picks it up. Escape, Enter and closing the window all become
// WM_COMMAND messages.
class DialogWidget : public QWidget {
public:
    explicit DialogWidget(QWidget* owner) : QWidget(owner) {}

    // Set by EndDialog, possibly already during WM_INITDIALOG, before any modal loop runs.
    // BuildDialog and RunDialog test it so that such a dialog is never shown.
    bool ended = false;
    INT_PTR result = 0;
    // Holds only until BuildDialog puts in the units of the dialog's own font; MapDialogRect
    // converts with them later.
    DialogBaseUnits units{6, 13};

protected:
    // Reached by the keys the focused control does not take.
    void keyPressEvent(QKeyEvent* event) override {
        const HWND self = HwndFromWidget(this);
        if (!self) {
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            const HWND cancel = GetDlgItem(self, IDCANCEL);
            SendMessage(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused push button takes Enter before the default button does. The focus widget
            // is application-wide, hence the check that it lies in this dialog.
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
                focused && isAncestorOf(focused)) {
                focused->click();
                return;
            }
            const HWND button = DefaultButton(self);
            // Without a default button, Enter still sends IDOK, with a null window in lParam.
            const int id = button ? GetDlgCtrlID(button) : IDOK;
            SendMessage(self, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The style bits alone do not prove a button: SS_CENTER and LBS_NOTIFY have the same low bits
    // as BS_DEFPUSHBUTTON. The widget's type settles it, and the first match among the children
    // wins.
    static HWND DefaultButton(HWND self) {
        for (HWND child : Children(self)) {
            WindowRecord* record = Find(child);
            if (record && record->windowClass.handleMessage &&
                (record->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
                qobject_cast<QPushButton*>(record->widget.data())) {
                return child;
            }
        }
        return nullptr;
    }
};

// Null for a window that is not one of these dialogs, so callers must check. DialogWidget has no
// Q_OBJECT, which rules out qobject_cast.
DialogWidget* DialogOf(HWND hwnd) {
    return dynamic_cast<DialogWidget*>(WidgetFromHwnd(hwnd));
}

bool HandleDialog(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_CLOSE) {
        return false;
    }
    // Closing a dialog is its Cancel command; the dialog decides what that does.
    const HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    // A disabled Cancel button also blocks closing: the message is swallowed and no command is
    // sent.
    if (cancel && !IsWindowEnabled(cancel)) {
        *result = 0;
        return true;
    }
    // Posted rather than sent, so the command runs after the handling of WM_CLOSE has returned,
    // not inside it.
    PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(cancel));
    *result = 0;
    return true;
}

// An uninstalled face leaves the application's family but still takes the template's size. The
// creating functions measure units with this font before the window exists and BuildDialog sets
// the same one, so frame and controls are scaled alike.
QFont DialogFont(const DialogTemplate& t) {
    QFont font = QApplication::font();
    if (!t.fontFace.empty() && QFontDatabase::hasFamily(QString::fromStdString(t.fontFace))) {
        font.setFamily(QString::fromStdString(t.fontFace));
    }
    if (t.fontPointSize > 0) {
        font.setPointSize(t.fontPointSize);
    }
    return font;
}

WindowSpec DialogSpec(const DialogTemplate& t, HWND owner, DialogBaseUnits units) {
    WindowSpec spec;
    spec.className = WC_DIALOG;
    spec.text = t.caption;
    // Without WS_VISIBLE the dialog stays hidden until its controls are made and WM_INITDIALOG has
    // run. Without WS_CHILD it is an owned window, not one placed inside the owner.
    spec.style = t.style & ~(WS_VISIBLE | WS_CHILD);
    spec.exStyle = t.exStyle;
    spec.parent = owner;
    spec.width = DialogUnitsToPixelsX(t.cx, units);
    spec.height = DialogUnitsToPixelsY(t.cy, units);
    // A template position of 0,0 counts as "not placed" and centres as DS_CENTER does: over the
    // owner, else on the primary screen's free area.
    if ((t.style & DS_CENTER) || (t.x == 0 && t.y == 0)) {
        QRect area(0, 0, 1920, 1080);
        RECT ownerRect{};
        if (owner && GetWindowRect(owner, &ownerRect)) {
            area = QRect(ownerRect.left, ownerRect.top, ownerRect.right - ownerRect.left,
                         ownerRect.bottom - ownerRect.top);
        } else if (const QScreen* screen = QApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        // The offset may be negative: a dialog 400 wide over an owner at 500 that is 300 wide gets
        // x = 500 + (300 - 400) / 2 = 450.
        spec.x = area.left() + (area.width() - spec.width) / 2;
        spec.y = area.top() + (area.height() - spec.height) / 2;
    } else {
        // The template's position is relative to the owner's client area; with no owner it is
        // taken as screen co-ordinates.
        POINT origin{DialogUnitsToPixelsX(t.x, units), DialogUnitsToPixelsY(t.y, units)};
        if (owner) {
            ClientToScreen(owner, &origin);
        }
        spec.x = origin.x;
        spec.y = origin.y;
    }
    return spec;
}

// The controls of the template, in order (which is also the tab order).
bool CreateControls(HWND dialog, const DialogTemplate& t, DialogBaseUnits units) {
    for (const DialogItemTemplate& item : t.items) {
        WindowSpec spec;
        spec.className = item.className;
        spec.text = item.text;
        spec.style = item.style | WS_CHILD;
        spec.exStyle = item.exStyle;
        spec.x = DialogUnitsToPixelsX(item.x, units);
        spec.y = DialogUnitsToPixelsY(item.y, units);
        spec.width = DialogUnitsToPixelsX(item.cx, units);
        spec.height = DialogUnitsToPixelsY(item.cy, units);
        spec.parent = dialog;
        spec.id = item.id;
        // One failure gives up the whole dialog. Controls made so far are left to BuildDialog,
        // which destroys the dialog window.
        if (!CreateWindowFrom(spec)) {
            std::fprintf(stderr, "ui: dialog control %d of class \"%s\" could not be created\n",
                         item.id, item.className.c_str());
            return false;
        }
    }
    return true;
}

// Looks at the style bits because the dialog itself is still hidden when this is called.
HWND FirstFocusable(HWND dialog) {
    for (HWND child : Children(dialog)) {
        const LONG_PTR style = GetWindowLongPtr(child, GWL_STYLE);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
            return child;
        }
    }
    return nullptr;
}

// After the dialog window exists: the font, the controls, WM_INITDIALOG, the focus.
// False (the dialog destroyed) when a control cannot be made.
bool BuildDialog(HWND hwnd, const DialogTemplate& t, LPARAM param, bool show) {
    DialogWidget* dialog = DialogOf(hwnd);
    if (!dialog) {
        DestroyWindow(hwnd);
        return false;
    }
    // The font must be set first: the units are measured from it, and the controls are placed in
    // those units.
    dialog->setFont(DialogFont(t));
    dialog->units = DialogBaseUnitsOf(dialog->font());
    if (!CreateControls(hwnd, t, dialog->units)) {
        DestroyWindow(hwnd);
        return false;
    }
    const HWND first = FirstFocusable(hwnd);
    // A nonzero answer asks for the default focus; zero means the handler has placed it. The
    // control is looked up again because the handler may have enabled, disabled or hidden some.
    // IsWindow is needed since the handler may also have destroyed the dialog.
    if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) &&
        IsWindow(hwnd)) {
        if (const HWND focus = FirstFocusable(hwnd)) {
            SetFocus(focus);
        }
    }
    if (!IsWindow(hwnd)) {
        return false;
    }
    if (show && !DialogOf(hwnd)->ended) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return true;
}

// Built on first use, so a registration made during static initialisation finds the map ready.
std::map<int, DialogTemplate>& Resources() {
    static std::map<int, DialogTemplate> resources;
    return resources;
}

// The modal run of a dialog whose window exists: the owner waits, disabled.
INT_PTR RunDialog(HWND hwnd, HWND owner) {
    // QPointer becomes null if the widget is deleted while the loop runs, so the result is not
    // read from a dead dialog.
    QPointer<DialogWidget> dialog = DialogOf(hwnd);
    if (!dialog) {
        return -1;
    }
    if (!dialog->ended) {
        // Only an owner that was enabled is disabled and later enabled again; one already
        // disabled, say by another modal dialog, stays so.
        const bool disableOwner = owner && IsWindowEnabled(owner);
        if (disableOwner) {
            EnableWindow(owner, FALSE);
        }
        ShowWindow(hwnd, SW_SHOW);
        RunModalLoop(hwnd, -1);
        if (disableOwner) {
            EnableWindow(owner, TRUE);
        }
    }
    // The result comes from the widget because EndDialog narrows the value it gives the loop to
    // int. A dialog that went away without EndDialog answers -1.
    const INT_PTR result = dialog && dialog->ended ? dialog->result : -1;
    if (IsWindow(hwnd)) {
        DestroyWindow(hwnd);
    }
    return result;
}

} // namespace

WindowClass DialogClass() {
    WindowClass c;
    c.create = [](QWidget* owner, const WindowSpec&) -> QWidget* {
        auto* widget = new DialogWidget(owner);
        widget->setMouseTracking(true);
        return widget;
    };
    c.handleMessage = HandleDialog;
    return c;
}

} // namespace detail

// Registering an id again replaces its template.
void RegisterDialogResource(int id, DialogTemplate dialogTemplate) {
    detail::Resources()[id] = std::move(dialogTemplate);
}

// The pointer goes into the map and stays valid while other ids are added, but registering the
// same id again changes what it points to.
const DialogTemplate* FindDialogResource(int id) {
    auto it = detail::Resources().find(id);
    return it == detail::Resources().end() ? nullptr : &it->second;
}

DialogBaseUnits GetDialogBaseUnitsOf(HWND hwnd) {
    if (detail::DialogWidget* dialog = detail::DialogOf(hwnd)) {
        return dialog->units;
    }
    return ApplicationDialogBaseUnits();
}

// Fails without a template or while a window already exists. A null owner keeps the one set
// before. The dialog is shown only if its template has WS_VISIBLE.
bool Dialog::Create(HWND owner) {
    if (!m_template || GetSafeHwnd()) {
        return false;
    }
    m_owner = owner ? owner : m_owner;
    const DialogBaseUnits units = DialogBaseUnitsOf(detail::DialogFont(*m_template));
    if (!Window::Create(detail::DialogSpec(*m_template, m_owner, units))) {
        return false;
    }
    return detail::BuildDialog(GetSafeHwnd(), *m_template, 0,
                               (m_template->style & WS_VISIBLE) != 0);
}

// Returns once the dialog has ended. -1 stands for failure, so a dialog that ends with -1 looks
// the same to the caller.
INT_PTR Dialog::DoModal() {
    if (!m_template || GetSafeHwnd()) {
        return -1;
    }
    const DialogBaseUnits units = DialogBaseUnitsOf(detail::DialogFont(*m_template));
    if (!Window::Create(detail::DialogSpec(*m_template, m_owner, units))) {
        return -1;
    }
    const HWND hwnd = GetSafeHwnd();
    if (!detail::BuildDialog(hwnd, *m_template, 0, false)) {
        return -1;
    }
    return detail::RunDialog(hwnd, m_owner);
}

void Dialog::EndDialog(int result) {
    ::EndDialog(GetSafeHwnd(), result);
}

// Button clicks, the dialog keys and WM_CLOSE all arrive here as the same two commands, so OnOK
// and OnCancel cover every one of them. OnInitDialog's answer decides in BuildDialog who sets the
// focus.
LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

} // namespace ui

using namespace ui;

HWND CreateDialogIndirectParam(const DialogTemplate& t, HWND owner, WindowProcedure procedure,
                               LPARAM param) {
    const DialogBaseUnits units = DialogBaseUnitsOf(detail::DialogFont(t));
    WindowSpec spec = detail::DialogSpec(t, owner, units);
    spec.procedure = std::move(procedure);
    const HWND hwnd = CreateWindowFrom(spec);
    // When BuildDialog fails the window is already gone, so nothing is left to destroy here.
    if (!hwnd || !detail::BuildDialog(hwnd, t, param, (t.style & WS_VISIBLE) != 0)) {
        return nullptr;
    }
    return hwnd;
}

INT_PTR DialogBoxIndirectParam(const DialogTemplate& t, HWND owner, WindowProcedure procedure,
                               LPARAM param) {
    const DialogBaseUnits units = DialogBaseUnitsOf(detail::DialogFont(t));
    WindowSpec spec = detail::DialogSpec(t, owner, units);
    spec.procedure = std::move(procedure);
    const HWND hwnd = CreateWindowFrom(spec);
    if (!hwnd || !detail::BuildDialog(hwnd, t, param, false)) {
        return -1;
    }
    return detail::RunDialog(hwnd, owner);
}

BOOL EndDialog(HWND hwnd, INT_PTR result) {
    detail::DialogWidget* dialog = detail::DialogOf(hwnd);
    if (!dialog) {
        return FALSE;
    }
    // The outcome is stored before the loop is told to stop, since RunDialog reads it afterwards.
    // The window is only hidden here: RunDialog destroys a modal dialog, while a modeless one
    // remains until its user destroys it.
    dialog->ended = true;
    dialog->result = result;
    EndModalLoop(hwnd, static_cast<int>(result));
    ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MapDialogRect(HWND hwnd, RECT* rect) {
    detail::DialogWidget* dialog = detail::DialogOf(hwnd);
    if (!dialog || !rect) {
        return FALSE;
    }
    *rect = DialogUnitsToPixels(*rect, dialog->units);
    return TRUE;
}
