#include "engine/rotation_setting.h"

#include "system/profile.h"

#include <string>

int32_t ReadRotationSetting() {
    return static_cast<int32_t>(
        GetPrivateProfileInt(kRotateIniSection, kRotateIniKey, 0, kRotateIniPath));
}

void WriteRotationSetting(int32_t mode) {
    WritePrivateProfileString(kRotateIniSection, kRotateIniKey, std::to_string(mode).c_str(),
                              kRotateIniPath);
}
