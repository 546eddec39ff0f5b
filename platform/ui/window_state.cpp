// What a window shows: visibility, enabled state, geometry, text, style words, painting.
#include "platform/ui/window_internal.h"

#include <cstring>

using namespace ui::detail;

namespace {

// Null for an unknown handle, a call from another thread or a widget already deleted, so callers
// need just one check.
QWidget* WidgetOf(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    return record ? record->widget.data() : nullptr;
}

// Its own enabled flag, whatever its parent's is.
bool OwnEnabled(const QWidget* widget) {
    // isEnabledTo leaves out the parent's own state: an enabled button in a disabled dialog gives
    // true here, where isEnabled would give false.
    const QWidget* parent = widget->parentWidget();
    return parent && !widget->isWindow() ? widget->isEnabledTo(parent) : widget->isEnabled();
}

// Takes the handle rather than the widget, since a WM_SIZE handler may destroy the window before
// the move is reported. Callers need not check whether anything changed, as both calls skip a
// repeat.
void ReportGeometry(HWND hwnd) {
    NotifySize(hwnd);
    NotifyMove(hwnd);
}

} // namespace

BOOL ShowWindow(HWND hwnd, int command) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) {
        return FALSE;
    }
    // isHidden is the window's own flag, as WS_VISIBLE is: a shown child of a hidden parent counts
    // as shown. IsWindowVisible uses isVisible instead, which needs the ancestors shown too.
    const BOOL wasShown = widget->isHidden() ? FALSE : TRUE;
    const bool topLevel = widget->isWindow();
    switch (command) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // Minimized and maximized states apply to top-level widgets; for a child these commands
        // merely show it.
        topLevel ? widget->showMinimized() : widget->show();
        break;
    case SW_SHOWMAXIMIZED:
        topLevel ? widget->showMaximized() : widget->show();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        topLevel ? widget->showNormal() : widget->show();
        break;
    default:
        widget->show();
        break;
    }
    ReportGeometry(hwnd);
    return wasShown;
}

BOOL IsWindowVisible(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isWindow() && widget->isMinimized() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isWindow() && widget->isMaximized() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) {
        return FALSE;
    }
    const BOOL wasDisabled = OwnEnabled(widget) ? FALSE : TRUE;
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    return widget && OwnEnabled(widget) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) {
        return FALSE;
    }
    // The whole window is given; a top-level widget's own size is its client area.
    const QMargins frame = FrameMargins(widget);
    // For a top-level widget, move already takes the corner of the outer frame, so x and y go in
    // unchanged.
    if (!(flags & SWP_NOMOVE)) {
        widget->move(x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        // With 8-pixel borders left and right, a width of 316 gives a client area 300 wide; a
        // width below 16 is held at 0.
        widget->resize(std::max(0, width - frame.left() - frame.right()),
                       std::max(0, height - frame.top() - frame.bottom()));
    }
    if (!(flags & SWP_NOZORDER)) {
        // HWND_TOP and HWND_BOTTOM are markers, so they are tested before the value is looked up
        // as a handle. Any other window must be a sibling for stackUnder to work; a handle that is
        // not a window leaves the order alone.
        if (insertAfter == HWND_TOP) {
            widget->raise();
        } else if (insertAfter == HWND_BOTTOM) {
            widget->lower();
        } else if (QWidget* above = WidgetOf(insertAfter)) {
            widget->stackUnder(above);
        }
    }
    // Visibility comes after geometry, so a window being shown appears in its new place;
    // SWP_SHOWWINDOW wins when both flags are set.
    if (flags & SWP_SHOWWINDOW) {
        widget->show();
    } else if (flags & SWP_HIDEWINDOW) {
        widget->hide();
    }
    ReportGeometry(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER)) {
        return FALSE;
    }
    // A WM_SIZE or WM_MOVE handler may have destroyed the window, so the widget is looked up
    // afresh.
    if (repaint && (widget = WidgetOf(hwnd)) != nullptr) {
        widget->update();
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !rect) {
        return FALSE;
    }
    *rect = RECT{0, 0, widget->width(), widget->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !rect) {
        return FALSE;
    }
    if (widget->isWindow()) {
        // RECT's right and bottom lie one past the last pixel, unlike QRect's: left 100 and width
        // 200 give 300 here, while QRect::right() is 299.
        const QRect frame = widget->frameGeometry();
        *rect = RECT{frame.left(), frame.top(), frame.left() + frame.width(),
                     frame.top() + frame.height()};
    } else {
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        *rect = RECT{origin.x(), origin.y(), origin.x() + widget->width(),
                     origin.y() + widget->height()};
    }
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !point) {
        return FALSE;
    }
    const QPoint local = widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{local.x(), local.y()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !point) {
        return FALSE;
    }
    const QPoint global = widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{global.x(), global.y()};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    QWidget* source = from ? WidgetOf(from) : nullptr;
    QWidget* target = to ? WidgetOf(to) : nullptr;
    if ((from && !source) || (to && !target) || (!points && count)) {
        return 0;
    }
    const QPoint sourceOrigin = source ? source->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    const QPoint targetOrigin = target ? target->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    // One shift serves all the points: with origins at 100, 50 (source) and 30, 20 (target) it is
    // 70, 30, and the point 5, 5 becomes 75, 35. A null window stands for the screen, whose origin
    // is 0, 0.
    const QPoint shift = sourceOrigin - targetOrigin;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += shift.x();
        points[i].y += shift.y();
    }
    // The shift is packed with x in the low word and y in the high word, so 0 also comes back when
    // both origins coincide.
    return static_cast<int>(
        MAKELPARAM(static_cast<unsigned>(shift.x()), static_cast<unsigned>(shift.y())));
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget) {
        return FALSE;
    }
    const std::string value = text ? text : "";
    // Stored even when the class or the title holds the text too. GetWindowTextString asks class,
    // title and record in that order, so a child without a getText function is read back from
    // here.
    record->text = value;
    if (record->windowClass.setText) {
        record->windowClass.setText(record->widget, value);
    } else if (record->widget->isWindow()) {
        record->widget->setWindowTitle(QString::fromStdString(value));
    }
    return TRUE;
}

std::string ui::GetWindowTextString(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget) {
        return {};
    }
    if (record->windowClass.getText) {
        return record->windowClass.getText(record->widget);
    }
    if (record->widget->isWindow()) {
        return record->widget->windowTitle().toStdString();
    }
    return record->text;
}

int GetWindowText(HWND hwnd, char* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) {
        return 0;
    }
    const std::string text = ui::GetWindowTextString(hwnd);
    // The check above keeps maxCount - 1 from going negative and turning into a huge size_t.
    // "Hello" with maxCount 4 copies "Hel" and answers 3.
    const size_t copied = std::min(text.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(ui::GetWindowTextString(hwnd).size());
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget) {
        return 0;
    }
    const QWidget* widget = record->widget;
    switch (index) {
    case GWL_STYLE: {
        // The stored word lacks the state bits; they are read from the widget at each call, so
        // changes made through Qt show up too.
        DWORD style = record->style;
        style |= widget->isHidden() ? 0 : WS_VISIBLE;
        style |= OwnEnabled(widget) ? 0 : WS_DISABLED;
        if (widget->isWindow()) {
            style |= widget->isMinimized() ? WS_MINIMIZE : 0;
            style |= widget->isMaximized() ? WS_MAXIMIZE : 0;
        }
        return static_cast<LONG_PTR>(style);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>((record->exStyle & ~WS_EX_ACCEPTFILES) |
                                     (record->acceptFiles ? WS_EX_ACCEPTFILES : 0));
    case GWLP_ID:
        return record->id;
    case GWLP_USERDATA:
        return record->userData;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    // Read before anything is stored. For GWL_STYLE it may carry the four state bits, which are
    // masked off below, so writing back a style with one other bit changed neither shows nor hides
    // the window.
    const LONG_PTR previous = GetWindowLongPtr(hwnd, index);
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        record->style =
            static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        break;
    case GWL_EXSTYLE:
        record->exStyle = static_cast<DWORD>(value);
        DragAcceptFiles(hwnd, (record->exStyle & WS_EX_ACCEPTFILES) ? TRUE : FALSE);
        break;
    case GWLP_ID:
        record->id = static_cast<int>(value);
        break;
    case GWLP_USERDATA:
        record->userData = value;
        break;
    default:
        return 0;
    }
    return previous;
}

// The erase flag is ignored. update() only queues a paint, and Qt merges several requests into
// one; RECT's edges become a size, so 10, 20, 110, 70 is an area of 100 by 50.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) {
        return FALSE;
    }
    if (rect) {
        widget->update(
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    } else {
        widget->update();
    }
    return TRUE;
}
