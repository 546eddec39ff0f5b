/*
 * Keeps the rotation mode as one number in an INI file through the profile functions, choosing the
 * file anew at each read.
 */
#include "player/engine/rotation_setting.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "velmora/rotation_mode.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

std::string SettingsFolder() {
    return sys::ConfigFolder() + "/quenlo";
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string RotateIniPath() {
    return SettingsFolder() + "/Rotate.ini";
}

int32_t ReadRotationSetting() {
    const std::string current = RotateIniPath();
    // The legacy file is taken only when it exists and the current one does not. With neither, the
    // read goes to the missing current file and yields the default 0.
    const std::string file =
        IsFile(current) || !IsFile(kLegacyRotateIniPath) ? current : kLegacyRotateIniPath;
    const auto mode = static_cast<int32_t>(
        GetPrivateProfileInt(kRotateIniSection, kRotateIniKey, 0, file.c_str()));
    return IsValidRotationMode(mode) ? mode : 0;
}

bool WriteRotationSetting(int32_t mode) {
    // A failure to make the folder is not reported here; it shows in the result of the write
    // below.
    std::error_code ignored;
    std::filesystem::create_directories(SettingsFolder(), ignored);
    return WritePrivateProfileString(kRotateIniSection, kRotateIniKey, std::to_string(mode).c_str(),
                                     RotateIniPath().c_str());
}
