#include "velmora/velmora_filter.h"

#include "media/media_guids.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The largest frame taken: its buffer size, with any row pad, must fit a LONG.
bool FrameFitsBuffer(LONG width, LONG height) {
    return (int64_t{width} + 32) * (int64_t{height} + 32) * 4 <= std::numeric_limits<LONG>::max();
}

// The VIDEOINFOHEADER of a FORMAT_VideoInfo type, or null when the block is too short.
const VIDEOINFOHEADER* VideoInfo(const CMediaType* type) {
    if (!(type->formattype == FORMAT_VideoInfo))
        return nullptr;
    return type->FormatAs<VIDEOINFOHEADER>();
}

struct FrameSize {
    int32_t width;
    int32_t height;
};

FrameSize OutputSizeFor(int32_t mode, int32_t inWidth, int32_t inHeight) {
    return RotationSwapsDimensions(mode) ? FrameSize{inHeight, inWidth}
                                         : FrameSize{inWidth, inHeight};
}

} // namespace

Velmora::Velmora(IUnknown* outer, REFCLSID clsid)
    : CTransformFilter(L"Tarvik Rotate Filter", outer, clsid) {
    AddAcceptedType(&MEDIASUBTYPE_RGB24);
    AddAcceptedType(&MEDIASUBTYPE_RGB32);
}

Velmora::~Velmora() = default;

void Velmora::AddAcceptedType(const GUID* subtype) {
    m_majorTypes.push_back(&MEDIATYPE_Video);
    m_subTypes.push_back(subtype);
    m_formatTypes.push_back(&FORMAT_VideoInfo);
}

HRESULT Velmora::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IRotation)
        return GetInterface(static_cast<IRotation*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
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
    for (size_t i = 0; i < m_majorTypes.size() && !listed; ++i) {
        listed = (!m_majorTypes[i] || *m_majorTypes[i] == in->majortype) &&
                 (!m_subTypes[i] || *m_subTypes[i] == in->subtype) &&
                 (!m_formatTypes[i] || *m_formatTypes[i] == in->formattype);
    }
    if (!listed)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The frame is read as described: the format block must be whole and the frame
    // must have a size that can be buffered.
    const VIDEOINFOHEADER* vih = VideoInfo(in);
    if (!vih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG width = vih->bmiHeader.biWidth;
    const LONG height = vih->bmiHeader.biHeight;
    if (width <= 0 || height == 0 || height == std::numeric_limits<LONG>::min() ||
        !FrameFitsBuffer(width, std::abs(height)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Velmora::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!(out->majortype == MEDIATYPE_Video) || !(out->subtype == in->subtype) ||
        !(out->formattype == FORMAT_VideoInfo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* inInfo = VideoInfo(in);
    const VIDEOINFOHEADER* outInfo = VideoInfo(out);
    if (!inInfo || !outInfo)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (outInfo->bmiHeader.biHeight < 0) // top-down output is refused
        return VFW_E_TYPE_NOT_ACCEPTED;

    // The output must have exactly the size this mode makes of this input; a value
    // outside the modes keeps the size last proposed.
    const FrameSize expected = IsValidRotationMode(m_nRotation)
                                   ? OutputSizeFor(m_nRotation, inInfo->bmiHeader.biWidth,
                                                   std::abs(inInfo->bmiHeader.biHeight))
                                   : FrameSize{m_nOutWidth, m_nOutHeight};
    if (expected.width <= 0 || expected.height <= 0 ||
        outInfo->bmiHeader.biWidth != expected.width ||
        outInfo->bmiHeader.biHeight != expected.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Velmora::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    const VIDEOINFOHEADER* vih = VideoInfo(type);
    if (!vih)
        return S_OK;
    if (direction == PINDIR_INPUT) {
        m_vihIn = *vih;
        m_nInWidth = vih->bmiHeader.biWidth;
        m_nInHeight = std::abs(vih->bmiHeader.biHeight);
        m_nBitCount = vih->bmiHeader.biBitCount;
        m_pParams.reset();
        if (type->subtype == MEDIASUBTYPE_RGB24) {
            m_pParams.reset(new (std::nothrow) RotateParams{0, 0, 3, RotationNone});
            m_nBytesPerPixel = 3;
        } else if (type->subtype == MEDIASUBTYPE_RGB32) {
            m_pParams.reset(new (std::nothrow) RotateParams{0, 0, 4, RotationNone});
            m_nBytesPerPixel = 4;
        }
        return S_OK;
    }

    m_vihOut = *vih;
    m_nOutWidth = vih->bmiHeader.biWidth;
    m_nOutHeight = std::abs(vih->bmiHeader.biHeight);
    // The pad follows the width actually agreed, whoever proposed the type.
    m_nRowPad = RowPad();
    m_outputFrameBytes = int64_t{m_nOutWidth} * m_nOutHeight * m_nBytesPerPixel;
    return S_OK;
}

HRESULT Velmora::BreakConnect(PIN_DIRECTION direction) {
    if (direction == PINDIR_OUTPUT)
        m_outputFrameBytes = 0;
    return S_OK;
}

int32_t Velmora::RowPad() const {
    const int64_t rowBytes = int64_t{m_nOutWidth} * (m_nBitCount / 8);
    if (m_nBytesPerPixel == 3)
        return static_cast<int32_t>((rowBytes + 3) / 4 * 4 - int64_t{3} * m_nOutWidth);
    return static_cast<int32_t>(32 - rowBytes % 32);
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
    if (!vih)
        return VFW_E_INVALIDMEDIATYPE;

    if (IsValidRotationMode(m_nRotation)) {
        const FrameSize size = OutputSizeFor(m_nRotation, m_nInWidth, m_nInHeight);
        m_nOutWidth = size.width;
        m_nOutHeight = size.height;
    }
    vih->bmiHeader.biWidth = m_nOutWidth;
    vih->bmiHeader.biHeight = m_nOutHeight;
    vih->bmiHeader.biSizeImage =
        static_cast<DWORD>(m_nOutWidth) * static_cast<DWORD>(m_nOutHeight) * m_nBytesPerPixel;
    vih->rcSource = RECT{0, 0, m_nOutWidth, m_nOutHeight};
    vih->rcTarget = RECT{0, 0, m_nOutWidth, m_nOutHeight};
    type->lSampleSize = vih->bmiHeader.biSizeImage;
    m_nRowPad = RowPad();
    return S_OK;
}

HRESULT Velmora::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    const int64_t bytes = (int64_t{m_nRowPad} + m_nOutWidth) * m_nBytesPerPixel * m_nOutHeight;
    if (bytes <= 0 || bytes > std::numeric_limits<LONG>::max())
        return E_FAIL;
    request->cbBuffer = static_cast<LONG>(bytes);
    if (request->cbAlign == 0)
        request->cbAlign = 1;
    if (request->cBuffers == 0)
        request->cBuffers = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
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
    hr = RotateFrame(source, in->GetActualDataLength(), destination, out->GetSize(), &length);
    if (FAILED(hr))
        return hr;
    hr = out->SetActualDataLength(length);
    if (FAILED(hr))
        return hr;
    out->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT Velmora::RotateFrame(const BYTE* source, LONG sourceLength, BYTE* destination,
                             LONG destinationSize, LONG* length) {
    *length = 0;
    if (!m_pParams)
        return S_OK;
    const int64_t frameBytes = int64_t{m_nOutWidth} * m_nOutHeight * m_nBytesPerPixel;
    const int64_t sampleBytes =
        (int64_t{m_nRowPad} + m_nOutWidth) * m_nOutHeight * m_nBytesPerPixel;
    const int64_t inputBytes = int64_t{m_nInWidth} * m_nInHeight * m_nBytesPerPixel;
    // Nothing is written unless the whole frame can be: the output type of this
    // connection, the input frame and the output buffer must all be there in full.
    if (m_outputFrameBytes != frameBytes)
        return E_UNEXPECTED;
    if (sourceLength < inputBytes)
        return VFW_E_BUFFER_UNDERFLOW;
    if (destinationSize < frameBytes || destinationSize < sampleBytes)
        return VFW_E_BUFFER_OVERFLOW;

    m_pParams->width = m_nInWidth;
    m_pParams->height = m_nInHeight;
    m_pParams->mode = m_nRotation;
    // The sample holds the rows packed, as RotateImage writes them (any pad is slack at
    // the end), so the frame is turned straight into it.
    const bool rotated = IsValidRotationMode(m_nRotation) && inputBytes == frameBytes &&
                         RotateImage(source, *m_pParams, destination);
    if (!rotated) // a value outside the modes shows black rather than stale memory
        std::memset(destination, 0, static_cast<size_t>(frameBytes));
    *length = static_cast<LONG>(sampleBytes);
    return S_OK;
}
