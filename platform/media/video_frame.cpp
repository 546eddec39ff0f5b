/*
 * Decides which picture layouts can be drawn and turns such pictures into packed BGRA with the top
 * row first. DescribeVideo reduces a media type to a VideoLayout, and VideoConverter::Convert
 * relies on that layout's sizes when it walks the source rows or planes. RGB rows go through one
 * of two row functions, YV12 through swscale. Frames to write into can come from VideoFramePool,
 * whose shared pointers put a frame back on the shelf when its last holder lets go.
 */
#include "platform/media/video_frame.h"

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media {

// Writes `*layout` only at the very end, so a caller's layout is untouched when the answer is
// false.
bool DescribeVideo(const AM_MEDIA_TYPE& type, VideoLayout* layout) {
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo ||
        !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    VIDEOINFOHEADER vih;
    // Copied out because `pbFormat` is a plain byte pointer, with no promise of the alignment the
    // header's fields need.
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    const LONG width = bmi.biWidth;
    const LONG rows = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    // At the limit a 32-bit picture takes 16384 × 16384 × 4 = 1,073,741,824 bytes, which still
    // fits a signed 32-bit size.
    if (width <= 0 || width > kMaxVideoSide || rows <= 0 || rows > kMaxVideoSide)
        return false;

    VideoLayout out;
    out.width = width;
    out.height = rows;
    if (type.subtype == MEDIASUBTYPE_RGB32 || type.subtype == MEDIASUBTYPE_RGB24) {
        const bool rgb32 = type.subtype == MEDIASUBTYPE_RGB32;
        if (bmi.biCompression != BI_RGB || bmi.biBitCount != (rgb32 ? 32 : 24))
            return false;
        out.kind = rgb32 ? VideoLayout::Kind::Rgb32 : VideoLayout::Kind::Rgb24;
        out.bottomUp = bmi.biHeight > 0;
        // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes, and the stride is 16.
        out.stride = DibRowBytes(width, bmi.biBitCount);
        out.imageBytes = static_cast<size_t>(out.stride) * static_cast<size_t>(rows);
    } else if (type.subtype == MEDIASUBTYPE_YV12) {
        if (bmi.biCompression != MakeFourCC('Y', 'V', '1', '2') || bmi.biBitCount != 12)
            return false;
        out.kind = VideoLayout::Kind::Yv12;
        out.stride = width;
        // Odd sides round up, so that the last column and row have chroma too: 5 × 3 gives two
        // planes of 3 × 2, and 15 + 2 × 6 = 27 bytes.
        const size_t chroma =
            static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((rows + 1) / 2);
        out.imageBytes = static_cast<size_t>(width) * static_cast<size_t>(rows) + 2 * chroma;
    } else {
        return false;
    }
    *layout = out;
    return true;
}

namespace {

// A DIB row of 24-bit pixels (B, G, R) as BGRA with alpha 255: four pixels from three
// little-endian words at a time.
void Rgb24RowToBgra(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t* /*next*/) {
    constexpr uint32_t kAlpha = 0xFF000000u;
    size_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
        uint32_t in[3];
        std::memcpy(in, src, sizeof in);
        // The words hold B0 G0 R0 B1, G1 R1 B2 G2 and R2 B3 G3 R3. Pixel 1 takes B1 from the top
        // of the first and G1 R1 from the second; the stray B2 that lands in its alpha byte
        // vanishes under the OR with 255.
        const uint32_t out[4] = {in[0] | kAlpha, (in[0] >> 24) | (in[1] << 8) | kAlpha,
                                 (in[1] >> 16) | (in[2] << 16) | kAlpha, (in[2] >> 8) | kAlpha};
        std::memcpy(dst, out, sizeof out);
    }
    for (; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

// Also asks for the row read next: a bottom-up picture is read from its last row back,
// where the hardware prefetcher does not look, and each row would start with a wait.
void Rgb32RowToBgra(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t* next) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 16 <= width; x += 16, src += 64, dst += 64, next += 64) {
        __builtin_prefetch(next);
        for (size_t i = 0; i < 64; i += 16) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(pixels, alpha));
        }
    }
    for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(pixels, alpha));
    }
#else
    (void)next;
#endif
    for (; x < width; ++x, src += 4, dst += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, src, sizeof pixel);
        pixel |= 0xFF000000u;
        std::memcpy(dst, &pixel, sizeof pixel);
    }
}

} // namespace

// Shared by copies of the pool; the mutex is there because frames come back on whatever thread
// drops them.
struct VideoFramePool::Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<VideoFrame>> free;
};

VideoFramePool::VideoFramePool() : m_shelf(std::make_shared<Shelf>()) {}

std::shared_ptr<VideoFrame> VideoFramePool::Acquire() {
    // A renderer holds a handful at once: the one being drawn, the one shown, the last one
    // presented; more than that on the shelf is memory nobody asks for again.
    constexpr size_t kKept = 4;
    std::unique_ptr<VideoFrame> frame;
    {
        std::lock_guard lock(m_shelf->mutex);
        if (!m_shelf->free.empty()) {
            frame = std::move(m_shelf->free.back());
            m_shelf->free.pop_back();
        }
    }
    if (!frame)
        frame = std::make_unique<VideoFrame>();
    frame->start = 0;
    // A weak reference: frames don't keep the shelf alive, and one released after the last pool
    // copy is gone is simply deleted.
    std::weak_ptr<Shelf> home = m_shelf;
    return std::shared_ptr<VideoFrame>(frame.release(), [home](VideoFrame* done) {
        // Declared before the lock, so a frame that a full shelf turns away is freed after the
        // mutex is released.
        std::unique_ptr<VideoFrame> owned(done);
        if (const std::shared_ptr<Shelf> shelf = home.lock()) {
            std::lock_guard lock(shelf->mutex);
            if (shelf->free.size() < kKept)
                shelf->free.push_back(std::move(owned));
        }
    });
}

VideoConverter::~VideoConverter() {
    sws_freeContext(m_yuv);
}

bool VideoConverter::Convert(const VideoLayout& layout, const uint8_t* data, size_t length,
                             VideoFrame* frame) {
    if (!data || length < layout.imageBytes)
        return false;
    const size_t w = static_cast<size_t>(layout.width);
    const size_t h = static_cast<size_t>(layout.height);
    frame->width = layout.width;
    frame->height = layout.height;
    frame->bgra.resize(w * h * 4);
    uint8_t* out = frame->bgra.data();

    if (layout.kind == VideoLayout::Kind::Yv12) {
        const int cw = (layout.width + 1) / 2;
        const int ch = (layout.height + 1) / 2;
        // Gives back the same context while the size stays the same, otherwise frees it and makes
        // another, so the old pointer must be replaced even by null.
        m_yuv = sws_getCachedContext(m_yuv, layout.width, layout.height, AV_PIX_FMT_YUV420P,
                                     layout.width, layout.height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
        if (!m_yuv)
            return false;
        const uint8_t* y = data;
        // YV12 stores V before U, while the pixel format given to swscale wants U first; hence the
        // swapped order in `planes`.
        const uint8_t* v = y + w * h;
        const uint8_t* u = v + static_cast<size_t>(cw) * static_cast<size_t>(ch);
        const uint8_t* planes[4] = {y, u, v, nullptr};
        const int strides[4] = {layout.width, cw, cw, 0};
        uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
        const int dstStrides[4] = {layout.width * 4, 0, 0, 0};
        if (sws_scale(m_yuv, planes, strides, 0, layout.height, dst, dstStrides) != layout.height)
            return false;
        for (size_t i = 3; i < frame->bgra.size(); i += 4)
            out[i] = 255;
        return true;
    }

    const auto convertRow =
        layout.kind == VideoLayout::Kind::Rgb32 ? Rgb32RowToBgra : Rgb24RowToBgra;
    const size_t stride = static_cast<size_t>(layout.stride);
    for (size_t row = 0; row < h; ++row) {
        const size_t sourceRow = layout.bottomUp ? h - 1 - row : row;
        // For a bottom-up picture of 3 rows the source rows are 2, 1, 0 and the next rows 1, 0, 0;
        // the last row names itself, so the prefetch stays within the picture.
        const size_t nextRow = row + 1 == h      ? sourceRow
                               : layout.bottomUp ? sourceRow - 1
                                                 : sourceRow + 1;
        convertRow(data + sourceRow * stride, out + row * w * 4, w, data + nextRow * stride);
    }
    return true;
}

} // namespace media
