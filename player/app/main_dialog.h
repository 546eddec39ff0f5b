// The player's main window: the list of loaded recordings, the graphs of the open one
// in up to four panes, the transport, the seek bar and the rotation buttons.
//
// Channels, slots and panes: channel c (1..4) owns check box 1020 + c, pane 1003 + c
// and number label 999 + c. The playback of the open recording (its graphs by slot, the
// clock, the position, the sound) is the PlaybackModel; the dialog owns the controls and
// their messages and drives the model from them, and the boxes follow what it shows.
#pragma once

#include "platform/imaging/gdiplus.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_files.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "player/app/playback_model.h"
#include "player/app/recording_types.h"
#include "player/app/strip_layout.h"
#include "player/app/work_progress.h"
#include "player/container/qvr_extract.h"
#include "player/controls/xtip_combo_box.h"
#include "player/engine/avi_export.h"
#include "player/engine/snapshot_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDXGraph;
class RecordingCheck;
struct IBaseFilter;

// Shows the File menu at the client point lParam points to.
inline constexpr UINT WM_PLAYER_FILEMENU = WM_USER + 120;
// Loads the files set by SetPendingFiles.
inline constexpr UINT WM_PLAYER_LOADPENDING = WM_APP + 1;

class CPelvorMediaPlayerDlg : public ui::Dialog {
public:
    explicit CPelvorMediaPlayerDlg(HWND parent = nullptr);
    ~CPelvorMediaPlayerDlg() override;

    // Where test.qvr, Config.INI and the Pic folder live: the program's own folder
    // unless set before the dialog is created.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }
    // Files to load once the dialog runs (the command line).
    void SetPendingFiles(std::vector<std::wstring> files) { m_pendingFiles = std::move(files); }

    // The playback of the open recording, which the controls drive.
    PlaybackModel& Playback() { return m_playback; }
    const PlaybackModel& Playback() const { return m_playback; }

    // ---- Operations shared by the handlers -------------------------------------------
    bool IsChannelChecked(int channel) const;
    // Writes the position, duration and entry labels.
    void UpdateData(BOOL saveAndValidate = TRUE);
    // Loads the given files as the new list and opens the first (Load, drop, command line).
    void LoadFiles(const std::vector<std::wstring>& paths);

    // Recording list.
    void OpenEntry(const std::wstring& path, int index);
    // Entry `index` (the file `path`) is open with the slots `opened`: its panes, its
    // caption and the bar show it, and it plays.
    void ShowOpenedRecording(const OpenedSlots& opened, const std::wstring& path, int index);
    // `stepping`: Pre or Next, whose buttons timer 2 enables again.
    void OpenOtherEntry(int index, bool stepping = false);
    // Pre and Next disabled at the ends of the list; where they have an entry to open,
    // enabled when `enable` (else left as they are).
    void UpdateStepButtons(bool enable);
    // Entry s leaves the list: the entries Pre and Next open keep their places.
    void ForgetEntryPlace(int s);
    // Nothing is open: the caption, the combo box and the seek bar say so.
    void ShowNothingOpen();
    void CloseAllSets();
    // Detaches every slot and the audio, then tears down the set's graphs.
    void TearDownSet(RecordingSet* set);
    void CloseRecordings(bool all);
    // Tears down set k, deletes it and removes its work folder.
    void DeleteSet(int k);
    void OnLoadFile();
    void OnLoadButton();
    void OnDropFiles(HDROP drop);
    void OnStart();
    void OnPre();
    void OnNext();
    void OnDel();
    void OnCloseFile();
    void OnCloseAllFile();
    void OnFileList(UINT id);
    void ShowFileMenu(const POINT& clientPoint);
    void OnInitMenuPopup(HMENU menu);
    void MeasureComboItems();
    // A multi-stream recording is to be read straight from it, slot by slot, where its
    // reader finds each slot begins (nothing is written); one with at most one media
    // stream, or whose header the reader refuses, is played as it is. `failed` (when
    // given) tells whether a container error was shown.
    PreparedRecording PrepareRecording(const std::wstring& path, bool* failed = nullptr);
    // The audio/video synchronisation mode the program's Config.INI sets.
    int32_t SyncSetting() const;
    // "The QVR File Parse Error (NAME)....." and the recording's name, in a message box.
    void TellContainerError(int32_t code, const std::string& recording);
    // The check walk of a recording read straight from it (see recording_check.h): armed
    // as it opens, started from timer 0 once its first pictures are shown (or after two
    // seconds), stopped when it closes. A broken packet it meets is told as opening told
    // it before, with the file's name; what plays goes on, each channel ending there.
    void AwaitRecordingCheck(const PreparedRecording& prepared);
    void TickRecordingCheck();
    void StopRecordingCheck();
    // The recording of the walk is the open entry's.
    bool CheckedRecordingIsOpen() const;
    // The walk met the first picture of `channel`, which began after the start scan: it
    // opens in its box and pane and joins playback, while its recording is open.
    void ShowLateChannel(int channel);

    // Transport and panes.
    void AttachSlot(int slot, int channel, CDXGraph* graph);
    void DetachSlot(int slot);
    void DetachSlotZeroReset();
    // The transport's target: the position, unless the bar was moved away from it.
    double TransportSeconds();
    // Pauses every shown graph and the sound on `seconds`, and shows it so.
    void PauseAllAt(double seconds);
    void ShowFourPanes(RecordingSet* set);
    void ShowSinglePane(RecordingSet* set);
    void SwitchToSingleLayout();
    void SwitchToFourLayout();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnReplay();
    void OnChannelCheck(int channel);
    // The box of `channel` was checked: its graph of `set` joins the playback in its pane,
    // and the sound comes with it when it goes with that channel.
    void ShowCheckedChannel(int channel, RecordingSet* set);
    // The box of `channel` was unchecked: its graph leaves, the position stays.
    void HideUncheckedChannel(int channel, RecordingSet* set);
    // The seek target of the transport: the bar's position as seconds.
    double BarSeconds();

    // Progress and events.
    void OnTimer(UINT_PTR id);
    void OnHScroll(UINT code, HWND bar);
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    // Keys of a player: Space plays or pauses, Left and Right seek.
    bool OnKey(WPARAM key);
    // Sees the keys meant for any control of the window before the control does, so
    // that the player's keys work wherever the focus is; TRUE takes the key.
    BOOL PreTranslateMessage(MSG* msg);
    void SeekBy(double seconds);

    // Rotation.
    void OnRotate(bool right);

    // Layout.
    // Measures the bottom strip as created, once, before the first resize.
    void MeasureLayout();
    // The least client size that shows every control whole.
    SIZE MinimumClientSize() const;
    void OnSize(UINT type, int cx, int cy);
    void FitVideoWindows();

    // Sound volume (0..100) and mute, kept in the user's settings.
    void LoadSoundSettings();
    void SaveSoundSettings();
    void OnVolumeScroll();
    void OnMute();

    // Snapshots, audio devices and AVI export.
    void OnSnapshot(bool jpeg);
    void EnumerateAudioDevices();
    // Device `index` of the list, or PlaybackModel::kDefaultAudioDevice, plays the
    // recording's sound.
    void OnAudioDevice(int index);
    // The Audio Device item of the output that plays the sound.
    int PlayingAudioDeviceItem() const;
    void OnExportAvi();
    // Starts the pass of the next checked channel from m_exportCursor on; a channel whose
    // pass cannot be built is reported and skipped.
    void StartNextExportPass();
    // A notification of the export graph: on completion, the next pass.
    void ContinueExport();
    void CancelExport();
    void EnableExportCommand(bool enable);
    void ReportExportFailure(int channel);
    // The export is over (done or cancelled): the progress goes and the user is told
    // what was written where.
    void FinishExport(bool cancelled);
    // Timer 0: the export's progress window appears once it has run for a while, and
    // its Cancel stops the export.
    void TickExport();

    // Shut-down.
    void OnClose();
    void OnExit();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The tests' view of the list, the work folders and the progress windows.
    friend struct PlayerDialogTestAccess;

    BOOL OnCommand(UINT id, UINT code, HWND control);
    // The tooltips of the transport and list buttons.
    void AddToolTips();
    // The icons and the bitmap on the buttons, the play list button sized to its bitmap.
    void SetButtonFaces();
    void CloseAndClean();
    void SetBarPosition(int position);
    int BarPosition();
    void SetCaption(const std::string& text);
    int CountCheckedChannels() const;
    // The boxes say what the model shows: channel c's, or Audio for channel 0.
    void ShowShownState(int channel, bool shown);
    // The channels the model shows and the sound as their boxes say (a click has
    // toggled one).
    void TakeShownStateFromBoxes();
    // The paused position on the bar and the labels; the shown channels' boxes usable.
    void ShowPausedAt(double seconds);
    // Removes work folder k, made for a recording that is not kept.
    void DiscardWorkFolder(int k);

    std::string m_programFolder;
    std::vector<std::wstring> m_pendingFiles;
    PlaybackModel m_playback;

    // ---- The window and the list of recordings ---------------------------------------
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
    ULONG_PTR m_gdiplusToken = 0;
    // One per set of the model, at the same index; empty for a recording played as it is.
    std::vector<std::wstring> m_workFolders;
    std::vector<PlaylistEntry*> m_playlist;
    HWND m_toolTip = nullptr;
    HICON m_hIcon = nullptr;
    int32_t m_currentEntry = -1;
    HMENU m_fileMenu = nullptr;
    // Channel c's box is usable while a recording with channel c is open.
    std::array<uint8_t, 4> m_channelLoaded{};
    RECT m_lastClientRect{};
    RECT m_initialWindowRect{};
    int32_t m_frameLeft = 0;
    int32_t m_frameGap = 0;
    std::string m_picturePath;
    CXTipComboBox m_fileCombo;
    int32_t m_entryCount = 0;
    int32_t m_entryNumber = 0;
    // The entries Pre and Next open: beside the open entry, or beside the one that was
    // refused; -1 or past the end when there is none.
    int32_t m_previousEntry = -1;
    int32_t m_nextEntry = -1;

    // ---- AVI export and snapshots ----------------------------------------------------
    int32_t m_exportCursor = 0;
    ExportRecord m_export;
    // The export's progress: the passes it will run, those done, the files written.
    CWorkProgress m_exportProgress;
    int m_exportTotal = 0;
    int m_exportDone = 0;
    std::vector<std::wstring> m_exportFiles;
    CSnapshotNamer m_snapshotNames;

    // ---- The check walk of the open recording ---------------------------------------
    std::unique_ptr<RecordingCheck> m_check;
    std::wstring m_checkPath; // the recording whose walk is armed or runs; empty: none
    int32_t m_checkSync = 0;
    uint8_t m_checkLate = 0; // channel slots the walk tells the first picture of
    int m_checkTicks = 0;

    bool m_running = false;
    StripTemplate m_strip;
};
