// The camera picture the simulated recorder films, and reading its stamp back.
//
// Every channel shows its own background colour, a white block in the top-left quadrant
// only, a large dark digit of the channel number right of the centre, and a scrolling
// texture band at the bottom. Near the top, two rows of 16 large blocks carry the frame
// number: the first row its bits (most significant on the left, white = 1), the second
// row their complement. The rows start close to the left edge and leave room on the
// right, so a mirrored, flipped or turned picture does not read as a valid stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvr_synth {

struct PictureStamp {
    int frame = 0;   // frame number modulo 65536
    int channel = 0; // 1..4
};

struct Rgb {
    uint8_t r, g, b;
};

// The background colour of channel 1..4.
Rgb channel_colour(int channel);

// Smallest picture the stamp fits in.
constexpr int kMinPictureWidth = 160;
constexpr int kMinPictureHeight = 120;

// Paints the frames of one channel into YUV 4:2:0 pictures (BT.601, limited range).
// What stays the same from frame to frame is drawn once. `seed` varies the texture band.
class PicturePainter {
public:
    PicturePainter(int width, int height, int channel, uint32_t seed);
    void paint(uint8_t* y, ptrdiff_t y_stride, uint8_t* u, ptrdiff_t u_stride, uint8_t* v,
               ptrdiff_t v_stride, int frame) const;

private:
    int width_, height_;
    std::vector<uint8_t> y_, u_, v_; // the still parts, tightly packed
    std::vector<uint8_t> texture_;   // the band, twice as wide so that it scrolls
    int band_y_ = 0;
    uint32_t grain_key_ = 1;
};

// Paints one frame (a PicturePainter made for it).
void paint_picture(uint8_t* y, ptrdiff_t y_stride, uint8_t* u, ptrdiff_t u_stride, uint8_t* v,
                   ptrdiff_t v_stride, int width, int height, int frame, int channel,
                   uint32_t seed);

// Reads the stamp of an upright picture in packed RGB24 (as `ffmpeg -pix_fmt rgb24`
// decodes it). Returns nothing when the blocks are not clearly black or white or the
// complement row disagrees: the picture is not one of ours, or it is turned or mirrored.
std::optional<PictureStamp> read_stamp_rgb24(const uint8_t* rgb, ptrdiff_t stride, int width,
                                             int height);

// The same for a YUV 4:2:0 picture.
std::optional<PictureStamp> read_stamp_yuv420(const uint8_t* y, ptrdiff_t y_stride,
                                              const uint8_t* u, ptrdiff_t u_stride,
                                              const uint8_t* v, ptrdiff_t v_stride, int width,
                                              int height);

} // namespace qvr_synth
