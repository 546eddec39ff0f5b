// Start-up and shut-down of the player's window: the decoder test on test.qvr beside the
// program, and what closing leaves behind (nothing of the player's folders, nothing
// outside them touched).
#include "app_environment.h"

#include "platform/media/wide_string.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/resources/resource_ids.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// A program folder of its own: `testRecording` as its test.qvr (none when empty).
fs::path ProgramFolderWith(const std::string& name,
                           const std::function<void(const fs::path&)>& fill) {
    const fs::path folder = ScratchFolder() / ("program-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fill(folder / "test.qvr");
    return folder;
}

} // namespace

// The dialog closes itself when its decoder chain cannot play test.qvr: gone, absent,
// empty, or no recording at all.
TEST(WindowStartUp, FailingDecoderTestClosesTheWindow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> testRecording;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}},
        {"empty", [](const fs::path& file) { WriteFile(file, ""); }},
        {"garbage", [](const fs::path& file) { WriteFile(file, std::string(70000, '\x5a')); }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = ProgramFolderWith(c.name, c.testRecording);
        std::vector<std::string> messages;
        ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, unsigned) {
            messages.push_back(text);
            return 1;
        });
        CPelvorMediaPlayerDlg dialog;
        dialog.SetProgramFolder(program.string());
        ASSERT_TRUE(dialog.Create(nullptr));
        ShowWindow(dialog.GetSafeHwnd(), SW_SHOW);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog.GetSafeHwnd()); }))
            << "the window must close by itself";
        EXPECT_EQ(PlayerDialogTestAccess::FileMenu(dialog), nullptr)
            << "initialisation stops at the decoder test";
        ui::SetMessageBoxHandler({});
    }
}

// The same for the program: started from a folder without test.qvr it ends by itself.
TEST(WindowStartUp, ProgramWithoutTestRecordingEnds) {
    const fs::path folder = ScratchFolder() / "bare-program";
    fs::create_directories(folder);
    const fs::path program = folder / "quenlo";
    fs::copy_file(QUENLO_PROGRAM, program);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false; // reaped once; waitpid answers nothing after that
    WaitUntil([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; },
              test_support::kDeadlineMs);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program must close its window and end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every way of closing removes what the player made: the work folder of the open
// recording, and its parent "Quenlo" in the data folder once it is empty. The state
// folder's "Quenlo", which the player never makes, is left as it is.
TEST(WindowShutDown, ClosingRemovesThePlayersFoldersAndNothingElse) {
    struct Case {
        const char* name;
        bool recordingOpen;
        std::function<void(PlayerWindow&)> close;
    };
    const Case cases[] = {
        {"WM_CLOSE with a recording open", true,
         [](PlayerWindow& w) { SendMessage(w.hwnd(), WM_CLOSE, 0, 0); }},
        {"WM_CLOSE with none open", false,
         [](PlayerWindow& w) { SendMessage(w.hwnd(), WM_CLOSE, 0, 0); }},
        {"Exit with a recording open", true, [](PlayerWindow& w) { w.Command(ID_FILE_EXIT); }},
        {"Exit with none open", false, [](PlayerWindow& w) { w.Command(ID_FILE_EXIT); }},
    };
    const fs::path state = StateQuenloFolder();
    fs::create_directories(state / "deep");
    WriteFile(state / "a.txt", "x");
    WriteFile(state / "deep" / "b.txt", "x");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWindow window;
        if (c.recordingOpen) {
            window.Load({FourChannelRecording(2)});
            ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(window.dialog()).size(), 1u);
            // Read straight from the recording: no work folder, nothing under the data folder.
            EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(window.dialog())[0].empty());
            EXPECT_FALSE(fs::exists(fs::symlink_status(WorkRoot())));
        }
        c.close(window);
        EXPECT_FALSE(IsWindowVisible(window.hwnd()));
        if (c.recordingOpen) {
            EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(window.dialog()).empty());
            EXPECT_TRUE(PlayerDialogTestAccess::Playlist(window.dialog()).empty());
            EXPECT_FALSE(fs::exists(fs::symlink_status(WorkRoot())));
        }
        EXPECT_TRUE(fs::exists(state / "a.txt"));
        EXPECT_TRUE(fs::exists(state / "deep" / "b.txt"));
    }
}

// A "Quenlo" data folder that holds something of the user's, or is a link to a folder
// elsewhere, stays with what it holds.
TEST(WindowShutDown, AQuenloFolderWithOtherThingsOrALinkStays) {
    const fs::path elsewhere = ScratchFolder() / "elsewhere";
    fs::create_directories(elsewhere);
    WriteFile(elsewhere / "keep.txt", "mine");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        fs::remove_all(WorkRoot());
        if (link) {
            fs::create_directory_symlink(elsewhere, WorkRoot());
        } else {
            fs::create_directories(WorkRoot());
            WriteFile(WorkRoot() / "keep.txt", "mine");
        }
        {
            PlayerWindow window;
            window.Load({FourChannelRecording(2)});
            ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(window.dialog()).size(), 1u);
            EXPECT_EQ(window.Messages(), std::vector<std::string>{}) << "a link is used as it is";
            SendMessage(window.hwnd(), WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(fs::exists(WorkRoot() / "keep.txt"));
        EXPECT_EQ(fs::is_symlink(WorkRoot()), link);
    }
    fs::remove(WorkRoot());
}
