/*
 * Draws numbered test pictures in YUV 4:2:0 and reads the frame number and channel back out of a
 * picture. PicturePainter prepares in its constructor what stays the same for a channel, and
 * paint() copies that and adds the moving band and the frame's stamp. The read functions wrap
 * their pixel format in a callback and share read_stamp(). Both directions take their geometry
 * from layout_for() and their colours from channel_colour(), so a change to either applies to
 * drawing and reading alike, and pictures drawn before it may no longer be readable.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace qvr_synth {
namespace {

// The stamp holds the low 16 bits of the frame number: frame 65536 is drawn, and read back, as 0.
constexpr int kStampBits = 16;

// Positions in luma pixels, computed from the picture size alone, so that a reader needs nothing
// but the size to find the parts.
struct Layout {
    int block; // side of one stamp block
    int x0;    // left edge of the stamp rows
    int row_a; // top of the frame-number row
    int row_b; // top of the complement row
    int marker_x, marker_y, marker_w, marker_h;
    int digit_x, digit_y, digit_w, digit_h;
    int patch_x, patch_y, patch_w, patch_h; // plain background, read for the channel
    int band_y;                             // top of the texture band
};

// At 352x288 the block is 352 / 19 = 18, the rows start at 9 and 27, and the 16 blocks end at x =
// 9 + 288 = 297. The marker covers y 54 to 89, the digit starts at (198, 90), the patch covers y
// 144 to 179 and the band begins at 216. Dividing by 19 leaves room for 16 blocks and the
// half-block margin; with the minimum block of 8 they need a width of 132.
Layout layout_for(int width, int height) {
    Layout l{};
    l.block = std::clamp(width / 19, 8, 32);
    l.x0 = l.block / 2;
    l.row_a = l.block / 2;
    l.row_b = l.row_a + l.block;
    l.marker_x = l.x0;
    l.marker_y = l.row_b + l.block + l.block / 2;
    l.marker_w = width / 4;
    l.marker_h = height / 8;
    l.digit_x = width * 9 / 16;
    l.digit_y = height * 5 / 16;
    l.digit_w = width * 3 / 16;
    l.digit_h = height * 6 / 16;
    l.patch_x = l.x0;
    l.patch_y = height / 2;
    l.patch_w = width / 4;
    l.patch_h = height / 8;
    l.band_y = height * 3 / 4;
    return l;
}

struct Yuv {
    uint8_t y, u, v;
};

// lround() returns long, so the limits are long as well: std::clamp() wants one type for all three
// arguments.
uint8_t clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// BT.601 with limited range: white becomes Y 235 and black Y 16. The factors of U and of V each
// sum to zero, so every grey gets chroma 128.
Yuv to_yuv(Rgb c) {
    const double r = c.r, g = c.g, b = c.b;
    return {clamp8(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
            clamp8(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
            clamp8(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

// The approximate inverse of to_yuv(). Saturated Y, U and V combinations can land outside 0 to
// 255, which clamp8() catches.
Rgb to_rgb(uint8_t y, uint8_t u, uint8_t v) {
    const double yy = 1.164 * (y - 16), uu = u - 128, vv = v - 128;
    return {clamp8(yy + 1.596 * vv), clamp8(yy - 0.392 * uu - 0.813 * vv), clamp8(yy + 2.017 * uu)};
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kInk{24, 24, 24};

// Each step can be undone (a shifted xor, or a multiplication by an odd number modulo 2^32), so
// different inputs never give the same result. Zero maps to zero.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The seven segments of a digit (a top, b top right, c bottom right, d bottom,
// e bottom left, f top left, g middle), as bit masks for 0..9.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// True where (x, y) lies on a lit segment. At 352x288 the box is 66x108 and the strokes are t = 11
// thick. Channel 1 uses mask 0x06, the two right-hand segments; `upper` and `lower` both include
// the middle row, so they join without a gap.
bool on_digit(const Layout& l, int digit, int x, int y) {
    const int rx = x - l.digit_x, ry = y - l.digit_y;
    if (rx < 0 || ry < 0 || rx >= l.digit_w || ry >= l.digit_h)
        return false;
    const int t = std::max(2, l.digit_w / 6);
    const int mid = l.digit_h / 2;
    const uint8_t s = kSegments[digit % 10];
    const bool top = ry < t, bottom = ry >= l.digit_h - t, middle = std::abs(ry - mid) < t / 2 + 1;
    const bool left = rx < t, right = rx >= l.digit_w - t;
    const bool upper = ry <= mid, lower = ry >= mid;
    return ((s & 0x01) && top) || ((s & 0x02) && right && upper) ||
           ((s & 0x04) && right && lower) || ((s & 0x08) && bottom) ||
           ((s & 0x10) && left && lower) || ((s & 0x20) && left && upper) || ((s & 0x40) && middle);
}

bool in_rect(int x, int y, int rx, int ry, int rw, int rh) {
    return x >= rx && y >= ry && x < rx + rw && y < ry + rh;
}

// Colour of the picture at (x, y), texture band excluded.
Rgb plain_pixel(const Layout& l, int x, int y, int frame, int channel) {
    // The tests run from front to back: stamp, marker, digit, then background.
    for (int row = 0; row < 2; ++row) {
        const int top = row == 0 ? l.row_a : l.row_b;
        if (y >= top && y < top + l.block && x >= l.x0 && x < l.x0 + kStampBits * l.block) {
            const int k = (x - l.x0) / l.block;
            // The leftmost block is bit 15. Frame 5 has bits 2 and 0 set, so blocks 13 and 15 are
            // white in the first row and black in the second.
            const bool bit = ((frame >> (kStampBits - 1 - k)) & 1) != 0;
            return bit != (row == 1) ? kWhite : kBlack;
        }
    }
    if (in_rect(x, y, l.marker_x, l.marker_y, l.marker_w, l.marker_h))
        return kWhite;
    if (on_digit(l, channel, x, y))
        return kInk;
    return channel_colour(channel);
}

} // namespace

// The reader finds the channel by the nearest of these colours, so they must stay well apart. The
// closest pair is 1 and 4, with a squared distance of 100 + 8100 + 400 = 8600. Numbers other than
// 1 to 3 share the colour of channel 4.
Rgb channel_colour(int channel) {
    switch (channel) {
    case 1:
        return {200, 60, 60};
    case 2:
        return {60, 170, 60};
    case 3:
        return {60, 90, 210};
    default:
        return {190, 150, 40};
    }
}

PicturePainter::PicturePainter(int width, int height, int channel, uint32_t seed)
    : width_(width), height_(height) {
    const Layout l = layout_for(width, height);
    band_y_ = l.band_y;
    // Rounded up, so an odd width or height still has chroma for its last column or row.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    y_.resize(static_cast<size_t>(width) * height);
    u_.resize(static_cast<size_t>(cw) * ch);
    v_.resize(u_.size());
    const Yuv bg = to_yuv(channel_colour(channel));
    // Frame 0 minus the stamp rows, which paint() draws for every frame.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            y_[static_cast<size_t>(y) * width + x] =
                y >= l.band_y ? bg.y : to_yuv(plain_pixel(l, x, y, 0, channel)).y;
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            // Chroma is taken from the top-left pixel of each 2x2 group, not averaged. In the band
            // it is the plain background, so the texture varies in brightness only.
            const int x = cx * 2, y = cy * 2;
            const Yuv c = y >= l.band_y ? bg : to_yuv(plain_pixel(l, x, y, 0, channel));
            u_[static_cast<size_t>(cy) * cw + cx] = c.u;
            v_[static_cast<size_t>(cy) * cw + cx] = c.v;
        }
    // The texture band scrolls two pixels a frame: real motion for the P-frames.
    const uint32_t key = hash(seed * 0x9E3779B9U + static_cast<uint32_t>(channel));
    grain_key_ = hash(key + 1);
    const int rows = height - l.band_y;
    // Each row is stored twice side by side, so that paint() can read `width` bytes in one run
    // from any shift below `width`. At width 352 and shift 350 it reads bytes 350 to 701 of 704.
    texture_.resize(static_cast<size_t>(rows) * width * 2);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            const uint32_t h = hash(key ^ (static_cast<uint32_t>(x) * 0x85EBCA6BU) ^
                                    (static_cast<uint32_t>(r) * 0xC2B2AE35U));
            // `h % 81 - 40` moves the background luma by -40 to 40; the clamp keeps it within the
            // limited range of 16 to 235.
            const auto t =
                static_cast<uint8_t>(std::clamp(bg.y + static_cast<int>(h % 81) - 40, 16, 235));
            texture_[static_cast<size_t>(r) * width * 2 + x] = t;
            texture_[static_cast<size_t>(r) * width * 2 + width + x] = t;
        }
}

// Changes no member, so the result depends only on the constructor's arguments and `frame`, not on
// which frames were painted before. The caller's planes must hold the full picture, with chroma
// sizes rounded up. The stamp has to come after the copies, which would otherwise overwrite it.
void PicturePainter::paint(uint8_t* y_plane, ptrdiff_t y_stride, uint8_t* u_plane,
                           ptrdiff_t u_stride, uint8_t* v_plane, ptrdiff_t v_stride,
                           int frame) const {
    const Layout l = layout_for(width_, height_);
    const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    for (int y = 0; y < band_y_; ++y)
        std::memcpy(y_plane + y * y_stride, &y_[static_cast<size_t>(y) * width_], width_);
    // The band: the scrolling texture plus grain that is new in every frame, so that a
    // higher bitrate buys real detail in P-frames too.
    const int shift =
        static_cast<int>((2 * static_cast<int64_t>(frame)) % width_ + width_) % width_;
    // The generator below would stay at zero for good if it started there; `| 1` rules that out.
    uint32_t grain = hash(grain_key_ ^ (static_cast<uint32_t>(frame) * 0x27D4EB2FU)) | 1;
    for (int y = band_y_; y < height_; ++y) {
        uint8_t* row = y_plane + y * y_stride;
        const uint8_t* texture = &texture_[static_cast<size_t>(y - band_y_) * width_ * 2 + shift];
        for (int x = 0; x < width_; ++x) {
            // One xorshift step per pixel, carried on from row to row, so the grain does not
            // repeat line by line.
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            row[x] = static_cast<uint8_t>(
                std::clamp(texture[x] + static_cast<int>(grain % 31) - 15, 16, 235));
        }
    }
    for (int cy = 0; cy < ch; ++cy) {
        std::memcpy(u_plane + cy * u_stride, &u_[static_cast<size_t>(cy) * cw], cw);
        std::memcpy(v_plane + cy * v_stride, &v_[static_cast<size_t>(cy) * cw], cw);
    }
    // The stamp rows: luma only, black and white have neutral chroma.
    const uint8_t white = to_yuv(kWhite).y, black = to_yuv(kBlack).y;
    for (int row = 0; row < 2; ++row) {
        const int top = row == 0 ? l.row_a : l.row_b;
        for (int k = 0; k < kStampBits; ++k) {
            const bool bit = ((frame >> (kStampBits - 1 - k)) & 1) != 0;
            const uint8_t value = bit != (row == 1) ? white : black;
            for (int y = top; y < top + l.block; ++y)
                std::memset(y_plane + y * y_stride + l.x0 + k * l.block, value, l.block);
        }
    }
    // Neutral chroma over the chroma samples that lie wholly inside the rows.
    const int cx0 = (l.x0 + 1) / 2, cx1 = (l.x0 + kStampBits * l.block) / 2;
    // At 352x288 this sets columns 5 to 147 and rows 5 to 21. Column 148 covers luma 296 and 297,
    // of which only 296 belongs to the stamp, so it keeps the background's chroma.
    for (int cy = (l.row_a + 1) / 2; cy < (l.row_b + l.block) / 2; ++cy) {
        std::memset(u_plane + cy * u_stride + cx0, 128, cx1 - cx0);
        std::memset(v_plane + cy * v_stride + cx0, 128, cx1 - cx0);
    }
}

// Builds a complete painter, texture included, for a single picture; for a series of frames it is
// cheaper to keep one PicturePainter.
void paint_picture(uint8_t* y, ptrdiff_t y_stride, uint8_t* u, ptrdiff_t u_stride, uint8_t* v,
                   ptrdiff_t v_stride, int width, int height, int frame, int channel,
                   uint32_t seed) {
    PicturePainter(width, height, channel, seed)
        .paint(y, y_stride, u, u_stride, v, v_stride, frame);
}

namespace {

using PixelFn = std::function<Rgb(int, int)>;

Rgb average(const PixelFn& pixel, int x, int y, int w, int h) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const Rgb p = pixel(xx, yy);
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    // An empty rectangle would otherwise divide by zero.
    if (n == 0)
        return {};
    return {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)};
}

// 1 for white, 0 for black, -1 for anything else.
int read_block(const PixelFn& pixel, const Layout& l, int top, int k) {
    // Leaves out a quarter of the block on each side, where lossy coding blurs the edges: a block
    // of 18 is judged by its central 10x10 pixels.
    const int q = l.block / 4;
    const Rgb c = average(pixel, l.x0 + k * l.block + q, top + q, l.block - 2 * q, l.block - 2 * q);
    // The weights sum to 256, so the shift brings the result back to 0 to 255.
    const int luma = (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
    if (luma >= 180)
        return 1;
    if (luma <= 70)
        return 0;
    return -1;
}

std::optional<PictureStamp> read_stamp(const PixelFn& pixel, int width, int height) {
    // In a smaller picture the blocks could lie outside the planes: at width 100 the rows would
    // still reach x = 132.
    if (width < kMinPictureWidth || height < kMinPictureHeight)
        return std::nullopt;
    const Layout l = layout_for(width, height);
    int frame = 0;
    for (int k = 0; k < kStampBits; ++k) {
        const int a = read_block(pixel, l, l.row_a, k);
        const int b = read_block(pixel, l, l.row_b, k);
        // Each bit must be clearly black or white and differ from its complement, so a plain white
        // or black picture is refused instead of giving a number.
        if (a < 0 || b < 0 || a == b)
            return std::nullopt;
        frame = (frame << 1) | a;
    }
    const Rgb bg = average(pixel, l.patch_x, l.patch_y, l.patch_w, l.patch_h);
    int best = 0;
    long best_distance = 0;
    for (int channel = 1; channel <= 4; ++channel) {
        const Rgb c = channel_colour(channel);
        const long dr = bg.r - c.r, dg = bg.g - c.g, db = bg.b - c.b;
        const long d = dr * dr + dg * dg + db * db;
        // `best == 0` accepts the first candidate whatever its distance; on a tie the lower
        // channel stays.
        if (best == 0 || d < best_distance) {
            best = channel;
            best_distance = d;
        }
    }
    // Allows about 40 levels of error in each of the three components, 4800 in all. A patch of
    // {190, 70, 70} is 300 away from channel 1 and passes.
    if (best_distance > 3 * 40 * 40)
        return std::nullopt;
    return PictureStamp{frame, best};
}

} // namespace

// Expects three bytes per pixel, red first; `stride` is the distance in bytes between rows.
std::optional<PictureStamp> read_stamp_rgb24(const uint8_t* rgb, ptrdiff_t stride, int width,
                                             int height) {
    return read_stamp(
        [&](int x, int y) {
            const uint8_t* p = rgb + y * stride + x * 3;
            return Rgb{p[0], p[1], p[2]};
        },
        width, height);
}

std::optional<PictureStamp> read_stamp_yuv420(const uint8_t* y, ptrdiff_t y_stride,
                                              const uint8_t* u, ptrdiff_t u_stride,
                                              const uint8_t* v, ptrdiff_t v_stride, int width,
                                              int height) {
    return read_stamp(
        [&](int x, int yy) {
            // Four luma pixels share one chroma sample, hence the halved coordinates; the
            // conversion lets read_stamp() apply the same thresholds as for RGB input.
            return to_rgb(y[yy * y_stride + x], u[(yy / 2) * u_stride + x / 2],
                          v[(yy / 2) * v_stride + x / 2]);
        },
        width, height);
}

} // namespace qvr_synth
