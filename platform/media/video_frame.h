// Uncompressed pictures as the video renderer draws them: the layouts it accepts on its
// input (RGB32 and RGB24 DIBs, bottom-up or top-down, and planar YV12) and their
// conversion to 32-bit BGRA with the top row first.
#pragma once

#include "platform/media/media_type.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace media {

struct VideoFrame {
    std::vector<uint8_t> bgra; // width × height × 4 bytes: B, G, R, 255
    LONG width = 0;
    LONG height = 0;
    REFERENCE_TIME start = 0;
};

struct VideoLayout {
    enum class Kind { Rgb32, Rgb24, Yv12 };
    Kind kind = Kind::Rgb32;
    LONG width = 0;
    LONG height = 0;       // rows, always positive
    bool bottomUp = false; // DIB rows stored from the bottom
    LONG stride = 0;       // bytes per row (Y rows for YV12)
    size_t imageBytes = 0; // bytes of one whole picture
};

// Largest picture side accepted, so that sizes never overflow.
inline constexpr LONG kMaxVideoSide = 16384;

// The layout of a MEDIATYPE_Video / FORMAT_VideoInfo type the renderer can draw; false
// for anything else (other subtypes, compressed or inconsistent bitmap headers).
bool DescribeVideo(const AM_MEDIA_TYPE& type, VideoLayout* layout);

// Frames for a stream of pictures of one size, used again once nobody holds them, so
// that a picture costs no allocation and no zero-filling of its buffer. Frames may be
// released on any thread and outlive the pool.
class VideoFramePool {
public:
    VideoFramePool();
    // A frame that nobody else holds; its `bgra` keeps the size it had, with old pixels.
    std::shared_ptr<VideoFrame> Acquire();

private:
    struct Shelf;
    std::shared_ptr<Shelf> m_shelf;
};

// Converts pictures of one layout; keeps the scaler state between frames.
class VideoConverter {
public:
    VideoConverter() = default;
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    // False when `length` is shorter than a picture of the layout.
    bool Convert(const VideoLayout& layout, const uint8_t* data, size_t length, VideoFrame* frame);

private:
    SwsContext* m_yuv = nullptr;
};

} // namespace media
