// Preparing a recording for playback: one with at most one media stream is played as it
// is; any other is read straight from the recording, a graph per slot, where the reader
// finds each slot begins. Once the first pictures are shown, the check walk reads the
// whole recording through on a thread of its own and tells a broken packet.
#include "player/app/main_dialog.h"
#include "player/app/readable_name.h"

#include "platform/media/wide_string.h"
#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "player/container/qvr_channel_reader.h"
#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"
#include "player/container/qvr_stream_census.h"
#include "player/engine/dxgraph.h"
#include "player/engine/recording_check.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

// The check walk waits this many ticks of timer 0 at most for the first pictures.
constexpr int kCheckWaitTicks = 20;

// "The QVR File Parse Error (NAME)....." by the code's name; a read failure reads as an
// internal error, and a code without a name of its own as " ? ".
std::string ContainerErrorText(int32_t code) {
    const std::string_view name =
        qvr_error_name(code == QVR_ERROR_READ_FAILED ? QVR_ERROR_INTERNAL : code);
    const bool named = name.starts_with("QVR_ERROR_");
    return "The QVR File Parse Error (" + std::string(named ? name : " ? ") + ").....";
}

// The container's message, then the file's name on a line of its own.
void ShowContainerError(HWND owner, int32_t code, const std::string& recording) {
    const std::string text = ContainerErrorText(code) + "\n" + ReadableName(recording);
    MessageBox(owner, text.c_str(), resources::LoadPlayerString(IDS_APP_TITLE), MB_OK);
}

// The media streams of the recording: one stream properties object may stand for every
// video channel, and then the packets say how many there are.
int32_t MediaStreamCount(QvrFile* file) {
    int32_t streams = 0;
    qvr_count_media_streams(file, &streams);
    if (streams <= 1) {
        const int32_t carried = qvr_count_packet_streams(file, 64);
        if (carried > streams) {
            streams = carried;
        }
    }
    return streams;
}

} // namespace

int32_t CPelvorMediaPlayerDlg::SyncSetting() const {
    // The program's Config.INI decides whether the sound travels with its channel.
    const std::string config = sys::ProgramSettingsFile(m_programFolder, "Config.INI");
    return GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, config.c_str()) == 1
               ? QVR_SYNC_ON
               : QVR_SYNC_OFF;
}

PreparedRecording CPelvorMediaPlayerDlg::PrepareRecording(const std::wstring& path, bool* failed) {
    PreparedRecording prepared;
    prepared.path = path;
    const HWND self = GetSafeHwnd();
    if (failed) {
        *failed = false;
    }
    const char* title = resources::LoadPlayerString(IDS_APP_TITLE);
    const std::string recording = media::WideToUtf8(path);

    QvrFile* file = nullptr;
    const int32_t opened = qvr_open_recording(recording.c_str(), &file);
    if (opened < 0) {
        ShowContainerError(self, opened, recording);
        if (failed) {
            *failed = true;
        }
        qvr_file_close(file);
        return prepared;
    }
    // A recording cut short (a power loss) plays up to where it ends; the user hears of
    // it once, here.
    char lost[160];
    if (qvr_cut_short_text(file, lost, sizeof(lost))) {
        MessageBox(self, lost, title, MB_OK);
    }
    const int32_t streams = MediaStreamCount(file);
    qvr_file_close(file);
    if (streams <= 1) {
        return prepared;
    }

    // Where each slot begins, from the reader's scan of the recording's start. A header
    // the split would refuse is told as the split told it; the recording is then played
    // as it is, as far as it can be.
    std::unique_ptr<QvrChannelReader> reader;
    const int32_t result = QvrChannelReader::open(recording.c_str(), SyncSetting(), &reader);
    if (result != 1 || !reader) {
        ShowContainerError(self, result != 1 ? result : QVR_ERROR_INTERNAL, recording);
        if (failed) {
            *failed = true;
        }
        return prepared;
    }
    const QvrChannelLayout& layout = reader->layout();
    // The slots that begin within the scan, and the channels that come on past it.
    uint8_t begun = 0;
    uint8_t late = 0;
    for (int slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (layout.present[slot] && layout.start_seconds[slot] >= 0) {
            begun |= static_cast<uint8_t>(1u << slot);
        } else if (layout.present[slot] && slot > 0) {
            late |= static_cast<uint8_t>(1u << slot);
        }
    }
    if (begun == 0) {
        // Nothing began within the scan of its start: a broken packet there says why, and
        // the recording is played as it is, as far as it can be.
        QvrChannelObject object;
        if (const int32_t first = reader->next(&object); first < 0) {
            ShowContainerError(self, first, recording);
            if (failed) {
                *failed = true;
            }
            return prepared;
        }
    }
    prepared.direct = true;
    prepared.sync = layout.sync;
    prepared.slots = begun;
    prepared.late = late;
    return prepared;
}

void CPelvorMediaPlayerDlg::AwaitRecordingCheck(const PreparedRecording& prepared) {
    m_check.reset();
    m_checkPath = prepared.direct ? prepared.path : std::wstring();
    m_checkSync = prepared.sync;
    m_checkLate = prepared.late;
    m_checkTicks = 0;
}

void CPelvorMediaPlayerDlg::StopRecordingCheck() {
    m_check.reset();
    m_checkPath.clear();
}

bool CPelvorMediaPlayerDlg::CheckedRecordingIsOpen() const {
    return !m_checkPath.empty() && m_currentEntry >= 0 &&
           m_currentEntry < static_cast<int>(m_playlist.size()) &&
           m_playlist[m_currentEntry]->path == m_checkPath;
}

void CPelvorMediaPlayerDlg::TickRecordingCheck() {
    // However the recording closed (Close, Del, another entry), its walk goes with it.
    if (!m_checkPath.empty() && !CheckedRecordingIsOpen()) {
        StopRecordingCheck();
    }
    if (m_checkPath.empty() || m_check) {
        return;
    }
    // After the first pictures: every shown graph has settled in its state, or the wait
    // is over.
    bool settled = true;
    m_playback.ForEachShownGraph([&](int, int, CDXGraph* graph) {
        settled = settled && (graph->IsRunning() || graph->IsPaused());
    });
    if (!settled && ++m_checkTicks < kCheckWaitTicks) {
        return;
    }
    const std::string recording = media::WideToUtf8(m_checkPath);
    m_check = std::make_unique<RecordingCheck>(
        recording, m_checkSync,
        [this, recording](int32_t found) {
            // What reads before the broken packet plays on: each channel ends there, as at the
            // recording's end.
            if (found < 0 && CheckedRecordingIsOpen()) {
                ShowContainerError(GetSafeHwnd(), found, recording);
            }
        },
        m_checkLate, [this](int slot) { ShowLateChannel(slot); });
    m_check->Start();
}

void CPelvorMediaPlayerDlg::ShowLateChannel(int channel) {
    // Told only while its recording is open: the walk goes with the recording.
    if (!CheckedRecordingIsOpen() || m_playback.Sets().empty()) {
        return;
    }
    RecordingSet* set = m_playback.Sets().front();
    const HWND self = GetSafeHwnd();
    if (m_playback.OpenLateChannel(set, m_checkPath, channel, m_checkSync, self) < 0) {
        return;
    }
    // Its box and pane as at opening: loaded, checked, joining playback where it stands.
    m_channelLoaded[channel - 1] = 1;
    CDXGraph* graph = set->graphs[m_playback.SlotOfChannel(channel)];
    graph->SetNotifyWindow(self);
    // More than one channel now: the four panes with their numbers, as opening would have
    // shown them.
    if (set->singlePane) {
        for (int id = IDC_CHANNEL1_NUMBER; id <= IDC_CHANNEL4_NUMBER; ++id) {
            ShowWindow(GetDlgItem(self, id), SW_SHOW);
        }
    }
    set->singlePane = 0;
    m_playback.SetChannelShown(channel, true);
    OnChannelCheck(channel);
    m_playback.ApplyVolume();
}

void CPelvorMediaPlayerDlg::TellContainerError(int32_t code, const std::string& recording) {
    ShowContainerError(GetSafeHwnd(), code, recording);
}
