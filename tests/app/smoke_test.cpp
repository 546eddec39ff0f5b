// A four-channel recording loaded into the window plays in four panes with its sound.
#include "app_environment.h"

#include "engine/dxgraph.h"
#include "engine_support.h"

using namespace app_test;

TEST(PlayerSmoke, FourChannelRecordingPlaysInFourPanes) {
    PlayerWindow window;
    window.Load({FourChannelRecording()});
    auto& dialog = window.dialog();
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(dialog.m_currentEntry, 0);
    EXPECT_EQ(dialog.m_channelMask, 0x0F);
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_NE(dialog.m_slotGraphs[slot], nullptr);
        EXPECT_TRUE(window.Checked(1021 + slot));
    }
    EXPECT_TRUE(window.Checked(1025));
    EXPECT_NE(dialog.m_audioGraph, nullptr);
    EXPECT_EQ(dialog.m_playingSlots, 0x0F);
    EXPECT_TRUE(WaitUntil([&] { return window.BarPosition() > 0; }));
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_GT(engine_test::PresentedCount(*dialog.m_slotGraphs[slot]), 0);
    }
}
