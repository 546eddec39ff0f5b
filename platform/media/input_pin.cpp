/*
 * Receives media samples for an input pin and keeps the allocator agreed for its connection.
 * Receive first asks CheckStreaming whether samples may flow, then checks any type change the
 * sample carries; a refused type sets m_bRunTimeError, which blocks further samples until EndFlush
 * or Inactive clears it. The pin owns one reference on m_pAllocator, gained in GetAllocator or
 * NotifyAllocator and given up in BreakConnect or the destructor.
 */
#include "platform/media/input_pin.h"

#include "platform/media/allocator.h"
#include "platform/media/base_filter.h"

CBaseInputPin::CBaseInputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        CUnknown* made = CMemAllocator::CreateInstance(nullptr, &hr);
        if (!made) {
            *allocator = nullptr;
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        // This temporary reference keeps the object alive during the query. Releasing it
        // afterwards leaves m_pAllocator with the only reference, or lets the object go when the
        // query failed.
        made->NonDelegatingAddRef();
        hr = made->NonDelegatingQueryInterface(IID_IMemAllocator,
                                               reinterpret_cast<void**>(&m_pAllocator));
        made->NonDelegatingRelease();
        if (FAILED(hr)) {
            *allocator = nullptr;
            return hr;
        }
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The new reference comes before the old release because both may be the same allocator, whose
    // count could otherwise reach zero.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly != FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) {
    return E_NOTIMPL;
}

// The order of the tests decides the answer: a pin that is flushing and has also failed answers
// S_FALSE, not the runtime error.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    // Compared with S_OK, not FAILED, because the S_FALSE of a flush must stop the sample too.
    if (hr != S_OK)
        return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        hr = CheckMediaType(&type);
        if (hr != S_OK) {
            // The stream cannot go on in a type this pin refuses.
            m_bRunTimeError = true;
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

// Stops at the first sample not answered with S_OK, leaving it out of the count: if the third of
// four gets S_FALSE, processed is 2 and S_FALSE is returned.
HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() {
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Decommits the allocator but keeps it, since the connection outlives a stop; BreakConnect is what
// drops it.
HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = false;
    if (m_pAllocator)
        m_pAllocator->Decommit();
    m_bFlushing = false;
    return S_OK;
}
