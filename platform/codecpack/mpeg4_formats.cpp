#include "codecpack/mpeg4_formats.h"

namespace codecpack {

namespace {

bool IsMpeg4Subtype(const GUID& subtype) {
    for (const GUID& known : kMpeg4Subtypes)
        if (known == subtype)
            return true;
    return false;
}

// The header block of each format and where in it the codec's own bytes are.
struct VideoBlock {
    const BITMAPINFOHEADER* bitmap = nullptr;
    REFERENCE_TIME frameTime = 0;
    const uint8_t* extra = nullptr;
    size_t extraBytes = 0;
};

std::optional<VideoBlock> ReadVideoBlock(const CMediaType& type) {
    const uint8_t* block = type.Format();
    const size_t length = type.FormatLength();
    VideoBlock out;
    if (type.formattype == FORMAT_VideoInfo) {
        const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
        if (!vih)
            return std::nullopt;
        out.bitmap = &vih->bmiHeader;
        out.frameTime = vih->AvgTimePerFrame;
        out.extra = block + sizeof(VIDEOINFOHEADER);
        out.extraBytes = length - sizeof(VIDEOINFOHEADER);
    } else if (type.formattype == FORMAT_VideoInfo2) {
        const auto* vih = type.FormatAs<VIDEOINFOHEADER2>();
        if (!vih)
            return std::nullopt;
        out.bitmap = &vih->bmiHeader;
        out.frameTime = vih->AvgTimePerFrame;
        out.extra = block + sizeof(VIDEOINFOHEADER2);
        out.extraBytes = length - sizeof(VIDEOINFOHEADER2);
    } else if (type.formattype == FORMAT_MPEG2Video) {
        constexpr size_t kHeaderOffset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
        if (!block || length < kHeaderOffset)
            return std::nullopt;
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(block);
        if (info->cbSequenceHeader > length - kHeaderOffset)
            return std::nullopt;
        out.bitmap = &info->hdr.bmiHeader;
        out.frameTime = info->hdr.AvgTimePerFrame;
        out.extra = block + kHeaderOffset;
        out.extraBytes = info->cbSequenceHeader;
    } else {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<Mpeg4Input> ReadMpeg4Input(const CMediaType& type) {
    if (!(type.majortype == MEDIATYPE_Video) || !IsMpeg4Subtype(type.subtype))
        return std::nullopt;
    const auto block = ReadVideoBlock(type);
    if (!block)
        return std::nullopt;
    const LONG width = block->bitmap->biWidth;
    // Compressed frames have no row order; either sign of the height names the same size.
    const int64_t height = block->bitmap->biHeight < 0 ? -int64_t{block->bitmap->biHeight}
                                                       : int64_t{block->bitmap->biHeight};
    if (width <= 0 || width > kMaxFrameSide || height <= 0 || height > kMaxFrameSide)
        return std::nullopt;
    Mpeg4Input input;
    input.fourcc = type.subtype.Data1;
    input.width = width;
    input.height = static_cast<LONG>(height);
    input.frameTime = block->frameTime > 0 ? block->frameTime : 0;
    input.extradata.assign(block->extra, block->extra + block->extraBytes);
    return input;
}

std::optional<OutputFormat> OutputFormatOf(const GUID& subtype) {
    for (OutputFormat format : kOutputFormats)
        if (SubtypeOf(format) == subtype)
            return format;
    return std::nullopt;
}

const GUID& SubtypeOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Rgb32:
        return MEDIASUBTYPE_RGB32;
    case OutputFormat::Rgb24:
        return MEDIASUBTYPE_RGB24;
    case OutputFormat::Yv12:
        break;
    }
    return MEDIASUBTYPE_YV12;
}

WORD BitCountOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Rgb32:
        return 32;
    case OutputFormat::Rgb24:
        return 24;
    case OutputFormat::Yv12:
        break;
    }
    return 12;
}

FrameLayout LayoutOf(OutputFormat format, LONG width, LONG height) {
    FrameLayout layout;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    if (format == OutputFormat::Yv12) {
        layout.chromaWidth = (w + 1) / 2;
        layout.chromaHeight = (h + 1) / 2;
        layout.bytes = w * h + 2 * layout.chromaWidth * layout.chromaHeight;
    } else {
        layout.rgbStride = static_cast<size_t>(DibRowBytes(width, BitCountOf(format)));
        layout.bytes = layout.rgbStride * h;
    }
    return layout;
}

CMediaType OutputType(OutputFormat format, LONG width, LONG height, REFERENCE_TIME frameTime) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&SubtypeOf(format));
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return type;
    const FrameLayout layout = LayoutOf(format, width, height);
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = RECT{0, 0, width, height};
    vih->AvgTimePerFrame = frameTime;
    BITMAPINFOHEADER& bmi = vih->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height; // RGB rows bottom-up; YV12 planes top-down as usual
    bmi.biPlanes = 1;
    bmi.biBitCount = BitCountOf(format);
    bmi.biCompression = format == OutputFormat::Yv12 ? MEDIASUBTYPE_YV12.Data1 : BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(layout.bytes);
    if (frameTime > 0) {
        const int64_t bits = static_cast<int64_t>(layout.bytes) * 8 * 10'000'000 / frameTime;
        vih->dwBitRate = bits > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
    }
    type.SetSampleSize(bmi.biSizeImage);
    return type;
}

} // namespace codecpack
