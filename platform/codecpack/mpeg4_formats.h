// What the MPEG-4 video decoder takes in and gives out: its class id, the FourCCs it
// decodes, the format blocks its input may come in, and the layouts of its output frames.
#pragma once

#include "media/media_guids.h"
#include "media/media_type.h"
#include "media/video_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// {04FE9017-F873-410E-871E-AB91661A4EF7}
inline constexpr CLSID CLSID_QuenloMpeg4Decoder{
    0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};
inline constexpr wchar_t kMpeg4DecoderName[] = L"Quenlo MPEG-4 Video Decoder";

// MPEG-4 Part 2 video under the FourCCs encoders and containers commonly use.
inline constexpr GUID kMpeg4Subtypes[] = {
    media::FourCCGuid('M', 'P', '4', 'S'), media::FourCCGuid('m', 'p', '4', 's'),
    media::FourCCGuid('M', '4', 'S', '2'), media::FourCCGuid('m', '4', 's', '2'),
    media::FourCCGuid('M', 'P', '4', 'V'), media::FourCCGuid('m', 'p', '4', 'v'),
    media::FourCCGuid('X', 'V', 'I', 'D'), media::FourCCGuid('x', 'v', 'i', 'd'),
    media::FourCCGuid('D', 'I', 'V', 'X'), media::FourCCGuid('d', 'i', 'v', 'x'),
    media::FourCCGuid('D', 'X', '5', '0'), media::FourCCGuid('d', 'x', '5', '0'),
    media::FourCCGuid('F', 'M', 'P', '4'), media::FourCCGuid('f', 'm', 'p', '4'),
};
inline constexpr size_t kMpeg4SubtypeCount = sizeof(kMpeg4Subtypes) / sizeof(kMpeg4Subtypes[0]);

// {E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}
inline constexpr GUID FORMAT_MPEG2Video{
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// The format block of FORMAT_VideoInfo2: 112 bytes, the bitmap header at offset 72.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

// The format block of FORMAT_MPEG2Video: a VIDEOINFOHEADER2, then the sequence header
// (for MPEG-4: the VOL) of cbSequenceHeader bytes at offset 132.
struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    DWORD dwProfile;
    DWORD dwLevel;
    DWORD dwFlags;
    DWORD dwSequenceHeader[1];
};
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);

namespace codecpack {

// Frames larger than this are refused (the VOL codes sizes in 13 bits).
inline constexpr LONG kMaxFrameSide = 8192;

// What the decoder needs of a compressed input type.
struct Mpeg4Input {
    uint32_t fourcc = 0;
    LONG width = 0;
    LONG height = 0;
    REFERENCE_TIME frameTime = 0;   // AvgTimePerFrame, 0 when unknown
    std::vector<uint8_t> extradata; // the VOL carried by the type, if any
};

// The input type read, or nothing when it is not MPEG-4 Part 2 video in a whole
// VideoInfo, VideoInfo2 or MPEG2Video block with a usable frame size.
std::optional<Mpeg4Input> ReadMpeg4Input(const CMediaType& type);

enum class OutputFormat { Rgb32, Rgb24, Yv12 };

// The offered output types in order of preference, and the format of a subtype.
inline constexpr OutputFormat kOutputFormats[] = {OutputFormat::Rgb32, OutputFormat::Rgb24,
                                                  OutputFormat::Yv12};
std::optional<OutputFormat> OutputFormatOf(const GUID& subtype);
const GUID& SubtypeOf(OutputFormat format);
WORD BitCountOf(OutputFormat format);

// How a frame of `format` lies in a buffer. RGB: one plane, bottom row first, rows padded
// to four bytes. YV12: the full-size Y plane (stride = width), then the V plane and the U
// plane, each of (width + 1) / 2 by (height + 1) / 2 samples, rows top first.
struct FrameLayout {
    size_t bytes = 0;
    size_t rgbStride = 0;
    size_t chromaWidth = 0;
    size_t chromaHeight = 0;
};
FrameLayout LayoutOf(OutputFormat format, LONG width, LONG height);

// The output type of `format` for frames of width × height.
CMediaType OutputType(OutputFormat format, LONG width, LONG height, REFERENCE_TIME frameTime);

} // namespace codecpack
