// What every test of the player's window runs against: a GUI application (offscreen),
// the player's resources, a registry of this process with the rotation filter and the
// MPEG-4 decoder registered, XDG folders in a scratch folder, a program folder holding
// test.qvr, and recordings written by the simulator.
#pragma once

#include "deadline.h"
#include "player/app/main_dialog.h"
#include "player_dialog_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace app_test {

// This process's scratch folder: the current directory, and its "config" folder is
// $XDG_CONFIG_HOME, so Rotate.ini is its own.
const std::filesystem::path& ScratchFolder();
// The folder the dialog takes as the program's: test.qvr is in it.
const std::filesystem::path& ProgramFolder();
// $XDG_DATA_HOME/Quenlo, where work folders are made, and $XDG_STATE_HOME/Quenlo.
std::filesystem::path WorkRoot();
std::filesystem::path StateQuenloFolder();

// A simulator recording written once per build of the simulator: `options` are
// qvr-synth options (without --output), `name` names the file (NAME.qvr).
std::filesystem::path Recording(const std::string& name, const std::string& options);
// Four channels with audio, 352×288, 25 fps, key frame every 25, `seconds` long.
std::filesystem::path FourChannelRecording(double seconds = 6);

bool RunCommand(const std::string& command);

// The seconds a time label shows ("1:02:03.4", "2:03.4").
double LabelSeconds(const std::string& text);

// Runs the event loop until `done` or the timeout; answers done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = test_support::kDeadlineMs);

// The main dialog created modeless over the program folder, with its message boxes
// recorded (each answered with IDOK) while it lives.
class PlayerWindow {
public:
    PlayerWindow();
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    CPelvorMediaPlayerDlg& dialog() { return *dialog_; }
    HWND hwnd() const { return dialog_->GetSafeHwnd(); }
    HWND Item(int id) const;

    // A click on the control, as the user makes it (BM_CLICK).
    void Click(int id);
    void Command(int id);
    bool Checked(int id) const;
    bool Enabled(int id) const;
    bool Visible(int id) const;
    std::string Text(int id) const;
    // Loads the files as the file dialog would hand them over.
    void Load(const std::vector<std::filesystem::path>& files);
    // Moves the seek bar to `position` (0..1000) as a drag of the user ends there.
    void DragBarTo(int position);
    int BarPosition() const;

    const std::vector<std::string>& Messages() const { return *messages_; }
    void ClearMessages() { messages_->clear(); }

private:
    std::unique_ptr<CPelvorMediaPlayerDlg> dialog_;
    std::shared_ptr<std::vector<std::string>> messages_ =
        std::make_shared<std::vector<std::string>>();
};

// While it lives, the program folder's Config.INI turns the sound-in-the-channel split on
// (`on`), or there is none.
class SyncConfig {
public:
    explicit SyncConfig(bool on);
    ~SyncConfig();
    SyncConfig(const SyncConfig&) = delete;
    SyncConfig& operator=(const SyncConfig&) = delete;
};

// ---- Sets built by hand (what the simulator cannot record) --------------------------

// The files a recording splits into, as the player splits it (Video1.qvr ..., Audio1.wav),
// written once per build of the simulator.
std::filesystem::path SplitRecording(const std::filesystem::path& recording);

// Replaces the window's open recording (one must be open) by a set built from
// `channelFiles` in slot order under channel mask `mask`, with the audio track
// `audioFile` (none when empty), shows it in the four panes and plays it, as opening a
// work folder holding those files does. The window owns the set from then on.
RecordingSet* OpenHandBuiltSet(PlayerWindow& window, uint8_t mask,
                               const std::vector<std::filesystem::path>& channelFiles,
                               const std::filesystem::path& audioFile = {});

} // namespace app_test
