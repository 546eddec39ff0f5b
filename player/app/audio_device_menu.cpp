// The Audio Device sub-menu: the output devices found at start-up, and moving the
// audio track onto the one the user chooses.
#include "player/app/main_dialog.h"

#include "platform/media/wide_string.h"
#include "player/engine/audio_devices.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

void CPelvorMediaPlayerDlg::EnumerateAudioDevices() {
    EnumerateAudioRenderers(&m_audioDevices, &m_audioDeviceNames);
    const HMENU devices =
        GetSubMenu(GetSubMenu(m_fileMenu, FILE_MENU_POSITION), AUDIO_DEVICE_MENU_POSITION);
    AppendMenu(devices, MF_STRING, ID_AUDIO_DEVICE_DEFAULT, "Default Audio Device");
    const size_t shown = std::min<size_t>(m_audioDeviceNames.size(),
                                          ID_AUDIO_DEVICE_LAST - ID_AUDIO_DEVICE_FIRST + 1);
    for (size_t k = 0; k < shown; ++k) {
        AppendMenu(devices, MF_STRING, ID_AUDIO_DEVICE_FIRST + k,
                   media::WideToUtf8(m_audioDeviceNames[k]).c_str());
    }
}

CDXGraph* CPelvorMediaPlayerDlg::RecordingAudioGraph() {
    return m_sets.empty() ? nullptr : m_sets.front()->audioGraph;
}

void CPelvorMediaPlayerDlg::OnAudioDevice(int index) {
    CDXGraph* audio = RecordingAudioGraph();
    const bool fallback = index == kDefaultAudioDevice;
    if (!audio || (!fallback && (index < 0 || index >= static_cast<int>(m_audioDevices.size())))) {
        return;
    }
    if (!fallback) {
        m_selectedAudioDevice = index;
    }
    m_audioDeviceChosen = !fallback;
    const double position = PlaybackPosition();
    // The old renderer's clock goes with it.
    m_clock->Follow(nullptr);
    ChooseAudioDevice(audio, m_slotGraphs.data(), ChosenAudioDevice(), GetSafeHwnd());
    ApplyVolume(); // the new renderer starts at full volume
    audio->UseClock(m_clock.get());
    // Every graph is paused now, on one position: the transport shows it so, and Play
    // resumes them all.
    PauseAllAt(position);
}

int CPelvorMediaPlayerDlg::PlayingAudioDeviceItem() const {
    return ChosenAudioDevice() ? ID_AUDIO_DEVICE_FIRST + m_selectedAudioDevice
                               : ID_AUDIO_DEVICE_DEFAULT;
}

IBaseFilter* CPelvorMediaPlayerDlg::ChosenAudioDevice() const {
    if (!m_audioDeviceChosen || m_selectedAudioDevice < 0 ||
        m_selectedAudioDevice >= static_cast<int>(m_audioDevices.size())) {
        return nullptr;
    }
    return m_audioDevices[m_selectedAudioDevice];
}
