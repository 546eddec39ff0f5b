#include "velmora/rotate_image.h"

#include "velmora/rotation_mode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VELMORA_X86_64 1
#endif

namespace {

// Fixed-size memcpy compiles to plain moves; it also keeps unaligned access defined.
template <size_t B> inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    std::memcpy(d, s, B);
}

#if VELMORA_X86_64
bool CpuHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline __m128i Load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store128(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

// ---- Copying ---------------------------------------------------------------------------

#if VELMORA_X86_64
bool CpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The string copy, where the processor makes it fast (ERMS): on frames of one to eight
// megabytes it was measured ahead of the library's memcpy.
bool CpuHasFastStringCopy() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
    }();
    return has;
}
#endif

void CopyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
#if VELMORA_X86_64
    if (CpuHasFastStringCopy()) {
        asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
        return;
    }
#endif
    std::memcpy(dst, src, n);
}

// ---- Copying rows in reverse order ------------------------------------------------------

// Copies one row while asking for the next source row. That row lies before this one in
// memory, where the hardware prefetcher does not look, and without the hint every row
// would start with a wait for memory.
void CopyRowFetchingNext(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* next) {
    constexpr size_t kLine = 64;
    size_t i = 0;
    for (; i + kLine <= n; i += kLine) {
        __builtin_prefetch(next + i);
        std::memcpy(dst + i, src + i, kLine);
    }
    std::memcpy(dst + i, src + i, n - i);
}

#if VELMORA_X86_64
// As above in two 32-byte moves a line, where the compiler's copy takes four 16-byte
// ones: measured 2 to 5% faster on 1080p frames, which do not fit in the second-level
// cache.
__attribute__((target("avx2"))) void CopyRowFetchingNextAvx2(uint8_t* dst, const uint8_t* src,
                                                             size_t n, const uint8_t* next) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __builtin_prefetch(next + i);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
    }
    std::memcpy(dst + i, src + i, n - i);
}
#endif

// The destination is written front to back; the source is read bottom row first.
void FlipRows(const uint8_t* src, uint8_t* dst, size_t rowBytes, size_t rows) {
    auto copy = CopyRowFetchingNext;
#if VELMORA_X86_64
    if (CpuHasAvx2())
        copy = CopyRowFetchingNextAvx2;
#endif
    for (size_t r = 0; r < rows; ++r) {
        const size_t from = rows - 1 - r;
        const size_t next = from > 0 ? from - 1 : from;
        copy(dst + r * rowBytes, src + from * rowBytes, rowBytes, src + next * rowBytes);
    }
}

// ---- Reversing a run of pixels: dst pixel j = src pixel n-1-j ----------------------------

void ReversePixelsAnySize(const uint8_t* src, uint8_t* dst, size_t n, size_t bpp) {
    uint8_t* d = dst + n * bpp;
    for (size_t i = 0; i < n; ++i) {
        d -= bpp;
        std::memcpy(d, src + i * bpp, bpp);
    }
}

template <size_t B>
void ReversePixelsTail(const uint8_t* src, uint8_t* dst, size_t from, size_t n) {
    for (size_t i = from; i < n; ++i)
        CopyPixel<B>(dst + (n - 1 - i) * B, src + i * B);
}

void ReversePixels4(const uint8_t* src, uint8_t* dst, size_t n) {
#if VELMORA_X86_64
    size_t i = 0;
    uint8_t* end = dst + n * 4;
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_shuffle_epi32(Load128(src + i * 4), 0x1B);
        __m128i b = _mm_shuffle_epi32(Load128(src + i * 4 + 16), 0x1B);
        Store128(end - i * 4 - 16, a);
        Store128(end - i * 4 - 32, b);
    }
    for (; i + 4 <= n; i += 4)
        Store128(end - i * 4 - 16, _mm_shuffle_epi32(Load128(src + i * 4), 0x1B));
#else
    size_t i = 0;
#endif
    ReversePixelsTail<4>(src, dst, i, n);
}

#if VELMORA_X86_64
// Five pixels per step: a 16-byte load holds pixels i..i+4 and one spare byte. They are
// stored reversed one byte before their place, so the spare byte lands on the last byte
// of the pixel below them, which a later step (or the tail) writes. i + 6 <= n keeps both
// the load and the store inside the run.
__attribute__((target("ssse3"))) void ReversePixels3Ssse3(const uint8_t* src, uint8_t* dst,
                                                          size_t n) {
    const __m128i reverse = _mm_setr_epi8(-128, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
    uint8_t* end = dst + n * 3;
    size_t i = 0;
    for (; i + 6 <= n; i += 5)
        Store128(end - (i + 5) * 3 - 1, _mm_shuffle_epi8(Load128(src + i * 3), reverse));
    ReversePixelsTail<3>(src, dst, i, n);
}
#endif

#if VELMORA_X86_64
// As above, but the destination written front to back (the source read from its end) and
// the next source row asked for, as for 32-bit pixels: a 16-byte load takes five pixels and
// the spare byte before them, and the spare byte is stored after them, on the next pixel,
// which the next step writes. Returns how many destination pixels were written.
__attribute__((target("ssse3"))) size_t ReversePixels3Forward(const uint8_t* src, uint8_t* dst,
                                                              size_t n, const uint8_t* next) {
    const __m128i reverse = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
    const uint8_t* end = src + n * 3;
    size_t j = 0;
    for (; j + 11 <= n; j += 10) {
        __builtin_prefetch(next + (n - j - 10) * 3);
        const __m128i a = Load128(end - (j + 5) * 3 - 1);
        const __m128i b = Load128(end - (j + 10) * 3 - 1);
        Store128(dst + j * 3, _mm_shuffle_epi8(a, reverse));
        Store128(dst + j * 3 + 15, _mm_shuffle_epi8(b, reverse));
    }
    return j;
}
#endif

void ReversePixels3(const uint8_t* src, uint8_t* dst, size_t n, const uint8_t* next) {
#if VELMORA_X86_64
    if (CpuHasSsse3()) {
        // What is left is the reversal of the source's first n - done pixels.
        const size_t done = ReversePixels3Forward(src, dst, n, next);
        ReversePixels3Ssse3(src, dst + done * 3, n - done);
        return;
    }
#endif
    (void)next;
    ReversePixelsTail<3>(src, dst, 0, n);
}

// A run of n pixels reversed; `next` is the source run read after this one, of the same
// length, which may be asked for in advance.
void ReversePixels(const uint8_t* src, uint8_t* dst, size_t n, size_t bpp, const uint8_t* next) {
    if (bpp == 4)
        ReversePixels4(src, dst, n);
    else if (bpp == 3)
        ReversePixels3(src, dst, n, next);
    else
        ReversePixelsAnySize(src, dst, n, bpp);
}

#if VELMORA_X86_64
// Eight 32-bit pixels ending at sEnd, stored at d in reverse order.
__attribute__((target("avx2"))) inline void Reverse8x32(uint8_t* d, const uint8_t* sEnd,
                                                        __m256i reverse) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sEnd - 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permutevar8x32_epi32(v, reverse));
}

// Rows of 32-bit pixels, eight to a 32-byte register turned end to end: the whole frame in
// one loop, with no dispatch per row. Each destination row is written front to back (its
// source row read from the end), which keeps the stores one forward stream; a row whose
// length is not a multiple of 32 bytes ends with one store that overlaps the one before
// it, so rows need at least eight pixels. The next source row is asked for as this one is
// read: it starts where the prefetcher, following this row downwards, does not look.
__attribute__((target("avx2"))) void
ReverseRows4Avx2(const uint8_t* src, uint8_t* dst, size_t rowBytes, size_t rows, bool upsideDown) {
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (size_t r = 0; r < rows; ++r) {
        const size_t from = upsideDown ? rows - 1 - r : r;
        const size_t next = r + 1 == rows ? from : upsideDown ? from - 1 : from + 1;
        const uint8_t* end = src + (from + 1) * rowBytes;
        const uint8_t* nextEnd = src + (next + 1) * rowBytes;
        uint8_t* d = dst + r * rowBytes;
        size_t i = 0;
        for (; i + 64 <= rowBytes; i += 64) {
            __builtin_prefetch(nextEnd - i - 64);
            Reverse8x32(d + i, end - i, reverse);
            Reverse8x32(d + i + 32, end - i - 32, reverse);
        }
        if (i + 32 <= rowBytes) {
            Reverse8x32(d + i, end - i, reverse);
            i += 32;
        }
        if (i < rowBytes)
            Reverse8x32(d + rowBytes - 32, end - rowBytes + 32, reverse);
    }
}
#endif

// Each destination row, front to back, is a source row reversed: the same row, or with
// upsideDown the row as far from the other end (which turns the frame by 180 degrees).
void ReverseRows(const uint8_t* src, uint8_t* dst, size_t width, size_t rows, size_t bpp,
                 bool upsideDown) {
#if VELMORA_X86_64
    if (bpp == 4 && width >= 8 && CpuHasAvx2()) {
        ReverseRows4Avx2(src, dst, width * 4, rows, upsideDown);
        return;
    }
#endif
    const size_t rowBytes = width * bpp;
    for (size_t r = 0; r < rows; ++r) {
        const size_t from = upsideDown ? rows - 1 - r : r;
        const size_t next = r + 1 == rows ? from : upsideDown ? from - 1 : from + 1;
        ReversePixels(src + from * rowBytes, dst + r * rowBytes, width, bpp, src + next * rowBytes);
    }
}

// ---- Transposing modes -----------------------------------------------------------------

// Where the transposing modes put source pixel (r, c): origin + c * colStep + r * rowStep.
// colStep moves between destination rows, rowStep (+-bpp) along a destination row.
struct Placement {
    uint8_t* origin;
    ptrdiff_t colStep;
    ptrdiff_t rowStep;
};

inline uint8_t* Place(const Placement& p, size_t r, size_t c) {
    return p.origin +
           (static_cast<ptrdiff_t>(c) * p.colStep + static_cast<ptrdiff_t>(r) * p.rowStep);
}

// Square tiles keep the source lines a tile reads and the destination lines it writes in
// the first-level cache; 16 pixels of 4 bytes fill one 64-byte line.
constexpr size_t kTile = 16;

// Transposes the source rectangle rows [r0, r1) x columns [c0, c1), tile by tile.
template <size_t B>
void TransposeRect(const uint8_t* src, size_t width, size_t r0, size_t r1, size_t c0, size_t c1,
                   const Placement& p) {
    const size_t stride = width * B;
    for (size_t rb = r0; rb < r1; rb += kTile) {
        const size_t re = std::min(rb + kTile, r1);
        for (size_t cb = c0; cb < c1; cb += kTile) {
            const size_t ce = std::min(cb + kTile, c1);
            for (size_t c = cb; c < ce; ++c) {
                const uint8_t* s = src + rb * stride + c * B;
                uint8_t* d = Place(p, rb, c);
                for (size_t r = rb; r < re; ++r, s += stride, d += p.rowStep)
                    CopyPixel<B>(d, s);
            }
        }
    }
}

void TransposeAnySize(const uint8_t* src, size_t width, size_t height, size_t bpp,
                      const Placement& p) {
    const size_t stride = width * bpp;
    for (size_t rb = 0; rb < height; rb += kTile) {
        const size_t re = std::min(rb + kTile, height);
        for (size_t c = 0; c < width; ++c) {
            const uint8_t* s = src + rb * stride + c * bpp;
            uint8_t* d = Place(p, rb, c);
            for (size_t r = rb; r < re; ++r, s += stride, d += p.rowStep)
                std::memcpy(d, s, bpp);
        }
    }
}

// Visits the 4x4 tiles of source rows [0, height4) x columns [0, width4) so that the
// destination fills in address order: a strip of kBlock destination rows (source columns)
// at a time, each strip in blocks of kBlock source rows, taken in the direction in which
// the destination rows grow. A block's source and destination lines stay in the cache
// until they are complete, and the destination is written as a few sequential streams,
// which matters once a frame no longer fits in the cache.
constexpr size_t kBlock = 64;

template <bool Reverse, typename Tile>
inline void ForEachTile(size_t width4, size_t height4, Tile tile) {
    for (size_t cb = 0; cb < width4; cb += kBlock) {
        const size_t ce = std::min(cb + kBlock, width4);
        for (size_t done = 0; done < height4; done += kBlock) {
            const size_t count = std::min(kBlock, height4 - done);
            const size_t rb = Reverse ? height4 - done - count : done;
            for (size_t c = cb; c < ce; c += 4) {
                for (size_t i = 0; i < count; i += 4)
                    tile(Reverse ? rb + count - 4 - i : rb + i, c);
            }
        }
    }
}

#if VELMORA_X86_64
// Transposes 4x4 pixels held as 32-bit lanes, rows a..d in, columns out in the same names.
inline void Transpose4x4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b); // a0 b0 a1 b1
    const __m128i ab1 = _mm_unpackhi_epi32(a, b); // a2 b2 a3 b3
    const __m128i cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0); // a0 b0 c0 d0
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// One 4x4 tile of 32-bit pixels at source (r, c). With Reverse the destination rows run
// toward lower addresses (rowStep < 0): the four pixels are stored reversed, starting from
// where source row r + 3 goes.
template <bool Reverse>
inline void TransposeTile32(const uint8_t* s, size_t stride, uint8_t* d, ptrdiff_t colStep) {
    __m128i a = Load128(s);
    __m128i b = Load128(s + stride);
    __m128i c = Load128(s + 2 * stride);
    __m128i e = Load128(s + 3 * stride);
    Transpose4x4(a, b, c, e);
    if constexpr (Reverse) {
        a = _mm_shuffle_epi32(a, 0x1B);
        b = _mm_shuffle_epi32(b, 0x1B);
        c = _mm_shuffle_epi32(c, 0x1B);
        e = _mm_shuffle_epi32(e, 0x1B);
    }
    Store128(d, a);
    Store128(d + colStep, b);
    Store128(d + 2 * colStep, c);
    Store128(d + 3 * colStep, e);
}

template <bool Reverse>
void Transpose32Sse2(const uint8_t* src, size_t width, size_t height, const Placement& p) {
    const size_t stride = width * 4;
    const size_t width4 = width & ~size_t{3};
    const size_t height4 = height & ~size_t{3};
    ForEachTile<Reverse>(width4, height4, [&](size_t r, size_t c) {
        TransposeTile32<Reverse>(src + r * stride + c * 4, stride, Place(p, Reverse ? r + 3 : r, c),
                                 p.colStep);
    });
    TransposeRect<4>(src, width, 0, height, width4, width, p);
    TransposeRect<4>(src, width, height4, height, 0, width4, p);
}

// 24-bit pixels are widened to 32-bit lanes, transposed as above and narrowed again.
// Four pixels take 12 bytes; a 16-byte load is used where the four bytes after them are
// still inside the frame.
__attribute__((target("ssse3"))) inline __m128i LoadWidened24(const uint8_t* p, bool wide) {
    const __m128i widen =
        _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    __m128i v;
    if (wide) {
        v = Load128(p);
    } else {
        int32_t last;
        std::memcpy(&last, p + 8, 4);
        v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                               _mm_cvtsi32_si128(last));
    }
    return _mm_shuffle_epi8(v, widen);
}

template <bool Reverse>
__attribute__((target("ssse3"))) inline void StoreNarrowed24(uint8_t* p, __m128i v) {
    const __m128i narrow =
        Reverse ? _mm_setr_epi8(12, 13, 14, 8, 9, 10, 4, 5, 6, 0, 1, 2, -128, -128, -128, -128)
                : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    v = _mm_shuffle_epi8(v, narrow);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(p + 8, &last, 4);
}

// The first three rows of a tile are always followed by another row, so only the last
// one may need the narrow load.
template <bool Reverse>
__attribute__((target("ssse3"))) inline void
TransposeTile24(const uint8_t* s, size_t stride, uint8_t* d, ptrdiff_t colStep, bool wideLastRow) {
    __m128i a = LoadWidened24(s, true);
    __m128i b = LoadWidened24(s + stride, true);
    __m128i c = LoadWidened24(s + 2 * stride, true);
    __m128i e = LoadWidened24(s + 3 * stride, wideLastRow);
    Transpose4x4(a, b, c, e);
    StoreNarrowed24<Reverse>(d, a);
    StoreNarrowed24<Reverse>(d + colStep, b);
    StoreNarrowed24<Reverse>(d + 2 * colStep, c);
    StoreNarrowed24<Reverse>(d + 3 * colStep, e);
}

template <bool Reverse>
__attribute__((target("ssse3"))) void Transpose24Ssse3(const uint8_t* src, size_t width,
                                                       size_t height, const Placement& p) {
    const size_t stride = width * 3;
    const size_t frameBytes = stride * height;
    const size_t width4 = width & ~size_t{3};
    const size_t height4 = height & ~size_t{3};
    ForEachTile<Reverse>(width4, height4, [&](size_t r, size_t c) {
        const size_t offset = r * stride + c * 3;
        const bool wideLastRow = offset + 3 * stride + 16 <= frameBytes;
        TransposeTile24<Reverse>(src + offset, stride, Place(p, Reverse ? r + 3 : r, c), p.colStep,
                                 wideLastRow);
    });
    TransposeRect<3>(src, width, 0, height, width4, width, p);
    TransposeRect<3>(src, width, height4, height, 0, width4, p);
}
#endif

template <bool Reverse>
void Transpose(const uint8_t* src, size_t width, size_t height, size_t bpp, const Placement& p) {
#if VELMORA_X86_64
    if (bpp == 4) {
        Transpose32Sse2<Reverse>(src, width, height, p);
        return;
    }
    if (bpp == 3 && CpuHasSsse3()) {
        Transpose24Ssse3<Reverse>(src, width, height, p);
        return;
    }
#endif
    if (bpp == 4)
        TransposeRect<4>(src, width, 0, height, 0, width, p);
    else if (bpp == 3)
        TransposeRect<3>(src, width, 0, height, 0, width, p);
    else
        TransposeAnySize(src, width, height, bpp, p);
}

} // namespace

bool RotateImage(const uint8_t* source, const RotateParams& params, uint8_t* destination) {
    if (source == nullptr || destination == nullptr || !IsValidRotationMode(params.mode))
        return false;
    if (params.width < 0 || params.height < 0 || params.bytesPerPixel <= 0)
        return false;
    const size_t width = static_cast<size_t>(params.width);
    const size_t height = static_cast<size_t>(params.height);
    const size_t bpp = static_cast<size_t>(params.bytesPerPixel);
    size_t pixels = 0;
    size_t frameBytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels) ||
        __builtin_mul_overflow(pixels, bpp, &frameBytes) || frameBytes > PTRDIFF_MAX)
        return false;
    if (frameBytes == 0)
        return true;

    const size_t rowBytes = width * bpp;
    // Row length of the destination of a transposing mode: one pixel per source row.
    const ptrdiff_t columnBytes = static_cast<ptrdiff_t>(height * bpp);
    const ptrdiff_t pixelBytes = static_cast<ptrdiff_t>(bpp);
    uint8_t* const lastColumn = destination + (width - 1) * height * bpp;
    switch (params.mode) {
    case RotationNone:
        CopyBytes(destination, source, frameBytes);
        break;
    case FlipVertical:
        FlipRows(source, destination, rowBytes, height);
        break;
    case Rotation180:
        ReverseRows(source, destination, width, height, bpp, true);
        break;
    case FlipHorizontal:
        ReverseRows(source, destination, width, height, bpp, false);
        break;
    case Rotation90: // D[W-1-c][r]
        Transpose<false>(source, width, height, bpp, {lastColumn, -columnBytes, pixelBytes});
        break;
    case Rotation270: // D[c][H-1-r]
        Transpose<true>(source, width, height, bpp,
                        {destination + (height - 1) * bpp, columnBytes, -pixelBytes});
        break;
    case FlipDiagonal: // D[W-1-c][H-1-r]
        Transpose<true>(source, width, height, bpp,
                        {lastColumn + (height - 1) * bpp, -columnBytes, -pixelBytes});
        break;
    }
    return true;
}
