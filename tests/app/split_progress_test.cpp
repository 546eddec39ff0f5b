// Opening a multi-channel recording splits it off the GUI thread: the window answers
// while the split runs, the progress shows the bytes done of the file, the window takes
// no command meanwhile, and Cancel stops the split leaving no work folder behind.
#include "app_environment.h"

#include "deadline.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "player/resources/resource_ids.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

size_t WorkFolders() {
    size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(WorkRoot(), error), end; !error && it != end; ++it) {
        count += it->is_directory() ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(SplitProgress, TheWindowAnswersWhileASplitRunsAndCancelLeavesNothing) {
    // A minute of four channels: its split reports its progress on the way. The split
    // is held at its first report until the test has seen what it checks.
    const fs::path recording = FourChannelRecording(60);
    PlayerWindow window;
    auto& dialog = window.dialog();
    PlayerDialogTestAccess::SplitProgress(dialog).SetDelay(std::chrono::milliseconds(0));
    std::atomic<int> reports{0};
    std::atomic<bool> release{false};
    PlayerDialogTestAccess::SetSplitHook(dialog, [&] {
        ++reports;
        const auto until = std::chrono::steady_clock::now() + test_support::kDeadline;
        while (!release.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<bool> answered{false};
    std::atomic<bool> sawProgress{false};
    std::atomic<bool> commandTaken{false};
    std::atomic<bool> progressUp{false};
    // On the GUI thread: the progress window is up with the bytes done.
    const auto progressShown = [&] {
        const HWND progress = PlayerDialogTestAccess::SplitProgress(dialog).GetSafeHwnd();
        return PlayerDialogTestAccess::SplitProgress(dialog).Shown() &&
               ui::GetWindowTextString(GetDlgItem(progress, IDC_PROGRESS_TEXT)).find(" MB of ") !=
                   std::string::npos;
    };
    // Once the split is held and the window shows its progress, the window is asked to
    // do other work: it does it while the split runs.
    std::thread user([&] {
        const auto until = std::chrono::steady_clock::now() + test_support::kDeadline;
        while (reports.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The GUI thread is asked until it has shown the progress; the questions run in
        // the order posted, all before the work below.
        while (!progressUp.load() && std::chrono::steady_clock::now() < until) {
            ui::PostToGuiThread([&] { progressUp = progressUp || progressShown(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ui::PostToGuiThread([&] {
            answered = PlayerDialogTestAccess::Preparing(dialog);
            sawProgress = progressShown();
            const HWND progress = PlayerDialogTestAccess::SplitProgress(dialog).GetSafeHwnd();
            SendMessage(window.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_LOAD, BN_CLICKED), 0);
            commandTaken = window.Messages().empty() && PlayerDialogTestAccess::Preparing(dialog);
            SendMessage(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
            release = true;
        });
    });
    ui::SetOpenFileHandler([](const ui::OpenFileRequest&) -> std::vector<std::string> {
        ADD_FAILURE() << "Load was not held back while the split ran";
        return {};
    });
    dialog.LoadFiles({media::Utf8ToWide(recording.string())});
    release = true;
    user.join();
    EXPECT_TRUE(answered) << "the window ran other work while the split ran";
    EXPECT_TRUE(sawProgress) << "the progress window showed the bytes done";
    EXPECT_TRUE(commandTaken);
    EXPECT_GT(reports.load(), 0);
    EXPECT_FALSE(PlayerDialogTestAccess::Preparing(dialog));
    EXPECT_FALSE(PlayerDialogTestAccess::SplitProgress(dialog).Shown());
    EXPECT_TRUE(window.Messages().empty()) << "a cancel is no error: " << window.Messages().front();
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), -1) << "nothing is open";
    EXPECT_TRUE(dialog.Playback().Sets().empty());
    EXPECT_EQ(WorkFolders(), 0u) << "Cancel leaves no work folder behind";

    // Without a cancel the same recording opens (and the progress stays away when quick).
    PlayerDialogTestAccess::SetSplitHook(dialog, nullptr);
    PlayerDialogTestAccess::SplitProgress(dialog).SetDelay(std::chrono::milliseconds(500));
    dialog.LoadFiles({media::Utf8ToWide(recording.string())});
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
    EXPECT_EQ(dialog.Playback().ChannelMask(), 0x0F);
    ui::SetOpenFileHandler({});
}
