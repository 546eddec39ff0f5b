#include "velmora/velmora_filter.h"

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "velmora/rotate_image.h"

#include <cstring>
#include <limits>
#include <tuple>

namespace {

// The subtypes taken, with FORMAT_VideoInfo and the bit count of their pixels.
struct PixelFormat {
    const GUID* subtype;
    int32_t bytesPerPixel;
};
constexpr PixelFormat kPixelFormats[] = {{&MEDIASUBTYPE_RGB24, 3}, {&MEDIASUBTYPE_RGB32, 4}};

int32_t BytesPerPixel(const GUID& subtype) {
    for (const PixelFormat& format : kPixelFormats)
        if (*format.subtype == subtype)
            return format.bytesPerPixel;
    return 0;
}

int64_t FrameBytes(const VideoFormat& format) {
    return int64_t{format.width} * format.height * BytesPerPixel(format.subtype);
}

// An output sample counts slack pixels past each packed row: as many as the row of
// RGB24 lacks to a multiple of 4 bytes, or of RGB32 to the next multiple of 32 bytes.
int64_t SampleBytes(const GUID& subtype, LONG width, LONG height) {
    const int64_t bpp = BytesPerPixel(subtype);
    const int64_t rowBytes = width * bpp;
    const int64_t slack = bpp == 3 ? (rowBytes + 3) / 4 * 4 - rowBytes : 32 - rowBytes % 32;
    return (width + slack) * height * bpp;
}

bool FitsLong(int64_t bytes) {
    return bytes > 0 && bytes <= std::numeric_limits<LONG>::max();
}

} // namespace

Velmora::Velmora(IUnknown* outer, REFCLSID clsid)
    : CVideoTransformFilter(L"Tarvik Rotate Filter", outer, clsid) {}

HRESULT Velmora::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IRotation)
        return GetInterface(static_cast<IRotation*>(this), ppv);
    return CVideoTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT Velmora::CheckRotationAccess(const int32_t* mode) const {
    if (!mode)
        return E_POINTER;
    return m_pOutput && m_pOutput->IsConnected() ? E_FAIL : S_OK;
}

HRESULT Velmora::SetRotation(int32_t* mode) {
    const HRESULT hr = CheckRotationAccess(mode);
    if (hr == S_OK)
        m_nRotation = *mode;
    return hr;
}

HRESULT Velmora::GetRotation(int32_t* mode) {
    const HRESULT hr = CheckRotationAccess(mode);
    if (hr == S_OK)
        *mode = m_nRotation;
    return hr;
}

HRESULT Velmora::CheckInputType(const CMediaType* in) {
    const int32_t bpp = BytesPerPixel(in->subtype);
    const bool listed =
        bpp && in->majortype == MEDIATYPE_Video && in->formattype == FORMAT_VideoInfo;
    const auto format = listed ? ReadVideoFormat(*in) : std::nullopt;
    // The frame is read as described, so its buffer, with the slack, must fit a LONG.
    if (!format || format->bitCount != bpp * 8 || format->width <= 0 || format->height == 0 ||
        !FitsLong((int64_t{format->width} + 32) * (int64_t{format->height} + 32) * 4))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Velmora::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const auto input = in->formattype == FORMAT_VideoInfo ? ReadVideoFormat(*in) : std::nullopt;
    const auto output = out->majortype == MEDIATYPE_Video && out->subtype == in->subtype &&
                                out->formattype == FORMAT_VideoInfo
                            ? ReadVideoFormat(*out)
                            : std::nullopt;
    if (!input || !output || output->topDown)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto [width, height] = OutputSize(*input);
    return width > 0 && height > 0 && output->width == width && output->height == height
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

std::pair<LONG, LONG> Velmora::OutputSize(const VideoFormat& input) const {
    if (!IsValidRotationMode(m_nRotation))
        return {m_outWidth, m_outHeight};
    if (RotationSwapsDimensions(m_nRotation))
        return {input.height, input.width};
    return {input.width, input.height};
}

HRESULT Velmora::SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) {
    if (direction == PINDIR_OUTPUT && format)
        std::tie(m_outWidth, m_outHeight) = std::pair{format->width, format->height};
    return S_OK;
}

HRESULT Velmora::GetMediaType(int position, CMediaType* type) {
    if (const VideoFormat* input = InputFormat(); input && position == 0)
        std::tie(m_outWidth, m_outHeight) = OutputSize(*input);
    return ProposeInputType(position, type, m_outWidth, m_outHeight);
}

HRESULT Velmora::GetOutputBufferSize(OutputBufferSize* size) {
    const VideoFormat* output = OutputFormat();
    const int64_t bytes = output ? SampleBytes(output->subtype, output->width, output->height) : 0;
    if (!InputFormat() || !FitsLong(bytes))
        return E_FAIL;
    size->bytes = static_cast<LONG>(bytes);
    return S_OK;
}

// Upstream's buffers are asked to be as large as an upright output sample, so that in
// that mode they can go on as they are.
HRESULT Velmora::GetInputAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    const VideoFormat* input = InputFormat();
    if (!input)
        return E_NOTIMPL;
    *props = ALLOCATOR_PROPERTIES{};
    props->cbBuffer = static_cast<LONG>(SampleBytes(input->subtype, input->width, input->height));
    return S_OK;
}

HRESULT Velmora::PassThrough(IMediaSample* in) {
    if (m_nRotation != RotationNone)
        return S_FALSE;
    if (in->GetActualDataLength() < FrameBytes(*InputFormat()))
        return VFW_E_BUFFER_UNDERFLOW;
    in->SetSyncPoint(TRUE);
    return S_OK;
}

// Upright, every frame goes on as it is: upstream may write it into downstream's buffers.
bool Velmora::PassesEverySampleThrough() const {
    return m_nRotation == RotationNone;
}

HRESULT Velmora::Transform(IMediaSample* in, IMediaSample* out) {
    const VideoFormat* input = InputFormat();
    const VideoFormat* output = OutputFormat();
    BYTE* source = nullptr;
    BYTE* destination = nullptr;
    if (!input || !output || FAILED(in->GetPointer(&source)) ||
        FAILED(out->GetPointer(&destination)))
        return E_UNEXPECTED;
    const int64_t sampleBytes = SampleBytes(output->subtype, output->width, output->height);
    // Nothing is written unless the whole frame can be.
    if (in->GetActualDataLength() < FrameBytes(*input))
        return VFW_E_BUFFER_UNDERFLOW;
    if (out->GetSize() < sampleBytes)
        return VFW_E_BUFFER_OVERFLOW;
    // The rows are packed, as RotateImage writes them, so the frame is turned straight
    // into the sample; a value outside the modes shows black rather than stale memory.
    const RotateParams params{input->width, input->height, BytesPerPixel(input->subtype),
                              m_nRotation};
    if (FrameBytes(*input) != FrameBytes(*output) || !RotateImage(source, params, destination))
        std::memset(destination, 0, static_cast<size_t>(FrameBytes(*output)));
    out->SetActualDataLength(static_cast<LONG>(sampleBytes));
    out->SetSyncPoint(TRUE);
    return S_OK;
}
