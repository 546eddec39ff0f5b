// Samples whose buffers are the video renderer's own frames, so that the filter that
// writes the picture can write it the way the renderer's window paints it (BGRA, top row
// first) and the renderer shows that frame itself instead of a copy of it.
//
// The renderer's input pin hands out a CVideoFrameAllocator. Its samples answer
// IVideoFrameSample: a writer that produces exactly that picture says so with
// MarkTopDownBgra; anyone else writes the connection's own layout and the renderer
// converts as for any sample. A filter that passes its input through (see
// CTransformFilter::PassesEverySampleThrough) lends these samples to the filter upstream.
#pragma once

#include "platform/media/allocator.h"
#include "platform/media/video_frame.h"

#include <memory>

// {32CF972D-0401-4C2A-8560-D9CD8A365697}
inline constexpr IID IID_IVideoFrameSample{
    0x32CF972D, 0x0401, 0x4C2A, {0x85, 0x60, 0xD9, 0xCD, 0x8A, 0x36, 0x56, 0x97}};

struct IVideoFrameSample : IUnknown {
    // The writer has filled the buffer with a width × height picture of 4-byte pixels
    // (B, G, R, 255), top row first, rows packed. False, with nothing marked, when the
    // buffer is too small for it.
    virtual bool MarkTopDownBgra(LONG width, LONG height) = 0;
    // The frame the buffer is, when the writer marked it with this size; null otherwise.
    virtual std::shared_ptr<media::VideoFrame> TopDownFrame(LONG width, LONG height) = 0;

protected:
    ~IVideoFrameSample() = default;
};

namespace media {

// Each sample taken gets a frame of `pool` (old pixels, no zero-filling once the pool has
// frames) as its buffer; a frame stays the sample's until it is taken again, and lives on
// as long as anyone holds it.
class CVideoFrameAllocator : public CBaseAllocator {
public:
    CVideoFrameAllocator(VideoFramePool pool, HRESULT* phr);

    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      DWORD flags) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    VideoFramePool m_pool;
};

} // namespace media
