// Opening a long multi-channel recording no longer splits it: the pictures come without a
// split's progress window and without a work folder, the window takes commands at once,
// and the check walk reads the recording through on its own thread meanwhile, the window
// answering while it runs; closing stops it.
#include "app_environment.h"
#include "player_dialog_access.h"

#include "engine_support.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "player/engine/dxgraph.h"
#include "player/engine/recording_check.h"
#include "player/resources/resource_ids.h"

#include <atomic>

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

TEST(SplitProgress, ALongRecordingPlaysAtOnceWhileItsCheckReadsOn) {
    // Ten minutes of four channels: its check walk takes a while.
    const fs::path recording = Recording("progress-long", "--recorder-like --seconds 600");
    PlayerWindow window;
    auto& dialog = window.dialog();
    dialog.LoadFiles({media::Utf8ToWide(recording.string())});
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0) << "open when the load returns";
    EXPECT_EQ(dialog.Playback().ChannelMask(), 0x0F);
    EXPECT_EQ(WorkFolders(), 0u) << "nothing is split";
    EXPECT_EQ(PlayerDialogTestAccess::Check(dialog), nullptr) << "not before the first pictures";

    // The walk starts after the first pictures; while it reads, the window answers.
    ASSERT_TRUE(WaitUntil([&] {
        for (int slot = 0; slot < 4; ++slot) {
            if (engine_test::PresentedCount(*dialog.Playback().Slot(slot)) <= 0) {
                return false;
            }
        }
        return PlayerDialogTestAccess::Check(dialog) != nullptr;
    }));
    std::atomic<bool> answered{false};
    ui::PostToGuiThread([&] { answered = true; });
    EXPECT_TRUE(WaitUntil([&] { return answered.load(); })) << "the window ran other work";
    const RecordingCheck* check = PlayerDialogTestAccess::Check(dialog);
    const LONG shown = engine_test::PresentedCount(*dialog.Playback().Slot(0));
    EXPECT_TRUE(WaitUntil([&] {
        return engine_test::PresentedCount(*dialog.Playback().Slot(0)) > shown + 10;
    })) << "the pictures play on";
    EXPECT_GT(check->ObjectsRead(), 0u);

    // A command is taken while it reads: Close All stops it.
    window.Command(ID_FILE_CLOSE_ALL);
    EXPECT_EQ(PlayerDialogTestAccess::Check(dialog), nullptr);
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), -1);
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    EXPECT_EQ(WorkFolders(), 0u);
}
