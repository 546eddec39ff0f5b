#include "velmora/velmora_filter.h"

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "velmora/rotate_image.h"

#include <cstring>
#include <limits>

namespace {

// Input types taken, in the order tried; a null entry matches any GUID.
struct AcceptedType {
    const GUID* major;
    const GUID* subtype;
    const GUID* format;
};
constexpr AcceptedType kAcceptedInput[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, &FORMAT_VideoInfo},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, &FORMAT_VideoInfo},
};

bool Matches(const GUID* wanted, const GUID& offered) {
    return !wanted || *wanted == offered;
}

// The largest frame taken: its buffer size, with any row pad, must fit a LONG.
bool FrameFitsBuffer(LONG width, LONG height) {
    return (int64_t{width} + 32) * (int64_t{height} + 32) * 4 <= std::numeric_limits<LONG>::max();
}

int32_t BytesPerPixel(const VideoFormat& input) {
    return input.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
}

// Bytes past each packed output row that the buffer size and the sample length count.
int64_t RowPad(const VideoFormat& input, int32_t outWidth) {
    const int64_t rowBytes = int64_t{outWidth} * (input.bitCount / 8);
    if (BytesPerPixel(input) == 3)
        return (rowBytes + 3) / 4 * 4 - int64_t{3} * outWidth;
    return 32 - rowBytes % 32;
}

int64_t SampleBytes(const VideoFormat& input, const VideoFormat& output) {
    return (RowPad(input, output.width) + output.width) * output.height * BytesPerPixel(input);
}

} // namespace

Velmora::FrameSize Velmora::OutputSizeFor(int32_t mode, const VideoFormat& input) {
    return RotationSwapsDimensions(mode) ? FrameSize{input.height, input.width}
                                         : FrameSize{input.width, input.height};
}

Velmora::Velmora(IUnknown* outer, REFCLSID clsid)
    : CVideoTransformFilter(L"Tarvik Rotate Filter", outer, clsid) {}

HRESULT Velmora::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IRotation)
        return GetInterface(static_cast<IRotation*>(this), ppv);
    return CVideoTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

bool Velmora::OutputConnected() const {
    return m_pOutput && m_pOutput->IsConnected();
}

HRESULT Velmora::SetRotation(int32_t* mode) {
    if (!mode)
        return E_POINTER;
    if (OutputConnected())
        return E_FAIL;
    m_nRotation = *mode;
    return S_OK;
}

HRESULT Velmora::GetRotation(int32_t* mode) {
    if (!mode)
        return E_POINTER;
    if (OutputConnected())
        return E_FAIL;
    *mode = m_nRotation;
    return S_OK;
}

HRESULT Velmora::CheckInputType(const CMediaType* in) {
    bool listed = false;
    for (const AcceptedType& row : kAcceptedInput)
        listed =
            listed || (Matches(row.major, in->majortype) && Matches(row.subtype, in->subtype) &&
                       Matches(row.format, in->formattype));
    // The frame is read as described: the format block must be whole and the frame
    // must have a size that can be buffered.
    const auto format = listed ? ReadVideoFormat(*in) : std::nullopt;
    if (!format || format->width <= 0 || format->height == 0 ||
        !FrameFitsBuffer(format->width, format->height))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Velmora::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!(out->majortype == MEDIATYPE_Video) || !(out->subtype == in->subtype) ||
        !(out->formattype == FORMAT_VideoInfo) || !(in->formattype == FORMAT_VideoInfo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto input = ReadVideoFormat(*in);
    const auto output = ReadVideoFormat(*out);
    if (!input || !output || output->topDown) // top-down output is refused
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The output must have exactly the size this mode makes of this input; a value
    // outside the modes keeps the size last proposed.
    const FrameSize expected =
        IsValidRotationMode(m_nRotation) ? OutputSizeFor(m_nRotation, *input) : m_lastOutput;
    if (expected.width <= 0 || expected.height <= 0 || output->width != expected.width ||
        output->height != expected.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Velmora::SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) {
    if (direction == PINDIR_OUTPUT && format)
        m_lastOutput = {format->width, format->height};
    return S_OK;
}

HRESULT Velmora::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    if (!m_pInput)
        return VFW_E_NOT_CONNECTED;
    type->InitMediaType();
    const HRESULT hr = m_pInput->ConnectionMediaType(type);
    if (FAILED(hr))
        return hr;
    auto* vih = type->FormatAs<VIDEOINFOHEADER>();
    const VideoFormat* input = InputFormat();
    if (!vih || !input)
        return VFW_E_INVALIDMEDIATYPE;

    if (IsValidRotationMode(m_nRotation))
        m_lastOutput = OutputSizeFor(m_nRotation, *input);
    const auto [width, height] = m_lastOutput;
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biSizeImage =
        static_cast<DWORD>(width) * static_cast<DWORD>(height) * BytesPerPixel(*input);
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = RECT{0, 0, width, height};
    type->lSampleSize = vih->bmiHeader.biSizeImage;
    return S_OK;
}

HRESULT Velmora::GetOutputBufferSize(OutputBufferSize* size) {
    const VideoFormat* input = InputFormat();
    const VideoFormat* output = OutputFormat();
    const int64_t bytes = input && output ? SampleBytes(*input, *output) : 0;
    if (bytes <= 0 || bytes > std::numeric_limits<LONG>::max())
        return E_FAIL;
    size->bytes = static_cast<LONG>(bytes);
    return S_OK;
}

HRESULT Velmora::Transform(IMediaSample* in, IMediaSample* out) {
    BYTE* source = nullptr;
    HRESULT hr = in->GetPointer(&source);
    if (FAILED(hr))
        return hr;
    BYTE* destination = nullptr;
    hr = out->GetPointer(&destination);
    if (FAILED(hr))
        return hr;
    LONG length = 0;
    if (const VideoFormat* input = InputFormat()) {
        const VideoFormat* output = OutputFormat();
        if (!output)
            return E_UNEXPECTED;
        const int32_t bpp = BytesPerPixel(*input);
        const int64_t inputBytes = int64_t{input->width} * input->height * bpp;
        const int64_t frameBytes = int64_t{output->width} * output->height * bpp;
        const int64_t sampleBytes = SampleBytes(*input, *output);
        // Nothing is written unless the whole frame can be.
        if (in->GetActualDataLength() < inputBytes)
            return VFW_E_BUFFER_UNDERFLOW;
        if (out->GetSize() < frameBytes || out->GetSize() < sampleBytes)
            return VFW_E_BUFFER_OVERFLOW;
        // The sample holds the rows packed, as RotateImage writes them (any pad is slack
        // at the end), so the frame is turned straight into it.
        const RotateParams params{input->width, input->height, bpp, m_nRotation};
        const bool rotated = IsValidRotationMode(m_nRotation) && inputBytes == frameBytes &&
                             RotateImage(source, params, destination);
        if (!rotated) // a value outside the modes shows black rather than stale memory
            std::memset(destination, 0, static_cast<size_t>(frameBytes));
        length = static_cast<LONG>(sampleBytes);
    }
    hr = out->SetActualDataLength(length);
    if (FAILED(hr))
        return hr;
    out->SetSyncPoint(TRUE);
    return S_OK;
}
