/*
 * Gives the application tests a private world and a handle on the player's window. The global
 * environment registers the modules, points the process at scratch folders and starts the ui
 * application before the first test; tests then build a PlayerWindow, which drives the dialog by
 * window messages. Recordings are made by external tools and cached on disk under names that test
 * processes share, so each is written under a temporary name and renamed when complete. The folder
 * accessors return empty paths until the environment is set up.
 */
#include "app_environment.h"
#include "scratch_folder.h"

#include "platform/media/wide_string.h"
#include "player/engine/dxgraph.h"

#include "platform/com/runtime.h"
#include "platform/media/registration.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/resources/player_resources.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace app_test {
namespace {

fs::path g_scratch;
fs::path g_program;

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

long long ModificationTime(const char* file) {
    struct stat info {};
    // A file that cannot be queried gives 0 instead of an error.
    return stat(file, &info) == 0 ? static_cast<long long>(info.st_mtime) : 0;
}

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratch_.emplace("quenlo-app");
        g_scratch = scratch_->path();
        // The registering commands get this file through their own command line; the setenv below
        // then makes this process read the same one.
        const fs::path registry = g_scratch / "registry.ini";
        for (const char* module : {VELMORA_MODULE, CODECPACK_MODULE}) {
            ASSERT_TRUE(RunCommand("QUENLO_REGISTRY=" + Quoted(registry) + " " +
                                   Quoted(QUENLO_REGSVR) + " " + Quoted(module) + " >/dev/null"));
        }
        setenv("QUENLO_REGISTRY", registry.c_str(), 1);
        setenv("XDG_DATA_HOME", (g_scratch / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (g_scratch / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_scratch / "config").c_str(), 1);
        setenv("XDG_PICTURES_DIR", (g_scratch / "pictures").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", g_scratch.c_str(), 1);
        // Rotate.ini of this process alone.
        setenv("XDG_CONFIG_HOME", (g_scratch / "config").c_str(), 1);
        // The last argument 0 keeps a value already set, so a run can be pointed at a real display
        // or sound device. Both must be set before the application object is made.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        fs::create_directories(g_scratch / "data");
        fs::create_directories(g_scratch / "state");
        g_program = g_scratch / "program";
        fs::create_directories(g_program);
        fs::copy_file(TEST_RECORDING, g_program / "test.qvr");
        ASSERT_EQ(chdir(g_scratch.c_str()), 0);

        media::RegisterBuiltinClasses();
        application_ = std::make_unique<ui::Application>();
        resources::RegisterPlayerResources();
    }

    void TearDown() override {
        // The reverse of SetUp: the application goes first, then unused modules are unloaded, and
        // the process leaves the scratch folder before its owner is destroyed.
        application_.reset();
        CoFreeUnusedLibraries();
        std::error_code error;
        fs::current_path(fs::temp_directory_path(), error);
        scratch_.reset();
    }

private:
    // Optional, so that the folder is made in SetUp and not when the environment object is
    // constructed during static initialisation.
    std::optional<test_support::ScratchFolder> scratch_;
    std::unique_ptr<ui::Application> application_;
};

// The initialiser runs before main, which is how the environment gets registered; googletest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

const fs::path& ScratchFolder() {
    return g_scratch;
}

const fs::path& ProgramFolder() {
    return g_program;
}

fs::path WorkRoot() {
    return g_scratch / "data" / "Quenlo";
}

fs::path StateQuenloFolder() {
    return g_scratch / "state" / "Quenlo";
}

bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The cache looks at the name alone: asking for the same name with other options returns the
// earlier file, so the name must reflect the options. On failure the test is marked failed and the
// path is returned although no file is there.
fs::path Recording(const std::string& name, const std::string& options) {
    // The folder is named after the generator's modification time, so a rebuilt generator starts
    // an empty cache.
    const fs::path folder = fs::path(APP_FIXTURE_DIR) / std::to_string(ModificationTime(QVR_SYNTH));
    const fs::path file = folder / (name + ".qvr");
    if (fs::exists(file)) {
        return file;
    }
    fs::create_directories(folder);
    // The process id keeps two test processes from writing to the same partial file.
    const fs::path partial = file.string() + ".tmp" + std::to_string(getpid());
    if (!RunCommand(Quoted(QVR_SYNTH) + " --output " + Quoted(partial) + " " + options +
                    " >/dev/null")) {
        ADD_FAILURE() << "could not write the recording " << name;
        return file;
    }
    std::error_code error;
    fs::rename(partial, file, error);
    return file;
}

fs::path FourChannelRecording(double seconds) {
    const std::string length = std::to_string(seconds);
    // The length appears in the name as well, so 2 seconds ("four-2.000000") and 3 seconds are
    // cached apart.
    return Recording("four-" + length,
                     "--channels 4 --audio --fps 25 --gop 25 --seconds " + length);
}

double LabelSeconds(const std::string& text) {
    double seconds = 0;
    size_t at = 0;
    while (true) {
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) {
            // Each colon multiplies what came before by 60: "1:02:03.5" goes 1, then 62, then 62 *
            // 60 + 3.5 = 3723.5.
            return seconds * 60 + std::stod(text.substr(at));
        }
        seconds = seconds * 60 + std::stod(text.substr(at, colon - at));
        at = colon + 1;
    }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return ui::ProcessEventsUntil(done, timeoutMs);
}

PlayerWindow::PlayerWindow() : dialog_(std::make_unique<CPelvorMediaPlayerDlg>()) {
    // The handler holds its own copy of the pointer and not `this`. It is installed before Create,
    // so messages shown during creation are recorded and answered at once instead of waiting for a
    // user.
    auto messages = messages_;
    ui::SetMessageBoxHandler(
        [messages](HWND, const std::string& text, const std::string&, unsigned) {
            messages->push_back(text);
            return 1; // IDOK
        });
    dialog_->SetProgramFolder(g_program.string());
    EXPECT_TRUE(dialog_->Create(nullptr));
    ShowWindow(hwnd(), SW_SHOW);
}

PlayerWindow::~PlayerWindow() {
    // A test may have closed the window itself.
    if (IsWindow(hwnd())) {
        SendMessage(hwnd(), WM_CLOSE, 0, 0);
    }
    // Destroyed while the handlers are still in place, so a message box raised on the way out does
    // not wait for a user.
    dialog_.reset();
    ui::SetOpenFileHandler({});
    ui::SetMessageBoxHandler({});
}

HWND PlayerWindow::Item(int id) const {
    return GetDlgItem(hwnd(), id);
}

void PlayerWindow::Click(int id) {
    SendMessage(Item(id), BM_CLICK, 0, 0);
}

void PlayerWindow::Command(int id) {
    SendMessage(hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

bool PlayerWindow::Checked(int id) const {
    return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

bool PlayerWindow::Enabled(int id) const {
    return IsWindowEnabled(Item(id));
}

bool PlayerWindow::Visible(int id) const {
    return IsWindowVisible(Item(id));
}

std::string PlayerWindow::Text(int id) const {
    return ui::GetWindowTextString(Item(id));
}

void PlayerWindow::Load(const std::vector<fs::path>& files) {
    std::vector<std::string> paths;
    for (const fs::path& file : files) {
        paths.push_back(file.string());
    }
    // The handler keeps a copy of the paths and stays installed, so later open requests get the
    // same files until Load is called again or the window is destroyed.
    ui::SetOpenFileHandler([paths](const ui::OpenFileRequest&) { return paths; });
    Click(1009); // Load
}

void PlayerWindow::DragBarTo(int position) {
    // TBM_SETPOS moves the thumb without notifying the parent, so the two scroll messages of a
    // finished drag are sent by hand.
    SendMessage(Item(1029), TBM_SETPOS, TRUE, position);
    SendMessage(hwnd(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                reinterpret_cast<LPARAM>(Item(1029)));
    SendMessage(hwnd(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                reinterpret_cast<LPARAM>(Item(1029)));
}

int PlayerWindow::BarPosition() const {
    return static_cast<int>(SendMessage(Item(1029), TBM_GETPOS, 0, 0));
}

fs::path SplitRecording(const fs::path& recording) {
    fs::path folder = recording;
    folder.replace_extension(".split");
    if (fs::exists(folder)) {
        return folder;
    }
    const fs::path partial = folder.string() + ".tmp" + std::to_string(getpid());
    fs::create_directories(partial);
    if (!RunCommand(Quoted(QUENLO_SPLIT) + " --no-sync " + Quoted(recording) + " " +
                    Quoted(partial) + " >/dev/null")) {
        ADD_FAILURE() << "could not split " << recording;
        return folder;
    }
    std::error_code error;
    fs::rename(partial, folder, error);
    // Renaming onto a folder that has content fails, unlike renaming onto a file. The other
    // process's result is then used and this copy removed.
    if (error) {
        fs::remove_all(partial, error); // another test process was first
    }
    return folder;
}

// Replaces the open recording by a set assembled from single files, one graph per channel file in
// the order given, with audio only when a path is given. The set is filled in completely before
// AdoptSet receives it; after that this function deletes neither the set nor its graphs. The
// expectations do not stop the test, so a failed open still ends in a set.
RecordingSet* OpenHandBuiltSet(PlayerWindow& window, uint8_t mask,
                               const std::vector<fs::path>& channelFiles,
                               const fs::path& audioFile) {
    CPelvorMediaPlayerDlg& dialog = window.dialog();
    EXPECT_NE(PlayerDialogTestAccess::CurrentEntry(dialog), -1) << "a recording must be open";
    dialog.CloseAllSets();
    const auto open = [&](const fs::path& file) {
        auto* graph = new CDXGraph;
        EXPECT_TRUE(graph->CreateGraph(window.hwnd()));
        EXPECT_TRUE(graph->OpenFile(media::Utf8ToWide(file.string()))) << file;
        return graph;
    };
    auto* set = new RecordingSet;
    for (const fs::path& file : channelFiles) {
        set->graphs.push_back(open(file));
    }
    if (!audioFile.empty()) {
        set->audioGraph = open(audioFile);
    }
    set->channelMask = mask;
    set->singlePane = 0;
    dialog.Playback().AdoptSet(set);
    dialog.ShowFourPanes(set);
    dialog.OnPlay();
    return set;
}

SyncConfig::SyncConfig(bool on) {
    if (on) {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the constructor returns.
        std::ofstream(ProgramFolder() / "Config.INI") << "[SYS_SETTING]\niSupportAVSyncFunc=1\n";
    }
}

SyncConfig::~SyncConfig() {
    // Also runs when no file was written; removing a missing file is not an error.
    std::filesystem::remove(ProgramFolder() / "Config.INI");
}

} // namespace app_test
