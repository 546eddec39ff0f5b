// Per-user folders and the program's own location.
#pragma once

#include <string>

namespace sys {

// $XDG_DATA_HOME, default ~/.local/share: the application-data folder.
std::string AppDataFolder();
// $XDG_CONFIG_HOME, default ~/.config: the user's settings.
std::string ConfigFolder();
// $XDG_STATE_HOME, default ~/.local/state: stands in for the Windows directory.
std::string WindowsFolder();
// The user's pictures folder: $XDG_PICTURES_DIR, else the one xdg-user-dirs names in
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures.
std::string PicturesFolder();
// A settings file of the program: $XDG_CONFIG_HOME/quenlo/NAME when the user has one,
// else NAME in `programFolder` (where an installation or the build puts it).
std::string ProgramSettingsFile(const std::string& programFolder, const std::string& name);
// The running program's path (/proc/self/exe) and the folder that holds it.
std::string ExecutablePath();
std::string ExecutableFolder();

} // namespace sys
