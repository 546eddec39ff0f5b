// The rotation filter: RGB24 or RGB32 video frames in, the same frames turned or
// mirrored by the current RotationMode out.
#pragma once

#include "media/transform_filter.h"
#include "media/video_format.h"
#include "velmora/irotation.h"
#include "velmora/rotate_image.h"

#include <memory>
#include <vector>

class Velmora : public CTransformFilter, public IRotation {
public:
    Velmora(IUnknown* outer, REFCLSID clsid);
    ~Velmora() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;

    // IRotation.
    HRESULT SetRotation(int32_t* mode) override;
    HRESULT GetRotation(int32_t* mode) override;

private:
    // Appends (video, subtype, VIDEOINFOHEADER) to the accepted-input table.
    void AddAcceptedType(const GUID* subtype);
    bool OutputConnected() const;
    // Bytes that bring an output row of the current width to the pad the buffer size
    // and the sample length are computed with.
    int32_t RowPad() const;
    // Rotates `source` into `destination`; gives the sample length through `length`.
    HRESULT RotateFrame(const BYTE* source, LONG sourceLength, BYTE* destination,
                        LONG destinationSize, LONG* length);

    // Accepted input types: row i is (m_majorTypes[i], m_subTypes[i], m_formatTypes[i]);
    // a null entry matches any GUID.
    std::vector<const GUID*> m_majorTypes;
    std::vector<const GUID*> m_subTypes;
    std::vector<const GUID*> m_formatTypes;
    std::unique_ptr<RotateParams> m_pParams; // only while the input is RGB24 or RGB32
    int32_t m_nRotation = RotationNone;
    int32_t m_nOutWidth = 0;
    int32_t m_nOutHeight = 0;
    int32_t m_nInHeight = 0;
    int32_t m_nInWidth = 0;
    int32_t m_nBytesPerPixel = 4;
    int32_t m_nRowPad = 0;
    int32_t m_nBitCount = 0;
    VIDEOINFOHEADER m_vihIn{};
    VIDEOINFOHEADER m_vihOut{};
    // Bytes of one output frame of the connected output type; 0 while none is set.
    int64_t m_outputFrameBytes = 0;
};
