/*
 * Holds the window records by handle and carries each window from Register to Remove. Register
 * ties a widget to its record through g_widgets, a deletion watch and the dispatcher's event
 * filter; Dispatch then brings messages to the record's procedure. Destroy and WidgetDeleted both
 * set `destroying` and end in DestroyTree, which removes the record last. g_mutex is released
 * before a window procedure runs, because the procedure may call back into functions that lock it.
 */
#include "platform/ui/window_internal.h"

#include <QCoreApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace ui::detail {
namespace {

// Guards the record table and the dispatcher pointer: other threads look handles up
// (IsWindow, PostMessage); only the GUI thread adds and removes records.
std::mutex g_mutex;
std::unordered_map<HWND, std::unique_ptr<WindowRecord>> g_records;
Dispatcher* g_dispatcher = nullptr;
std::atomic<QThread*> g_guiThread{nullptr};

// GUI thread only.
std::unordered_map<const QObject*, HWND> g_widgets;
std::unordered_map<HWND, QMetaObject::Connection> g_deletionWatch;

// Handles are never reused, so a stale one stays invalid for good.
std::atomic<uintptr_t> g_nextHandle{0x10000};

// Yields 0x10000, 0x10004, 0x10008 and so on; Children relies on the rising order, and zero stays
// free to mean no window.
HWND NewHandle() {
    return reinterpret_cast<HWND>(g_nextHandle.fetch_add(4));
}

void WidgetDeleted(HWND hwnd);

// Takes the record out of the table; the widget (if any) is hidden and deleted later.
void Remove(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return;
    }
    StopTimers(*record);
    for (ModalLoop* modal : record->modalLoops) {
        modal->loop.exit();
    }
    record->modalLoops.clear();
    QPointer<QWidget> widget = record->widget;
    if (auto watch = g_deletionWatch.find(hwnd); watch != g_deletionWatch.end()) {
        QObject::disconnect(watch->second);
        g_deletionWatch.erase(watch);
    }
    // Declared outside the locked block so that the record, and whatever its procedure captured,
    // is destroyed after g_mutex is released; a captured object's destructor may call back into
    // the registry.
    std::unique_ptr<WindowRecord> owned;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_records.find(hwnd);
        owned = std::move(it->second);
        g_records.erase(it);
    }
    if (widget) {
        g_widgets.erase(widget.data());
        if (g_dispatcher) {
            widget->removeEventFilter(g_dispatcher);
        }
        if (owned->ownsWidget) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

// The child list is taken after WM_DESTROY, so it reflects windows the handler made or destroyed.
// The record can still be found during WM_NCDESTROY. A child that went away meanwhile makes
// Destroy answer false and is passed over.
void DestroyTree(HWND hwnd) {
    Dispatch(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : Children(hwnd)) {
        Destroy(child);
    }
    Dispatch(hwnd, WM_NCDESTROY, 0, 0);
    Remove(hwnd);
}

// The widget went away under the window (deleted by its parent widget or its maker):
// the window is destroyed as DestroyWindow would, without a widget to delete.
void WidgetDeleted(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return;
    }
    g_widgets.erase(record->widget.data());
    record->widget = nullptr;
    // The teardown already running finishes the job; with `widget` now null, its Remove has no
    // widget to hide or delete.
    if (record->destroying) {
        return;
    }
    record->destroying = true;
    DestroyTree(hwnd);
}

} // namespace

// The dispatcher's own thread becomes the GUI thread. After a null, OnGuiThread is false
// everywhere and Find answers null, so windows have to be destroyed before that.
void InstallDispatcher(Dispatcher* dispatcher) {
    std::lock_guard lock(g_mutex);
    g_dispatcher = dispatcher;
    g_guiThread = dispatcher ? dispatcher->thread() : nullptr;
}

Dispatcher* CurrentDispatcher() {
    std::lock_guard lock(g_mutex);
    return g_dispatcher;
}

bool OnGuiThread() {
    QThread* gui = g_guiThread.load();
    return gui && QThread::currentThread() == gui;
}

bool Exists(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    return hwnd && g_records.count(hwnd) != 0;
}

// One lock spans the check and the post, so neither the record nor the dispatcher pointer can go
// in between. postEvent takes ownership of the event, hence release(); on the false path the
// unique_ptr deletes it.
bool PostIfWindow(HWND hwnd, std::unique_ptr<QEvent> event) {
    std::lock_guard lock(g_mutex);
    if (!hwnd || !g_dispatcher || g_records.count(hwnd) == 0) {
        return false;
    }
    QCoreApplication::postEvent(g_dispatcher, event.release());
    return true;
}

bool PostToDispatcher(std::unique_ptr<QEvent> event) {
    std::lock_guard lock(g_mutex);
    if (!g_dispatcher) {
        return false;
    }
    QCoreApplication::postEvent(g_dispatcher, event.release());
    return true;
}

void SynchronizeWithPosters() {
    std::lock_guard lock(g_mutex);
}

// The pointer outlives the lock because only the GUI thread removes records. It is good only until
// a window procedure runs: a handler may destroy the window, so look the handle up again after
// Dispatch.
WindowRecord* Find(HWND hwnd) {
    if (!OnGuiThread()) {
        if (hwnd && g_guiThread.load()) {
            std::fprintf(stderr, "ui: window %p used outside the GUI thread; call ignored\n",
                         static_cast<void*>(hwnd));
        }
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    auto it = g_records.find(hwnd);
    return it == g_records.end() ? nullptr : it->second.get();
}

WindowRecord* FindByWidget(const QObject* widget) {
    auto it = g_widgets.find(widget);
    return it == g_widgets.end() ? nullptr : Find(it->second);
}

WindowRecord* Register(QWidget* widget, HWND parent, DWORD style, DWORD exStyle, int id,
                       WindowProcedure procedure, WindowClass windowClass) {
    Dispatcher* dispatcher = CurrentDispatcher();
    if (!OnGuiThread() || !dispatcher || !widget) {
        return nullptr;
    }
    auto record = std::make_unique<WindowRecord>();
    WindowRecord* raw = record.get();
    raw->hwnd = NewHandle();
    raw->widget = widget;
    raw->parent = parent;
    // These four bits are state that the widget holds; GetWindowLongPtr adds them back from there,
    // so a stored copy could only go stale.
    raw->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    raw->exStyle = exStyle;
    raw->id = id;
    raw->windowClass = std::move(windowClass);
    raw->procedure = std::make_shared<WindowProcedure>(std::move(procedure));
    raw->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
    if (raw->acceptFiles) {
        widget->setAcceptDrops(true);
    }
    const HWND hwnd = raw->hwnd;
    {
        std::lock_guard lock(g_mutex);
        g_records.emplace(hwnd, std::move(record));
    }
    g_widgets[widget] = hwnd;
    g_deletionWatch[hwnd] =
        QObject::connect(widget, &QObject::destroyed, dispatcher, [hwnd] { WidgetDeleted(hwnd); });
    widget->installEventFilter(dispatcher);
    return raw;
}

bool Destroy(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record || record->destroying) {
        return false;
    }
    // Set before any message goes out, so a second Destroy from inside a WM_DESTROY handler
    // answers false instead of starting another teardown.
    record->destroying = true;
    DestroyTree(hwnd);
    return true;
}

// Works in rounds, since handlers may create windows while others are destroyed. A root has no
// parent in the table; the other windows go with their parent through DestroyTree. Needs the GUI
// thread and an installed dispatcher, because Destroy does nothing without them and the loop ends
// only when no root is left.
void DestroyAll() {
    for (;;) {
        std::vector<HWND> roots;
        {
            std::lock_guard lock(g_mutex);
            for (const auto& [hwnd, record] : g_records) {
                if (!record->destroying && (!record->parent || !g_records.count(record->parent))) {
                    roots.push_back(hwnd);
                }
            }
        }
        if (roots.empty()) {
            return;
        }
        for (HWND hwnd : roots) {
            Destroy(hwnd);
        }
    }
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [hwnd, record] : g_records) {
            if (record->parent == parent) {
                children.push_back(hwnd);
            }
        }
    }
    // Handles grow with creation, so this is creation order.
    std::sort(children.begin(), children.end(), [](HWND a, HWND b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    return children;
}

LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return 0;
    }
    // A copy: the procedure may replace itself or destroy the window while it runs.
    std::shared_ptr<WindowProcedure> procedure = record->procedure;
    if (procedure && *procedure) {
        return (*procedure)(hwnd, message, wParam, lParam);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void NotifySize(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget || record->destroying) {
        return;
    }
    QWidget* widget = record->widget;
    WPARAM type = SIZE_RESTORED;
    int width = widget->width();
    int height = widget->height();
    if (widget->isWindow() && widget->isMinimized()) {
        type = SIZE_MINIMIZED;
        width = 0;
        height = 0;
    } else if (widget->isWindow() && widget->isMaximized()) {
        type = SIZE_MAXIMIZED;
    }
    if (type == record->sentSizeType && width == record->sentWidth &&
        height == record->sentHeight) {
        return;
    }
    // Recorded before Dispatch: a handler that resizes the window comes back here and must be
    // compared with the size being sent, and the record may be gone when Dispatch returns. The
    // initial type and sizes of -1 match no real state, so the first call sends.
    record->sentSizeType = type;
    record->sentWidth = width;
    record->sentHeight = height;
    Dispatch(hwnd, WM_SIZE, type, MAKELPARAM(width, height));
}

void NotifyMove(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget || record->destroying) {
        return;
    }
    QWidget* widget = record->widget;
    if (widget->isWindow() && widget->isMinimized()) {
        return;
    }
    // The client area's origin: on the screen for a top-level window, in the parent's
    // client area for a child.
    const QPoint origin = widget->isWindow() ? widget->geometry().topLeft() : widget->pos();
    // sentMove is needed beside the co-ordinates because 0, 0 is a real position that must be sent
    // the first time.
    if (record->sentMove && origin.x() == record->sentX && origin.y() == record->sentY) {
        return;
    }
    record->sentMove = true;
    record->sentX = origin.x();
    record->sentY = origin.y();
    Dispatch(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x(), origin.y()));
}

QMargins FrameMargins(const QWidget* widget) {
    if (!widget || !widget->isWindow()) {
        return {};
    }
    const QRect frame = widget->frameGeometry();
    const QRect client = widget->geometry();
    // QRect's right and bottom name the last pixel inside, but both rectangles do so and the
    // difference is exact: a frame ending at 415 around a client area ending at 407 gives 8.
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void QueryMinMaxInfo(HWND hwnd) {
    WindowRecord* record = Find(hwnd);
    if (!record || !record->widget || !record->widget->isWindow()) {
        return;
    }
    QPointer<QWidget> widget = record->widget;
    const QMargins margins = FrameMargins(widget);
    const int extraX = margins.left() + margins.right();
    const int extraY = margins.top() + margins.bottom();
    QSize screen(1920, 1080);
    if (const QScreen* s = widget->screen()) {
        screen = s->availableGeometry().size();
    }
    // Turns a client size into a whole-window size but keeps Qt's "no limit" value: with 16 extra,
    // 200 becomes 216 while QWIDGETSIZE_MAX stays as it is.
    auto whole = [](int client, int extra) {
        return client >= QWIDGETSIZE_MAX - extra ? QWIDGETSIZE_MAX : client + extra;
    };
    MINMAXINFO info{};
    info.ptMaxSize = {screen.width(), screen.height()};
    info.ptMinTrackSize = {widget->minimumWidth() + extraX, widget->minimumHeight() + extraY};
    info.ptMaxTrackSize = {whole(widget->maximumWidth(), extraX),
                           whole(widget->maximumHeight(), extraY)};
    Dispatch(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!widget) {
        return;
    }
    auto client = [](LONG whole, int extra) {
        return whole >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                        : std::max(0, static_cast<int>(whole) - extra);
    };
    const QSize minimum(client(info.ptMinTrackSize.x, extraX),
                        client(info.ptMinTrackSize.y, extraY));
    // The maximum is never below the minimum: with 16 extra, track widths of 416 (minimum) and 316
    // (maximum) give 400 and 300, and the maximum is raised to 400.
    const QSize maximum(std::max(minimum.width(), client(info.ptMaxTrackSize.x, extraX)),
                        std::max(minimum.height(), client(info.ptMaxTrackSize.y, extraY)));
    if (widget->minimumSize() != minimum) {
        widget->setMinimumSize(minimum);
    }
    if (widget->maximumSize() != maximum) {
        widget->setMaximumSize(maximum);
    }
}

} // namespace ui::detail
