#include "known_folders.h"

#include <cstdlib>
#include <filesystem>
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

} // namespace

std::string AppDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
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
