#pragma once

#include <cstdint>

// Orientation of the picture, shared by the filter, Rotate.ini and the rotate buttons.
// The numbering is stored in Rotate.ini, so it never changes.
enum RotationMode : int32_t {
    RotationNone = 0,
    Rotation90 = 1, // clockwise
    Rotation180 = 2,
    Rotation270 = 3, // clockwise
    FlipVertical = 4,
    FlipHorizontal = 5,
    FlipDiagonal = 6,
};

inline constexpr int32_t kRotationModeCount = 7;

// The texts of the mode dialog, indexed by mode value.
inline constexpr const char* kRotationModeCaptions[kRotationModeCount] = {
    "No rotation",
    "90 Deg Clockwise",
    "180 Deg Clockwise",
    "270 Deg Clockwise",
    "Flip Vertical (Upside down)",
    "Flip Horizontal (Mirror)",
    "Flip Diagonally",
};

constexpr bool IsValidRotationMode(int32_t mode) {
    return mode >= 0 && mode < kRotationModeCount;
}

// The caption of a mode, or nullptr for a value outside the table.
constexpr const char* RotationModeCaption(int32_t mode) {
    return IsValidRotationMode(mode) ? kRotationModeCaptions[mode] : nullptr;
}

// True for the modes whose output frame has the input's width and height exchanged.
constexpr bool RotationSwapsDimensions(int32_t mode) {
    return mode == Rotation90 || mode == Rotation270 || mode == FlipDiagonal;
}
