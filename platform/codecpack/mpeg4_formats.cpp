/*
 * Translates between media types and the decoder's own descriptions of its input and output. On
 * the input side ReadMpeg4Input parses a type and Mpeg4InputOf accepts or refuses it; on the
 * output side OutputType builds a full type from a format and a size. LayoutOf is the one source
 * of frame sizes: the types offered, the buffer size requested and the converter's writes all use
 * it, so a change there reaches all three.
 */
#include "platform/codecpack/mpeg4_formats.h"

namespace codecpack {

namespace {

bool IsMpeg4Subtype(const GUID& subtype) {
    for (const GUID& known : kMpeg4Subtypes)
        if (known == subtype)
            return true;
    return false;
}

} // namespace

std::optional<Mpeg4Input> Mpeg4InputOf(const VideoFormat& format) {
    // Compressed frames have no row order; either sign of the height names the same size.
    if (!IsMpeg4Subtype(format.subtype) || format.width <= 0 || format.width > kMaxFrameSide ||
        format.height <= 0 || format.height > kMaxFrameSide)
        return std::nullopt;
    Mpeg4Input input;
    // In FourCC subtypes the first GUID field is the code itself, which is what the decoder is
    // opened with.
    input.fourcc = format.subtype.Data1;
    input.width = format.width;
    input.height = format.height;
    // Zero stands for an unknown frame time; users test for more than zero before adding it or
    // dividing by it.
    input.frameTime = format.frameTime > 0 ? format.frameTime : 0;
    input.extradata = format.codecData;
    return input;
}

// The major type is tested here because Mpeg4InputOf looks only at the subtype and the size.
std::optional<Mpeg4Input> ReadMpeg4Input(const CMediaType& type) {
    if (!(type.majortype == MEDIATYPE_Video))
        return std::nullopt;
    const auto format = ReadVideoFormat(type);
    return format ? Mpeg4InputOf(*format) : std::nullopt;
}

// Searches through SubtypeOf instead of keeping a second table, so the two directions cannot
// disagree.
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
    // Eight bits of luma per pixel, plus two chroma planes at a quarter of the pixels each: 8 + 2
    // + 2.
    return 12;
}

// Fills only the fields the format uses, besides bytes. Odd sides round the chroma up: 5 × 3 in
// YV12 has 3 × 2 chroma planes and takes 15 + 12 = 27 bytes. RGB rows are padded to four bytes, so
// the same size in RGB24 takes 16 × 3 = 48.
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
        // Frame times are in units of 100 ns. A 640 × 480 RGB32 frame of 1,228,800 bytes at
        // 400,000 units gives 245,760,000 bits per second. The product needs 64 bits, and 1920 ×
        // 1080 RGB32 at 83,333 units passes the 32-bit field, so it is capped.
        const int64_t bits = static_cast<int64_t>(layout.bytes) * 8 * 10'000'000 / frameTime;
        vih->dwBitRate = bits > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
    }
    type.SetSampleSize(bmi.biSizeImage);
    return type;
}

} // namespace codecpack
