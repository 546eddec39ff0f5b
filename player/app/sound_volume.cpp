// The sound's volume and mute: set by the Mute box and the volume bar, applied to every
// graph of the open recording that renders sound (the audio track's, or with
// synchronisation on the channel file that carries it), and kept in the user's settings.
#include "player/app/main_dialog.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "platform/ui/controls.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kSection = "Sound";

std::string SettingsFile() {
    return sys::ConfigFolder() + "/quenlo/player.ini";
}

} // namespace

LONG CPelvorMediaPlayerDlg::VolumeLevel(int volume, bool muted) {
    // The bar is linear in loudness as heard: 50 is half the amplitude, -6 dB.
    if (muted || volume <= 0) {
        return -10000;
    }
    const double level = 2000.0 * std::log10(std::min(volume, 100) / 100.0);
    return static_cast<LONG>(std::lround(std::max(level, -10000.0)));
}

bool CPelvorMediaPlayerDlg::CarriesSound(CDXGraph* graph) {
    LONG level = 0;
    return graph && graph->mBasicAudio && SUCCEEDED(graph->mBasicAudio->get_Volume(&level));
}

void CPelvorMediaPlayerDlg::LoadSoundSettings() {
    const std::string file = SettingsFile();
    m_volume = std::clamp(
        static_cast<int>(GetPrivateProfileInt(kSection, "Volume", 100, file.c_str())), 0, 100);
    m_muted = GetPrivateProfileInt(kSection, "Mute", 0, file.c_str()) != 0;
    const HWND self = GetSafeHwnd();
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETPAGESIZE, 0, 10);
    SendDlgItemMessage(self, IDC_VOLUME, TBM_SETPOS, TRUE, m_volume);
    CheckDlgButton(self, IDC_MUTE_CHECK, m_muted ? BST_CHECKED : BST_UNCHECKED);
}

void CPelvorMediaPlayerDlg::SaveSoundSettings() {
    const std::string file = SettingsFile();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    WritePrivateProfileString(kSection, "Volume", std::to_string(m_volume).c_str(), file.c_str());
    WritePrivateProfileString(kSection, "Mute", m_muted ? "1" : "0", file.c_str());
}

void CPelvorMediaPlayerDlg::ApplyVolume() {
    const LONG level = VolumeLevel(m_volume, m_muted);
    for (RecordingSet* set : m_sets) {
        for (CDXGraph* graph : set->graphs) {
            if (CarriesSound(graph)) {
                graph->mBasicAudio->put_Volume(level);
            }
        }
        if (CarriesSound(set->audioGraph)) {
            set->audioGraph->mBasicAudio->put_Volume(level);
        }
    }
}

void CPelvorMediaPlayerDlg::OnVolumeScroll() {
    const int position =
        static_cast<int>(SendDlgItemMessage(GetSafeHwnd(), IDC_VOLUME, TBM_GETPOS, 0, 0));
    if (position == m_volume) {
        return;
    }
    m_volume = std::clamp(position, 0, 100);
    ApplyVolume();
    SaveSoundSettings();
}

void CPelvorMediaPlayerDlg::OnMute() {
    m_muted = IsDlgButtonChecked(GetSafeHwnd(), IDC_MUTE_CHECK) == BST_CHECKED;
    ApplyVolume();
    SaveSoundSettings();
}
