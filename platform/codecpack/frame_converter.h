// Turns decoded pictures into output frames (codecpack::LayoutOf) with libswscale.
#pragma once

#include "platform/codecpack/mpeg4_formats.h"

struct AVFrame;
struct SwsContext;

namespace codecpack {

// The conversion every frame gets: bilinear, which at equal sizes is only the colour
// conversion, with libswscale's default (fast) rounding. A picture of another size than
// the output frame is scaled to it.
inline constexpr int kConverterSwsFlags = 2; // SWS_BILINEAR

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Writes `picture` as a width × height frame of `format` into `destination`, which
    // holds `capacity` bytes. False when the buffer is too small or libswscale cannot
    // convert the picture; nothing is then promised about the buffer.
    bool Convert(const AVFrame* picture, OutputFormat format, LONG width, LONG height,
                 uint8_t* destination, size_t capacity);

private:
    SwsContext* context_ = nullptr;
    // Rows of a frame whose width libswscale's fast RGB path cannot end exactly.
    uint8_t* scratch_ = nullptr;
    size_t scratchBytes_ = 0;
};

} // namespace codecpack
