// The base of every filter: identity, state (stopped, paused, running), the clock, the
// graph it belongs to and its pins, which derived filters supply.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/interfaces.h"
#include "platform/media/locks.h"
#include "platform/media/setup.h"

#include <string>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // `lock` is the filter lock, owned by the derived filter; it must outlive this base.
    CBaseFilter(LPCWSTR name, IUnknown* outer, CCritSec* lock, REFCLSID clsid,
                HRESULT* phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist.
    HRESULT GetClassID(CLSID* clsid) override;

    // IMediaFilter. Stop makes connected pins inactive, Pause active (from stopped), Run
    // passes the start time to every connected pin.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter.
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    // By pin name; VFW_E_NOT_FOUND (and null) for an unknown id.
    HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    // Keeps no reference on the graph (the graph holds the filter).
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMovieSetup: registers GetSetupData() with the filter mapper (S_FALSE when none).
    HRESULT Register() override;
    HRESULT Unregister() override;

    // What derived filters supply.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Sends an event to the graph's IMediaEventSink, when in a graph that has one.
    HRESULT NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to reconnect `pin` (VFW_E_NOT_IN_GRAPH when not in one).
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);
    // Stream time: the clock's time less the run's start time.
    HRESULT StreamTime(REFERENCE_TIME* time);

    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { ++m_PinVersion; }

    bool IsActive();
    bool IsStopped();
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    LPCWSTR Name() const { return m_pName.c_str(); }
    CCritSec* FilterLock() const { return m_pLock; }

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped}; // read by streaming threads
    IReferenceClock* m_pClock = nullptr;
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    std::wstring m_pName;
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pSink = nullptr; // not AddRef'd: the graph owns the filter
    LONG m_PinVersion = 1;
};
