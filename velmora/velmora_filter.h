// The rotation filter: RGB24 or RGB32 video frames in, the same frames turned or
// mirrored by the current RotationMode out. Upright frames go on as they came.
#pragma once

#include "platform/media/video_transform_filter.h"
#include "velmora/irotation.h"

#include <utility>

class Velmora : public CVideoTransformFilter, public IRotation {
public:
    Velmora(IUnknown* outer, REFCLSID clsid);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;
    HRESULT GetInputAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT PassThrough(IMediaSample* in) override;
    bool PassesEverySampleThrough() const override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    // IRotation.
    HRESULT SetRotation(int32_t* mode) override;
    HRESULT GetRotation(int32_t* mode) override;

private:
    HRESULT SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) override;
    // The output's width and height this mode makes of `input`; a mode outside the table
    // keeps the size last proposed or agreed.
    std::pair<LONG, LONG> OutputSize(const VideoFormat& input) const;
    // IRotation's rule: E_POINTER for no mode, E_FAIL while the output is connected.
    HRESULT CheckRotationAccess(const int32_t* mode) const;

    int32_t m_nRotation = RotationNone;
    LONG m_outWidth = 0;
    LONG m_outHeight = 0;
};
