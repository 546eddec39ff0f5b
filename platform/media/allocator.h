// Media samples and the allocators that hand them out. A sample whose last reference is
// released goes back to its allocator's free list; GetBuffer waits for one to come back.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/interfaces.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CBaseAllocator;

// A filter that passes its samples through lends its upstream the buffers of a downstream
// allocator of at least this many: one that downstream holds while it waits (a renderer),
// the one lent, and one to transform into should a lent sample not pass through after all
// (it carries a type change), which would otherwise wait for the very buffer it reads.
inline constexpr LONG kLentBuffersLeast = 3;

class CMediaSample : public IMediaSample {
public:
    CMediaSample(LPCWSTR name, CBaseAllocator* allocator, BYTE* buffer, LONG length);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override; // at zero the sample returns to its allocator

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL preroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

    // Points the sample at other memory (allocators that own their buffers' placement).
    void SetPointer(BYTE* buffer, LONG length);
    // Back to a blank sample: no times, flags or type; data length = whole buffer.
    void ResetProperties();

private:
    friend class CBaseAllocator;

    CBaseAllocator* allocator_;
    std::atomic<LONG> refs_{0};
    BYTE* buffer_;
    LONG size_;
    LONG actual_;
    bool timeValid_ = false;
    bool stopValid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
    bool mediaTimeValid_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaEnd_ = 0;
    bool sync_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    AM_MEDIA_TYPE* type_ = nullptr;
};

// The sample pool and its commit/decommit rules; derived classes own the memory.
class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Buffers may change only while decommitted with every sample returned.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    // Wakes every waiting GetBuffer (VFW_E_NOT_COMMITTED); memory goes when the last
    // outstanding sample returns.
    HRESULT Decommit() override;
    // Blocks until a sample is free (or AM_GBF_NOWAIT: VFW_E_TIMEOUT) or the allocator is
    // decommitted (VFW_E_NOT_COMMITTED).
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    bool IsCommitted();
    LONG FreeCount();

protected:
    // Makes the samples for the current properties into m_samples; called by Commit.
    virtual HRESULT Alloc() = 0;
    // Frees them; called with every sample back in the free list.
    virtual void Free() = 0;

    std::mutex m_mutex;
    ALLOCATOR_PROPERTIES m_props{};
    bool m_changed = false; // properties changed since the memory was made
    std::vector<std::unique_ptr<CMediaSample>> m_samples;

private:
    void FreeIfIdle(std::unique_lock<std::mutex>& lock);

    std::condition_variable freed_;
    std::vector<CMediaSample*> free_;
    bool committed_ = false;
    bool decommitPending_ = false;
    bool allocated_ = false;
};

// Samples in one zero-filled block of ordinary memory, each cbPrefix + cbBuffer bytes
// (rounded up to cbAlign), the data cbAlign-aligned.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCWSTR name, IUnknown* outer, HRESULT* phr);
    ~CMemAllocator() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    std::unique_ptr<BYTE[]> memory_;
};
