// What the MPEG-4 video decoder takes in and gives out: its class id, the FourCCs it
// decodes, the format blocks its input may come in, and the layouts of its output frames.
#pragma once

#include "platform/media/media_guids.h"
#include "platform/media/media_type.h"
#include "platform/media/video_format.h"
#include "platform/media/video_transform_filter.h"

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
// The same from a format already read.
std::optional<Mpeg4Input> Mpeg4InputOf(const VideoFormat& format);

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
