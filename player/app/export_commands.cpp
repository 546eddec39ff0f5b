// AVI export of the checked channels, one pass per channel, each started when the
// previous one has completed.
#include "player/app/main_dialog.h"

#include "platform/media/wide_string.h"
#include "platform/system/local_time.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "player/engine/avi_export.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// The search runs on UTF-8 bytes, where '/' cannot occur inside a longer character.
// "./clip_ch1.avi" gives "clip_ch1.avi"; a path with no slash comes back whole.
std::string FileName(const std::wstring& path) {
    const std::string narrow = media::WideToUtf8(path);
    const size_t slash = narrow.find_last_of('/');
    return slash == std::string::npos ? narrow : narrow.substr(slash + 1);
}

// The typed name without its ".avi" (any letter case); empty names stay empty.
std::string BaseName(const std::string& name) {
    if (name.size() > 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail) {
            // The cast is needed because std::tolower is undefined for negative values, which the
            // bytes of a non-ASCII name can be as plain char.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (tail == ".avi") {
            // Only the copied tail was lowered, so the rest keeps its case: "Clip.AVI" gives
            // "Clip".
            return name.substr(0, name.size() - 4);
        }
    }
    return name == ".avi" ? std::string() : name;
}

} // namespace

void CPelvorMediaPlayerDlg::EnableExportCommand(bool enable) {
    EnableMenuItem(m_fileMenu, IDC_EXPORT_AVI, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CPelvorMediaPlayerDlg::OnExportAvi() {
    // A set m_export.graph means a pass is under way, and a new job would overwrite its state.
    if (m_currentEntry == -1 || m_export.graph) {
        return;
    }
    m_exportCursor = 0;
    // The zero fill ends the string: std::string::copy writes no terminator, and it may fill at
    // most 4000 of the 4001 bytes.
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
    // The typed name names every channel's file: NAME_ch1.avi, NAME_ch3.avi ... there.
    const std::string chosen = name.data();
    const size_t slash = chosen.find_last_of('/');
    m_export.path = media::Utf8ToWide(slash == std::string::npos ? std::string("./")
                                                                 : chosen.substr(0, slash + 1));
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name. "/home/a/Clip.avi"
    // splits into the path "/home/a/", slash kept, and the base name "Clip".
    m_export.baseName = media::Utf8ToWide(BaseName(chosen.substr(slash + 1)));
    // Counted once for the whole job, as the "of N" in the progress text and the divisor of its
    // fraction. Zero makes FinishExport close without a message.
    m_exportTotal = 0;
    for (int channel = 1; channel <= 4; ++channel) {
        m_exportTotal += m_playback.ShownGraph(channel) ? 1 : 0;
    }
    m_exportDone = 0;
    m_exportFiles.clear();
    m_exportProgress.Begin(GetSafeHwnd(), "Exporting to AVI...");
    StartNextExportPass();
}

// Starts the first pass that will start, from m_exportCursor on, and returns while it runs;
// ContinueExport calls again when that pass has ended. A channel whose pass does not start is
// reported, counted as done and passed over. Falling out of the loop means no channel is left, so
// the job is closed with its summary.
void CPelvorMediaPlayerDlg::StartNextExportPass() {
    CDXGraph* audio = m_playback.RecordingAudioGraph();
    for (int i = m_exportCursor; i < 4; ++i) {
        const int channel = i + 1;
        CDXGraph* graph = m_playback.ShownGraph(channel);
        if (!graph) {
            continue;
        }
        // Moved on before the pass starts, so the next call resumes after this channel. Channel 3
        // has i = 2 and leaves 3 here, which is also the running channel's number that
        // ContinueExport reports on failure.
        m_exportCursor = i + 1;
        EnableExportCommand(false);
        m_export.channel = channel;
        // The channel and the sound keep the distance they were recorded at.
        // A channel read straight from its recording is exported from it the same way.
        const ExportInput video{graph->mFileName, graph->mRecordingSlot, graph->mRecordingSync};
        ExportInput sound;
        if (audio) {
            sound = {audio->mFileName, audio->mRecordingSlot, audio->mRecordingSync};
        }
        if (StartExportPass(audio ? &sound : nullptr, GetSafeHwnd(), &m_export, video,
                            graph->mStartOffset, audio ? audio->mStartOffset : 0.0)) {
            // m_exportDone counts ended passes, failed ones included: with one of three done, the
            // text says "2 of 3" and the fraction is 1/3.
            m_exportProgress.Update("Exporting channel " + std::to_string(channel) + " to " +
                                        FileName(m_export.output) + " (" +
                                        std::to_string(m_exportDone + 1) + " of " +
                                        std::to_string(m_exportTotal) + ")",
                                    m_exportTotal ? double(m_exportDone) / m_exportTotal : 0);
            return;
        }
        ++m_exportDone;
        ReportExportFailure(channel);
    }
    EnableExportCommand(true);
    FinishExport(false);
}

void CPelvorMediaPlayerDlg::TickExport() {
    if (!m_exportProgress.Active()) {
        return;
    }
    if (m_exportProgress.Cancelled()) {
        // Copied before AbortExport, which is handed m_export to change. Without a graph no pass
        // is running, and m_export.output could still name a finished file that must not be
        // deleted.
        const std::wstring partial = m_export.graph ? m_export.output : std::wstring();
        AbortExport(&m_export);
        if (!partial.empty()) { // an unfinished file is no export
            std::error_code ignored;
            std::filesystem::remove(media::WideToUtf8(partial), ignored);
        }
        m_exportCursor = 4;
        EnableExportCommand(true);
        FinishExport(true);
        return;
    }
    m_exportProgress.Tick();
}

void CPelvorMediaPlayerDlg::FinishExport(bool cancelled) {
    // Progress that is no longer active means the job was already closed, as CancelExport does, so
    // no summary is shown.
    if (!m_exportProgress.Active()) {
        return;
    }
    m_exportProgress.End();
    if (m_exportTotal == 0) {
        return; // nothing was asked for
    }
    const std::string folder = media::WideToUtf8(m_export.path);
    std::string text;
    if (m_exportFiles.empty()) {
        text = cancelled ? "The AVI export was cancelled; no file was written."
                         : "The AVI export wrote no file.";
    } else {
        text = std::string(cancelled ? "The AVI export was cancelled. "
                                     : "The AVI export is finished. ") +
               (m_exportFiles.size() == 1 ? "1 file"
                                          : std::to_string(m_exportFiles.size()) + " files") +
               " in " + folder + ":";
        for (const std::wstring& file : m_exportFiles) {
            text += "\n" + FileName(file);
        }
    }
    MessageBox(GetSafeHwnd(), text.c_str(), resources::LoadPlayerString(IDS_APP_TITLE),
               MB_OK | MB_ICONINFORMATION);
}

// Polls the running pass: only the value 2 from HandleExportEvents ends it, and any other leaves
// it for a later call. The result is recorded before the cancel check, so the summary lists this
// file too.
void CPelvorMediaPlayerDlg::ContinueExport() {
    if (!m_export.graph || HandleExportEvents(&m_export) != 2) {
        return;
    }
    ++m_exportDone;
    if (FAILED(m_export.result)) {
        ReportExportFailure(m_exportCursor);
    } else {
        m_exportFiles.push_back(m_export.output);
    }
    if (m_exportProgress.Cancelled()) { // the finished file is kept; no further pass
        m_exportCursor = 4;
        EnableExportCommand(true);
        FinishExport(true);
        return;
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

// Ends the job without a summary, by closing the progress directly instead of through
// FinishExport. Cursor 4 is past the last index, so StartNextExportPass would find no channel to
// start.
void CPelvorMediaPlayerDlg::CancelExport() {
    AbortExport(&m_export);
    m_exportCursor = 4;
    EnableExportCommand(true);
    m_exportProgress.End();
}
