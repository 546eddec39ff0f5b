/*
 * Checks RotateImage's output against results worked out in three other ways: a pixel-by-pixel
 * mapping (Reference), a small lettered picture read back as text, and a second rotation that has
 * to restore the source. These comparisons go through Rotate, which puts guard bytes around the
 * destination and returns just the frame between them. RandomFrame fills sources from a fixed
 * seed, and Swaps tells when an output row is as long as the source is high. The last two tests
 * call RotateImage directly, because they check that refused and empty calls leave the destination
 * as it was.
 */
#include "velmora/rotate_image.h"
#include "velmora/rotation_mode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The literal mode numbers keep the expected row lengths independent of the library's own answer
// to the same question.
bool Swaps(int mode) {
    return mode == 1 || mode == 3 || mode == 6;
}

// The mapping table, one pixel at a time, written independently of the kernels.
Bytes Reference(const Bytes& src, int w, int h, int b, int mode) {
    Bytes dst(src.size());
    // Reading the output with the wrong row length would scramble it: a 3 x 2 source becomes three
    // rows of two pixels in the modes that swap.
    const int dstRowLength = Swaps(mode) ? h : w;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int dr = r, dc = c;
            switch (mode) {
            case 0:
                dr = r, dc = c;
                break;
            case 1:
                // With w = 3 and h = 2, the pixel at row 0, column 0 goes to row 2, column 0,
                // which is pixel 2 * 2 + 0 = 4 of the output. Memory row 2 is then the top screen
                // row, so D lands top left, as in "DA/EB/FC".
                dr = w - 1 - c, dc = r;
                break;
            case 2:
                dr = h - 1 - r, dc = w - 1 - c;
                break;
            case 3:
                // The inverse of mode 1: applied to that output with the sides exchanged, it leads
                // each pixel back to its own row and column.
                dr = c, dc = h - 1 - r;
                break;
            case 4:
                dr = h - 1 - r, dc = c;
                break;
            case 5:
                dr = r, dc = w - 1 - c;
                break;
            case 6:
                // In memory this mirrors about the other diagonal. Because row 0 is the bottom of
                // the screen, the viewer sees rows become columns: "ABC/DEF" turns into
                // "AD/BE/CF".
                dr = w - 1 - c, dc = h - 1 - r;
                break;
            }
            std::memcpy(&dst[(size_t(dr) * dstRowLength + dc) * b], &src[(size_t(r) * w + c) * b],
                        b);
        }
    }
    return dst;
}

// Each byte is the low eight bits of one generator draw. The standard fixes mt19937's sequence, so
// a failing frame can be made again from its size and seed.
Bytes RandomFrame(int w, int h, int b, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes frame(size_t(w) * h * b);
    for (auto& byte : frame)
        byte = static_cast<uint8_t>(rng());
    return frame;
}

// Runs the kernel into a destination framed by guard bytes, so that a stray write before
// or after the frame shows up even without a sanitizer.
Bytes Rotate(const Bytes& src, int w, int h, int b, int mode) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    Bytes dst(src.size() + 2 * kGuard, kGuardByte);
    // EXPECT_ is needed here, not ASSERT_, whose bare return does not compile in a function that
    // returns a value. The checks below therefore still run after a refusal.
    EXPECT_TRUE(RotateImage(src.data(), RotateParams{w, h, b, mode}, dst.data() + kGuard));
    for (size_t i = 0; i < kGuard; ++i) {
        EXPECT_EQ(dst[i], kGuardByte) << "write before the frame";
        EXPECT_EQ(dst[dst.size() - 1 - i], kGuardByte) << "write after the frame";
    }
    return Bytes(dst.begin() + kGuard, dst.end() - kGuard);
}

// ---- The 3 x 2 picture "ABC" over "DEF" -------------------------------------------------

// Bottom-up frame: memory row 0 is the bottom row on screen. Every byte of a pixel is
// distinct (letter, then letter + 0x20, + 0x40, + 0x80), so a pixel whose bytes were
// reordered, mixed with a neighbour's or lost (the fourth byte too) does not read back.
Bytes LetterFrame(const std::vector<std::string>& screenRows, int b) {
    // For 'D' (0x44) with four bytes per pixel this stores 0x44, 0x64, 0x84, 0xC4. ScreenText
    // tests for the same pattern, so the two formulas must change together.
    Bytes frame;
    for (auto row = screenRows.rbegin(); row != screenRows.rend(); ++row)
        for (char letter : *row)
            for (int k = 0; k < b; ++k)
                frame.push_back(static_cast<uint8_t>(letter + (k == 3 ? 0x80 : 0x20 * k)));
    return frame;
}

// Undoes LetterFrame: it walks from the last memory row to the first and puts a slash between
// screen rows. The row count comes from the size, so 18 bytes at two pixels a row and three bytes
// a pixel make three rows. A pixel whose bytes do not fit its first byte reads as '?'.
std::string ScreenText(const Bytes& frame, int rowLength, int b) {
    const int rows = static_cast<int>(frame.size()) / (rowLength * b);
    std::string text;
    for (int r = rows - 1; r >= 0; --r) {
        for (int c = 0; c < rowLength; ++c) {
            const uint8_t* pixel = &frame[(size_t(r) * rowLength + c) * b];
            bool whole = true;
            for (int k = 1; k < b; ++k)
                whole = whole &&
                        pixel[k] == static_cast<uint8_t>(pixel[0] + (k == 3 ? 0x80 : 0x20 * k));
            text += whole ? static_cast<char>(pixel[0]) : '?';
        }
        if (r > 0)
            text += '/';
    }
    return text;
}

TEST(RotateImage, TurnsTheLetterPictureAsEachModeSays) {
    // Indexed by mode, top screen row first. If the mode count grows without a new string here,
    // the missing entry is empty and the comparison for that mode fails.
    const std::string expected[kRotationModeCount] = {
        "ABC/DEF", "DA/EB/FC", "FED/CBA", "CF/BE/AD", "DEF/ABC", "CBA/FED", "AD/BE/CF",
    };
    for (int b : {3, 4}) {
        const Bytes src = LetterFrame({"ABC", "DEF"}, b);
        for (int mode = 0; mode < kRotationModeCount; ++mode) {
            const Bytes dst = Rotate(src, 3, 2, b, mode);
            EXPECT_EQ(ScreenText(dst, Swaps(mode) ? 2 : 3, b), expected[mode])
                << "mode " << mode << ", " << b << " bytes per pixel";
        }
    }
}

// ---- Inverses ---------------------------------------------------------------------------

TEST(RotateImage, UndoingEachModeGivesBackTheSource) {
    // The quarter turns undo each other, while a half turn or a flip is its own inverse.
    const struct {
        int first, second;
    } pairs[] = {{Rotation90, Rotation270},        {Rotation270, Rotation90},
                 {Rotation180, Rotation180},       {FlipVertical, FlipVertical},
                 {FlipHorizontal, FlipHorizontal}, {FlipDiagonal, FlipDiagonal}};
    // Unequal sides make a mix-up of width and height visible.
    const int w = 37, h = 23;
    for (int b : {3, 4}) {
        const Bytes src = RandomFrame(w, h, b, 7);
        for (const auto& pair : pairs) {
            const Bytes once = Rotate(src, w, h, b, pair.first);
            const bool swapped = Swaps(pair.first);
            // The second call must describe the frame as the first one left it: after a quarter
            // turn 37 x 23 has become 23 x 37.
            const Bytes twice = Rotate(once, swapped ? h : w, swapped ? w : h, b, pair.second);
            EXPECT_EQ(twice, src) << "modes " << pair.first << " then " << pair.second << ", " << b
                                  << " bytes per pixel";
        }
    }
}

// ---- Every mode, pixel size and frame shape against the mapping table ------------------

class RotateImageSizes : public testing::TestWithParam<int> {};

TEST_P(RotateImageSizes, MatchesTheMappingTable) {
    const int b = GetParam();
    // Single pixels, single rows and columns, odd sizes, sizes around the 4- and 16-pixel
    // tiles, and a full video frame.
    const struct {
        int w, h;
    } sizes[] = {{1, 1},   {1, 9},   {9, 1},   {2, 2},    {3, 5},    {5, 3},   {4, 4},
                 {5, 5},   {6, 4},   {4, 6},   {7, 9},    {8, 8},    {12, 7},  {15, 16},
                 {16, 16}, {17, 5},  {5, 17},  {17, 17},  {33, 31},  {31, 33}, {64, 3},
                 {3, 64},  {100, 1}, {1, 100}, {67, 130}, {640, 480}};
    // Every size gets its own content, and the count restarts for each pixel size, so one
    // parameter can be rerun alone with the same data.
    uint32_t seed = 1;
    for (const auto& size : sizes) {
        const Bytes src = RandomFrame(size.w, size.h, b, seed++);
        for (int mode = 0; mode < kRotationModeCount; ++mode) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << ", mode " << mode);
            const Bytes dst = Rotate(src, size.w, size.h, b, mode);
            // Compared as a plain bool, so a mismatch reports the size and mode from the trace
            // instead of frame bytes. ASSERT_ ends this pixel size at its first mismatch.
            ASSERT_TRUE(dst == Reference(src, size.w, size.h, b, mode));
        }
    }
}

// 3 and 4 are what the filter passes; other pixel sizes take the generic path.
INSTANTIATE_TEST_SUITE_P(BytesPerPixel, RotateImageSizes, testing::Values(3, 4, 1, 2, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return "B" + std::to_string(info.param);
                         });

// ---- Refusals and empty frames ----------------------------------------------------------

TEST(RotateImage, RefusesBadArgumentsWithoutWriting) {
    const Bytes src = RandomFrame(4, 3, 4, 3);
    // The empty frame with a null source shows that pointers are checked even when there is
    // nothing to copy. In the last row the byte count is about 2^93, which does not fit in 64
    // bits, so a plain product would wrap.
    const struct {
        const char* what;
        bool nullSource, nullDestination;
        RotateParams params;
    } cases[] = {
        {"null source", true, false, {4, 3, 4, Rotation90}},
        {"null destination", false, true, {4, 3, 4, Rotation90}},
        {"both null", true, true, {4, 3, 4, RotationNone}},
        {"null source, empty frame", true, false, {0, 0, 4, RotationNone}},
        {"mode 7", false, false, {4, 3, 4, 7}},
        {"mode -1", false, false, {4, 3, 4, -1}},
        {"most negative mode", false, false, {4, 3, 4, INT32_MIN}},
        {"negative width", false, false, {-4, 3, 4, RotationNone}},
        {"negative height", false, false, {4, -3, 4, Rotation180}},
        {"zero bytes per pixel", false, false, {4, 3, 0, RotationNone}},
        {"negative bytes per pixel", false, false, {4, 3, -4, FlipHorizontal}},
        {"frame larger than memory", false, false, {INT32_MAX, INT32_MAX, INT32_MAX, RotationNone}},
    };
    for (const auto& c : cases) {
        Bytes dst(src.size(), 0xEE);
        EXPECT_FALSE(RotateImage(c.nullSource ? nullptr : src.data(), c.params,
                                 c.nullDestination ? nullptr : dst.data()))
            << c.what;
        EXPECT_EQ(dst, Bytes(src.size(), 0xEE)) << c.what;
    }
}

// Zero width or height is a valid request with nothing to do, unlike zero bytes per pixel, which
// the test above expects to be refused.
TEST(RotateImage, EmptyFrameSucceedsWithoutWriting) {
    const Bytes src = RandomFrame(4, 4, 4, 5);
    for (int mode = 0; mode < kRotationModeCount; ++mode) {
        for (const RotateParams params : {RotateParams{0, 4, 4, mode}, RotateParams{4, 0, 3, mode},
                                          RotateParams{0, 0, 4, mode}}) {
            Bytes dst(src.size(), 0xEE);
            EXPECT_TRUE(RotateImage(src.data(), params, dst.data())) << "mode " << mode;
            EXPECT_EQ(dst, Bytes(src.size(), 0xEE)) << "mode " << mode;
        }
    }
}

} // namespace
