/*
 * Implements an event as a flag and a semaphore as a count, each guarded by its own mutex and
 * paired with a condition variable. Both Wait methods go through WaitFor, which rechecks the state
 * after a wake-up, so a spurious one lets nobody through.
 */
#include "platform/media/wait_objects.h"

#include <chrono>

namespace media {

namespace {

template <typename Predicate>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD milliseconds,
             Predicate ready) {
    if (milliseconds == kInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

} // namespace

void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    if (manual_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, changed_, milliseconds, [this] { return set_; }))
        return false;
    // The lock is still held from the check, so no other waiter can see the event set before it is
    // cleared.
    if (!manual_)
        set_ = false;
    return true;
}

bool Event::IsSet() {
    std::lock_guard lock(mutex_);
    return set_;
}

void Semaphore::Release(LONG count) {
    std::lock_guard lock(mutex_);
    count_ += count;
    // With a count of 0 and five waiters, Release(3) wakes them all; three take a unit and two
    // wait on.
    changed_.notify_all();
}

bool Semaphore::Wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, changed_, milliseconds, [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

LONG Semaphore::Count() {
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace media
