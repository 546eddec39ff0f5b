// The main dialog: construction, message dispatch, the labels, initialisation and
// shut-down. The handlers of the recording list, transport, progress, rotation and
// layout live in files of their own.
#include "player/app/main_dialog.h"

#include "platform/media/wide_string.h"
#include "platform/system/known_folders.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tooltip.h"
#include "player/app/dialog_geometry.h"
#include "player/app/installation.h"
#include "player/app/time_text.h"
#include "player/app/work_folders.h"
#include "player/engine/dxgraph.h"
#include "player/engine/recording_check.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <sys/stat.h>
#include <unistd.h>

// The listener holds this dialog's address, so the destructor has to clear it. Through it each
// change of a channel or of the sound in the model reaches its check box.
CPelvorMediaPlayerDlg::CPelvorMediaPlayerDlg(HWND parent)
    : ui::Dialog(IDD_PLAYER_DIALOG, parent), m_programFolder(sys::ExecutableFolder()) {
    m_playback.SetShownListener(
        [this](int channel, bool shown) { ShowShownState(channel, shown); });
}

CPelvorMediaPlayerDlg::~CPelvorMediaPlayerDlg() {
    // Still true only when the window went without CloseAndClean, which clears the flag; the
    // recordings are then closed here.
    if (m_running) {
        CloseRecordings(true);
    }
    // The menu is loaded on its own and attached to no window here, so the dialog destroys it. It
    // is null when OnInitDialog ended early.
    if (m_fileMenu) {
        DestroyMenu(m_fileMenu);
    }
    m_playback.SetShownListener({}); // the boxes go with the window
}

// Channel 0 stands for the sound. Channels count from 1 and their box ids are consecutive, so
// channel 3 is IDC_CHANNEL1_CHECK + 2.
void CPelvorMediaPlayerDlg::ShowShownState(int channel, bool shown) {
    const int box = channel == 0 ? IDC_AUDIO_CHECK : IDC_CHANNEL1_CHECK + channel - 1;
    CheckDlgButton(GetSafeHwnd(), box, shown ? BST_CHECKED : BST_UNCHECKED);
}

// The reverse of ShowShownState. Each setter also calls the listener, which writes the value just
// read back to the same box, so the box does not change.
void CPelvorMediaPlayerDlg::TakeShownStateFromBoxes() {
    const HWND self = GetSafeHwnd();
    for (int channel = 1; channel <= 4; ++channel) {
        m_playback.SetChannelShown(channel, IsChannelChecked(channel));
    }
    m_playback.SetSoundShown(IsDlgButtonChecked(self, IDC_AUDIO_CHECK) == BST_CHECKED);
}

bool CPelvorMediaPlayerDlg::IsChannelChecked(int channel) const {
    return IsDlgButtonChecked(GetSafeHwnd(), IDC_CHANNEL1_CHECK + channel - 1) == BST_CHECKED;
}

int CPelvorMediaPlayerDlg::CountCheckedChannels() const {
    int checked = 0;
    for (int channel = 1; channel <= 4; ++channel) {
        checked += IsChannelChecked(channel) ? 1 : 0;
    }
    return checked;
}

// Works in one direction only, from the members to the labels. The default argument is TRUE, which
// returns at once, so a caller that wants the labels refreshed must pass FALSE. The entry members
// must be set beforehand; the times are read from the model.
void CPelvorMediaPlayerDlg::UpdateData(BOOL saveAndValidate) {
    if (saveAndValidate) {
        return; // nothing is read back from the labels
    }
    const HWND self = GetSafeHwnd();
    SetDlgItemText(self, IDC_POSITION, PlayerTimeText(m_playback.PositionSeconds()).c_str());
    SetDlgItemText(self, IDC_DURATION, PlayerTimeText(m_playback.TotalSeconds()).c_str());
    SetDlgItemInt(self, IDC_ENTRY_COUNT, static_cast<UINT>(m_entryCount), TRUE);
    // "1 / 5"; an empty list shows nothing, a list with nothing open "- / 5".
    const std::string number = m_entryNumber > 0 ? std::to_string(m_entryNumber) : "-";
    const std::string entries =
        m_entryCount > 0 ? number + " / " + std::to_string(m_entryCount) : std::string();
    SetDlgItemText(self, IDC_ENTRY_NUMBER, entries.c_str());
}

void CPelvorMediaPlayerDlg::SetCaption(const std::string& text) {
    SetWindowText(GetSafeHwnd(), text.c_str());
}

// Positions are in the bar's own range of 0 to 1000 set in OnInitDialog, not in seconds: the
// middle of the bar is 500 for a recording of any length.
void CPelvorMediaPlayerDlg::SetBarPosition(int position) {
    SendDlgItemMessage(GetSafeHwnd(), IDC_SEEK_BAR, TBM_SETPOS, TRUE, position);
}

int CPelvorMediaPlayerDlg::BarPosition() {
    return static_cast<int>(SendDlgItemMessage(GetSafeHwnd(), IDC_SEEK_BAR, TBM_GETPOS, 0, 0));
}

// Needs the controls to exist already, since each tip is registered under its control's window
// handle.
void CPelvorMediaPlayerDlg::AddToolTips() {
    const HWND self = GetSafeHwnd();
    m_toolTip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0,
                               self, nullptr, nullptr, nullptr);
    SendMessage(m_toolTip, TTM_ACTIVATE, TRUE, 0);
    const struct {
        int id;
        const char* text;
    } tips[] = {{IDC_PLAY, "Play Video File"}, {IDC_PAUSE, "Pause Video File"},
                {IDC_STOP, "Stop Video File"}, {IDC_SEEK_BAR, "Video Progress Bar"},
                {IDC_NEXT, "Next Video File"}, {IDC_PRE, "Previous Video File"},
                {IDC_PLAY_LIST, "Play List"},  {IDC_ROTATE_RIGHT, "Turn right"},
                {IDC_ROTATE_LEFT, "Turn left"}};
    for (const auto& tip : tips) {
        TOOLINFO info{};
        info.cbSize = sizeof info;
        // TTF_IDISHWND makes uId a window handle rather than a number, and TTF_SUBCLASS lets the
        // tooltip watch the control's mouse messages itself, so the dialog need not relay them.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = self;
        info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(self, tip.id));
        info.lpszText = const_cast<char*>(tip.text);
        SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void CPelvorMediaPlayerDlg::SetButtonFaces() {
    const HWND self = GetSafeHwnd();
    const HWND playList = GetDlgItem(self, IDC_PLAY_LIST);
    const HBITMAP face = LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_PLAY_LIST_UP));
    SendMessage(playList, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(face));
    // Without the bitmap the button keeps the size it was created with. The zeros below are no
    // position: SWP_NOMOVE leaves the button in its place.
    if (face) {
        const SIZE size = ui::ImageSize(face);
        SetWindowPos(playList, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    }

    const struct {
        int button;
        int icon;
    } faces[] = {{IDC_PLAY, IDI_PLAY},
                 {IDC_PAUSE, IDI_PAUSE},
                 {IDC_STOP, IDI_STOP},
                 {IDC_ROTATE_RIGHT, IDI_ROTATE_RIGHT},
                 {IDC_ROTATE_LEFT, IDI_ROTATE_LEFT},
                 {IDC_PRE, IDI_PREVIOUS},
                 {IDC_NEXT, IDI_NEXT}};
    for (const auto& entry : faces) {
        SendDlgItemMessage(
            self, entry.button, BM_SETIMAGE, IMAGE_ICON,
            reinterpret_cast<LPARAM>(LoadIcon(nullptr, MAKEINTRESOURCE(entry.icon))));
    }
}

// The order matters: the controls are measured before anything is resized, the test recording is
// tried before menu, devices and timer are set up, and files from the command line wait until all
// of it is done. FALSE is returned only when the test recording does not open.
BOOL CPelvorMediaPlayerDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const HWND self = GetSafeHwnd();
    // Set before the first step that can end the start early, so that the close posted there still
    // runs through CloseAndClean.
    m_running = true;
    m_hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APP));
    SendMessage(self, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(self, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // The picture encoders of the snapshots.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusInput, nullptr);

    GetClientRect(self, &m_lastClientRect);
    GetWindowRect(self, &m_initialWindowRect);
    RECT area = ControlRect(self, IDC_VIDEO_AREA);
    RECT bar = ControlRect(self, IDC_SEEK_BAR);
    // The margin and gap as created: an area ending at 400 above a bar starting at 410 gives a gap
    // of 10.
    m_frameLeft = area.left;
    m_frameGap = bar.top - area.bottom;
    MeasureLayout();
    ShowWindow(GetDlgItem(self, IDC_ENTRY_COUNT), SW_HIDE);

    AddToolTips();

    // Relies on the ids from the first pane to the video area being consecutive. WS_CLIPCHILDREN
    // keeps a pane from painting over the child windows inside it.
    for (int id = IDC_CHANNEL1_PANE; id <= IDC_VIDEO_AREA; ++id) {
        const HWND pane = GetDlgItem(self, id);
        SetWindowLongPtr(pane, GWL_STYLE, GetWindowLongPtr(pane, GWL_STYLE) | WS_CLIPCHILDREN);
    }

    EnableWindow(GetDlgItem(self, IDC_PRE), FALSE);
    EnableWindow(GetDlgItem(self, IDC_NEXT), FALSE);
    // This range is the unit of SetBarPosition and BarPosition; code that turns the bar into
    // seconds has to use the same 1000.
    SendDlgItemMessage(self, IDC_SEEK_BAR, TBM_SETRANGE, FALSE, MAKELPARAM(0, 1000));
    // Nothing is open yet: the bar has nothing to seek.
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), FALSE);
    // Names wider than the box show whole in a tooltip, closed or open.
    m_fileCombo.SubclassDlgItem(IDC_FILE_COMBO, self);

    SetButtonFaces();

    SetCaption(resources::LoadPlayerString(IDS_APP_TITLE));
    m_picturePath = m_programFolder;

    // The decoder chain must play the test recording beside the program.
    auto* test = new CDXGraph;
    if (test->CreateGraph(self)) {
        const std::string testRecording = ProgramDataFile(m_programFolder, "test.qvr");
        if (!test->OpenFile(media::Utf8ToWide(testRecording))) {
            test->ReleaseGraph();
            delete test;
            // Posted, not called, because the dialog is still being initialised. The close then
            // arrives as WM_CLOSE; no entry is open, so OnClose skips OnStop and goes on to clean
            // up.
            PostMessage(self, WM_SYSCOMMAND, SC_CLOSE, 0);
            return FALSE;
        }
    }

    // Snapshots go to the user's pictures, never beside the program (its folder may be
    // read-only); the folder is made when the first snapshot is taken.
    m_picturePath = sys::PicturesFolder() + "/Quenlo/";
    m_fileMenu = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_FILE_MENU));
    EnumerateAudioDevices();
    LoadSoundSettings();
    // No channel is loaded yet, so no channel's box counts as usable until a recording opens.
    m_channelLoaded.fill(0);
    // Ten ticks a second on timer 0, handled by OnTimer and ended in CloseAndClean.
    SetTimer(self, 0, 100, nullptr);
    // The filter is handed a const message while PreTranslateMessage takes a pointer it may write
    // through, hence the copy; changes to it do not reach the original. True means the key was
    // taken.
    ui::SetKeyFilter(self, [this](const MSG& msg) {
        MSG copy = msg;
        return PreTranslateMessage(&copy) != FALSE;
    });

    test->ReleaseGraph();
    delete test;

    EnableWindow(GetDlgItem(self, IDC_PLAY_LIST), FALSE);
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_HIDE);
    // The strip is laid out for the width from the first moment, not only once resized.
    OnSize(SIZE_RESTORED, Width(m_lastClientRect), Height(m_lastClientRect));
    // Posted so that loading begins from the message loop, after this method has returned.
    if (!m_pendingFiles.empty()) {
        PostMessage(self, WM_PLAYER_LOADPENDING, 0, 0);
    }
    return TRUE;
}

// Ranges of ids are tested first, then the table of single ids. TRUE means the command was taken;
// on FALSE, WindowProc passes the message on to ui::Dialog.
BOOL CPelvorMediaPlayerDlg::OnCommand(UINT id, UINT code, HWND control) {
    (void)control;
    // The Audio box closes this id range, after the channel boxes. The model is updated before
    // OnChannelCheck runs, so that handler already finds the new state in it. For the Audio box
    // the update is the whole of the work.
    if (id >= IDC_CHANNEL1_CHECK && id <= IDC_AUDIO_CHECK) {
        // A click has toggled the box: the model shows what the boxes say.
        TakeShownStateFromBoxes();
        if (id != IDC_AUDIO_CHECK && code == BN_CLICKED) {
            OnChannelCheck(static_cast<int>(id) - IDC_CHANNEL1_CHECK + 1);
        }
        return TRUE;
    }
    // The whole id is passed on, unlike the device range below, where the first id becomes index
    // 0.
    if (id >= ID_FILE_LIST_FIRST && id <= ID_FILE_LIST_LAST) {
        OnFileList(id);
        return TRUE;
    }
    // The default output has an id of its own and is no index into the device list, so the model
    // gets its special value instead.
    if (id == ID_AUDIO_DEVICE_DEFAULT) {
        OnAudioDevice(PlaybackModel::kDefaultAudioDevice);
        return TRUE;
    }
    if (id >= ID_AUDIO_DEVICE_FIRST && id <= ID_AUDIO_DEVICE_LAST) {
        OnAudioDevice(static_cast<int>(id) - ID_AUDIO_DEVICE_FIRST);
        return TRUE;
    }
    // One row per command of a single id; the handler gets the notification code.
    using Handler = void (*)(CPelvorMediaPlayerDlg & dialog, UINT code);
    struct Route {
        UINT id;
        Handler handle;
    };
    // The lambdas capture nothing, which lets them become plain function pointers in a constant
    // table. A new command needs one row here, with an id outside the ranges handled above.
    static constexpr Route kRoutes[] = {
        {ID_FILE_EXIT, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnExit(); }},
        {ID_FILE_LOAD, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnLoadFile(); }},
        {IDC_LOAD, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnLoadButton(); }},
        {ID_FILE_CLOSE, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnCloseFile(); }},
        {ID_FILE_CLOSE_ALL, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnCloseAllFile(); }},
        {IDC_START, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnStart(); }},
        {IDC_PRE, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnPre(); }},
        {IDC_NEXT, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnNext(); }},
        {IDC_DEL, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnDel(); }},
        {IDC_FILE_COMBO,
         [](CPelvorMediaPlayerDlg& d, UINT code) {
             // The items are measured each time the list drops down; other notifications of the
             // combo box are swallowed without effect.
             if (code == CBN_DROPDOWN) {
                 d.MeasureComboItems();
             }
         }},
        {IDC_PLAY, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnPlay(); }},
        {IDC_PAUSE, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnPause(); }},
        {IDC_STOP, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnStop(); }},
        {IDC_REPLAY, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnReplay(); }},
        {IDC_ROTATE_RIGHT, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnRotate(true); }},
        {IDC_ROTATE_LEFT, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnRotate(false); }},
        {IDC_SNAPSHOT_BMP, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnSnapshot(false); }},
        {IDC_SNAPSHOT_JPEG, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnSnapshot(true); }},
        {IDC_EXPORT_AVI, [](CPelvorMediaPlayerDlg& d, UINT) { d.OnExportAvi(); }},
        {IDC_MUTE_CHECK,
         [](CPelvorMediaPlayerDlg& d, UINT code) {
             if (code == BN_CLICKED) {
                 d.OnMute();
             }
         }},
    };
    // The first matching row wins, so a second row with the same id would never run. The command
    // counts as taken even if the handler ignores the notification code.
    for (const Route& route : kRoutes) {
        if (route.id == id) {
            route.handle(*this, code);
            return TRUE;
        }
    }
    return FALSE;
}

// Cases that return 0 end the message here, those that call Default also let the standard handling
// run, and those that break go on to ui::Dialog.
LRESULT CPelvorMediaPlayerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return Default(message, wParam, lParam);
    case WM_GETMINMAXINFO: {
        Default(message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The least window that shows every control whole, frame included.
        RECT whole{};
        RECT client{};
        GetWindowRect(GetSafeHwnd(), &whole);
        GetClientRect(GetSafeHwnd(), &client);
        const SIZE least = MinimumClientSize();
        // The limit is for the whole window but the least size is for its client area, so the
        // frame is added. With a window of 816 x 639 around a client of 800 x 600, a least client
        // of 640 x 400 becomes 656 x 439.
        info->ptMinTrackSize = {least.cx + Width(whole) - Width(client),
                                least.cy + Height(whole) - Height(client)};
        return 0;
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_hIcon);
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return Default(message, wParam, lParam);
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_HSCROLL:
        // Both sliders report through this message, and the handle in lParam tells which one
        // moved.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR)) {
            OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        } else if (reinterpret_cast<HWND>(lParam) == GetDlgItem(GetSafeHwnd(), IDC_VOLUME)) {
            OnVolumeScroll();
        }
        return Default(message, wParam, lParam);
    case WM_GRAPHNOTIFY:
        return OnGraphNotify(wParam, lParam);
    case WM_PLAYER_FILEMENU:
        // lParam is the address of a point in the sender's memory, so this message must be sent,
        // never posted: a posted one could arrive after the point is gone.
        if (lParam) {
            ShowFileMenu(*reinterpret_cast<const POINT*>(lParam));
        }
        return 0;
    case WM_RBUTTONUP: {
        // The File menu opens where the dialog is right-clicked.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SendMessage(GetSafeHwnd(), WM_PLAYER_FILEMENU, 0, reinterpret_cast<LPARAM>(&point));
        return 0;
    }
    case WM_PLAYER_LOADPENDING: {
        std::vector<std::wstring> files;
        // The swap empties the member before loading starts, so the same files are not loaded
        // again by a later message of this kind.
        files.swap(m_pendingFiles);
        LoadFiles(files);
        // The label counts from 1. When nothing could be opened the current entry is -1, which
        // gives 0 here and a dash in the label.
        m_entryNumber = m_currentEntry + 1;
        m_entryCount = static_cast<int32_t>(m_playlist.size());
        UpdateData(FALSE);
        return 0;
    }
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_KEYDOWN:
        // Keys the player does not use go on to the standard handling.
        if (OnKey(wParam)) {
            return 0;
        }
        break;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) {
            return 0;
        }
        break;
    default:
        break;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// Runs once: the flag cleared at the end turns later calls into no-ops and tells the destructor
// that the recordings are already closed. GDI+ is shut down only after the recordings are closed
// and the export is cancelled.
void CPelvorMediaPlayerDlg::CloseAndClean() {
    if (!m_running) {
        return;
    }
    CloseRecordings(true);
    CancelExport();
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    // The work folders went with the recordings; their parent goes too when nothing else
    // is in it (a link, the user's choice of place, stays).
    rmdir((sys::AppDataFolder() + "/Quenlo").c_str());
    KillTimer(GetSafeHwnd(), 0);
    m_running = false;
}

void CPelvorMediaPlayerDlg::OnClose() {
    // An open recording is stopped through the transport first, while its graphs still exist;
    // CloseAndClean then releases them.
    if (m_running && m_currentEntry != -1) {
        OnStop();
    }
    CloseAndClean();
    EndDialog(IDCANCEL);
}

// Exit from the menu differs from the close button in that it does not call OnStop first; the
// clean-up and the dialog's result are the same.
void CPelvorMediaPlayerDlg::OnExit() {
    CloseAndClean();
    EndDialog(IDCANCEL);
}

// Esc and Enter leave the window open: a player is closed by Exit or its close button,
// and a stray key must not drop the list of recordings.
void CPelvorMediaPlayerDlg::OnCancel() {}

void CPelvorMediaPlayerDlg::OnOK() {}
