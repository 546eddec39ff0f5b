/*
 * Turns YUY2 and YV12 frames into bottom-up BGR rows, pixel by pixel through YuvToBgr, and puts a
 * BMP header before them. The converters take no frame length, so a caller must first compare its
 * length with FrameBytes. The output buffer must be sized with BgrRowBytes, which the converters
 * use as their stride.
 */
#include "player/engine/snapshot_pixels.h"

#include <cstring>

namespace snapshot {

namespace {

// The limits are tested before the cast, since casting a double outside the range of uint8_t is
// undefined.
uint8_t Clamp(double value) {
    if (value > 255.0) {
        return 255;
    }
    if (value < 0.0) {
        return 0;
    }
    return static_cast<uint8_t>(value); // truncated toward zero
}

// Shifting the bytes out keeps the file little-endian whatever the machine's byte order.
void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Rounds up so that an odd last column or row has a chroma sample: 5 gives 3.
size_t ChromaSide(LONG side) {
    return (static_cast<size_t>(side) + 1) / 2;
}

} // namespace

size_t BgrRowBytes(LONG width) {
    return static_cast<size_t>(DibRowBytes(width, 24));
}

bool HasConversion(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YV12;
}

// A 5 × 3 picture needs 32 bytes as YUY2 (15 pixels, 8 groups of 4) and 27 as YV12 (15 luma, twice
// 3 × 2 chroma). The sides must not be negative, as they are cast to size_t.
std::optional<size_t> FrameBytes(const GUID& subtype, LONG width, LONG height) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (subtype == MEDIASUBTYPE_YUY2) {
        // Each pair of pixels shares one Y0 U Y1 V group; an odd last pixel still has one.
        return (pixels + 1) / 2 * 4;
    }
    if (subtype == MEDIASUBTYPE_YV12) {
        return pixels + 2 * ChromaSide(width) * ChromaSide(height);
    }
    return std::nullopt;
}

// Luma 16 with neutral chroma (128) gives 0 in all three channels; luma 235 gives 1.164 × 219 =
// 254.9, cut to 254.
Bgr YuvToBgr(int y, int u, int v) {
    const double c = 1.164 * (y - 16);
    const double du = u - 128;
    const double dv = v - 128;
    return Bgr{Clamp(c + 2.017 * du), Clamp(c - 0.392 * du - 0.813 * dv), Clamp(c + 1.596 * dv)};
}

void Yuy2ToBgr(const uint8_t* frame, LONG width, LONG height, uint8_t* bgr) {
    const size_t w = static_cast<size_t>(width);
    const size_t stride = BgrRowBytes(width);
    for (LONG r = 0; r < height; ++r) {
        uint8_t* out = bgr + stride * static_cast<size_t>(height - 1 - r);
        for (size_t j = 0; j < w; ++j) {
            // Pixels are counted through the whole frame, as its rows carry no padding, so with an
            // odd width a group can span two rows. At width 3, the first pixel of row 1 is k = 3:
            // its luma is byte 6 and its group starts at byte 4, shared with the last pixel of row
            // 0.
            const size_t k = static_cast<size_t>(r) * w + j;
            const size_t group = 4 * (k / 2);
            const Bgr p = YuvToBgr(frame[2 * k], frame[group + 1], frame[group + 3]);
            out[3 * j] = p.b;
            out[3 * j + 1] = p.g;
            out[3 * j + 2] = p.r;
        }
    }
}

bool Yv12ToBgr(const uint8_t* frame, LONG width, LONG height, uint8_t* bgr) {
    if (!frame || !bgr || width < 2 || height < 1) {
        return false;
    }
    const size_t w = static_cast<size_t>(width);
    const size_t cw = ChromaSide(width);
    const size_t lumaBytes = w * static_cast<size_t>(height);
    const uint8_t* vPlane = frame + lumaBytes;
    const uint8_t* uPlane = vPlane + cw * ChromaSide(height);
    const size_t stride = BgrRowBytes(width);
    for (LONG r = 0; r < height; ++r) {
        const uint8_t* y = frame + static_cast<size_t>(r) * w;
        // Two picture rows share one chroma row: rows 0 and 1 use the first, rows 2 and 3 the
        // next.
        const size_t chromaRow = static_cast<size_t>(r / 2) * cw;
        uint8_t* out = bgr + stride * static_cast<size_t>(height - 1 - r);
        for (size_t j = 0; j < w; ++j) {
            const size_t c = chromaRow + j / 2;
            const Bgr p = YuvToBgr(y[j], uPlane[c], vPlane[c]);
            out[3 * j] = p.b;
            out[3 * j + 1] = p.g;
            out[3 * j + 2] = p.r;
        }
    }
    return true;
}

std::vector<uint8_t> BmpFile(LONG width, LONG height, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> file(kBmpHeaderBytes + rows.size(), 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h + 2, static_cast<uint32_t>(file.size()));
    PutLe32(h + 10, kBmpHeaderBytes);
    PutLe32(h + 14, 40);
    PutLe32(h + 18, static_cast<uint32_t>(width));
    // A positive height tells BMP readers that the bottom row comes first, which is how the
    // converters lay out `rows`.
    PutLe32(h + 22, static_cast<uint32_t>(height));
    PutLe16(h + 26, 1);
    PutLe16(h + 28, 24);
    // biCompression BI_RGB, biSizeImage, resolutions and colour counts stay 0.
    if (!rows.empty()) {
        std::memcpy(h + kBmpHeaderBytes, rows.data(), rows.size());
    }
    return file;
}

} // namespace snapshot
