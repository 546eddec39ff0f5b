// The rotation filter: RGB24 or RGB32 video frames in, the same frames turned or
// mirrored by the current RotationMode out.
#pragma once

#include "platform/media/video_transform_filter.h"
#include "velmora/irotation.h"

class Velmora : public CVideoTransformFilter, public IRotation {
public:
    Velmora(IUnknown* outer, REFCLSID clsid);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;

    // IRotation.
    HRESULT SetRotation(int32_t* mode) override;
    HRESULT GetRotation(int32_t* mode) override;

private:
    struct FrameSize {
        int32_t width;
        int32_t height;
    };
    static FrameSize OutputSizeFor(int32_t mode, const VideoFormat& input);
    HRESULT SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) override;
    bool OutputConnected() const;

    int32_t m_nRotation = RotationNone;
    // The output size last proposed or agreed: a mode outside the table keeps it.
    FrameSize m_lastOutput{0, 0};
};
