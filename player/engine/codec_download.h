// Where the player sends the user for the MPEG-4 decoder when it is not installed.
// The address is a setting: the program's Config.INI ($XDG_CONFIG_HOME/quenlo/ first,
// then beside the program), section "SYS_SETTING", key "sCodecDownloadURL".
#pragma once

#include "platform/ui/window_types.h"

#include <string>

inline constexpr const char* kCodecDownloadKey = "sCodecDownloadURL";
inline constexpr const char* kDefaultCodecDownloadUrl =
    "https://sourceforge.net/projects/ffdshow-tryout/";

// The configured address, or the codec pack's project page.
std::string CodecDownloadUrl();

// Opens the download page with the shell verb "open"; false when it was not opened.
bool OpenCodecDownloadPage(HWND owner);
