/*
 * Drives a filter's pins through state changes and answers the graph's questions about the filter.
 * State calls take the filter lock and walk the pins supplied by GetPinCount and GetPin, passing
 * over null and unconnected ones; m_State changes only after that walk. The start time kept by Run
 * is what StreamTime later subtracts from the clock. Joining a graph fills the graph and sink
 * pointers that NotifyEvent and ReconnectPin go through, so before that the first does nothing and
 * the second fails.
 */
#include "platform/media/base_filter.h"

#include "platform/com/runtime.h"
#include "platform/media/base_pin.h"
#include "platform/media/enumerators.h"
#include "platform/media/filter_mapper.h"
#include "platform/media/media_guids.h"

#include <new>

CBaseFilter::CBaseFilter(LPCWSTR name, IUnknown* outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* phr)
    : CUnknown(name, outer, phr), m_clsid(clsid), m_pLock(lock) {}

// The clock is released here because SetSyncSource took a reference on it; the graph and sink
// pointers hold none, so they are left alone.
CBaseFilter::~CBaseFilter() {
    if (m_pClock) {
        m_pClock->Release();
        m_pClock = nullptr;
    }
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// A pin that fails does not end the walk: the rest are still made inactive, the first failure is
// what gets returned, and the state becomes Stopped either way. On a filter already stopped no pin
// is called.
HRESULT CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from Stopped. From Running the pins hear nothing and
    // only the state changes.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    // Stored before any pin is told to run, so a pin that starts streaming at once already gets
    // the new base from StreamTime. On a filter that is already running, this is all the call
    // changes.
    m_tStart = start;
    if (m_State == State_Stopped) {
        // Pins must be active before they run, so a stopped filter passes through Pause first.
        // Pause takes the filter lock again on the same thread, so that lock has to be recursive.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD /*milliSecsTimeout*/, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

// The new clock gets its reference before the old one is released, so setting the same clock again
// cannot destroy it in between. Null leaves the filter without a clock, and StreamTime then
// returns VFW_E_NO_CLOCK.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

// In units of 100 ns: with a start of 20,000,000 and a clock reading of 50,000,000 the result is
// 30,000,000, three seconds into the run. A reading before the start gives a negative time.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time) {
    if (!time)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    *time = now - m_tStart;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    auto* pins = new (std::nothrow) CEnumPins(this);
    if (!pins) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumPins*>(pins), reinterpret_cast<void**>(ppEnum));
}

// Matches the whole name, case included, and the first match wins, so pins sharing a name can't be
// told apart here. The id is the same string that CBasePin::QueryId gives out. The caller owns a
// reference on the pin returned.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** ppPin) {
    if (!id || !ppPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && std::wstring_view(pin->Name()) == id) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info)
        return E_POINTER;
    media::CopyWide(info->achName, MAX_FILTER_NAME, m_pName);
    // The caller receives a reference on the graph, when there is one, and must release it.
    info->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    // Cleared first, so that a graph without an event sink, or leaving the graph with null,
    // doesn't leave the previous graph's sink in use.
    m_pSink = nullptr;
    if (graph) {
        // Held without a reference, as the graph is.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(
                graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) &&
            sink) {
            m_pSink = sink;
            sink->Release();
        }
        m_pName = name ? name : L"";
    } else {
        m_pName.clear();
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* /*vendorInfo*/) {
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return S_OK;
    // A completion event sent without a second parameter gets this filter's IBaseFilter pointer,
    // so the receiver can tell which filter finished.
    if (eventCode == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(eventCode, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* /*type*/) {
    if (!m_pGraph)
        return VFW_E_NOT_IN_GRAPH;
    return m_pGraph->Reconnect(pin);
}

// Takes the filter lock, so it waits for a state change in progress to finish. IsStopped reads the
// atomic state without locking, so a pin can call it while holding its own lock.
bool CBaseFilter::IsActive() {
    CAutoLock lock(m_pLock);
    return m_State == State_Paused || m_State == State_Running;
}

bool CBaseFilter::IsStopped() {
    return m_State == State_Stopped;
}

namespace {

// Prefers the mapper registered with COM and falls back to the one built into this code when COM
// can't supply it.
HRESULT CreateMapper(IFilterMapper2** mapper) {
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(mapper));
    if (FAILED(hr))
        hr = media::CreateFilterMapper(mapper);
    return hr;
}

} // namespace

HRESULT CBaseFilter::Register() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    REGFILTER2 data{};
    // Version 1 tells the mapper that the union in REGFILTER2 holds cPins and rgPins, the older
    // pin layout.
    data.dwVersion = 1;
    data.dwMerit = setup->dwMerit;
    data.cPins = setup->nPins;
    data.rgPins = setup->lpPin;
    hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr,
                                &CLSID_LegacyAmFilterCategory, nullptr, &data);
    mapper->Release();
    return hr;
}

HRESULT CBaseFilter::Unregister() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // Category and class id have to be the ones Register used, or the entry isn't found.
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
    mapper->Release();
    return hr;
}
