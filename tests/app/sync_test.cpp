// With audio/video synchronisation on, the split keeps the sound inside the file of the
// audio channel, and the window plays that file's sound with its picture.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/media/renderer_probe.h"
#include "player/engine/dxgraph.h"

using namespace app_test;

TEST(SyncSplit, ChannelFilesWithTheSoundInsidePlay) {
    SyncConfig sync(true);
    PlayerWindow window;
    window.Load({FourChannelRecording()});
    auto& dialog = window.dialog();
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    EXPECT_EQ(dialog.Playback().ChannelMask(), 0x0F);
    ASSERT_EQ(dialog.Playback().Sets().size(), 1u);
    EXPECT_EQ(dialog.Playback().Sets().front()->graphs.size(), 4u);
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_NE(dialog.Playback().Slot(slot), nullptr);
    }
    EXPECT_TRUE(WaitUntil([&] {
        for (int slot = 0; slot < 4; ++slot) {
            if (engine_test::PresentedCount(*dialog.Playback().Slot(slot)) == 0) {
                return false;
            }
        }
        return true;
    }));
    // The audio channel's graph plays the sound it carries.
    CDXGraph& carrier = *dialog.Playback().Slot(0);
    IRendererProbe* sound = nullptr;
    for (const std::wstring& name : engine_test::FilterNames(carrier)) {
        IBaseFilter* filter = engine_test::FindFilter(carrier, name.c_str());
        IRendererProbe* probe = nullptr;
        if (filter && name.find(L"Audio") != std::wstring::npos &&
            SUCCEEDED(
                filter->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe)))) {
            sound = probe;
        }
        if (filter) {
            filter->Release();
        }
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return sound->GetRenderedBytes() > 4000; }));
    sound->Release();
    // The Audio box shows that sound plays, and follows the channel that carries it.
    EXPECT_EQ(dialog.Playback().AudioGraph(), nullptr) << "no track of its own";
    EXPECT_TRUE(window.Checked(1025));
    window.Click(1017); // paused: the channel boxes can be used
    window.Click(1021);
    EXPECT_FALSE(window.Checked(1025)) << "channel 1 carries the sound";
    window.Click(1021);
    EXPECT_TRUE(window.Checked(1025));
}
