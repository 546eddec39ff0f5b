#include "platform/system/known_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace sys {
namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return HomeFolder() + "/" + fallbackBelowHome;
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a quoted path, absolute or
// relative to the home folder (written "$HOME/..."); empty when not there.
std::string UserDirsPictures(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            value = HomeFolder() + value.substr(5);
        }
        return !value.empty() && value.front() == '/' ? value : std::string();
    }
    return {};
}

} // namespace

std::string ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string PicturesFolder() {
    if (const char* value = std::getenv("XDG_PICTURES_DIR"); value && *value == '/')
        return value;
    const std::string named = UserDirsPictures(ConfigFolder() + "/user-dirs.dirs");
    return named.empty() ? HomeFolder() + "/Pictures" : named;
}

std::string ProgramSettingsFile(const std::string& programFolder, const std::string& name) {
    const std::string user = ConfigFolder() + "/quenlo/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(user, error))
        return user;
    return programFolder + "/" + name;
}

std::string AppDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string WindowsFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string ExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ExecutableFolder() {
    return std::filesystem::path(ExecutablePath()).parent_path().string();
}

} // namespace sys
