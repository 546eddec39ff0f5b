/*
 * Converts one decoded picture into the caller's output buffer, scaling it when the sizes differ.
 * Convert checks the buffer, obtains a libswscale context for the current sizes and formats, then
 * takes one of three paths: planar YV12 written directly, RGB written directly from the bottom row
 * up, or RGB written through a scratch buffer and copied row by row. The context and the scratch
 * buffer belong to the object and are reused from call to call, so one converter serves one call
 * at a time.
 */
#include "platform/codecpack/frame_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace codecpack {

// The header only forward-declares SwsContext and spells the flag as a plain number; this ties
// that number to libswscale's own definition.
static_assert(kConverterSwsFlags == SWS_BILINEAR);

// Both calls accept null, so a converter that never converted anything, or whose allocation
// failed, is destroyed the same way.
FrameConverter::~FrameConverter() {
    sws_freeContext(context_);
    av_free(scratch_);
}

bool FrameConverter::Convert(const AVFrame* picture, OutputFormat format, LONG width, LONG height,
                             uint8_t* destination, size_t capacity) {
    const FrameLayout layout = LayoutOf(format, width, height);
    if (!picture || !destination || capacity < layout.bytes || picture->width <= 0 ||
        picture->height <= 0)
        return false;
    // Windows RGB formats store blue first in memory, hence the BGR orders of libswscale.
    AVPixelFormat target = AV_PIX_FMT_YUV420P;
    if (format == OutputFormat::Rgb32)
        target = AV_PIX_FMT_BGRA;
    else if (format == OutputFormat::Rgb24)
        target = AV_PIX_FMT_BGR24;
    // The old context is kept when all parameters match; otherwise libswscale frees it and returns
    // a new one or null. The result must therefore replace context_ even on failure.
    context_ = sws_getCachedContext(context_, picture->width, picture->height,
                                    static_cast<AVPixelFormat>(picture->format), width, height,
                                    target, kConverterSwsFlags, nullptr, nullptr, nullptr);
    if (!context_)
        return false;

    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (format == OutputFormat::Yv12) {
        const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        const size_t chromaBytes = layout.chromaWidth * layout.chromaHeight;
        planes[0] = destination;
        // For 6 × 4 the luma takes bytes 0 to 23, V starts at 24 and U at 30.
        planes[1] = destination + lumaBytes + chromaBytes; // U after V
        planes[2] = destination + lumaBytes;
        strides[0] = static_cast<int>(width);
        strides[1] = strides[2] = static_cast<int>(layout.chromaWidth);
    } else {
        const size_t pixelBytes = format == OutputFormat::Rgb32 ? 4 : 3;
        const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
        // libswscale's SIMD YUV-to-RGB path writes whole blocks of eight pixels and, where
        // the stride has no room for the last block, leaves those pixels unwritten. Such
        // widths are converted into rows with room and copied over.
        const size_t blockRowBytes = (static_cast<size_t>(width) + 15) / 16 * 16 * pixelBytes;
        // In RGB24 a width of 20 needs 96 bytes for two blocks of 16 pixels but has a 60-byte
        // stride, so it goes through scratch; a width of 32 needs exactly its 96 bytes and is
        // written directly.
        if (blockRowBytes > layout.rgbStride) {
            const size_t bytes = blockRowBytes * static_cast<size_t>(height);
            if (scratchBytes_ < bytes) {
                av_free(scratch_);
                // The size is zeroed before allocating, so a failed allocation leaves null with
                // size 0 and the next call tries again.
                scratchBytes_ = 0;
                scratch_ = static_cast<uint8_t*>(av_malloc(bytes));
                if (!scratch_)
                    return false;
                scratchBytes_ = bytes;
            }
            planes[0] = scratch_;
            strides[0] = static_cast<int>(blockRowBytes);
            if (sws_scale(context_, picture->data, picture->linesize, 0, picture->height, planes,
                          strides) != height)
                return false;
            // Bottom-up: the first row in the buffer is the picture's last.
            for (LONG row = 0; row < height; ++row)
                std::memcpy(destination + layout.rgbStride * static_cast<size_t>(height - 1 - row),
                            scratch_ + blockRowBytes * static_cast<size_t>(row), rowBytes);
            return true;
        }
        // Bottom-up: start at the last row and walk backwards.
        planes[0] = destination + layout.rgbStride * (static_cast<size_t>(height) - 1);
        // With a negative stride libswscale's first row lands at the end of the frame: at stride
        // 100 and height 4 the rows start at 300, 200, 100 and 0.
        strides[0] = -static_cast<int>(layout.rgbStride);
    }
    const int rows =
        sws_scale(context_, picture->data, picture->linesize, 0, picture->height, planes, strides);
    return rows == height;
}

} // namespace codecpack
