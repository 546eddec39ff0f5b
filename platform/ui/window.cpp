// Window creation and destruction, window procedures, messages, parents and modal loops.
#include "platform/ui/window_internal.h"

namespace ui {
namespace {

using detail::Find;
using detail::WindowRecord;

// Turns window styles into Qt flags. WS_CAPTION consists of two bits, one of them WS_BORDER, so it
// is compared as a whole: WS_POPUP with WS_BORDER alone stays frameless.
Qt::WindowFlags TopLevelFlags(DWORD style) {
    Qt::WindowFlags flags = Qt::Window;
    const bool framed = !(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION;
    if (!framed) {
        return flags | Qt::FramelessWindowHint;
    }
    // CustomizeWindowHint switches off Qt's default title bar buttons, leaving those added below.
    // Minimize and maximize buttons also need WS_SYSMENU.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (style & WS_MAXIMIZEBOX) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    return flags;
}

// Whether `candidate` is hwnd or lies below it.
bool IsSelfOrDescendant(HWND candidate, HWND hwnd) {
    // Climbs from the candidate through the recorded parents until one is unknown or null. It ends
    // only because the chain has no cycle, which SetParent preserves by asking here first.
    for (WindowRecord* r = Find(candidate); r; r = Find(r->parent)) {
        if (r->hwnd == hwnd) {
            return true;
        }
    }
    return false;
}

} // namespace

// Builds the widget, registers it to get a handle, and only then lets the class hook and the
// window procedure see it. Returns null on failure, and also when a handler destroys the window
// before creation is complete.
HWND CreateWindowFrom(const WindowSpec& spec) {
    if (!detail::OnGuiThread()) {
        return nullptr;
    }
    WindowClass windowClass;
    if (!detail::FindWindowClass(spec.className, &windowClass)) {
        return nullptr;
    }
    QWidget* parentWidget = nullptr;
    if (spec.parent) {
        WindowRecord* parent = Find(spec.parent);
        // A parent that is being destroyed is refused, since it would take the new window down
        // with it.
        if (!parent || !parent->widget || parent->destroying) {
            return nullptr;
        }
        parentWidget = parent->widget;
    }
    const bool child = (spec.style & WS_CHILD) != 0;
    if (child && !parentWidget) {
        return nullptr;
    }
    QWidget* widget = windowClass.create(parentWidget, spec);
    if (!widget) {
        return nullptr;
    }
    if (!child) {
        // A Qt widget with a parent is normally embedded in it; these flags make it a separate
        // window that the parent merely owns.
        widget->setWindowFlags(TopLevelFlags(spec.style));
    }
    widget->hide(); // shown below when WS_VISIBLE says so, not with its parent
    const bool defaultSize = spec.width == CW_USEDEFAULT || spec.height == CW_USEDEFAULT;
    const bool defaultPlace = spec.x == CW_USEDEFAULT || spec.y == CW_USEDEFAULT;
    if (child) {
        // One CW_USEDEFAULT makes the whole pair default: x 10 with a default y puts a child at 0,
        // 0.
        widget->setGeometry(defaultPlace ? 0 : spec.x, defaultPlace ? 0 : spec.y,
                            defaultSize ? 0 : std::max(0, spec.width),
                            defaultSize ? 0 : std::max(0, spec.height));
    } else {
        // A top-level window falls back to 640 by 480, and without a given place its position is
        // left to the window system.
        widget->resize(defaultSize ? QSize(640, 480)
                                   : QSize(std::max(0, spec.width), std::max(0, spec.height)));
        if (!defaultPlace) {
            widget->move(spec.x, spec.y);
        }
    }
    if (spec.style & WS_DISABLED) {
        widget->setEnabled(false);
    }
    WindowRecord* record = detail::Register(widget, spec.parent, spec.style, spec.exStyle,
                                            child ? spec.id : 0, spec.procedure, windowClass);
    if (!record) {
        // Without a record nothing else would delete the widget, so it is freed here.
        delete widget;
        return nullptr;
    }
    const HWND hwnd = record->hwnd;
    // The hook needs the handle, so it follows Register, and it runs before WM_CREATE so that the
    // procedure meets a finished control. From here on use hwnd, not record: handlers may destroy
    // the window.
    if (record->windowClass.created) {
        record->windowClass.created(hwnd, spec);
    }
    if (!spec.text.empty()) {
        SetWindowText(hwnd, spec.text.c_str());
    }
    if (!child) {
        detail::QueryMinMaxInfo(hwnd);
    }
    // An answer of -1 refuses the window. lParam points to the WindowSpec itself, not to a
    // CREATESTRUCT.
    if (detail::Dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&spec)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Size and place were set before the window had a handle, so its procedure is told of them
    // now.
    detail::NotifySize(hwnd);
    detail::NotifyMove(hwnd);
    if (IsWindow(hwnd) && (spec.style & WS_VISIBLE)) {
        // Maximize wins if both state styles are set; for a child neither counts.
        ShowWindow(hwnd, child                        ? SW_SHOW
                         : (spec.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                         : (spec.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                      : SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Returns the previous procedure so that the new one can pass messages on through CallWindowProc.
// An empty result there means DefWindowProc.
WindowProcedure SetWindowProcedure(HWND hwnd, WindowProcedure procedure) {
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return {};
    }
    WindowProcedure previous = record->procedure ? *record->procedure : WindowProcedure{};
    // A new object is made instead of writing into the old one, so code that still holds the old
    // pointer keeps an intact procedure.
    record->procedure = std::make_shared<WindowProcedure>(std::move(procedure));
    if (record->widget && record->widget->isWindow()) {
        // The new procedure may give other size limits, so a top-level window is asked again.
        detail::QueryMinMaxInfo(hwnd);
    }
    return previous;
}

int RunModalLoop(HWND hwnd, int destroyedResult) {
    WindowRecord* record = Find(hwnd);
    if (!record || record->destroying) {
        return destroyedResult;
    }
    detail::ModalLoop modal;
    // Set in advance: if the window is destroyed, this is the answer unless EndModalLoop has
    // stored another.
    modal.result = destroyedResult;
    // The list points to an object on this stack frame, so the entry must be gone before the
    // function returns.
    record->modalLoops.push_back(&modal);
    modal.loop.exec();
    // Ended by EndModalLoop or by the window's destruction; both took it off the list.
    return modal.result;
}

// Ends the innermost loop of this window; two nested loops need two calls. FALSE means that none
// was running.
BOOL EndModalLoop(HWND hwnd, int result) {
    WindowRecord* record = Find(hwnd);
    if (!record || record->modalLoops.empty()) {
        return FALSE;
    }
    detail::ModalLoop* modal = record->modalLoops.back();
    // Taken off before exit(), which only asks the loop to stop. A second call made before
    // RunModalLoop returns then reaches the next outer loop, not this one again.
    record->modalLoops.pop_back();
    modal->result = result;
    modal->loop.exit();
    return TRUE;
}

// Null both for an unknown handle and for a record whose widget is gone.
QWidget* WidgetFromHwnd(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    return record ? record->widget.data() : nullptr;
}

HWND HwndFromWidget(const QWidget* widget) {
    WindowRecord* record = detail::FindByWidget(widget);
    return record ? record->hwnd : nullptr;
}

// Gives a handle to a widget that was made without CreateWindowFrom. A widget that already has one
// is refused.
HWND AdoptWidget(QWidget* widget, WindowProcedure procedure, int id) {
    if (!widget || !detail::OnGuiThread() || HwndFromWidget(widget)) {
        return nullptr;
    }
    HWND parent = nullptr;
    // The nearest ancestor with a handle becomes the parent. Plain layout containers in between
    // are skipped, so a button in an unregistered panel of a dialog belongs to the dialog.
    for (QWidget* up = widget->parentWidget(); up && !parent; up = up->parentWidget()) {
        parent = HwndFromWidget(up);
    }
    const DWORD style = widget->isWindow() ? WS_OVERLAPPED : WS_CHILD;
    WindowRecord* record = detail::Register(widget, parent, style, 0, widget->isWindow() ? 0 : id,
                                            std::move(procedure), WindowClass{});
    return record ? record->hwnd : nullptr;
}

// Unlike AdoptWidget, this takes the parent from the caller, who must name a registered window,
// and sets no procedure; messages are left to the given class.
HWND AdoptPart(QWidget* widget, HWND parent, DWORD style, WindowClass windowClass) {
    if (!widget || !detail::OnGuiThread() || HwndFromWidget(widget) || !Find(parent)) {
        return nullptr;
    }
    WindowRecord* record =
        detail::Register(widget, parent, style, 0, 0, {}, std::move(windowClass));
    if (!record) {
        return nullptr;
    }
    // The widget was made elsewhere and stays its maker's to delete, so the record gives up
    // ownership.
    record->ownsWidget = false;
    return record->hwnd;
}

} // namespace ui

using namespace ui::detail;

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE,
                    void*) {
    ui::WindowSpec spec;
    spec.className = className ? className : "";
    spec.text = windowName ? windowName : "";
    spec.style = style;
    spec.exStyle = exStyle;
    spec.x = x;
    spec.y = y;
    spec.width = width;
    spec.height = height;
    spec.parent = parent;
    // For a child window the menu argument carries the control id; for other windows it is
    // ignored.
    spec.id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    return ui::CreateWindowFrom(spec);
}

BOOL DestroyWindow(HWND hwnd) {
    return Destroy(hwnd) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hwnd) {
    return Exists(hwnd) ? TRUE : FALSE;
}

// The window class answers first, then the messages common to drawing objects, then the defaults
// below. A program's procedure must pass unhandled messages here, or its control stops responding
// to its own messages.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WindowRecord* record = Find(hwnd); record && record->windowClass.handleMessage) {
        // A copy: the handler may destroy the window.
        const auto handle = record->windowClass.handleMessage;
        LRESULT result = 0;
        if (handle(hwnd, message, wParam, lParam, &result)) {
            return result;
        }
    }
    if (LRESULT result = 0; DefaultObjectMessage(hwnd, message, wParam, lParam, &result)) {
        return result;
    }
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are reserved for the system's use, so 0xF063 still counts as
        // SC_CLOSE (0xF060).
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through WM_CLOSE instead of destroying directly, so the window's procedure can
            // ask the user or refuse.
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // the toolkit paints the background
    case WM_DROPFILES:
        // Releases a drop that no procedure wanted. A procedure that handles it calls DragFinish
        // itself and must not also pass the message on.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SETTEXT:
        return SetWindowText(hwnd, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT:
        return GetWindowText(hwnd, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    default:
        return 0;
    }
}

LRESULT CallWindowProc(const ui::WindowProcedure& procedure, HWND hwnd, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    return procedure ? procedure(hwnd, message, wParam, lParam)
                     : DefWindowProc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostWindowMessage(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

// Only the GUI thread may run the procedure directly, as it touches widgets; calls from other
// threads are handed over.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OnGuiThread()) {
        return Dispatch(hwnd, message, wParam, lParam);
    }
    return SendFromOtherThread(hwnd, message, wParam, lParam);
}

HWND GetParent(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    // The stored handle can outlast the parent, so it is checked before it is given out.
    return record && Find(record->parent) ? record->parent : nullptr;
}

// Returns the former parent. Null can mean failure, but also success for a window that had none.
HWND SetParent(HWND hwnd, HWND newParent) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget) {
        return nullptr;
    }
    QWidget* parentWidget = nullptr;
    if (newParent) {
        WindowRecord* parent = Find(newParent);
        // Placing a window inside itself or its own descendant would close the parent chain into a
        // cycle.
        if (!parent || !parent->widget || ui::IsSelfOrDescendant(newParent, hwnd)) {
            return nullptr;
        }
        parentWidget = parent->widget;
    }
    QWidget* widget = record->widget;
    const HWND previous = record->parent;
    // Qt hides a widget and resets its position when the parent changes, so both are saved first.
    // isHidden() is asked because a child of a hidden parent is not visible, yet should still be
    // shown again.
    const bool wasShown = !widget->isHidden();
    const QPoint at = widget->pos();
    if (parentWidget) {
        // The window type bits are removed, or a former top-level window would stay a separate
        // window instead of moving into the parent.
        widget->setParent(parentWidget, widget->windowFlags() & ~Qt::WindowType_Mask);
    } else {
        widget->setParent(nullptr, Qt::Window);
    }
    widget->move(at);
    // GetParent and IsSelfOrDescendant read the record, not Qt's tree, so both must be changed
    // together.
    record->parent = newParent;
    if (wasShown) {
        widget->show();
    }
    return previous;
}

HWND GetDlgItem(HWND parent, int id) {
    if (!Find(parent)) {
        return nullptr;
    }
    // Looks at direct children and not deeper; with duplicate ids the first one found wins.
    for (HWND child : Children(parent)) {
        if (WindowRecord* record = Find(child); record && record->id == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    // 0 stands for an unknown handle as well as for a window without an id.
    return record ? record->id : 0;
}
