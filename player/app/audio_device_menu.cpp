// The Audio Device sub-menu: the output devices found at start-up, and moving the
// audio track onto the one the user chooses.
#include "player/app/main_dialog.h"

#include "platform/media/wide_string.h"
#include "player/resources/resource_ids.h"

void CPelvorMediaPlayerDlg::EnumerateAudioDevices() {
    m_playback.EnumerateAudioDevices();
    const std::vector<std::wstring>& names = m_playback.AudioDeviceNames();
    const HMENU devices =
        GetSubMenu(GetSubMenu(m_fileMenu, FILE_MENU_POSITION), AUDIO_DEVICE_MENU_POSITION);
    AppendMenu(devices, MF_STRING, ID_AUDIO_DEVICE_DEFAULT, "Default Audio Device");
    const size_t shown =
        std::min<size_t>(names.size(), ID_AUDIO_DEVICE_LAST - ID_AUDIO_DEVICE_FIRST + 1);
    for (size_t k = 0; k < shown; ++k) {
        AppendMenu(devices, MF_STRING, ID_AUDIO_DEVICE_FIRST + k,
                   media::WideToUtf8(names[k]).c_str());
    }
}

void CPelvorMediaPlayerDlg::OnAudioDevice(int index) {
    double position = 0;
    if (m_playback.UseAudioDevice(index, GetSafeHwnd(), &position)) {
        // Every graph is paused now, on one position: the transport shows it so, and
        // Play resumes them all.
        ShowPausedAt(position);
    }
}

int CPelvorMediaPlayerDlg::PlayingAudioDeviceItem() const {
    return m_playback.ChosenAudioDevice() ? ID_AUDIO_DEVICE_FIRST + m_playback.SelectedAudioDevice()
                                          : ID_AUDIO_DEVICE_DEFAULT;
}
