/*
 * Turns a time source into a reference clock that signals events and releases semaphores at set
 * times. AdviseTime and AdvisePeriodic check their arguments and pass an Advice to AddAdvice,
 * which starts the advise thread with the first one and wakes it for later ones. The thread
 * signals what is due, then sleeps until the nearest due time left. mutex_ guards the advice list,
 * the last time given out and the stop flag.
 */
#include "platform/media/system_clock.h"

#include "platform/media/wait_objects.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

CBaseReferenceClock::CBaseReferenceClock(LPCWSTR name, IUnknown* outer, HRESULT* phr)
    : CUnknown(name, outer, phr) {}

CBaseReferenceClock::~CBaseReferenceClock() {
    StopAdviseThread();
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::TimeLocked() {
    // With 500 given out last and a private time of 480, this returns 500 again, and the clock
    // stands still until the source has caught up.
    lastTime_ = std::max(lastTime_, GetPrivateTime());
    return lastTime_;
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* time) {
    if (!time)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *time = TimeLocked();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                        HEVENT event, DWORD_PTR* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    REFERENCE_TIME due = 0;
    // The test for a negative base comes first, so -baseTime cannot overflow. Base 100 with stream
    // -150 would be due at -50 and is refused; the builtin catches a sum too large for 64 bits.
    if (!event || baseTime < 0 || streamTime < -baseTime ||
        __builtin_add_overflow(baseTime, streamTime, &due))
        return E_INVALIDARG;
    return AddAdvice({0, due, 0, event}, cookie);
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                            HSEMAPHORE semaphore, DWORD_PTR* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!semaphore || startTime < 0 || periodTime <= 0)
        return E_INVALIDARG;
    return AddAdvice({0, startTime, periodTime, semaphore}, cookie);
}

HRESULT CBaseReferenceClock::AddAdvice(Advice advice, DWORD_PTR* cookie) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return E_UNEXPECTED;
    // Counting starts at 1, so the 0 stored in *cookie on a failure matches no advice.
    advice.cookie = ++lastCookie_;
    advices_.push_back(advice);
    *cookie = advice.cookie;
    if (!thread_.joinable())
        thread_ = std::thread([this] { AdviseThread(); });
    // The thread may be asleep until a later due time than the new one, so it has to work out the
    // nearest again.
    wake_.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(advices_.begin(), advices_.end(),
                           [&](const Advice& a) { return a.cookie == cookie; });
    if (it == advices_.end())
        return S_FALSE;
    // The thread is not woken: at worst it wakes for the removed time, finds nothing due and
    // sleeps again.
    advices_.erase(it);
    return S_OK;
}

void CBaseReferenceClock::TriggerThread() {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

void CBaseReferenceClock::StopAdviseThread() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        // Taken out under the lock but joined after it is released, because the advise thread
        // needs mutex_ to see stopping_ and leave. A second call, as from the base destructor
        // after a derived one, finds nothing to join.
        thread = std::move(thread_);
    }
    if (thread.joinable())
        thread.join();
}

void CBaseReferenceClock::AdviseThread() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const REFERENCE_TIME now = TimeLocked();
        REFERENCE_TIME next = std::numeric_limits<REFERENCE_TIME>::max();
        // Signalled under the lock, so that Unadvise's return means "no more signals".
        for (auto it = advices_.begin(); it != advices_.end();) {
            if (it->due <= now) {
                if (it->period == 0) {
                    media::Event::FromHandle(it->handle)->Set();
                    it = advices_.erase(it);
                    continue;
                }
                media::Semaphore::FromHandle(it->handle)->Release(1);
                // A late periodic advice skips the periods it missed.
                const REFERENCE_TIME missed = (now - it->due) / it->period;
                // Due 100, period 50, now 230: two periods were missed, so due becomes 250 and the
                // semaphore was released once, not three times.
                it->due += (missed + 1) * it->period;
            }
            next = std::min(next, it->due);
            ++it;
        }
        if (next == std::numeric_limits<REFERENCE_TIME>::max()) {
            wake_.wait(lock);
        } else {
            // Clock time is taken to pass at the rate of real time; the loop checks again.
            const REFERENCE_TIME wait = std::max<REFERENCE_TIME>(next - now, 10000);
            // Units of 100 ns divided by 10 give microseconds. The wait is at least 10000 units (1
            // ms), so that a very near due time does not make the loop spin.
            wake_.wait_for(lock, std::chrono::microseconds(wait / 10));
        }
    }
}

CSystemClock::CSystemClock(IUnknown* outer, HRESULT* phr)
    : CBaseReferenceClock(L"system clock", outer, phr) {}

CSystemClock::~CSystemClock() {
    StopAdviseThread();
}

REFERENCE_TIME CSystemClock::GetPrivateTime() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

CUnknown* CSystemClock::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* clock = new (std::nothrow) CSystemClock(outer, phr);
    if (!clock && phr)
        *phr = E_OUTOFMEMORY;
    return clock;
}

namespace media {

HRESULT CreateSystemClock(IReferenceClock** clock) {
    if (!clock)
        return E_POINTER;
    *clock = nullptr;
    HRESULT hr = S_OK;
    CUnknown* made = CSystemClock::CreateInstance(nullptr, &hr);
    if (!made)
        return hr;
    // Holds the object across the query. Afterwards the caller's interface reference keeps it
    // alive, or, if the query failed, the release below lets it go.
    made->NonDelegatingAddRef();
    hr = made->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock));
    made->NonDelegatingRelease();
    return hr;
}

} // namespace media
