/*
 * Runs a fixed pool of media buffers, each wrapped in a reference-counted sample that goes back to
 * the pool instead of being deleted. A caller sets count and size, commits, takes samples with
 * GetBuffer and returns them by dropping the last reference, which leads from
 * CMediaSample::Release to ReleaseBuffer. One mutex guards the pool's state, and a condition
 * variable wakes waiting GetBuffer calls. Decommit refuses new requests at once, but the memory
 * goes only when the whole pool is home. CMemAllocator supplies that memory as one block cut into
 * aligned slices.
 */
#include "platform/media/allocator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CMediaSample::CMediaSample(LPCWSTR /*name*/, CBaseAllocator* allocator, BYTE* buffer, LONG length)
    : allocator_(allocator), buffer_(buffer), size_(length), actual_(length) {}

CMediaSample::~CMediaSample() {
    DeleteMediaType(type_);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
        return GetInterface(static_cast<IMediaSample*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    return static_cast<ULONG>(refs_.fetch_add(1) + 1);
}

ULONG CMediaSample::Release() {
    // The result is kept in a local because ReleaseBuffer may destroy this sample: after a
    // decommit, the last one to come home triggers Free. Nothing after that call may touch a
    // member.
    const LONG count = refs_.fetch_sub(1) - 1;
    if (count == 0)
        allocator_->ReleaseBuffer(this);
    return static_cast<ULONG>(count < 0 ? 0 : count);
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer)
        return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

LONG CMediaSample::GetSize() {
    return size_;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start || !end)
        return E_POINTER;
    if (!timeValid_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // With a start but no stop, the end is reported as one unit (100 ns) after the start, and the
    // success code tells the caller it is made up.
    if (!stopValid_) {
        *end = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = end_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start) {
        timeValid_ = stopValid_ = false;
        return S_OK;
    }
    timeValid_ = true;
    start_ = *start;
    stopValid_ = end != nullptr;
    if (end)
        end_ = *end;
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() {
    return sync_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync != FALSE;
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() {
    return preroll_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetPreroll(BOOL preroll) {
    preroll_ = preroll != FALSE;
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() {
    return actual_;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > size_)
        return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type)
        return E_POINTER;
    if (!type_) {
        *type = nullptr;
        return S_FALSE;
    }
    *type = CreateMediaType(type_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    // The copy is made before the old type goes, so running out of memory leaves the sample
    // unchanged. A null type just clears it.
    AM_MEDIA_TYPE* copy = nullptr;
    if (type) {
        copy = CreateMediaType(type);
        if (!copy)
            return E_OUTOFMEMORY;
    }
    DeleteMediaType(type_);
    type_ = copy;
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() {
    return discontinuity_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start || !end)
        return E_POINTER;
    if (!mediaTimeValid_)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *end = mediaEnd_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start) {
        mediaTimeValid_ = false;
        return S_OK;
    }
    if (!end)
        return E_POINTER;
    mediaTimeValid_ = true;
    mediaStart_ = *start;
    mediaEnd_ = *end;
    return S_OK;
}

void CMediaSample::SetPointer(BYTE* buffer, LONG length) {
    buffer_ = buffer;
    size_ = length;
    actual_ = length;
}

void CMediaSample::ResetProperties() {
    // Only the flags are cleared: old time values stay in the fields but can't be read while their
    // flag is false.
    timeValid_ = stopValid_ = mediaTimeValid_ = false;
    sync_ = preroll_ = discontinuity_ = false;
    actual_ = size_;
    DeleteMediaType(type_);
    type_ = nullptr;
}

CBaseAllocator::CBaseAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr)
    : CUnknown(name, outer, phr) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    std::unique_lock lock(m_mutex);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    // After a decommit with samples still out, the pool is still allocated. New sizes must wait
    // for them, because they point into the present memory.
    if (allocated_ && static_cast<LONG>(free_.size()) != static_cast<LONG>(m_samples.size()))
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // A power of two has a single bit set: 16 & 15 is 0 and passes, 12 & 11 is 8 and fails. Zero
    // and negative values are refused as well.
    if (request->cbAlign <= 0 || (request->cbAlign & (request->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    m_props = *request;
    *actual = m_props;
    m_changed = true;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *props = m_props;
    return S_OK;
}

HRESULT CBaseAllocator::Commit() {
    std::unique_lock lock(m_mutex);
    if (committed_)
        return S_OK;
    if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // A commit that follows a decommit with samples still out cancels the pending free and takes
    // up the same pool. With 3 buffers and 1 out, free_ holds 2, and the third joins it on
    // release.
    decommitPending_ = false;
    if (!allocated_ || m_changed) {
        // Properties cannot change with samples outstanding, so every sample is home.
        if (allocated_) {
            free_.clear();
            Free();
            allocated_ = false;
        }
        const HRESULT hr = Alloc();
        if (FAILED(hr)) {
            m_samples.clear();
            return hr;
        }
        free_.clear();
        for (auto& sample : m_samples)
            free_.push_back(sample.get());
        allocated_ = true;
        m_changed = false;
    }
    committed_ = true;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
    std::unique_lock lock(m_mutex);
    if (!committed_)
        return S_OK;
    // This must be false before the waiters wake, since they test it again and would otherwise go
    // back to sleep.
    committed_ = false;
    decommitPending_ = true;
    FreeIfIdle(lock);
    freed_.notify_all();
    return S_OK;
}

// Called with m_mutex held, which the lock parameter stands for. Decommit calls it for a pool that
// is already idle, ReleaseBuffer for the last sample to return.
void CBaseAllocator::FreeIfIdle(std::unique_lock<std::mutex>&) {
    if (decommitPending_ && allocated_ && free_.size() == m_samples.size()) {
        free_.clear();
        Free();
        allocated_ = false;
        decommitPending_ = false;
    }
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                  REFERENCE_TIME* /*end*/, DWORD flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!committed_)
                return VFW_E_NOT_COMMITTED;
            if (!free_.empty())
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            freed_.wait(lock);
        }
        taken = free_.back();
        free_.pop_back();
        // The last user's times, flags and type are wiped here, and the count is set to 1
        // directly: that one reference is the caller's.
        taken->ResetProperties();
        taken->refs_.store(1);
    }
    // Every sample out keeps its allocator alive.
    AddRef();
    *sample = taken;
    return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    {
        std::unique_lock lock(m_mutex);
        auto mine = std::find_if(m_samples.begin(), m_samples.end(),
                                 [&](const auto& s) { return s.get() == sample; });
        if (mine == m_samples.end())
            return E_INVALIDARG;
        free_.push_back(mine->get());
        FreeIfIdle(lock);
        freed_.notify_one();
    }
    // Drops the reference GetBuffer took. It may be the last one and destroy the allocator, so it
    // comes after the block that holds m_mutex has ended.
    Release();
    return S_OK;
}

bool CBaseAllocator::IsCommitted() {
    std::lock_guard lock(m_mutex);
    return committed_;
}

LONG CBaseAllocator::FreeCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<LONG>(free_.size());
}

CMemAllocator::CMemAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr) {}

// memory_ is a member of this class and would be destroyed before the base's m_samples, so the
// samples go first and none is left pointing at freed memory.
CMemAllocator::~CMemAllocator() {
    m_samples.clear();
}

CUnknown* CMemAllocator::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* allocator = new (std::nothrow) CMemAllocator(L"CMemAllocator", outer, phr);
    if (!allocator && phr)
        *phr = E_OUTOFMEMORY;
    return allocator;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    ALLOCATOR_PROPERTIES adjusted = *request;
    // A zero or negative alignment skips the rounding, which would divide by it, and is refused by
    // the base class.
    if (adjusted.cbAlign > 0 && adjusted.cbBuffer > 0) {
        // Whole samples (prefix and data) stay aligned one after another.
        const int64_t unit = int64_t{adjusted.cbBuffer} + adjusted.cbPrefix;
        // For cbBuffer 1000, cbPrefix 4 and cbAlign 16, the unit of 1004 rounds up to 1008 and
        // cbBuffer becomes 1004, which the caller sees in actual. The 64-bit sums keep sizes near
        // the LONG limit from overflowing.
        const int64_t rounded = (unit + adjusted.cbAlign - 1) / adjusted.cbAlign * adjusted.cbAlign;
        if (rounded - adjusted.cbPrefix > std::numeric_limits<LONG>::max())
            return E_OUTOFMEMORY;
        adjusted.cbBuffer = static_cast<LONG>(rounded - adjusted.cbPrefix);
    }
    return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CMemAllocator::Alloc() {
    const size_t unit = static_cast<size_t>(m_props.cbBuffer) + m_props.cbPrefix;
    const size_t count = static_cast<size_t>(m_props.cBuffers);
    const size_t align = static_cast<size_t>(m_props.cbAlign);
    if (unit != 0 && count > (std::numeric_limits<size_t>::max() - align) / unit)
        return E_OUTOFMEMORY;
    // Not zeroed: a sample is written before it is read, and untouched pages cost nothing.
    memory_.reset(new (std::nothrow) BYTE[unit * count + align]);
    if (!memory_)
        return E_OUTOFMEMORY;
    // The first sample's data (after its prefix) on an aligned address.
    auto base = reinterpret_cast<uintptr_t>(memory_.get()) + m_props.cbPrefix;
    // Moving up to the next aligned address uses at most align - 1 bytes, which the extra align
    // bytes in the block cover. As the unit is a multiple of align, later samples line up too:
    // with a unit of 1008, offsets 16 and 1024 are both multiples of 16.
    base = (base + align - 1) / align * align;
    BYTE* data = memory_.get() + (base - reinterpret_cast<uintptr_t>(memory_.get()));
    m_samples.clear();
    for (size_t i = 0; i < count; ++i) {
        auto sample = std::unique_ptr<CMediaSample>(
            new (std::nothrow) CMediaSample(L"sample", this, data + i * unit, m_props.cbBuffer));
        if (!sample) {
            m_samples.clear();
            memory_.reset();
            return E_OUTOFMEMORY;
        }
        m_samples.push_back(std::move(sample));
    }
    return S_OK;
}

void CMemAllocator::Free() {
    m_samples.clear();
    memory_.reset();
}
