// A four-channel recording loaded into the window plays in four panes with its sound.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/media/wide_string.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/window.h"
#include "player/engine/dxgraph.h"

#include <QApplication>
#include <QWidget>

using namespace app_test;

// Visible windows of the process other than the dialog (tooltips and pop-ups aside).
int StrayWindows(HWND dialog) {
    int stray = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::ToolTip && type != Qt::Popup &&
            w != ui::WidgetFromHwnd(dialog)) {
            ++stray;
        }
    }
    return stray;
}

// In both layouts the recorder writes: one stream properties object for all channels, or
// one per channel. No video window opens outside the player's.
TEST(PlayerSmoke, FourChannelRecordingPlaysInFourPanes) {
    for (const char* layout : {"one", "per-channel"}) {
        SCOPED_TRACE(layout);
        PlayerWindow window;
        window.Load(
            {std::string(layout) == "one"
                 ? FourChannelRecording()
                 : Recording("four-per-channel", "--channels 4 --audio --fps 25 --gop 25 "
                                                 "--seconds 6 --stream-objects per-channel")});
        auto& dialog = window.dialog();
        EXPECT_TRUE(window.Messages().empty());
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
        EXPECT_EQ(dialog.Playback().ChannelMask(), 0x0F);
        for (int slot = 0; slot < 4; ++slot) {
            ASSERT_NE(dialog.Playback().Slot(slot), nullptr);
            EXPECT_TRUE(window.Checked(1021 + slot));
        }
        EXPECT_TRUE(window.Checked(1025));
        EXPECT_NE(dialog.Playback().AudioGraph(), nullptr);
        EXPECT_EQ(dialog.Playback().PlayingSlots(), 0x0F);
        // Each pane presents its own channel's picture; the bar may move before the slowest
        // channel's first one has come.
        for (int slot = 0; slot < 4; ++slot) {
            const auto picture =
                engine_test::WaitForPicture(*dialog.Playback().Slot(slot), 0, [&](const auto& p) {
                    const auto stamp = engine_test::Stamp(p);
                    return stamp && stamp->channel == slot + 1;
                });
            EXPECT_TRUE(picture) << "slot " << slot << " presented no picture of channel "
                                 << slot + 1;
        }
        EXPECT_TRUE(WaitUntil([&] { return window.BarPosition() > 0; }));
        EXPECT_EQ(StrayWindows(window.hwnd()), 0);
    }
}

// Files named on the command line are loaded once the window runs, as a drop would.
TEST(PlayerSmoke, PendingFilesAreLoadedOnceTheWindowRuns) {
    CPelvorMediaPlayerDlg dialog;
    dialog.SetProgramFolder(ProgramFolder().string());
    const auto recording = FourChannelRecording();
    dialog.SetPendingFiles(
        {media::Utf8ToWide(recording.string()), media::Utf8ToWide(recording.string())});
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_TRUE(WaitUntil([&] { return PlayerDialogTestAccess::CurrentEntry(dialog) == 0; }));
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 2u);
    EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(dialog.GetSafeHwnd(), 1041)), "2");
    EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(dialog.GetSafeHwnd(), 1042)), "1 / 2");
    SendMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
}
