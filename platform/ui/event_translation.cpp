// Qt events of a window's widget become its messages. The widget still handles the
// event itself afterwards, except a close request (WM_CLOSE decides) and file drops.
#include "platform/ui/url_paths.h"
#include "platform/ui/window_internal.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <memory>
#include <utility>

namespace ui::detail {
namespace {

// On a release, Qt's buttons() no longer contains the button that went up, so the flags show only
// what is still held.
WPARAM MouseKeys(const QMouseEvent& event) {
    WPARAM keys = 0;
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton) {
        keys |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        keys |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        keys |= MK_MBUTTON;
    }
    if (event.modifiers() & Qt::ShiftModifier) {
        keys |= MK_SHIFT;
    }
    if (event.modifiers() & Qt::ControlModifier) {
        keys |= MK_CONTROL;
    }
    return keys;
}

// Any type other than a press or double click counts as a release, so the caller must handle moves
// first. WM_NULL means a button without a message, and nothing is sent.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
    const bool press = type == QEvent::MouseButtonPress;
    const bool twice = type == QEvent::MouseButtonDblClick;
    switch (button) {
    case Qt::LeftButton:
        return twice ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return twice ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        // The second press of a middle double click is sent as an ordinary press, so it is not
        // lost.
        return press || twice ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return WM_NULL;
    }
}

// Answers 0 for a key without a mapping; callers then send no key message and ask no filter.
WPARAM VirtualKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<WPARAM>(key); // same codes as ASCII upper case and digits
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Both sets of codes run consecutively, so Key_F5 becomes VK_F1 + 4.
        return VK_F1 + static_cast<WPARAM>(key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

// Keeps the order of the URLs and leaves out those that give no local path.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (std::string path = LocalPathBytes(url); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void TranslateMouse(HWND hwnd, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // Each coordinate takes 16 bits. A negative one, as when dragging past the left edge, keeps
    // its two's complement form: -1 is packed as 0xFFFF.
    const LPARAM where = MAKELPARAM(static_cast<unsigned>(at.x()), static_cast<unsigned>(at.y()));
    const UINT message = event->type() == QEvent::MouseMove
                             ? WM_MOUSEMOVE
                             : MouseMessage(event->type(), mouse->button());
    if (message != WM_NULL) {
        Dispatch(hwnd, message, MouseKeys(*mouse), where);
    }
}

// A press sends WM_KEYDOWN and then, if it produced printable text, WM_CHAR with the same flags. A
// key without a virtual code can still send WM_CHAR, which is how most punctuation arrives.
void TranslateKey(HWND hwnd, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const WPARAM code = VirtualKey(key->key());
    const bool down = event->type() == QEvent::KeyPress;
    // Repeat count 1; bit 30 the previous state, bit 31 the transition.
    LPARAM flags = 1;
    // The flags are 1 for a first press, 0x40000001 for an auto-repeated press and 0xC0000001 for
    // a release.
    if (!down || key->isAutoRepeat()) {
        flags |= LPARAM{1} << 30;
    }
    if (!down) {
        flags |= LPARAM{1} << 31;
    }
    if (code != 0) {
        Dispatch(hwnd, down ? WM_KEYDOWN : WM_KEYUP, code, flags);
    }
    // Text that starts with a control character, such as that of Enter, Tab or Backspace, sends no
    // WM_CHAR.
    if (down && !key->text().isEmpty() && key->text().at(0).unicode() >= 0x20) {
        // The WM_KEYDOWN handler may have destroyed the window.
        if (!Find(hwnd)) {
            return;
        }
        // Decoding to UCS-4 first makes a surrogate pair arrive as one code point; only the first
        // code point is sent.
        Dispatch(hwnd, WM_CHAR, key->text().toUcs4().value(0), flags);
    }
}

// The key filters of the window the key is meant for and of the windows around it, up
// to its top-level window. A key travels from the focused widget up through its
// parents; the filters are asked once, where it starts.
bool FilterKey(const WindowRecord& record, QEvent* event) {
    QWidget* top = record.widget->window();
    // Without a focused widget the key starts at the top-level window itself.
    QWidget* origin = top->focusWidget() ? top->focusWidget() : top;
    const WindowRecord* first = nullptr;
    for (QWidget* widget = origin; widget && !first; widget = widget->parentWidget()) {
        first = FindByWidget(widget);
        if (widget->isWindow()) {
            break;
        }
    }
    // Qt offers an unhandled key to each parent in turn, and this filter sees it every time. Only
    // the record nearest the origin goes on, so the filters do not run again for its ancestors.
    if (first != &record) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const WPARAM code = VirtualKey(key->key());
    if (code == 0) {
        return false;
    }
    const bool down = event->type() == QEvent::KeyPress;
    LPARAM flags = 1;
    if (!down || key->isAutoRepeat()) {
        flags |= LPARAM{1} << 30;
    }
    if (!down) {
        flags |= LPARAM{1} << 31;
    }
    const MSG message{record.hwnd, down ? WM_KEYDOWN : WM_KEYUP, code, flags, 0, {}};
    // Goes from the inner window outwards; the first filter that answers true takes the key and
    // the outer ones are not asked.
    for (const WindowRecord* at = &record; at && at->widget;) {
        // The local copy of the pointer keeps the function alive while it runs, even if it
        // replaces itself through SetKeyFilter.
        if (const auto filter = at->keyFilter; filter && (*filter)(message)) {
            return true;
        }
        if (at->widget->isWindow()) {
            break;
        }
        at = Find(at->parent);
    }
    return false;
}

// True keeps the event from the widget. False leaves it to the widget's own handling, as when the
// window takes no files or the data holds no local ones.
bool TranslateDrop(WindowRecord& record, QEvent* event) {
    if (!record.acceptFiles) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths = LocalFiles(drop->mimeData());
    if (paths.empty()) {
        return false;
    }
    if (event->type() != QEvent::Drop) { // enter or move: say yes to local files
        drop->acceptProposedAction();
        return true;
    }
    const QPoint at = drop->position().toPoint();
    drop->acceptProposedAction();
    const HDROP handle = CreateDrop(std::move(paths), POINT{at.x(), at.y()});
    // The handler may destroy the window, so the record is not used after this call.
    Dispatch(record.hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
    // Ends the handle even if the handler never called DragFinish.
    FreeDrop(handle);
    return true;
}

} // namespace

// Sees events before the widget does: false lets the widget handle them too, true ends them here.
// Widgets without a record, and windows already being destroyed, pass through without sending
// messages.
bool Dispatcher::eventFilter(QObject* watched, QEvent* event) {
    WindowRecord* record = FindByWidget(watched);
    if (!record || record->destroying || !record->widget) {
        return false;
    }
    // Copied because a handler called below may destroy the window; the messages go by handle, not
    // through the record.
    const HWND hwnd = record->hwnd;
    switch (event->type()) {
    case QEvent::Resize:
        NotifySize(hwnd);
        return false;
    case QEvent::Move:
        NotifyMove(hwnd);
        return false;
    case QEvent::WindowStateChange:
        // Maximizing, minimizing or restoring can change both size and position, so both are
        // checked.
        NotifySize(hwnd);
        NotifyMove(hwnd);
        return false;
    case QEvent::Show:
        if (record->widget->isWindow()) {
            QueryMinMaxInfo(hwnd);
        }
        return false;
    case QEvent::Close:
        // Closing a child widget is left to Qt; only top-level windows get WM_CLOSE.
        if (!record->widget->isWindow()) {
            return false;
        }
        // The window procedure decides; its default destroys the window.
        event->ignore();
        Dispatch(hwnd, WM_CLOSE, 0, 0);
        return true;
    case QEvent::Paint:
        // Sent before the widget paints itself, since the filter runs first.
        Dispatch(hwnd, WM_PAINT, 0, 0);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        TranslateMouse(hwnd, event);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Filters come before the window procedure. A key that one takes sends neither WM_KEYDOWN
        // nor WM_CHAR, and accepting the event keeps Qt from offering it to the parent widgets.
        if (FilterKey(*record, event)) {
            event->accept();
            return true;
        }
        TranslateKey(hwnd, event);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return TranslateDrop(*record, event);
    default:
        return false;
    }
}

} // namespace ui::detail

// Replaces the window's earlier filter; an empty function removes it. The filter also sees keys
// that start in child windows, unless a filter further in takes them.
BOOL ui::SetKeyFilter(HWND window, std::function<bool(const MSG&)> filter) {
    detail::WindowRecord* record = detail::Find(window);
    if (!record) {
        return FALSE;
    }
    record->keyFilter =
        filter ? std::make_shared<std::function<bool(const MSG&)>>(std::move(filter)) : nullptr;
    return TRUE;
}
