// Each mode's caption says what a viewer sees: the kernel's result on a bottom-up frame,
// shown top row first, is the screen picture turned or mirrored as the caption's words
// say, by operations on the screen picture written here apart from the kernel.
#include "velmora/rotate_image.h"
#include "velmora/rotation_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen picture, top row first, one letter per pixel.
using Screen = std::vector<std::string>;

Screen TurnedClockwise(const Screen& picture) {
    Screen turned(picture[0].size(), std::string(picture.size(), ' '));
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c)
            turned[c][picture.size() - 1 - r] = picture[r][c];
    return turned;
}

Screen UpsideDown(Screen picture) {
    return Screen(picture.rbegin(), picture.rend());
}

Screen Mirrored(Screen picture) {
    for (std::string& row : picture)
        row = std::string(row.rbegin(), row.rend());
    return picture;
}

// About the diagonal from the top-left to the bottom-right corner: rows become columns.
Screen Transposed(const Screen& picture) {
    Screen flipped(picture[0].size(), std::string(picture.size(), ' '));
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c)
            flipped[c][r] = picture[r][c];
    return flipped;
}

// What the caption's words promise for `picture`.
Screen AsCaptioned(const std::string& caption, const Screen& picture) {
    if (caption == "No rotation")
        return picture;
    const size_t degrees = caption.find(" Deg Clockwise");
    if (degrees != std::string::npos) {
        Screen turned = picture;
        for (int quarter = std::stoi(caption.substr(0, degrees)) / 90; quarter > 0; --quarter)
            turned = TurnedClockwise(turned);
        return turned;
    }
    if (caption.find("Upside down") != std::string::npos)
        return UpsideDown(picture);
    if (caption.find("Mirror") != std::string::npos)
        return Mirrored(picture);
    if (caption.find("Diagonal") != std::string::npos)
        return Transposed(picture);
    ADD_FAILURE() << "a caption that says nothing known: " << caption;
    return {};
}

// The kernel's output for the screen picture, read back as a screen picture.
Screen ThroughTheKernel(const Screen& picture, int32_t mode) {
    const auto height = static_cast<int32_t>(picture.size());
    const auto width = static_cast<int32_t>(picture[0].size());
    std::string memory; // bottom-up: the bottom screen row first
    for (auto row = picture.rbegin(); row != picture.rend(); ++row)
        memory += *row;
    std::string out(memory.size(), ' ');
    const RotateParams params{width, height, 1, mode};
    EXPECT_TRUE(RotateImage(reinterpret_cast<const uint8_t*>(memory.data()), params,
                            reinterpret_cast<uint8_t*>(out.data())));
    const bool swapped = RotationSwapsDimensions(mode);
    const size_t rowLength = static_cast<size_t>(swapped ? height : width);
    Screen screen;
    for (size_t at = 0; at < out.size(); at += rowLength)
        screen.insert(screen.begin(), out.substr(at, rowLength));
    return screen;
}

TEST(RotationMode, EachCaptionSaysWhatTheViewerSees) {
    const Screen picture = {"ABCD", "EFGH", "IJKL"}; // no two pixels alike
    for (int32_t mode = 0; mode < kRotationModeCount; ++mode) {
        const char* caption = RotationModeCaption(mode);
        ASSERT_NE(caption, nullptr) << "mode " << mode;
        EXPECT_EQ(ThroughTheKernel(picture, mode), AsCaptioned(caption, picture))
            << "mode " << mode << ", \"" << caption << "\"";
    }
    EXPECT_EQ(RotationModeCaption(-1), nullptr);
    EXPECT_EQ(RotationModeCaption(kRotationModeCount), nullptr);
}

TEST(RotationMode, OnlyTurnsByAQuarterAndTheDiagonalFlipSwapWidthAndHeight) {
    for (int32_t mode = -1; mode <= kRotationModeCount; ++mode) {
        const bool swaps = mode == 1 || mode == 3 || mode == 6;
        EXPECT_EQ(RotationSwapsDimensions(mode), swaps) << "mode " << mode;
    }
}

} // namespace
