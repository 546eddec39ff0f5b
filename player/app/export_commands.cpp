// AVI export of the checked channels, one pass per channel, each started when the
// previous one has completed.
#include "app/main_dialog.h"

#include "engine/avi_export.h"
#include "engine/dxgraph.h"
#include "media/wide_string.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "system/local_time.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <chrono>
#include <thread>
#include <vector>

void CPelvorMediaPlayerDlg::EnableExportCommand(bool enable) {
    EnableMenuItem(m_fileMenu, IDC_EXPORT_AVI, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CPelvorMediaPlayerDlg::OnExportAvi() {
    if (m_currentEntry == -1 || m_export.graph) {
        return;
    }
    m_exportCursor = 0;
    std::vector<char> name(4001, '\0');
    const std::string stamp = sys::LocalTimeStamp();
    stamp.copy(name.data(), name.size() - 1);
    OPENFILENAME request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetSafeHwnd();
    request.lpstrFilter = "Avi File|*.avi;|";
    request.lpstrFile = name.data();
    request.nMaxFile = 4000;
    request.lpstrDefExt = "avi";
    request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_LONGNAMES;
    if (!GetSaveFileName(&request)) {
        return;
    }
    // The typed name only chooses the folder: each channel gets a file of its own there.
    const std::string chosen = name.data();
    const size_t slash = chosen.find_last_of('/');
    m_export.path = media::Utf8ToWide(slash == std::string::npos ? std::string("./")
                                                                 : chosen.substr(0, slash + 1));
    StartNextExportPass();
}

void CPelvorMediaPlayerDlg::StartNextExportPass() {
    CDXGraph* audio = RecordingAudioGraph();
    for (int i = m_exportCursor; i < 4; ++i) {
        const int channel = i + 1;
        CDXGraph* graph =
            IsChannelChecked(channel) ? m_slotGraphs[SlotOfChannel(channel)] : nullptr;
        if (!graph) {
            continue;
        }
        m_exportCursor = i + 1;
        EnableExportCommand(false);
        // The channel and the sound keep the distance they were recorded at.
        if (StartExportPass(audio ? &audio->mFileName : nullptr, GetSafeHwnd(), &m_export,
                            graph->mFileName, graph->mStartOffset,
                            audio ? audio->mStartOffset : 0.0)) {
            return;
        }
        ReportExportFailure(channel);
    }
    EnableExportCommand(true);
}

void CPelvorMediaPlayerDlg::ContinueExport() {
    if (!m_export.graph || HandleExportEvents(&m_export) != 2) {
        return;
    }
    if (FAILED(m_export.result)) {
        ReportExportFailure(m_exportCursor);
    }
    EnableExportCommand(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StartNextExportPass();
}

void CPelvorMediaPlayerDlg::ReportExportFailure(int channel) {
    const std::string text = "Channel " + std::to_string(channel) +
                             " could not be exported to an AVI file in " +
                             media::WideToUtf8(m_export.path) + ".";
    MessageBox(GetSafeHwnd(), text.c_str(), resources::LoadPlayerString(IDS_APP_TITLE),
               MB_OK | MB_ICONWARNING);
}

void CPelvorMediaPlayerDlg::CancelExport() {
    AbortExport(&m_export);
    m_exportCursor = 4;
    EnableExportCommand(true);
}
