/*
 * Looks up the decoder's download address afresh on each request and hands it to the shell to
 * open.
 */
#include "player/engine/codec_download.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "platform/ui/shell.h"

#include <cstdint>
#include <vector>

std::string CodecDownloadUrl() {
    const std::string config = sys::ProgramSettingsFile(sys::ExecutableFolder(), "Config.INI");
    std::vector<char> url(4096);
    GetPrivateProfileString("SYS_SETTING", kCodecDownloadKey, "", url.data(),
                            static_cast<unsigned>(url.size()), config.c_str());
    // A missing key and an empty value look the same here, so both give the built-in address.
    return url[0] ? std::string(url.data()) : std::string(kDefaultCodecDownloadUrl);
}

bool OpenCodecDownloadPage(HWND owner) {
    const std::string url = CodecDownloadUrl();
    const HINSTANCE result =
        ShellExecute(owner, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute's result is no real handle: values up to 32 are error codes.
    return reinterpret_cast<intptr_t>(result) > 32;
}
