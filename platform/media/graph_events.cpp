/*
 * Carries events from filter threads to the client. Notify either absorbs an event or passes it to
 * QueueLocked, which appends it, sets the event handle, wakes waiting threads and posts a window
 * message; GetEvent and WaitForCompletion take events out again through PopLocked. One mutex
 * guards the queue, the settings and the end-of-stream counts, and the handle is set and reset
 * under it, so that it matches whether the queue has items. RestartCompletion has to run before a
 * new stream's reports arrive, since completed_ otherwise holds back the next EC_COMPLETE.
 */
#include "platform/media/graph_events.h"

#include "platform/ui/window.h"

#include <chrono>

namespace media {

GraphEvents::GraphEvents() = default;
GraphEvents::~GraphEvents() = default;

// Resets the counts only: events still in the queue stay there for the client.
void GraphEvents::RestartCompletion(const std::vector<IBaseFilter*>& renderers) {
    std::lock_guard lock(mutex_);
    renderers_ = std::set<IBaseFilter*>(renderers.begin(), renderers.end());
    reported_.clear();
    unknownReports_ = 0;
    completed_ = false;
}

void GraphEvents::Notify(LONG code, LONG_PTR param1, LONG_PTR param2, bool streaming) {
    std::unique_lock lock(mutex_);
    if (code == EC_COMPLETE) {
        if (!streaming)
            return;
        // Default handling is cancelled: the renderer's report goes out unchanged and is not
        // counted.
        if (!completeHandled_) {
            QueueLocked(lock, {code, param1, param2});
            return;
        }
        auto* filter = reinterpret_cast<IBaseFilter*>(param2);
        // The sender is compared by address and never dereferenced. The set counts a renderer that
        // reports twice once; senders outside the set are counted per report.
        if (renderers_.count(filter))
            reported_.insert(filter);
        else
            ++unknownReports_;
        // With renderers A and B, two reports from A give 1 of 2 and nothing is queued; the first
        // from B gives 2 of 2 and queues the single EC_COMPLETE.
        if (!completed_ && reported_.size() + unknownReports_ >= renderers_.size()) {
            // Set before queueing, because QueueLocked lets go of the lock while it posts and
            // another report may come in meanwhile.
            completed_ = true;
            QueueLocked(lock, {EC_COMPLETE, S_OK, 0});
        }
        return;
    }
    if (code == EC_REPAINT && repaintHandled_)
        return;
    QueueLocked(lock, {code, param1, param2});
}

// Posts the notification after letting go of the lock: the window's thread takes it
// to drain the queue.
void GraphEvents::QueueLocked(std::unique_lock<std::mutex>& lock, const Item& item) {
    // With notification off the event is dropped, not kept for later.
    if (flags_ & AM_MEDIAEVENT_NONOTIFY)
        return;
    items_.push_back(item);
    nonEmpty_.Set();
    queued_.notify_all();
    // Copied under the lock, as SetNotifyWindow may change them once it is released.
    const OAHWND window = window_;
    const LONG message = message_;
    const LONG_PTR instanceData = instanceData_;
    lock.unlock();
    if (window)
        PostMessage(reinterpret_cast<HWND>(window), static_cast<UINT>(message), 0, instanceData);
    // Callers expect to hold the lock on return, but another thread may already have taken the
    // item.
    lock.lock();
}

// The wait releases the mutex, so Notify can queue meanwhile. A negative timeout waits without
// limit, 0 only looks; on false `item` is left untouched.
bool GraphEvents::PopLocked(std::unique_lock<std::mutex>& lock, Item* item, LONG msTimeout) {
    auto ready = [this] { return !items_.empty(); };
    if (msTimeout < 0)
        queued_.wait(lock, ready);
    else if (!queued_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready))
        return false;
    *item = items_.front();
    items_.pop_front();
    if (items_.empty())
        nonEmpty_.Reset();
    return true;
}

HRESULT GraphEvents::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) {
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    Item item{};
    if (!PopLocked(lock, &item, msTimeout)) {
        *code = 0;
        *param1 = *param2 = 0;
        return E_ABORT;
    }
    *code = item.code;
    *param1 = item.param1;
    *param2 = item.param2;
    return S_OK;
}

HRESULT GraphEvents::WaitForCompletion(LONG msTimeout, LONG* code) {
    if (!code)
        return E_POINTER;
    *code = 0;
    // One deadline covers the whole loop, so dropped events do not extend it: with 1000 ms, an
    // unrelated event taken after 400 ms leaves 600 for the next wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
    std::unique_lock lock(mutex_);
    for (;;) {
        LONG left = -1;
        if (msTimeout >= 0) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Clamped to 0, because PopLocked would read a negative rest as no limit.
            left = remaining.count() > 0 ? static_cast<LONG>(remaining.count()) : 0;
        }
        Item item{};
        if (!PopLocked(lock, &item, left))
            return E_ABORT;
        if (item.code == EC_COMPLETE || item.code == EC_ERRORABORT || item.code == EC_USERABORT) {
            *code = item.code;
            return S_OK;
        }
    }
}

// Only these two codes have default handling to switch. The change applies to later Notify calls,
// not to events already queued.
HRESULT GraphEvents::CancelDefaultHandling(LONG code) {
    std::lock_guard lock(mutex_);
    if (code == EC_COMPLETE)
        completeHandled_ = false;
    else if (code == EC_REPAINT)
        repaintHandled_ = false;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT GraphEvents::RestoreDefaultHandling(LONG code) {
    std::lock_guard lock(mutex_);
    if (code == EC_COMPLETE)
        completeHandled_ = true;
    else if (code == EC_REPAINT)
        repaintHandled_ = true;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT GraphEvents::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
    std::unique_lock lock(mutex_);
    window_ = window;
    message_ = message;
    instanceData_ = instanceData;
    // Events queued before the window was given are announced now.
    const bool pending = !items_.empty();
    // Released before posting, as in QueueLocked. One message stands for all pending events.
    lock.unlock();
    if (window && pending)
        PostMessage(reinterpret_cast<HWND>(window), static_cast<UINT>(message), 0, instanceData);
    return S_OK;
}

HRESULT GraphEvents::SetNotifyFlags(LONG flags) {
    if (flags & ~AM_MEDIAEVENT_NONOTIFY)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    flags_ = flags;
    if (flags & AM_MEDIAEVENT_NONOTIFY) {
        // Turning notification off also discards what is pending, and the handle is reset to match
        // the empty queue.
        items_.clear();
        nonEmpty_.Reset();
    }
    return S_OK;
}

LONG GraphEvents::NotifyFlags() {
    std::lock_guard lock(mutex_);
    return flags_;
}

} // namespace media
