// Reference clocks: the advise machinery every clock shares (CBaseReferenceClock) and the
// system clock on the monotonic time of the machine (CLSID_SystemClock), the graph's
// clock when no filter offers one.
//
// Advise handles: AdviseTime's HEVENT is a media::Event's Handle() and AdvisePeriodic's
// HSEMAPHORE a media::Semaphore's Handle() (media/wait_objects.h). The clock signals the
// event once when its time reaches base + stream time, and releases the semaphore at the
// start time and every period after it, until Unadvise. After Unadvise returns the clock
// no longer touches the object.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/interfaces.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    CBaseReferenceClock(LPCWSTR name, IUnknown* outer, HRESULT* phr = nullptr);
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Never goes back, even when GetPrivateTime does.
    HRESULT GetTime(REFERENCE_TIME* time) override;
    // E_INVALIDARG for a null event or a negative due time; E_POINTER for a null cookie.
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                       DWORD_PTR* cookie) override;
    // E_INVALIDARG for a null semaphore, a negative start or a period that is not positive.
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                           HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    // S_OK when the advice was pending, S_FALSE when unknown (or a one-shot already done).
    HRESULT Unadvise(DWORD_PTR cookie) override;

    // The clock's own time in 100 ns units. Called from the advise thread too.
    virtual REFERENCE_TIME GetPrivateTime() = 0;

protected:
    // Wakes the advise thread to look at the time again (for clocks whose time can jump).
    void TriggerThread();
    // A derived clock's destructor calls this first: the advise thread calls
    // GetPrivateTime, which must not run while the derived object goes away.
    void StopAdviseThread();

private:
    struct Advice {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period; // 0: one-shot (event), else periodic (semaphore)
        void* handle;
    };

    REFERENCE_TIME TimeLocked();
    HRESULT AddAdvice(Advice advice, DWORD_PTR* cookie);
    void AdviseThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Advice> advices_;
    DWORD_PTR lastCookie_ = 0;
    REFERENCE_TIME lastTime_ = 0;
    std::thread thread_;
    bool stopping_ = false;
};

class CSystemClock final : public CBaseReferenceClock {
public:
    CSystemClock(IUnknown* outer, HRESULT* phr);
    ~CSystemClock() override;

    // The machine's monotonic clock (CLOCK_MONOTONIC), in 100 ns units.
    REFERENCE_TIME GetPrivateTime() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
};

namespace media {

// A new system clock (AddRef'd).
HRESULT CreateSystemClock(IReferenceClock** clock);

} // namespace media
