// The tests' and benchmarks' view of what the player's window keeps to itself: the list
// of recordings, its work folders, the layout it last made, the menus and the progress
// windows. The playback is reached through CPelvorMediaPlayerDlg::Playback().
#pragma once

#include "player/app/main_dialog.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PlayerDialogTestAccess {
    using Dialog = CPelvorMediaPlayerDlg;

    static int CurrentEntry(const Dialog& d) { return d.m_currentEntry; }
    static const std::vector<PlaylistEntry*>& Playlist(const Dialog& d) { return d.m_playlist; }
    static const std::vector<std::wstring>& WorkFolders(const Dialog& d) { return d.m_workFolders; }
    static std::vector<std::wstring>& WorkFolders(Dialog& d) { return d.m_workFolders; }
    static bool ChannelLoaded(const Dialog& d, int channel) {
        return d.m_channelLoaded[channel - 1] != 0;
    }
    static const RECT& LastClientRect(const Dialog& d) { return d.m_lastClientRect; }
    static HMENU FileMenu(const Dialog& d) { return d.m_fileMenu; }
    static CXTipComboBox& FileCombo(Dialog& d) { return d.m_fileCombo; }
    // The check walk of the open recording: none before it started.
    static RecordingCheck* Check(const Dialog& d) { return d.m_check.get(); }
    static CWorkProgress& ExportProgress(Dialog& d) { return d.m_exportProgress; }
    static const ExportRecord& Export(const Dialog& d) { return d.m_export; }
};
