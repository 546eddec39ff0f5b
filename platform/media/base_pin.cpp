/*
 * Negotiates and holds a pin's connection to another pin. Connect on one pin settles on candidate
 * types through AgreeMediaType and TryMediaTypes, and AttemptConnection tries each one, calling
 * ReceiveConnection on the other pin to do its half. Both halves check, record the peer and type,
 * then complete, and a failure undoes those steps. Derived pins take part through CheckMediaType,
 * CheckConnect, SetMediaType, CompleteConnect and BreakConnect. Whether the filter is stopped
 * decides if connecting or disconnecting is allowed.
 */
#include "platform/media/base_pin.h"

#include "platform/media/base_filter.h"
#include "platform/media/enumerators.h"

#include <new>

CBasePin::CBasePin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* /*phr*/,
                   LPCWSTR pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_pName(pinName ? pinName : L""), m_dir(direction),
      m_pLock(lock), m_pFilter(filter) {}

CBasePin::~CBasePin() {
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin's references are its filter's.
ULONG CBasePin::NonDelegatingAddRef() {
    // Counting on the filter means a held pin keeps its whole filter alive, and the pin itself is
    // never destroyed by its own count.
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

bool CBasePin::IsStopped() const {
    return m_pFilter->IsStopped();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    // A connection made while the graph is active is refused unless the derived pin has set the
    // flag that permits it.
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    CMediaType partial;
    if (type && FAILED(partial.Set(*type)))
        return E_OUTOFMEMORY;
    const HRESULT hr = AgreeMediaType(receivePin, type ? &partial : nullptr);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

// A full type gets one attempt and its result is final. A partial or null type goes through the
// lists of both pins, with the partial one acting as a filter.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    if (type && !type->IsPartiallySpecified())
        return AttemptConnection(receivePin, type);

    // Each pin's own list, the receiver's first unless this pin prefers its own.
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 compares true with false and takes the receiver's
        // list, and pass 1 compares false with false and takes this pin's own. With the flag true
        // the order is reversed.
        const bool mine = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(receivePin, type, types);
        types->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        // A more telling error replaces the general one but doesn't stop the second list from
        // being tried.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
    // The enumerator may have been read already, so it is rewound to offer its types from the
    // first one.
    if (FAILED(types->Reset()))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            break;
        CMediaType candidate(*next);
        // The candidate is a copy, so the enumerator's structure is freed before the attempt,
        // whichever way the loop goes on.
        DeleteMediaType(next);
        if (partial && !candidate.MatchesPartial(partial))
            continue;
        const HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return S_OK;
        // A reason other than the type itself (an allocator refusing, say) is reported.
        if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != VFW_E_NO_ACCEPTABLE_TYPES)
            failure = hr;
    }
    return failure;
}

// Runs the connecting side's half for one type. On failure the pin is left unconnected, so
// TryMediaTypes can go straight on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // Called even though nothing is connected yet, so a derived pin can let go of whatever its
        // CheckConnect picked up.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    // Anything but S_OK is a refusal. S_FALSE counts as success to SUCCEEDED, so it is turned into
    // VFW_E_TYPE_NOT_ACCEPTED here; otherwise the caller would take the pin as connected.
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Recorded before SetMediaType and CompleteConnect, so overrides of those can already use the
    // peer.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // By now the receiver has recorded the connection, so it must be told to drop it, or
            // it would refuse the next attempt as already connected.
            receivePin->Disconnect();
        }
    }
    // BreakConnect comes before the release so that an override can still reach the peer.
    BreakConnect();
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    m_mt.InitMediaType();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving half, called by the other pin's AttemptConnection. It judges the one type offered
// and never looks for another; the connecting pin does the searching.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    if (FAILED(offered.Set(*type))) {
        BreakConnect();
        return E_OUTOFMEMORY;
    }
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return hr;
}

HRESULT CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Takes no lock and checks no state: the caller must do both, as Disconnect does. Returns S_FALSE
// when there was nothing to disconnect. If BreakConnect fails, the peer and type are kept and the
// pin stays connected.
HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected)
        return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info)
        return E_POINTER;
    info->pFilter = m_pFilter;
    // The caller must release the filter pointer it gets in the structure.
    m_pFilter->AddRef();
    info->dir = m_dir;
    media::CopyWide(info->achName, MAX_PIN_NAME, m_pName);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction)
        return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
    if (!id)
        return E_POINTER;
    *id = media::DuplicateWide(m_pName);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    CMediaType offered;
    if (FAILED(offered.Set(*type)))
        return E_OUTOFMEMORY;
    // Every failure becomes S_FALSE, a plain "no": a type refused with VFW_E_TYPE_NOT_ACCEPTED
    // comes back as S_FALSE, while S_OK passes through.
    const HRESULT hr = CheckMediaType(&offered);
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    auto* types = new (std::nothrow) CEnumMediaTypes(this);
    if (!types) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(types), reinterpret_cast<void**>(ppEnum));
}

HRESULT CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) {
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream() {
    return S_OK;
}

// These are the segment's times and rate. This m_tStart is separate from the filter's member of
// that name, which holds the start time of the run.
HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter* /*self*/, Quality /*q*/) {
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(m_pLock);
    // Stored without a reference, so the sink has to outlive its use by this pin.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    return m_mt.Set(*type);
}

// The base has no types to offer; a pin with preferred types overrides this.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) {
    return E_UNEXPECTED;
}

// Only opposite directions can connect: two inputs or two outputs give VFW_E_INVALID_DIRECTION.
HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    const HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr))
        return hr;
    return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) {
    return S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    // Cleared on stopping so that an error from one run doesn't carry over into the next.
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*start*/) {
    return S_OK;
}
