// Pictures of decoded frames as snapshot files write them: 24-bit BGR rows, bottom row
// first, each padded with zero bytes to a multiple of four, behind the 54 header bytes of
// a BMP file.
#pragma once

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace snapshot {

inline constexpr size_t kBmpHeaderBytes = 54; // file header 14 + info header 40

// Bytes of one BGR row of the picture, padding included.
size_t BgrRowBytes(LONG width);

// The frame layouts with a conversion: packed YUY2 and planar YV12.
bool HasConversion(const GUID& subtype);
// Bytes a frame of `subtype` and width × height must hold to be converted; nothing for
// a subtype without a conversion.
std::optional<size_t> FrameBytes(const GUID& subtype, LONG width, LONG height);

// YUY2 (two bytes a pixel, rows top first) into `bgr` (BgrRowBytes(width) × height
// bytes, zero-filled by the caller).
void Yuy2ToBgr(const uint8_t* frame, LONG width, LONG height, uint8_t* bgr);
// YV12 (the Y plane, then V, then U, each chroma plane (width + 1) / 2 samples wide and
// (height + 1) / 2 high) into `bgr`. False, nothing written, for a frame narrower than two
// pixels or without pixels.
bool Yv12ToBgr(const uint8_t* frame, LONG width, LONG height, uint8_t* bgr);

// One pixel of studio-range BT.601 colour as both conversions make it: B, G, R.
struct Bgr {
    uint8_t b, g, r;
};
Bgr YuvToBgr(int y, int u, int v);

// The whole BMP file of a bottom-up picture: the header, then `rows`.
std::vector<uint8_t> BmpFile(LONG width, LONG height, const std::vector<uint8_t>& rows);

} // namespace snapshot
