// Preparing a recording for playback: one with at most one media stream is played as it
// is; any other is split into a fresh work folder, one file per channel.
#include "player/app/main_dialog.h"
#include "player/app/readable_name.h"
#include "player/app/work_folders.h"

#include "platform/media/wide_string.h"
#include "platform/system/known_folders.h"
#include "platform/system/local_time.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"
#include "player/container/qvr_stream_census.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// "The QVR File Parse Error (NAME)....." by the code's name; a read failure reads as an
// internal error, and a code without a name of its own as " ? ".
std::string ContainerErrorText(int32_t code) {
    const std::string_view name =
        qvr_error_name(code == QVR_ERROR_READ_FAILED ? QVR_ERROR_INTERNAL : code);
    const bool named = name.starts_with("QVR_ERROR_");
    return "The QVR File Parse Error (" + std::string(named ? name : " ? ") + ").....";
}

// A work folder of its own: "tempFile" and the time stamp, and when a folder of that
// second exists already (an earlier split in the same second), "-2", "-3" ... after it,
// so one recording's files never replace another's. Empty when none can be made.
std::string MakeWorkFolder(const std::string& parent) {
    const std::string base = parent + "/tempFile" + sys::LocalTimeStamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string folder = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (mkdir(folder.c_str(), 0700) == 0) {
            return folder;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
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

// The work folder of a split under the application's data folder; `created` false (and
// the user told) when none could be made, the split then failing in the named one.
std::string MakeSplitFolder(HWND owner, bool* created) {
    const char* title = resources::LoadPlayerString(IDS_APP_TITLE);
    std::error_code ignored;
    std::filesystem::create_directories(sys::AppDataFolder(), ignored);
    const std::string quenlo = sys::AppDataFolder() + "/Quenlo";
    if (!MakeFolder(quenlo)) {
        MessageBox(owner, "Create Dir error!", title, MB_OK);
    }
    std::string folder = MakeWorkFolder(quenlo);
    *created = !folder.empty();
    if (!*created) {
        MessageBox(owner, "Create Dir error!", title, MB_OK);
        folder = quenlo + "/tempFile" + sys::LocalTimeStamp();
    }
    return folder;
}

} // namespace

int32_t CPelvorMediaPlayerDlg::SplitInto(QvrFile* file, const std::string& recording,
                                         const std::string& folder,
                                         std::vector<std::pair<std::string, double>>* starts) {
    // The program's Config.INI decides whether the audio goes into a channel file.
    QvrExtractOptions options;
    const std::string config = sys::ProgramSettingsFile(m_programFolder, "Config.INI");
    options.sync = GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, config.c_str()) == 1
                       ? QVR_SYNC_ON
                       : QVR_SYNC_OFF;
    // Where each file begins on the split's one time line: the channels and the sound
    // keep the distances they were recorded with.
    QvrExtractReport report{};
    options.report = &report;
    const int32_t result = RunSplit(file, recording, folder, options);
    for (const QvrOutputReport& out : report.outputs) {
        if (out.path != nullptr && out.started) {
            const std::string written = out.path;
            starts->emplace_back(written.substr(written.find_last_of('/') + 1), out.start_seconds);
        }
    }
    qvr_free_report(&report);
    return result;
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
    if (MediaStreamCount(file) <= 1) {
        qvr_file_close(file);
        return prepared;
    }

    bool created = false;
    const std::string folder = MakeSplitFolder(self, &created);
    const int32_t result = SplitInto(file, recording, folder, &prepared.starts);
    qvr_file_close(file);
    if (result == 1) {
        prepared.path = media::Utf8ToWide(folder);
        prepared.split = true;
        m_workFolders.push_back(prepared.path);
        return prepared;
    }
    // The extraction has removed what it wrote; the folder goes too, as nothing will.
    if (created) {
        RemoveWorkFolder(folder);
    }
    if (result == QVR_ERROR_CANCELLED) { // the user's choice: nothing opens, nothing to tell
        if (failed) {
            *failed = true;
        }
        return {};
    }
    if (result < 0) {
        ShowContainerError(self, result, recording);
        if (failed) {
            *failed = true;
        }
    }
    return prepared;
}
