// The colour space converter: planar YV12 frames in, RGB32 or RGB24 frames (bottom-up, of
// the same size) out. The graph puts it between a YV12 output and an input that takes
// only RGB, such as the rotation filter's. The conversion is the one the MPEG-4 decoder
// makes when it writes RGB itself (libswscale, BT.601 studio range), so the picture does
// not change with the road it takes. Into a buffer of the video renderer's own frames
// (platform/media/video_frame_sample.h) it writes RGB32 as the renderer paints it.
#pragma once

#include "platform/media/video_transform_filter.h"

struct SwsContext;
struct IVideoFrameSample;

// {3E1A5C07-93D2-4F0B-A8C6-5B27D41E9F30}
inline constexpr CLSID CLSID_QuenloColourConverter{
    0x3E1A5C07, 0x93D2, 0x4F0B, {0xA8, 0xC6, 0x5B, 0x27, 0xD4, 0x1E, 0x9F, 0x30}};

class CColourConverter : public CVideoTransformFilter {
public:
    CColourConverter(IUnknown* outer, HRESULT* phr);
    ~CColourConverter() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    HRESULT SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) override;
    WORD OutputBits() const;
    size_t OutputBytes() const;
    // The renderer's frame behind `out` (AddRef'd) when the output is RGB32; else null.
    static IVideoFrameSample* PaintedFrame(IMediaSample* out, WORD outputBits);

    SwsContext* m_context = nullptr;
    // Rows of a frame whose width libswscale's fast RGB path cannot end exactly.
    uint8_t* m_scratch = nullptr;
    size_t m_scratchBytes = 0;
};

namespace media {
// Registers the converter as a built-in filter (media::RegisterBuiltinClasses calls it).
void RegisterColourConverter();
} // namespace media
