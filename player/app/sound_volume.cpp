// The sound's volume and mute: set by the Mute box and the volume bar, applied by the
// playback model to every graph of the open recording that renders sound, and kept in
// the user's settings.
#include "player/app/main_dialog.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "platform/ui/controls.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kSection = "Sound";

// Loading and saving both build the path here, so they reach the same file.
std::string SettingsFile() {
    return sys::ConfigFolder() + "/quenlo/player.ini";
}

} // namespace

// Fills the model first and then the controls from it, so the bar and the box show the values in
// force. A missing file or key gives volume 100, not muted.
void CPelvorMediaPlayerDlg::LoadSoundSettings() {
    const std::string file = SettingsFile();
    // A stored 250 becomes 100, which keeps the volume inside the bar's range.
    m_playback.SetVolume(std::clamp(
        static_cast<int>(GetPrivateProfileInt(kSection, "Volume", 100, file.c_str())), 0, 100));
    m_playback.SetMuted(GetPrivateProfileInt(kSection, "Mute", 0, file.c_str()) != 0);
    const HWND self = GetSafeHwnd();
    // The range goes in before the position, since a track bar holds its position within its
    // current range.
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETPAGESIZE, 0, 10);
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETPOS, TRUE, m_playback.Volume());
    CheckDlgButton(self, IDC_MUTE_CHECK, m_playback.Muted() ? BST_CHECKED : BST_UNCHECKED);
}

void CPelvorMediaPlayerDlg::SaveSoundSettings() {
    const std::string file = SettingsFile();
    // A failure to create the folder is ignored; the model already holds the new values for this
    // session.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    WritePrivateProfileString(kSection, "Volume", std::to_string(m_playback.Volume()).c_str(),
                              file.c_str());
    WritePrivateProfileString(kSection, "Mute", m_playback.Muted() ? "1" : "0", file.c_str());
}

void CPelvorMediaPlayerDlg::OnVolumeScroll() {
    const int position =
        static_cast<int>(SendDlgItemMessage(GetSafeHwnd(), IDC_VOLUME, TBM_GETPOS, 0, 0));
    // Scroll messages can arrive without a new position; returning here spares a rewrite of the
    // settings file.
    if (position == m_playback.Volume()) {
        return;
    }
    m_playback.SetVolume(position);
    SaveSoundSettings();
}

void CPelvorMediaPlayerDlg::OnMute() {
    m_playback.SetMuted(IsDlgButtonChecked(GetSafeHwnd(), IDC_MUTE_CHECK) == BST_CHECKED);
    SaveSoundSettings();
}
