// Window timers: one Qt timer of the dispatcher per (window, id).
#include "platform/ui/window_internal.h"

#include <QElapsedTimer>
#include <QTimerEvent>

#include <unordered_map>

namespace ui::detail {
namespace {

// The timer as its window knows it. The window's record maps id to Qt timer id and g_timers maps
// back, so both entries must be added and removed together.
struct WindowTimer {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC procedure;
};

// Qt timer id -> window timer; GUI thread only.
std::unordered_map<int, WindowTimer> g_timers;

// In milliseconds; shorter periods are raised to it. A Qt timer of 0 would fire on every pass of
// the event loop.
constexpr UINT kMinimumPeriod = 10;

// Counts from the first call, not from system start; a 32-bit DWORD wraps after about 49.7 days.
DWORD Milliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<DWORD>(clock.elapsed());
}

} // namespace

void Dispatcher::timerEvent(QTimerEvent* event) {
    // A tick with no entry belongs to no window, so its Qt timer is stopped instead of firing on.
    auto it = g_timers.find(event->timerId());
    if (it == g_timers.end()) {
        killTimer(event->timerId());
        return;
    }
    const WindowTimer timer = it->second; // the handler may kill or restart it
    if (timer.procedure) {
        timer.procedure(timer.hwnd, WM_TIMER, timer.id, Milliseconds());
    } else {
        Dispatch(timer.hwnd, WM_TIMER, timer.id, 0);
    }
}

// The map entries go even when there is no dispatcher left to kill the Qt timers.
void StopTimers(WindowRecord& record) {
    Dispatcher* dispatcher = CurrentDispatcher();
    for (const auto& [id, qtId] : record.timers) {
        g_timers.erase(qtId);
        if (dispatcher) {
            dispatcher->killTimer(qtId);
        }
    }
    record.timers.clear();
}

} // namespace ui::detail

using namespace ui::detail;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    WindowRecord* record = Find(hwnd);
    Dispatcher* dispatcher = CurrentDispatcher();
    if (!record || record->destroying || !dispatcher) {
        return 0;
    }
    // Setting an id already in use replaces its timer. The old one is gone even if the new one
    // then fails to start.
    if (auto it = record->timers.find(id); it != record->timers.end()) {
        g_timers.erase(it->second);
        dispatcher->killTimer(it->second);
        record->timers.erase(it);
    }
    const int qtId = dispatcher->startTimer(static_cast<int>(std::max(elapse, kMinimumPeriod)));
    if (qtId == 0) {
        return 0;
    }
    record->timers[id] = qtId;
    g_timers[qtId] = WindowTimer{hwnd, id, timerProc};
    // 0 means failure, so a timer with id 0 answers 1. It is still filed and reported under 0, the
    // id KillTimer has to be given.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    WindowRecord* record = Find(hwnd);
    Dispatcher* dispatcher = CurrentDispatcher();
    if (!record || !dispatcher) {
        return FALSE;
    }
    auto it = record->timers.find(id);
    if (it == record->timers.end()) {
        return FALSE;
    }
    g_timers.erase(it->second);
    dispatcher->killTimer(it->second);
    record->timers.erase(it);
    return TRUE;
}
