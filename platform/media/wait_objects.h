// Objects a thread waits on: the event a clock signals at a time (HEVENT) and the
// semaphore it releases once per period (HSEMAPHORE). Filters own them; a handle is the
// object's address (Handle()), valid while the object lives. Unadvise a clock's advice
// before destroying the object it signals.
#pragma once

#include "platform/media/interfaces.h"

#include <condition_variable>
#include <mutex>

namespace media {

inline constexpr DWORD kInfinite = 0xFFFFFFFF;

class Event {
public:
    // An auto-reset event lets one successful Wait through per Set; a manual-reset event
    // stays set until Reset.
    explicit Event(bool manualReset = false) : manual_(manualReset) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when set within `milliseconds` (kInfinite: no limit; 0: just look).
    bool Wait(DWORD milliseconds = kInfinite);
    bool IsSet();

    HEVENT Handle() { return static_cast<HEVENT>(this); }
    static Event* FromHandle(HEVENT handle) { return static_cast<Event*>(handle); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_;
    bool set_ = false;
};

class Semaphore {
public:
    explicit Semaphore(LONG initial = 0) : count_(initial) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Release(LONG count = 1);
    // True when a unit was taken within `milliseconds`.
    bool Wait(DWORD milliseconds = kInfinite);
    LONG Count();

    HSEMAPHORE Handle() { return static_cast<HSEMAPHORE>(this); }
    static Semaphore* FromHandle(HSEMAPHORE handle) { return static_cast<Semaphore*>(handle); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    LONG count_;
};

} // namespace media
