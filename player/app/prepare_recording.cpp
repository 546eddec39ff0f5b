// Preparing a recording for playback: one with at most one media stream is played as it
// is; any other is split into a fresh work folder, one file per channel.
#include "app/main_dialog.h"
#include "app/work_folders.h"

#include "container/qvr_errors.h"
#include "container/qvr_extract.h"
#include "container/qvr_recording.h"
#include "media/wide_string.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "system/known_folders.h"
#include "system/local_time.h"
#include "system/profile.h"
#include "ui/message_box.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

const char* ContainerErrorText(int32_t code) {
    switch (code) {
    case QVR_ERROR_INVALID_PAYLOAD_HEADER:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_PAYLOAD_HEADER).....";
    case QVR_ERROR_INVALID_PAYLOAD_COUNT:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_PAYLOAD_COUNT).....";
    case QVR_ERROR_INVALID_STREAM_NUMBER:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_STREAM_NUMBER).....";
    case QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE).....";
    case QVR_ERROR_INVALID_PACKET_SIZE:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_PACKET_SIZE).....";
    case QVR_ERROR_FAIL_OPEN_FILE:
        return "The QVR File Parse Error (QVR_ERROR_FAIL_OPEN_FILE).....";
    case QVR_ERROR_FAIL_WRITE_FILE:
        return QVR_ERROR_FAIL_WRITE_FILE_TEXT;
    case QVR_ERROR_INVALID_OBJECT_SIZE:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_OBJECT_SIZE).....";
    case QVR_ERROR_INVALID_OBJECT:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_OBJECT).....";
    case QVR_ERROR_INVALID_VALUE:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_VALUE).....";
    case QVR_ERROR_INVALID_LENGTH:
        return "The QVR File Parse Error (QVR_ERROR_INVALID_LENGTH).....";
    case QVR_ERROR_READ_FAILED:
    case QVR_ERROR_INTERNAL:
        return "The QVR File Parse Error (QVR_ERROR_INTERNAL).....";
    case QVR_ERROR_EOF:
        return "The QVR File Parse Error (QVR_ERROR_EOF).....";
    case QVR_ERROR_NEEDS_BYTES:
        return "The QVR File Parse Error (QVR_ERROR_NEEDS_BYTES).....";
    case QVR_ERROR_OUTOFMEM:
        return "The QVR File Parse Error (QVR_ERROR_OUTOFMEM).....";
    default:
        return "The QVR File Parse Error ( ? ).....";
    }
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

} // namespace

std::wstring CPelvorMediaPlayerDlg::PrepareRecording(const std::wstring& path) {
    const HWND self = GetSafeHwnd();
    const char* title = resources::LoadPlayerString(IDS_APP_TITLE);
    const std::string recording = media::WideToUtf8(path);

    const int32_t opened = qvr_open_recording(recording.c_str());
    if (opened < 0) {
        MessageBox(self, ContainerErrorText(opened), title, MB_OK);
        qvr_close_recording();
        return path;
    }
    int32_t streams = 0;
    qvr_count_media_streams(&streams);
    if (streams <= 1) {
        qvr_close_recording();
        return path;
    }

    std::error_code ignored;
    std::filesystem::create_directories(sys::AppDataFolder(), ignored);
    const std::string quenlo = sys::AppDataFolder() + "/Quenlo";
    if (!MakeFolder(quenlo)) {
        MessageBox(self, "Create Dir error!", title, MB_OK);
    }
    std::string folder = MakeWorkFolder(quenlo);
    const bool created = !folder.empty();
    if (!created) {
        MessageBox(self, "Create Dir error!", title, MB_OK);
        folder = quenlo + "/tempFile" + sys::LocalTimeStamp();
    }

    // The program's Config.INI decides whether the audio goes into a channel file.
    QvrExtractOptions options;
    const std::string config = m_programFolder + "/Config.INI";
    options.sync = GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, config.c_str()) == 1
                       ? QVR_SYNC_ON
                       : QVR_SYNC_OFF;
    const int32_t result = qvr_extract_channels(qvr_current_recording(), folder.c_str(), &options);
    qvr_close_recording();
    if (result == 1) {
        const std::wstring wide = media::Utf8ToWide(folder);
        m_workFolders.push_back(wide);
        return wide;
    }
    // The extraction has removed what it wrote; the folder goes too, as nothing will.
    if (created) {
        RemoveWorkFolder(folder);
    }
    if (result < 0) {
        MessageBox(self, ContainerErrorText(result), title, MB_OK);
    }
    return path;
}
