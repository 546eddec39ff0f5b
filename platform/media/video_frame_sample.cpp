/*
 * Backs media samples with pooled video frames, so a picture can go from its writer to the window
 * without a copy. The allocator makes samples with no memory, and GetBuffer attaches a frame to a
 * sample each time one is taken. The writer may then mark the picture's size, and whoever renders
 * asks for the frame with that same size. Attaching clears the mark, so it holds for one use of
 * the sample.
 */
#include "platform/media/video_frame_sample.h"

#include <new>

namespace media {

namespace {

class CVideoFrameSample : public CMediaSample, public IVideoFrameSample {
public:
    explicit CVideoFrameSample(CBaseAllocator* allocator)
        : CMediaSample(L"frame sample", allocator, nullptr, 0) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IVideoFrameSample) {
            *ppv = static_cast<IVideoFrameSample*>(this);
            AddRef();
            return S_OK;
        }
        return CMediaSample::QueryInterface(riid, ppv);
    }
    // Both bases bring an IUnknown; these overrides put them on one reference count.
    ULONG AddRef() override { return CMediaSample::AddRef(); }
    ULONG Release() override { return CMediaSample::Release(); }

    // The allocator's thread that took the sample: a frame of at least `bytes`.
    bool Attach(std::shared_ptr<VideoFrame> frame, LONG bytes) {
        try {
            frame->bgra.resize(static_cast<size_t>(bytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Ends the sample's hold on the frame of its last use, which others may still be showing;
        // the old mark goes with it.
        m_frame = std::move(frame);
        m_markedWidth = m_markedHeight = 0;
        SetPointer(m_frame->bgra.data(), bytes);
        return true;
    }

    bool MarkTopDownBgra(LONG width, LONG height) override {
        if (!m_frame || width <= 0 || height <= 0 || width > kMaxVideoSide ||
            height > kMaxVideoSide ||
            static_cast<size_t>(width) * static_cast<size_t>(height) * 4 > m_frame->bgra.size())
            return false;
        m_markedWidth = width;
        m_markedHeight = height;
        return true;
    }

    std::shared_ptr<VideoFrame> TopDownFrame(LONG width, LONG height) override {
        // An unmarked sample has 0 × 0, which the test of `width` keeps from matching.
        if (!m_frame || width <= 0 || width != m_markedWidth || height != m_markedHeight)
            return nullptr;
        // Only shrinks: the pixels stay where they were written.
        m_frame->bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        m_frame->width = width;
        m_frame->height = height;
        return m_frame;
    }

private:
    std::shared_ptr<VideoFrame> m_frame;
    LONG m_markedWidth = 0;
    LONG m_markedHeight = 0;
};

} // namespace

CVideoFrameAllocator::CVideoFrameAllocator(VideoFramePool pool, HRESULT* phr)
    : CBaseAllocator(L"video frame allocator", nullptr, phr), m_pool(std::move(pool)) {}

HRESULT CVideoFrameAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                        REFERENCE_TIME* end, DWORD flags) {
    const HRESULT hr = CBaseAllocator::GetBuffer(sample, start, end, flags);
    if (FAILED(hr))
        return hr;
    LONG bytes = 0;
    {
        std::lock_guard lock(m_mutex);
        bytes = m_props.cbBuffer;
    }
    // The cast holds because Alloc fills the list with CVideoFrameSample objects alone.
    if (!static_cast<CVideoFrameSample*>(*sample)->Attach(m_pool.Acquire(), bytes)) {
        (*sample)->Release();
        *sample = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CVideoFrameAllocator::Alloc() {
    m_samples.clear();
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
        auto sample = std::unique_ptr<CMediaSample>(new (std::nothrow) CVideoFrameSample(this));
        // All or nothing: the samples made so far go too.
        if (!sample) {
            m_samples.clear();
            return E_OUTOFMEMORY;
        }
        m_samples.push_back(std::move(sample));
    }
    return S_OK;
}

void CVideoFrameAllocator::Free() {
    // Frames still held elsewhere live on; only the samples' own holds end.
    m_samples.clear();
}

} // namespace media
