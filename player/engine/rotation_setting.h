// The picture orientation kept between runs: Rotate.ini in the current directory,
// section "PelvorMediaPlayer", key "Rotation", a RotationMode value. One value serves
// every channel.
#pragma once

#include <cstdint>

inline constexpr const char* kRotateIniPath = "./Rotate.ini";
inline constexpr const char* kRotateIniSection = "PelvorMediaPlayer";
inline constexpr const char* kRotateIniKey = "Rotation";

// The stored mode; 0 when the file, section or key is missing.
int32_t ReadRotationSetting();
// Stores `mode` as decimal text; a failed write is not reported.
void WriteRotationSetting(int32_t mode);

// The "Right" and "Left" steps: both cycle through 0-3 (right 0→1→2→3→0, left
// 0→3→2→1→0). A flip mode 4-6 becomes 0 on a right step and one less on a left step.
constexpr int32_t RotationAfterRightStep(int32_t mode) {
    return mode >= 3 ? 0 : mode + 1;
}
constexpr int32_t RotationAfterLeftStep(int32_t mode) {
    return mode < 1 ? 3 : mode - 1;
}
