/*
 * Pushes samples downstream from a thread of the pin's own. Active starts the thread, which loops
 * through getting a free sample, FillBuffer and Deliver until it is stopped, the data ends or
 * downstream refuses; Inactive stops and joins it. The samples come from a CSourceAllocator that
 * DecideAllocator always installs, because only its samples can be enlarged later through
 * EnsureSampleSize.
 */
#include "platform/media/source_stream.h"

#include "platform/media/base_filter.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// A sample that owns its block: prefix, alignment slack and data.
class OwnedSample : public CMediaSample {
public:
    OwnedSample(CBaseAllocator* allocator)
        : CMediaSample(L"source sample", allocator, nullptr, 0) {}

    // Used for the first allocation and for growing. The old block is freed and its contents are
    // not copied, so earlier data pointers become invalid.
    bool Resize(LONG bytes, LONG prefix, LONG align) {
        const size_t total = size_t(bytes) + size_t(prefix) + size_t(align);
        // Not zeroed: a sample is written before it is read, and untouched pages cost nothing.
        std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[total]);
        if (!block)
            return false;
        auto data = reinterpret_cast<uintptr_t>(block.get()) + prefix;
        // Rounds up to the next multiple of align: address 1000 with prefix 10 and align 16 gives
        // 1010, then 1025 / 16 * 16 = 1024. The move is at most align - 1 bytes, which the slack
        // in total covers.
        data = (data + align - 1) / align * align;
        storage_ = std::move(block);
        SetPointer(reinterpret_cast<BYTE*>(data), bytes);
        return true;
    }

private:
    std::unique_ptr<BYTE[]> storage_;
};

} // namespace

CSourceAllocator::CSourceAllocator(LPCWSTR name, HRESULT* phr)
    : CBaseAllocator(name, nullptr, phr) {}

CSourceAllocator::~CSourceAllocator() {
    m_samples.clear();
}

// All or nothing: if one block cannot be had, those already made are dropped too.
HRESULT CSourceAllocator::Alloc() {
    m_samples.clear();
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
        auto sample = std::make_unique<OwnedSample>(this);
        if (!sample->Resize(m_props.cbBuffer, m_props.cbPrefix, m_props.cbAlign)) {
            m_samples.clear();
            return E_OUTOFMEMORY;
        }
        m_samples.push_back(std::move(sample));
    }
    return S_OK;
}

void CSourceAllocator::Free() {
    m_samples.clear();
}

// Call it before writing into the sample, since growing replaces the block. A sample that is
// already large enough is left alone, whoever owns it.
HRESULT CSourceAllocator::EnsureSampleSize(IMediaSample* sample, LONG bytes) {
    if (!sample)
        return E_POINTER;
    if (sample->GetSize() >= bytes)
        return S_OK;
    std::lock_guard lock(m_mutex);
    // Only samples found in this list were made by Alloc, which is what makes the cast to
    // OwnedSample valid.
    auto mine = std::find_if(m_samples.begin(), m_samples.end(),
                             [&](const auto& s) { return s.get() == sample; });
    if (mine == m_samples.end())
        return E_INVALIDARG;
    auto* owned = static_cast<OwnedSample*>(mine->get());
    return owned->Resize(bytes, m_props.cbPrefix, m_props.cbAlign) ? S_OK : E_OUTOFMEMORY;
}

CSourceStream::CSourceStream(LPCWSTR objectName, HRESULT* phr, CBaseFilter* filter, CCritSec* lock,
                             LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName) {}

CSourceStream::~CSourceStream() {
    RequestStop();
    JoinThread();
}

HRESULT CSourceStream::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!pin || !allocator)
        return E_POINTER;
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // Cleared first, so that after a failure EnsureSampleSize answers VFW_E_NO_ALLOCATOR instead
    // of using an earlier allocator.
    m_pOwnAllocator = nullptr;
    HRESULT hr = S_OK;
    auto* own = new (std::nothrow) CSourceAllocator(L"source allocator", &hr);
    if (!own)
        return E_OUTOFMEMORY;
    // This one reference goes to the caller on success and is released on failure; m_pOwnAllocator
    // holds none of its own.
    own->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES props{};
    pin->GetAllocatorRequirements(&props); // optional: zeros mean "no preference"
    // Resize divides by the alignment, so 0 must not reach it from here.
    if (props.cbAlign <= 0)
        props.cbAlign = 1;
    hr = DecideBufferSize(own, &props);
    if (SUCCEEDED(hr))
        hr = pin->NotifyAllocator(own, FALSE);
    if (FAILED(hr)) {
        own->NonDelegatingRelease();
        return hr;
    }
    *allocator = own; // the reference made above
    m_pOwnAllocator = own;
    return S_OK;
}

HRESULT CSourceStream::EnsureSampleSize(IMediaSample* sample, LONG bytes) {
    if (!m_pOwnAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pOwnAllocator->EnsureSampleSize(sample, bytes);
}

HRESULT CSourceStream::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    return StartThread();
}

HRESULT CSourceStream::Inactive() {
    // The order matters: the stop request comes first so a woken thread leaves its loop, and the
    // join comes last because a thread still waiting for a sample would never end.
    RequestStop();
    // Wakes a thread waiting for a free sample.
    if (m_pAllocator)
        m_pAllocator->Decommit();
    JoinThread();
    return CBaseOutputPin::Inactive();
}

HRESULT CSourceStream::StartThread() {
    // A thread that ended by itself is still joinable, and assigning over it would terminate the
    // program. Joining before m_stop is cleared also keeps an old thread from missing its stop
    // request.
    JoinThread();
    m_stop = false;
    try {
        m_thread = std::thread(&CSourceStream::ThreadProc, this);
    } catch (const std::system_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CSourceStream::JoinThread() {
    if (m_thread.joinable())
        m_thread.join();
}

void CSourceStream::ThreadProc() {
    HRESULT hr = OnThreadStartPlay();
    while (SUCCEEDED(hr) && !m_stop) {
        IMediaSample* sample = nullptr;
        // Fails once the allocator is decommitted: the pin is stopping.
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            break;
        // S_OK means a filled sample. Any other success code means the data has ended; a failure
        // is also reported as EC_ERRORABORT. Both then send end of stream, unless a stop was
        // requested meanwhile.
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            // Downstream refused (flushing, stopped, failed): stop pushing, as told.
            if (hr != S_OK)
                break;
            continue;
        }
        sample->Release();
        if (m_stop)
            break;
        if (FAILED(hr))
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
        break;
    }
    // Reached on every way out, also when OnThreadStartPlay failed and the loop never ran.
    OnThreadDestroy();
}
