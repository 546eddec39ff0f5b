// What the standard controls share: notifications to the parent, text conversion, the
// list messages of list boxes and combo box lists, and mouse events of item views.
#include "platform/ui/controls_internal.h"
#include "platform/ui/window_internal.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstring>

namespace ui::detail {

// Lets code that speaks window messages work with Qt item views. HandleListMessage answers LB_*
// messages from the view and model in ListParts and keeps no state of its own, so the Qt objects
// hold the only copy of rows, selection and item data. ViewportMouse works the other way, turning
// a viewport's Qt mouse events into messages for the window around it. NotifyParent sends
// WM_COMMAND upwards with the control's id and the code packed in wParam, and sends nothing when
// the control or its parent has no window.
void NotifyParent(const QWidget* widget, WORD code) {
    const HWND hwnd = HwndFromWidget(widget);
    const HWND parent = GetParent(hwnd);
    if (!hwnd || !parent) {
        return;
    }
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(hwnd)), code),
                reinterpret_cast<LPARAM>(hwnd));
}

QString ToQt(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

// A null buffer answers -1, the value of LB_ERR and CB_ERR. The size of the buffer cannot be
// checked here: a text of 3 bytes writes 4 and answers 3.
LRESULT CopyOut(const std::string& text, LPARAM buffer) {
    if (!buffer) {
        return -1;
    }
    char* out = reinterpret_cast<char*>(buffer);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return static_cast<LRESULT>(text.size());
}

namespace {

int Count(const ListParts& list) {
    return list.model->rowCount();
}

// Callers pass -1 for "no row", which arrives as a huge unsigned WPARAM; the casts turn it back
// into -1. Any row outside 0..count-1 gives an invalid index, which callers must test before use.
QModelIndex Index(const ListParts& list, WPARAM row) {
    const auto r = static_cast<int>(static_cast<intptr_t>(row));
    return r >= 0 && r < Count(list) ? list.model->index(r, 0) : QModelIndex();
}

// Lengths taken from this are UTF-8 bytes, not characters ("é" counts 2), so LB_GETTEXTLEN and
// LB_GETTEXT agree.
std::string TextOf(const QModelIndex& index) {
    return FromQt(index.data(Qt::DisplayRole).toString());
}

// The item's row across the whole width of the list, in the window's co-ordinates.
QRect ItemRect(const ListParts& list, const QModelIndex& index) {
    QWidget* viewport = list.view->viewport();
    const QRect item = list.view->visualRect(index);
    // Only the item's top is used; x starts at the viewport's edge, so a short text still gives a
    // full-width rectangle.
    const QPoint origin = viewport->mapTo(list.window, QPoint(0, item.top()));
    return QRect(origin.x(), origin.y(), viewport->width(), item.height());
}

LRESULT ItemFromPoint(const ListParts& list, LPARAM lParam) {
    const QPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const int count = Count(list);
    // With no items there is no nearest one: item 0 is answered, with the high word set to say
    // that nothing was hit.
    if (count == 0) {
        return MAKELPARAM(0, 1);
    }
    QWidget* viewport = list.view->viewport();
    const QPoint inViewport = viewport->mapFrom(list.window, point);
    const bool inside = viewport->rect().contains(inViewport);
    if (inside) {
        // Probing at x = 1 lets the height alone choose the row, so a point to the right of a
        // short text still hits its item.
        const QModelIndex hit = list.view->indexAt(QPoint(1, inViewport.y()));
        if (hit.isValid()) {
            return MAKELPARAM(static_cast<unsigned>(hit.row()), 0);
        }
    }
    // Nearest item: the first above the list's top, else the last one.
    const QModelIndex top = list.view->indexAt(QPoint(1, 1));
    const int nearest = inViewport.y() < 0 && top.isValid() ? top.row() : count - 1;
    return MAKELPARAM(static_cast<unsigned>(nearest), 1);
}

// A row outside 0..count means the end. With `sorted` the given row is ignored and the text goes
// before the first greater one, after its equals: "b" added to "a", "B", "c" lands in row 2. The
// scan relies on the rows already being in order.
int InsertRow(const ListParts& list, int row, const char* text, bool sorted) {
    const int count = Count(list);
    if (row < 0 || row > count) {
        row = count;
    }
    const QString value = ToQt(text);
    if (sorted) {
        row = 0;
        while (row < count &&
               QString::compare(list.model->item(row)->text(), value, Qt::CaseInsensitive) <= 0) {
            ++row;
        }
    }
    // The model takes ownership of the new item.
    list.model->insertRow(row, new QStandardItem(value));
    return row;
}

} // namespace

// True means the message was answered and *result is set; false leaves *result untouched and the
// message to the caller. Changes sit in the second switch, so a list that is not editable reports
// them as not handled.
bool HandleListMessage(const ListParts& list, bool editable, UINT message, WPARAM wParam,
                       LPARAM lParam, LRESULT* result) {
    switch (message) {
    case LB_GETCOUNT:
        *result = Count(list);
        return true;
    case LB_GETTEXTLEN: {
        const QModelIndex index = Index(list, wParam);
        *result = index.isValid() ? static_cast<LRESULT>(TextOf(index).size()) : LB_ERR;
        return true;
    }
    case LB_GETTEXT: {
        const QModelIndex index = Index(list, wParam);
        *result = index.isValid() ? CopyOut(TextOf(index), lParam) : LB_ERR;
        return true;
    }
    case LB_GETCURSEL: {
        // Qt can keep a current index that is not selected, so both are required before a row
        // counts as the selection.
        const QModelIndex current = list.view->currentIndex();
        *result = current.isValid() && list.view->selectionModel()->isSelected(current)
                      ? current.row()
                      : LB_ERR;
        return true;
    }
    case LB_GETITEMRECT: {
        const QModelIndex index = Index(list, wParam);
        if (!index.isValid() || !lParam) {
            *result = LB_ERR;
            return true;
        }
        // RECT's right and bottom lie one past the last pixel, while QRect::right() is the last
        // pixel itself. They are therefore computed from the size: left 0 and width 100 give 100,
        // not 99.
        const QRect r = ItemRect(list, index);
        *reinterpret_cast<RECT*>(lParam) =
            RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        *result = LB_OKAY;
        return true;
    }
    case LB_ITEMFROMPOINT:
        *result = ItemFromPoint(list, lParam);
        return true;
    case LB_GETITEMHEIGHT: {
        const QModelIndex index = Index(list, 0);
        *result = index.isValid() ? list.view->visualRect(index).height()
                                  : list.view->fontMetrics().height() + 2;
        return true;
    }
    case LB_GETTOPINDEX: {
        const QModelIndex top = list.view->indexAt(QPoint(1, 1));
        *result = top.isValid() ? top.row() : 0;
        return true;
    }
    case LB_GETITEMDATA: {
        // An item whose data was never set answers 0. Stored data of -1 cannot be told from
        // LB_ERR.
        const QModelIndex index = Index(list, wParam);
        *result =
            index.isValid() ? static_cast<LRESULT>(index.data(Qt::UserRole).toLongLong()) : LB_ERR;
        return true;
    }
    case LB_FINDSTRINGEXACT: {
        const QString wanted = ToQt(reinterpret_cast<const char*>(lParam));
        const int count = Count(list);
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        *result = LB_ERR;
        for (int i = 0; i < count; ++i) {
            // The search begins after the start row and wraps, testing the start row last: with 4
            // rows and start 1 the order is 2, 3, 0, 1. A start of -1 or past the end searches
            // from row 0.
            const int row = (start < 0 || start >= count) ? i : (start + 1 + i) % count;
            if (QString::compare(list.model->item(row)->text(), wanted, Qt::CaseInsensitive) == 0) {
                *result = row;
                break;
            }
        }
        return true;
    }
    default:
        break;
    }
    if (!editable) {
        return false;
    }
    switch (message) {
    case LB_ADDSTRING:
        *result = InsertRow(list, -1, reinterpret_cast<const char*>(lParam),
                            (GetWindowLongPtr(HwndFromWidget(list.window), GWL_STYLE) & LBS_SORT));
        return true;
    case LB_INSERTSTRING: {
        const auto row = static_cast<int>(static_cast<intptr_t>(wParam));
        // A row equal to the count appends, and so does a negative one, through InsertRow. The
        // list is not sorted here even with LBS_SORT.
        if (row > Count(list)) {
            *result = LB_ERR;
            return true;
        }
        *result = InsertRow(list, row, reinterpret_cast<const char*>(lParam), false);
        return true;
    }
    case LB_DELETESTRING: {
        const QModelIndex index = Index(list, wParam);
        if (!index.isValid()) {
            *result = LB_ERR;
            return true;
        }
        list.model->removeRow(index.row());
        *result = Count(list);
        return true;
    }
    case LB_RESETCONTENT:
        list.model->removeRows(0, Count(list));
        *result = 0;
        return true;
    case LB_SETCURSEL: {
        const QModelIndex index = Index(list, wParam);
        if (index.isValid()) {
            list.view->setCurrentIndex(index);
            list.view->scrollTo(index);
            *result = index.row();
        } else {
            // Drops the current index as well as the selection. Row -1 is the usual way to ask for
            // this, so LB_ERR is its normal answer.
            list.view->selectionModel()->clear();
            *result = LB_ERR;
        }
        return true;
    }
    case LB_SETTOPINDEX: {
        const QModelIndex index = Index(list, wParam);
        if (index.isValid()) {
            list.view->scrollTo(index, QAbstractItemView::PositionAtTop);
        }
        *result = index.isValid() ? 0 : LB_ERR;
        return true;
    }
    case LB_SETITEMDATA: {
        const QModelIndex index = Index(list, wParam);
        if (index.isValid()) {
            list.model->setData(index, QVariant::fromValue(static_cast<qlonglong>(lParam)),
                                Qt::UserRole);
        }
        *result = index.isValid() ? 0 : LB_ERR;
        return true;
    }
    default:
        return false;
    }
}

// Being a child of the viewport, the filter is deleted with it. Without mouse tracking Qt would
// report moves only while a button is held.
ViewportMouse::ViewportMouse(QWidget* window, QWidget* viewport)
    : QObject(viewport), m_window(window), m_viewport(viewport) {
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
}

bool ViewportMouse::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_viewport) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    UINT message = WM_NULL;
    switch (event->type()) {
    case QEvent::MouseMove:
        message = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
        message = mouse->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        break;
    case QEvent::MouseButtonRelease:
        message = mouse->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
        break;
    case QEvent::MouseButtonDblClick:
        message = mouse->button() == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
        break;
    default:
        return false;
    }
    const HWND hwnd = HwndFromWidget(m_window);
    if (!hwnd) {
        return false;
    }
    const QPoint at = m_viewport->mapTo(m_window, mouse->position().toPoint());
    // Qt's buttons() is the state after the event, so a left press carries MK_LBUTTON and the
    // matching release does not.
    WPARAM keys = 0;
    keys |= (mouse->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
    keys |= (mouse->buttons() & Qt::RightButton) ? MK_RBUTTON : 0;
    keys |= (mouse->buttons() & Qt::MiddleButton) ? MK_MBUTTON : 0;
    keys |= (mouse->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0;
    keys |= (mouse->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0;
    Dispatch(hwnd, message, keys,
             MAKELPARAM(static_cast<unsigned>(at.x()), static_cast<unsigned>(at.y())));
    // The event is not consumed, so the view still does its own selecting and scrolling after the
    // window has had the message.
    return false;
}

} // namespace ui::detail
