/*
 * Passes each sample on untouched while letting a client look at it. The client's settings and the
 * kept bytes are shared between client calls and the streaming thread under m_mutex. Receive
 * copies what it needs under that lock, then calls the callback and delivers downstream without
 * it. The type checks force the output type to equal the input type, which is what allows the same
 * sample to be handed on.
 */
#include "platform/media/sample_grabber.h"

#include "platform/media/media_guids.h"

#include <algorithm>
#include <cstring>
#include <new>

CSampleGrabber::CSampleGrabber(IUnknown* outer, HRESULT* /*phr*/)
    : CTransformFilter(L"SampleGrabber", outer, CLSID_SampleGrabber) {}

CSampleGrabber::~CSampleGrabber() {
    if (m_callback)
        m_callback->Release();
}

CUnknown* CSampleGrabber::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CSampleGrabber(outer, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

HRESULT CSampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // The cast picks the ISampleGrabber base; the class has more than one interface base, so a
    // plain this could point at the wrong one.
    if (riid == IID_ISampleGrabber)
        return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Without a wanted type everything is accepted. Otherwise each GUID is compared on its own: a
// wanted video major type with GUID_NULL for subtype and format takes any video type.
HRESULT CSampleGrabber::CheckInputType(const CMediaType* in) {
    if (!in)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_accepted)
        return S_OK;
    const auto matches = [](const GUID& wanted, const GUID& offered) {
        return wanted == GUID_NULL || wanted == offered;
    };
    return matches(m_accepted->majortype, in->majortype) &&
                   matches(m_accepted->subtype, in->subtype) &&
                   matches(m_accepted->formattype, in->formattype)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSampleGrabber::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!in || !out)
        return E_POINTER;
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers exactly one output type, the one the input is connected with, at position 0.
HRESULT CSampleGrabber::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_pInput->CurrentMediaType());
}

HRESULT CSampleGrabber::GetOutputBufferSize(OutputBufferSize* size) {
    // Samples pass through as they come; this allocator only answers downstream's asks.
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* input = m_pInput->PeekAllocator())
        input->GetProperties(&upstream);
    // At least one buffer of one byte, even when the input has no allocator yet and both values
    // are still 0.
    size->bytes = std::max<LONG>(upstream.cbBuffer, 1);
    size->count = std::max<LONG>(upstream.cBuffers, 1);
    size->leastBytes = 1; // no buffer of it carries a sample
    return S_OK;
}

HRESULT CSampleGrabber::StartStreaming() {
    std::lock_guard lock(m_mutex);
    m_oneShotDone = false;
    return S_OK;
}

HRESULT CSampleGrabber::EndFlush() {
    {
        // The lock covers only the flag and is released before the base class runs.
        std::lock_guard lock(m_mutex);
        m_oneShotDone = false;
    }
    return CTransformFilter::EndFlush();
}

HRESULT CSampleGrabber::Receive(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    // Times are in 100 ns units: a start of 5,000,000 in a segment starting at 10,000,000 gives
    // 15,000,000 / 1e7 = 1.5 seconds.
    const double time = SUCCEEDED(sample->GetTime(&start, &stop))
                            ? double(start + m_pInput->CurrentStartTime()) / 1e7
                            : 0.0;

    ISampleGrabberCB* callback = nullptr;
    LONG which = 0;
    bool oneShot = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_oneShotDone)
            return S_FALSE;
        if (m_buffering) {
            // Kept before the callback runs, so a callback that asks GetCurrentBuffer gets the
            // bytes of the sample it is being shown.
            m_buffer.assign(data, data + std::max<LONG>(length, 0));
            m_haveBuffer = true;
        }
        // The extra reference keeps the callback alive if SetCallback replaces it during the call.
        // Calling it outside the lock matters because m_mutex is not recursive: a callback that
        // changes a setting would otherwise deadlock.
        callback = m_callback;
        if (callback)
            callback->AddRef();
        which = m_whichMethod;
        oneShot = m_oneShot;
        // Set before the callback and delivery. SetOneShot does not clear it; only StartStreaming
        // and EndFlush do.
        if (oneShot)
            m_oneShotDone = true;
    }
    if (callback) {
        if (which == 0)
            callback->SampleCB(time, sample);
        else
            callback->BufferCB(time, data, length);
        callback->Release();
    }
    HRESULT hr = m_pOutput->Deliver(sample);
    if (oneShot) {
        // End of stream must follow the sample it closes. The S_FALSE then tells the sender to
        // stop, whatever Deliver answered.
        m_pOutput->DeliverEndOfStream();
        return S_FALSE;
    }
    return hr;
}

HRESULT CSampleGrabber::SetOneShot(BOOL oneShot) {
    std::lock_guard lock(m_mutex);
    m_oneShot = oneShot != FALSE;
    return S_OK;
}

HRESULT CSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    std::lock_guard lock(m_mutex);
    if (!type) {
        m_accepted.reset();
        return S_OK;
    }
    // Copied first, so a failed copy leaves the previous restriction in place. The new one affects
    // later CheckInputType calls only.
    CMediaType copy;
    if (FAILED(copy.Set(*type)))
        return E_OUTOFMEMORY;
    m_accepted = std::move(copy);
    return S_OK;
}

HRESULT CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    // The connection belongs to the filter, so its lock is taken here rather than m_mutex.
    CAutoLock lock(&m_csFilter);
    if (!m_pInput || !m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &m_pInput->CurrentMediaType());
}

HRESULT CSampleGrabber::SetBufferSamples(BOOL buffer) {
    std::lock_guard lock(m_mutex);
    m_buffering = buffer != FALSE;
    return S_OK;
}

HRESULT CSampleGrabber::GetCurrentBuffer(LONG* bufferSize, LONG* buffer) {
    if (!bufferSize)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_buffering)
        return E_INVALIDARG;
    if (!m_haveBuffer)
        return VFW_E_WRONG_STATE;
    const LONG needed = static_cast<LONG>(m_buffer.size());
    if (!buffer) {
        *bufferSize = needed;
        return S_OK;
    }
    // Sizes are in bytes although the buffer is typed LONG: 10 kept bytes need *bufferSize to be
    // at least 10. When it is too small, *bufferSize is left as it was.
    if (*bufferSize < needed)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, m_buffer.data(), m_buffer.size());
    *bufferSize = needed;
    return S_OK;
}

HRESULT CSampleGrabber::GetCurrentSample(IMediaSample** sample) {
    if (sample)
        *sample = nullptr;
    return E_NOTIMPL;
}

HRESULT CSampleGrabber::SetCallback(ISampleGrabberCB* callback, LONG whichMethod) {
    // 0 selects SampleCB and 1 BufferCB; with a null callback the number is not checked.
    if (callback && whichMethod != 0 && whichMethod != 1)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    // The new callback is referenced before the old one is released, so setting the same callback
    // again cannot destroy it in between.
    if (callback)
        callback->AddRef();
    if (m_callback)
        m_callback->Release();
    m_callback = callback;
    m_whichMethod = whichMethod;
    return S_OK;
}
