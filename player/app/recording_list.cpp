// The list of loaded recordings: loading, opening one, stepping through them, closing
// and deleting entries, and the File menu.
#include "player/app/main_dialog.h"
#include "player/app/readable_name.h"
#include "player/app/work_folders.h"

#include "platform/media/wide_string.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "player/container/qvr_recording.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A recording is a regular file; a FIFO or a device named .qvr is refused without
// waiting on it (a FIFO with no writer would block the open, and the window with it).
FILE* OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        file = fdopen(fd, "rb");
    }
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

std::string Narrow(const std::wstring& text) {
    return media::WideToUtf8(text);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why `path` cannot be opened as a recording, or null when it can be; `soundChannel`
// gets the channel (0-based) the recording's header says its sound goes with, once read.
const char* RefusalOf(const std::wstring& path, int* soundChannel) {
    // The upper-cased copy serves only the extension test: file names are case-sensitive.
    std::wstring upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](wchar_t c) { return c < 128 ? static_cast<wchar_t>(std::toupper(c)) : c; });
    if (upper.find(L".QVR") == std::wstring::npos && upper.find(L".ASF") == std::wstring::npos) {
        return "Not supported file format !!!";
    }
    FILE* file = OpenRegularFile(Narrow(path));
    if (!file) {
        return "Failed to open the file to read, please check it !";
    }
    unsigned char definition = 0;
    if (std::fseek(file, 649, SEEK_SET) != 0 || std::fread(&definition, 1, 1, file) != 1) {
        definition = 0; // too short for a recording: the container check says why
    }
    std::fclose(file);
    *soundChannel = definition & 0x0F;
    if (*soundChannel > 4) {
        return "The Audio channel definition isn't correct, please check it !";
    }
    return nullptr;
}

// Unchecks the items first..last of the menu and checks `checked`.
void CheckOneItem(HMENU menu, int first, int last, int checked) {
    for (int item = first; item <= last; ++item) {
        CheckMenuItem(menu, static_cast<UINT>(item), MF_BYCOMMAND | MF_UNCHECKED);
    }
    CheckMenuItem(menu, static_cast<UINT>(checked), MF_BYCOMMAND | MF_CHECKED);
}

} // namespace

void CPelvorMediaPlayerDlg::LoadFiles(const std::vector<std::wstring>& paths) {
    if (paths.empty()) {
        return;
    }
    const HWND self = GetSafeHwnd();
    CloseAllSets();
    for (PlaylistEntry* entry : m_playlist) {
        delete entry;
    }
    m_playlist.clear();
    SendDlgItemMessage(self, IDC_FILE_COMBO, CB_RESETCONTENT, 0, 0);
    m_playback.SetTotalSeconds(0);
    for (const std::wstring& path : paths) {
        auto* entry = new PlaylistEntry;
        entry->path = path;
        m_playlist.push_back(entry);
        const std::string text = ReadableName(Narrow(path));
        const LRESULT index =
            SendDlgItemMessage(self, IDC_FILE_COMBO, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessage(self, IDC_FILE_COMBO, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    const int first = static_cast<int>(m_playlist.size() - paths.size());
    PlaylistEntry* entry = m_playlist[first];
    entry->opened = 1;
    entry->setIndex = static_cast<int32_t>(m_playback.Sets().size());
    OpenEntry(entry->path, first);
    UpdateStepButtons(true);
    // The labels count the new list however it came (button, menu, drop, command line).
    m_entryNumber = m_currentEntry + 1;
    m_entryCount = static_cast<int32_t>(m_playlist.size());
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::OnLoadFile() {
    std::vector<char> names(4001, '\0');
    OPENFILENAME request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetSafeHwnd();
    request.lpstrFilter = resources::kRecordingFileFilter;
    request.lpstrFile = names.data();
    request.nMaxFile = 4000;
    request.Flags =
        OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_LONGNAMES | OFN_EXPLORER;
    if (!GetOpenFileName(&request)) {
        return;
    }
    // One path, or the folder followed by the names, each ending with a NUL.
    std::vector<std::string> parts;
    for (const char* at = names.data(); *at; at += std::strlen(at) + 1) {
        parts.emplace_back(at);
    }
    std::vector<std::wstring> paths;
    if (parts.size() == 1) {
        paths.push_back(media::Utf8ToWide(parts[0]));
    } else {
        for (size_t i = 1; i < parts.size(); ++i) {
            paths.push_back(media::Utf8ToWide(parts[0] + "/" + parts[i]));
        }
    }
    LoadFiles(paths);
}

void CPelvorMediaPlayerDlg::OnLoadButton() {
    OnLoadFile();
    m_entryNumber = m_currentEntry + 1;
    m_entryCount = static_cast<int32_t>(m_playlist.size());
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::OnDropFiles(HDROP drop) {
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> paths;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFile(drop, i, nullptr, 0);
        std::string path(length + 1, '\0');
        DragQueryFile(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(media::Utf8ToWide(path));
    }
    LoadFiles(paths);
}

void CPelvorMediaPlayerDlg::OpenEntry(const std::wstring& path, int index) {
    const HWND self = GetSafeHwnd();
    // Pre and Next step from here, whether the entry opens or is refused.
    m_previousEntry = index - 1;
    m_nextEntry = index + 1;
    // A refused file leaves the list as it is and nothing open.
    const auto Refuse = [this, self, &path](const char* text) {
        if (text) {
            // The file's name on a line of its own: in a list of many, the user sees which.
            const std::string message = std::string(text) + "\n" + ReadableName(Narrow(path));
            MessageBox(self, message.c_str(), resources::LoadPlayerString(IDS_APP_TITLE), MB_OK);
        }
        m_currentEntry = -1;
        ShowNothingOpen();
    };
    StopRecordingCheck();
    m_playback.BeginOpening();
    for (int channel = 1; channel <= 4; ++channel) {
        m_playback.SetChannelShown(channel, false);
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), FALSE);
    }
    m_playback.SetSoundShown(false);

    int soundChannel = -1;
    const char* refusal = RefusalOf(path, &soundChannel);
    m_playback.SetSoundChannel(soundChannel);
    if (refusal) {
        Refuse(refusal);
        return;
    }

    bool failed = false;
    const PreparedRecording prepared = PrepareRecording(path, &failed);
    if (prepared.path.empty()) {
        Refuse(nullptr);
        return;
    }
    if (!prepared.split) {
        m_workFolders.emplace_back();
    }
    const OpenedSlots opened = m_playback.OpenSlots(prepared, self);
    // Nothing to show or hear: a refusal, not an empty pane that seems to play. A
    // container error has been told already.
    if (!opened.set) {
        DiscardWorkFolder(static_cast<int>(m_playback.Sets().size()));
        if (index >= 0 && index < static_cast<int>(m_playlist.size())) {
            m_playlist[index]->setIndex = -1;
        }
        // A recording whose packets break before anything could be read says so.
        if (!failed && opened.error < 0) {
            TellContainerError(opened.error, Narrow(path));
            failed = true;
        }
        Refuse(failed ? nullptr : "The file cannot be played, please check it !");
        return;
    }
    // Building a graph here is synchronous: there is nothing to wait for before showing it.
    ShowOpenedRecording(opened, path, index);
    AwaitRecordingCheck(prepared);
}

void CPelvorMediaPlayerDlg::ShowOpenedRecording(const OpenedSlots& opened, const std::wstring& path,
                                                int index) {
    const HWND self = GetSafeHwnd();
    RecordingSet* set = opened.set;
    m_currentEntry = index;
    SendDlgItemMessage(self, IDC_FILE_COMBO, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The single pane shows one graph; a recording with more keeps its four panes.
    if ((opened.largeFrames == 1 || opened.playable == 1) && set->graphs.size() == 1) {
        set->singlePane = 1;
        ShowSinglePane(set);
    } else {
        set->singlePane = 0;
        ShowFourPanes(set);
    }
    m_playback.ApplyVolume();
    SetCaption(ReadableName(Narrow(path)));
    // A new recording starts at its beginning, whatever the bar showed before.
    SetBarPosition(0);
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), TRUE);
    OnPlay();
}

void CPelvorMediaPlayerDlg::OpenOtherEntry(int index, bool stepping) {
    if (index < 0 || index >= static_cast<int>(m_playlist.size())) {
        return;
    }
    CloseAllSets();
    PlaylistEntry* entry = m_playlist[index];
    entry->opened = 1;
    entry->setIndex = static_cast<int32_t>(m_playback.Sets().size());
    OpenEntry(entry->path, index);
    UpdateStepButtons(!stepping);
    m_entryNumber = m_currentEntry + 1;
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::UpdateStepButtons(bool enable) {
    const HWND self = GetSafeHwnd();
    const int count = static_cast<int>(m_playlist.size());
    const struct {
        int button;
        int entry;
    } steps[] = {{IDC_PRE, m_previousEntry}, {IDC_NEXT, m_nextEntry}};
    for (const auto& step : steps) {
        const bool possible = step.entry >= 0 && step.entry < count;
        if (!possible || enable) {
            EnableWindow(GetDlgItem(self, step.button), possible);
        }
    }
}

void CPelvorMediaPlayerDlg::ForgetEntryPlace(int s) {
    if (m_previousEntry >= s) {
        --m_previousEntry;
    }
    if (m_nextEntry > s) {
        --m_nextEntry;
    }
}

void CPelvorMediaPlayerDlg::ShowNothingOpen() {
    const HWND self = GetSafeHwnd();
    SetCaption(resources::LoadPlayerString(IDS_APP_TITLE));
    SendDlgItemMessage(self, IDC_FILE_COMBO, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // A position on the bar would be where the next recording starts.
    SetBarPosition(0);
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), FALSE);
    m_playback.SetPositionSeconds(0);
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::OnStart() {
    const int selected =
        static_cast<int>(SendDlgItemMessage(GetSafeHwnd(), IDC_FILE_COMBO, CB_GETCURSEL, 0, 0));
    if (selected >= 0) {
        OpenOtherEntry(selected);
    }
}

void CPelvorMediaPlayerDlg::OnPre() {
    if (m_previousEntry < 0 || m_previousEntry >= static_cast<int>(m_playlist.size())) {
        return;
    }
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_PRE), FALSE);
    UpdateData(FALSE);
    OpenOtherEntry(m_previousEntry, true);
    SetTimer(GetSafeHwnd(), 2, 100, nullptr);
}

void CPelvorMediaPlayerDlg::OnNext() {
    if (m_nextEntry < 0 || m_nextEntry >= static_cast<int>(m_playlist.size())) {
        return;
    }
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_NEXT), FALSE);
    UpdateData(FALSE);
    OpenOtherEntry(m_nextEntry, true);
    SetTimer(GetSafeHwnd(), 2, 100, nullptr);
}

void CPelvorMediaPlayerDlg::TearDownSet(RecordingSet* set) {
    for (int k = 0; k < 4; ++k) {
        DetachSlot(k);
    }
    DetachSlotZeroReset();
    if (set->audioGraph) {
        m_playback.DetachAudio();
    }
    m_playback.ResetTimeLine();
    PlaybackModel::ReleaseGraphs(set);
}

void CPelvorMediaPlayerDlg::CloseAllSets() {
    StopRecordingCheck();
    for (RecordingSet* set : m_playback.Sets()) {
        TearDownSet(set);
    }
    m_playback.DeleteAllSets();
    m_channelLoaded.fill(0);
    for (const std::wstring& folder : m_workFolders) {
        RemoveWorkFolder(Narrow(folder));
    }
    m_workFolders.clear();
    // No entry keeps a prepared recording: an index left behind would name the set of
    // the entry opened next, and Del of its entry would delete that set's playing graphs.
    for (PlaylistEntry* entry : m_playlist) {
        entry->setIndex = -1;
    }
}

void CPelvorMediaPlayerDlg::CloseRecordings(bool all) {
    const bool open = m_currentEntry >= 0 && m_currentEntry < static_cast<int>(m_playlist.size());
    if (open && !m_playback.Sets().empty()) {
        for (int k = 0; k < 4; ++k) {
            DetachSlot(k);
        }
        DetachSlotZeroReset();
        m_playback.DetachAudio();
        m_playback.ResetTimeLine();
    }
    if (all) {
        for (PlaylistEntry* entry : m_playlist) {
            delete entry;
        }
        m_playlist.clear();
        CloseAllSets();
        return;
    }
    if (!open) {
        return;
    }
    PlaylistEntry* entry = m_playlist[m_currentEntry];
    DeleteSet(entry->setIndex);
    m_playlist.erase(m_playlist.begin() + m_currentEntry);
    delete entry;
    m_channelLoaded.fill(0);
}

void CPelvorMediaPlayerDlg::DeleteSet(int k) {
    if (m_playback.DeleteSet(k)) {
        DiscardWorkFolder(k);
    }
}

void CPelvorMediaPlayerDlg::DiscardWorkFolder(int k) {
    if (k >= 0 && k < static_cast<int>(m_workFolders.size())) {
        RemoveWorkFolder(Narrow(m_workFolders[k]));
        m_workFolders.erase(m_workFolders.begin() + k);
    }
}

void CPelvorMediaPlayerDlg::OnCloseAllFile() {
    SendDlgItemMessage(GetSafeHwnd(), IDC_FILE_COMBO, CB_RESETCONTENT, 0, 0);
    CloseRecordings(true);
    m_currentEntry = -1;
    m_previousEntry = -1;
    m_nextEntry = -1;
    UpdateStepButtons(true);
    m_entryCount = 0;
    m_entryNumber = 0;
    ShowNothingOpen();
}

void CPelvorMediaPlayerDlg::OnCloseFile() {
    if (m_currentEntry < 0 || m_currentEntry >= static_cast<int>(m_playlist.size())) {
        return;
    }
    const int k = m_playlist[m_currentEntry]->setIndex;
    for (PlaylistEntry* entry : m_playlist) {
        if (entry->opened && entry->setIndex > k) {
            --entry->setIndex;
        }
    }
    // The closed entry leaves the combo box too, so its items stay the list's entries.
    SendDlgItemMessage(GetSafeHwnd(), IDC_FILE_COMBO, CB_DELETESTRING,
                       static_cast<WPARAM>(m_currentEntry), 0);
    const int closed = m_currentEntry;
    CloseRecordings(false);
    m_currentEntry = -1;
    ForgetEntryPlace(closed);
    UpdateStepButtons(true);
    m_entryCount = static_cast<int32_t>(m_playlist.size());
    m_entryNumber = 0;
    ShowNothingOpen();
}

void CPelvorMediaPlayerDlg::OnDel() {
    const HWND self = GetSafeHwnd();
    const int s = static_cast<int>(SendDlgItemMessage(self, IDC_FILE_COMBO, CB_GETCURSEL, 0, 0));
    if (s < 0 || s >= static_cast<int>(m_playlist.size())) {
        return;
    }
    SendDlgItemMessage(self, IDC_FILE_COMBO, CB_DELETESTRING, static_cast<WPARAM>(s), 0);
    if (m_playlist.size() < 2) {
        SendDlgItemMessage(self, IDC_FILE_COMBO, CB_RESETCONTENT, 0, 0);
    }
    PlaylistEntry* entry = m_playlist[s];
    const int k = entry->setIndex;
    if (k != -1) {
        for (PlaylistEntry* other : m_playlist) {
            if (other->setIndex > k) {
                --other->setIndex;
            }
        }
    }
    if (s == m_currentEntry) {
        if (k >= 0 && k < static_cast<int>(m_playback.Sets().size())) {
            TearDownSet(m_playback.Sets()[k]);
        }
        m_channelLoaded.fill(0);
        m_playback.ForgetPlaying();
        m_currentEntry = -1;
    } else if (m_currentEntry >= s) {
        --m_currentEntry;
    }
    DeleteSet(k);
    m_playlist.erase(m_playlist.begin() + s);
    delete entry;
    ForgetEntryPlace(s);
    UpdateStepButtons(true);
    m_entryCount = static_cast<int32_t>(m_playlist.size());
    m_entryNumber = m_currentEntry + 1;
    SendDlgItemMessage(self, IDC_FILE_COMBO, CB_SETCURSEL, static_cast<WPARAM>(m_currentEntry), 0);
    if (m_currentEntry == -1) {
        ShowNothingOpen();
    }
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::OnFileList(UINT id) {
    OpenOtherEntry(static_cast<int>(id) - ID_FILE_LIST_FIRST);
}

void CPelvorMediaPlayerDlg::ShowFileMenu(const POINT& clientPoint) {
    POINT point = clientPoint;
    ClientToScreen(GetSafeHwnd(), &point);
    const HMENU file = GetSubMenu(m_fileMenu, FILE_MENU_POSITION);
    if (!file) {
        return;
    }
    // The File List sub-menu holds one item per loaded file.
    if (const HMENU list = GetSubMenu(file, FILE_LIST_MENU_POSITION)) {
        while (GetMenuItemCount(list) > 0) {
            DeleteMenu(list, 0, MF_BYPOSITION);
        }
        const int shown = std::min<int>(static_cast<int>(m_playlist.size()),
                                        ID_FILE_LIST_LAST - ID_FILE_LIST_FIRST + 1);
        for (int i = 0; i < shown; ++i) {
            AppendMenu(list, MF_STRING, ID_FILE_LIST_FIRST + i,
                       ReadableName(FileName(Narrow(m_playlist[i]->path))).c_str());
        }
    }
    TrackPopupMenu(file, TPM_RIGHTBUTTON, point.x - 3, point.y - 7, 0, GetSafeHwnd(), nullptr);
}

void CPelvorMediaPlayerDlg::OnInitMenuPopup(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        UINT id = GetMenuItemID(menu, position);
        if (id == static_cast<UINT>(-1)) { // a sub-menu: its first item
            id = GetMenuItemID(GetSubMenu(menu, position), 0);
        }
        if (id >= ID_FILE_LIST_FIRST && id <= ID_FILE_LIST_LAST) {
            CheckOneItem(menu, ID_FILE_LIST_FIRST, ID_FILE_LIST_LAST,
                         ID_FILE_LIST_FIRST + m_currentEntry);
        } else if (id >= ID_AUDIO_DEVICE_FIRST && id <= ID_AUDIO_DEVICE_DEFAULT) {
            // The check sits on what really plays: the default output until a device
            // is chosen.
            CheckOneItem(menu, ID_AUDIO_DEVICE_FIRST, ID_AUDIO_DEVICE_DEFAULT,
                         PlayingAudioDeviceItem());
        }
    }
}

void CPelvorMediaPlayerDlg::MeasureComboItems() {
    const HWND combo = GetDlgItem(GetSafeHwnd(), IDC_FILE_COMBO);
    const HDC dc = GetDC(combo);
    const int count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    LONG widest = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = ui::GetComboBoxItemText(combo, i);
        SIZE size{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max(widest, size.cx);
    }
    ReleaseDC(combo, dc);
}
