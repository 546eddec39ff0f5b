/*
 * Parses the format block of a media type into a VideoFormat and keeps one per pin. ReadVideoBlock
 * finds the bitmap header, frame time and codec bytes of a block, and ReadVideoFormat copies them
 * out, so the result outlives the type. SetMediaType stores the copy and offers it to
 * SetVideoFormat, and BreakConnect drops it. ProposeInputType depends on a stored input format and
 * builds its answer from the input pin's connection type.
 */
#include "platform/media/video_transform_filter.h"

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

#include <limits>

namespace {

// The bitmap header, frame time and codec data of each kind of block.
struct VideoBlock {
    const BITMAPINFOHEADER* bitmap = nullptr;
    REFERENCE_TIME frameTime = 0;
    const uint8_t* codecData = nullptr;
    size_t codecBytes = 0;
};

// The returned pointers lead into the type's own block, so they hold only while that block stays
// as it is.
std::optional<VideoBlock> ReadVideoBlock(const CMediaType& type) {
    const uint8_t* block = type.Format();
    const size_t length = type.FormatLength();
    if (type.formattype == FORMAT_VideoInfo) {
        const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
        if (!vih)
            return std::nullopt;
        return VideoBlock{&vih->bmiHeader, vih->AvgTimePerFrame, block + sizeof(VIDEOINFOHEADER),
                          length - sizeof(VIDEOINFOHEADER)};
    }
    if (type.formattype == FORMAT_VideoInfo2) {
        const auto* vih = type.FormatAs<VIDEOINFOHEADER2>();
        if (!vih)
            return std::nullopt;
        return VideoBlock{&vih->bmiHeader, vih->AvgTimePerFrame, block + sizeof(VIDEOINFOHEADER2),
                          length - sizeof(VIDEOINFOHEADER2)};
    }
    if (type.formattype == FORMAT_MPEG2Video) {
        constexpr size_t kSequenceOffset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
        // The sequence header varies in length, so the size is checked only up to its start; this
        // also keeps the subtraction below from wrapping. A cbSequenceHeader of 20 then needs
        // kSequenceOffset + 20 bytes.
        if (!block || length < kSequenceOffset)
            return std::nullopt;
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(block);
        if (info->cbSequenceHeader > length - kSequenceOffset)
            return std::nullopt;
        return VideoBlock{&info->hdr.bmiHeader, info->hdr.AvgTimePerFrame, block + kSequenceOffset,
                          info->cbSequenceHeader};
    }
    return std::nullopt;
}

} // namespace

std::optional<VideoFormat> ReadVideoFormat(const CMediaType& type) {
    const auto block = ReadVideoBlock(type);
    // The lowest LONG cannot be negated without overflow. Other negative heights can: -480 becomes
    // height 480 with topDown true.
    if (!block || block->bitmap->biHeight == std::numeric_limits<LONG>::min())
        return std::nullopt;
    const BITMAPINFOHEADER& bmi = *block->bitmap;
    VideoFormat format;
    format.subtype = type.subtype;
    format.width = bmi.biWidth;
    format.height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    format.topDown = bmi.biHeight < 0;
    format.bitCount = bmi.biBitCount;
    format.compression = bmi.biCompression;
    format.frameTime = block->frameTime;
    format.codecData.assign(block->codecData, block->codecData + block->codecBytes);
    return format;
}

HRESULT CVideoTransformFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    std::optional<VideoFormat>& kept = direction == PINDIR_INPUT ? m_input : m_output;
    // Stored before the call, so InputFormat and OutputFormat already show the new format inside
    // SetVideoFormat.
    kept = ReadVideoFormat(*type);
    const HRESULT hr = SetVideoFormat(direction, kept ? &*kept : nullptr);
    if (FAILED(hr))
        kept.reset();
    return hr;
}

HRESULT CVideoTransformFilter::BreakConnect(PIN_DIRECTION direction) {
    (direction == PINDIR_INPUT ? m_input : m_output).reset();
    return S_OK;
}

HRESULT CVideoTransformFilter::ProposeInputType(int position, CMediaType* type, LONG width,
                                                LONG height) {
    // The position is judged first: position 1 ends the list even with a null type or an
    // unconnected input.
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    if (!m_pInput || !m_input)
        return VFW_E_NOT_CONNECTED;
    type->InitMediaType();
    const HRESULT hr = m_pInput->ConnectionMediaType(type);
    if (FAILED(hr))
        return hr;
    auto* vih = type->FormatAs<VIDEOINFOHEADER>();
    // VideoInfo2 and MPEG2Video inputs, which ReadVideoFormat accepts, are turned down here, as
    // only a VIDEOINFOHEADER is rewritten.
    if (type->formattype != FORMAT_VideoInfo || !vih)
        return VFW_E_INVALIDMEDIATYPE;
    BITMAPINFOHEADER& bmi = vih->bmiHeader;
    bmi.biWidth = width;
    bmi.biHeight = height;
    bmi.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * (bmi.biBitCount / 8);
    vih->rcSource = vih->rcTarget = RECT{0, 0, width, height};
    type->lSampleSize = bmi.biSizeImage;
    return S_OK;
}
