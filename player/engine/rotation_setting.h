// The picture orientation kept between runs: Rotate.ini in the user's settings folder
// ($XDG_CONFIG_HOME/quenlo), section "PelvorMediaPlayer", key "Rotation", a RotationMode
// value. One value serves every channel. Until that file exists, a Rotate.ini that an
// earlier version left in the current directory is read instead; every step writes the
// settings folder's.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kRotateIniSection = "PelvorMediaPlayer";
inline constexpr const char* kRotateIniKey = "Rotation";
inline constexpr const char* kLegacyRotateIniPath = "./Rotate.ini";

// $XDG_CONFIG_HOME/quenlo/Rotate.ini: where the value is written.
std::string RotateIniPath();

// The stored mode; 0 when the file, section or key is missing, and when the value is
// no mode (a value the filter cannot take would leave every recording without a picture).
int32_t ReadRotationSetting();
// Stores `mode` as decimal text, making the settings folder when it is missing; false
// when the file cannot be written.
bool WriteRotationSetting(int32_t mode);

// The "Right" and "Left" steps: both cycle through 0-3 (right 0→1→2→3→0, left
// 0→3→2→1→0). A flip mode 4-6 becomes 0 on a right step and one less on a left step.
constexpr int32_t RotationAfterRightStep(int32_t mode) {
    return mode >= 3 ? 0 : mode + 1;
}
constexpr int32_t RotationAfterLeftStep(int32_t mode) {
    return mode < 1 ? 3 : mode - 1;
}
