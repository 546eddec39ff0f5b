// The player's main window: the list of loaded recordings, the graphs of the open one
// in up to four panes, the transport, the seek bar and the rotation buttons.
//
// Channels, slots and panes: channel c (1..4) owns check box 1020 + c, pane 1003 + c
// and number label 999 + c. The graphs of the open recording sit in slots 0..3 in the
// order their channel files were found; the slot of channel c is the number of
// present channels below it (SlotOfChannel).
#pragma once

#include "platform/imaging/gdiplus.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_files.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "player/app/recording_types.h"
#include "player/app/strip_layout.h"
#include "player/app/work_progress.h"
#include "player/container/qvr_extract.h"
#include "player/controls/xtip_combo_box.h"
#include "player/engine/avi_export.h"
#include "player/engine/recording_clock.h"
#include "player/engine/snapshot_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDXGraph;
struct IBaseFilter;

// Shows the File menu at the client point lParam points to.
inline constexpr UINT WM_PLAYER_FILEMENU = WM_USER + 120;
// Loads m_pendingFiles.
inline constexpr UINT WM_PLAYER_LOADPENDING = WM_APP + 1;

class CPelvorMediaPlayerDlg : public ui::Dialog {
public:
    explicit CPelvorMediaPlayerDlg(HWND parent = nullptr);
    ~CPelvorMediaPlayerDlg() override;

    // Where test.qvr, Config.INI and the Pic folder live: the program's own folder
    // unless set before the dialog is created.
    std::string m_programFolder;
    // Files to load once the dialog runs (the command line).
    std::vector<std::wstring> m_pendingFiles;

    // ---- State of the open recording and the window ----------------------------------
    uint8_t m_channelMask = 0;
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
    ULONG_PTR m_gdiplusToken = 0;
    std::vector<RecordingSet*> m_sets;
    std::vector<std::wstring> m_workFolders;
    std::vector<IBaseFilter*> m_audioDevices;
    std::vector<std::wstring> m_audioDeviceNames;
    std::vector<PlaylistEntry*> m_playlist;
    HWND m_toolTip = nullptr;
    HICON m_hIcon = nullptr;
    int32_t m_currentEntry = -1;
    int32_t m_audioChannel = -1;
    float m_totalSeconds = 0;
    float m_positionSeconds = 0;
    uint8_t m_playingSlots = 0;
    HMENU m_fileMenu = nullptr;
    CDXGraph* m_audioGraph = nullptr;
    std::array<CDXGraph*, 4> m_slotGraphs{};
    std::array<double, 4> m_slotSeconds{};
    std::array<uint8_t, 4> m_channelLoaded{};
    uint8_t m_audioLoaded = 0;
    RECT m_lastClientRect{};
    RECT m_initialWindowRect{};
    int32_t m_frameLeft = 0;
    int32_t m_frameGap = 0;
    std::string m_picturePath;
    CXTipComboBox m_fileCombo;
    int32_t m_entryCount = 0;
    int32_t m_entryNumber = 0;
    int32_t m_selectedAudioDevice = 0;
    int32_t m_exportCursor = 0;
    // The entries Pre and Next open: beside the open entry, or beside the one that was
    // refused; -1 or past the end when there is none.
    int32_t m_previousEntry = -1;
    int32_t m_nextEntry = -1;
    ExportRecord m_export;
    // The export's progress: the passes it will run, those done, the files written.
    CWorkProgress m_exportProgress;
    int m_exportTotal = 0;
    int m_exportDone = 0;
    std::vector<std::wstring> m_exportFiles;
    CSnapshotNamer m_snapshotNames;
    // A device was chosen from the menu: later recordings play their sound on it too.
    bool m_audioDeviceChosen = false;

    // ---- One position and one clock for the open recording ---------------------------
    // Every graph of the recording follows m_clock. While anything plays, the position is
    // m_playFrom at clock time m_playStart and runs on with the clock.
    media::ComPtr<CRecordingClock> m_clock = CRecordingClock::Create();
    REFERENCE_TIME m_playStart = 0;
    double m_playFrom = 0;
    // Where each output of the last split begins on its time line (file name, seconds).
    std::vector<std::pair<std::string, double>> m_splitStarts;

    // ---- Operations shared by the handlers -------------------------------------------
    // Slot of channel c (1..4) under m_channelMask.
    int SlotOfChannel(int channel) const;
    // Channel (1..4) that owns slot s under m_channelMask; 0 when none does.
    int ChannelOfSlot(int slot) const;
    bool IsChannelChecked(int channel) const;
    // Writes the position, duration and entry labels.
    void UpdateData(BOOL saveAndValidate = TRUE);
    // Loads the given files as the new list and opens the first (Load, drop, command line).
    void LoadFiles(const std::vector<std::wstring>& paths);

    // Recording list.
    void OpenEntry(const std::wstring& path, int index);
    // Builds a graph for each channel and audio file of the work folder into `set`, in
    // listing order: channel mask bits, stream total and playable count.
    void OpenWorkFolder(const std::wstring& folder, RecordingSet* set, int& largeTotal,
                        int& playable);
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
    // Detaches every slot and the audio, then tears down and deletes the set's graphs.
    void TearDownSet(RecordingSet* set);
    void CloseRecordings(bool all);
    // Tears down set k, deletes it and removes its work folder.
    void DeleteSet(int k);
    // A graph built for the channel file, or null when it cannot be.
    CDXGraph* OpenChannelGraph(const std::wstring& file);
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
    // Runs the split of the open recording `file` (read from `recording`) into `folder`
    // off the GUI thread, the window answering and the progress shown after half a
    // second; answers the container's result (QVR_ERROR_CANCELLED when the user
    // cancelled it).
    int32_t RunSplit(QvrFile* file, const std::string& recording, const std::string& folder,
                     QvrExtractOptions options);
    // True when `message` is held back because a split runs (a close is done after it).
    bool TakenWhilePreparing(UINT message);
    CWorkProgress m_splitProgress;
    bool m_preparing = false;
    bool m_closeAfterPrepare = false;
    // Called on the split's thread at each progress report (tests slow the split with it).
    std::function<void()> m_splitHook;
    // Splits a multi-stream recording into a work folder (returned, and appended to
    // m_workFolders) or answers the path itself when it is to be played directly.
    // `failed` (when given) tells whether a container error was shown. Empty when the
    // user cancelled the split.
    std::wstring PrepareRecording(const std::wstring& path, bool* failed = nullptr);

    // Transport and panes.
    // Seeks the graph to its start and stops it unless it reads stopped.
    static void StopAtStart(CDXGraph* graph);
    void AttachSlot(int slot, int channel, CDXGraph* graph);
    void DetachSlot(int slot);
    void DetachSlotZeroReset();
    // A slot's duration leaves the total; its position and playing bit go too.
    void ForgetSlotDuration(int slot);
    void AttachAudio();
    // Checks Audio and attaches the recording's audio graph when none is attached.
    void LinkAudio();
    // The set's audio graph, when it has one, attached as the recording opens.
    void AttachSetAudio(RecordingSet* set);
    void DetachAudio();
    void AudioLink(int channel, bool on);
    void SeekAll(double seconds);
    // The recording's position: from the clock while anything plays, else where it stands.
    double PlaybackPosition();
    // The transport's target: the position, unless the bar was moved away from it.
    double TransportSeconds();
    // Seeks every shown graph and the sound to `seconds` and starts them on one clock time.
    void PlayAllFrom(double seconds);
    // Pauses every shown graph and the sound on `seconds`.
    void PauseAllAt(double seconds);
    // Brings the graph of `slot` in at the current position, in step with the others.
    void JoinPlayback(int slot, CDXGraph* graph);
    // The clock of the recording's sound while it is shown (a reference the caller owns
    // through the result); none when no sound is shown.
    media::ComPtr<IReferenceClock> SoundClock();
    // The graph follows the recording's clock, and its file begins where the split put it.
    void JoinRecordingTimeLine(CDXGraph* graph, const std::string& fileName);
    // Calls `action` for every checked channel whose slot holds a graph, in channel order.
    void
    ForEachShownGraph(const std::function<void(int channel, int slot, CDXGraph* graph)>& action);
    // The audio graph when Audio is checked and one is attached, else null.
    CDXGraph* ShownAudioGraph();
    void ShowFourPanes(RecordingSet* set);
    void ShowSinglePane(RecordingSet* set);
    void SwitchToSingleLayout();
    void SwitchToFourLayout();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnReplay();
    void OnChannelCheck(int channel);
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
    int32_t m_volume = 100;
    bool m_muted = false;
    // The renderer's level for a volume: hundredths of a decibel, -10000 silent.
    static LONG VolumeLevel(int volume, bool muted);
    // The graph renders sound (it has an audio renderer).
    static bool CarriesSound(CDXGraph* graph);
    void LoadSoundSettings();
    void SaveSoundSettings();
    // Sets the volume on every graph of the open recording that renders sound.
    void ApplyVolume();
    void OnVolumeScroll();
    void OnMute();

    // Snapshots, audio devices and AVI export.
    void OnSnapshot(bool jpeg);
    void EnumerateAudioDevices();
    // Device `index` of the list, or kDefaultAudioDevice, plays the recording's sound.
    void OnAudioDevice(int index);
    static constexpr int kDefaultAudioDevice = -1;
    // The Audio Device item of the output that plays the sound.
    int PlayingAudioDeviceItem() const;
    // The open recording's audio graph, attached or not; null without one.
    CDXGraph* RecordingAudioGraph();
    // The device the user chose for the sound; null until one is chosen (the default).
    IBaseFilter* ChosenAudioDevice() const;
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
    BOOL OnCommand(UINT id, UINT code, HWND control);
    void CloseAndClean();
    void SetBarPosition(int position);
    int BarPosition();
    void SetCaption(const std::string& text);
    int CountCheckedChannels() const;

    bool m_running = false;
    StripTemplate m_strip;
};
