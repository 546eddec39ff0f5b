// The Audio Device sub-menu lists the usable output devices by name; choosing one moves
// the recording's sound onto it, leaves everything paused at the first channel's place,
// and later recordings keep playing their sound there.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/media/device_enumerator.h"
#include "platform/ui/menu.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <cmath>

using namespace app_test;

namespace {

class AudioDeviceMenu : public ::testing::Test {
protected:
    AudioDeviceMenu() {
        media::SetAudioRendererCategoryForTesting(std::vector<media::AudioCategoryDevice>{
            {L"Default Audio Device", ""},
            {L"DirectSound: Speakers", ""},
            {L"Speakers", ""},
            {L"Headphones", ""},
        });
        window_ = std::make_unique<PlayerWindow>();
    }
    ~AudioDeviceMenu() override {
        window_.reset();
        media::SetAudioRendererCategoryForTesting(std::nullopt);
    }

    HMENU DeviceMenu() {
        return GetSubMenu(
            GetSubMenu(PlayerDialogTestAccess::FileMenu(window_->dialog()), FILE_MENU_POSITION),
            AUDIO_DEVICE_MENU_POSITION);
    }

    std::unique_ptr<PlayerWindow> window_;
};

bool InGraph(CDXGraph& graph, IBaseFilter* filter) {
    IBaseFilter* found = engine_test::FindFilter(graph, L"Audio Render");
    if (found) {
        found->Release();
    }
    return found == filter;
}

} // namespace

// The check mark sits on the output that really plays: the default one until a device is
// chosen, and again once the default is chosen back.
TEST_F(AudioDeviceMenu, ListsTheDevicesByNameAndMarksTheOneThatPlays) {
    const HMENU devices = DeviceMenu();
    ASSERT_EQ(GetMenuItemCount(devices), 3);
    EXPECT_EQ(ui::GetMenuItemText(devices, 0, MF_BYPOSITION), "Default Audio Device");
    EXPECT_EQ(GetMenuItemID(devices, 0), 1751u);
    EXPECT_EQ(ui::GetMenuItemText(devices, 1, MF_BYPOSITION), "Speakers");
    EXPECT_EQ(GetMenuItemID(devices, 1), 1740u);
    EXPECT_EQ(ui::GetMenuItemText(devices, 2, MF_BYPOSITION), "Headphones");
    EXPECT_EQ(GetMenuItemID(devices, 2), 1741u);
    const auto checked = [&] {
        std::vector<UINT> ids;
        for (UINT id : {1751u, 1740u, 1741u}) {
            if (GetMenuState(devices, id, MF_BYCOMMAND) & MF_CHECKED) {
                ids.push_back(id);
            }
        }
        return ids;
    };
    // The sub-menu opening on its own, and the File menu opening (which updates the
    // sub-menu through its first item).
    const HMENU file =
        GetSubMenu(PlayerDialogTestAccess::FileMenu(window_->dialog()), FILE_MENU_POSITION);
    for (const HMENU opening : {devices, file}) {
        SendMessage(window_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(opening), 0);
        EXPECT_EQ(checked(), std::vector<UINT>{1751u});
    }

    window_->Load({FourChannelRecording()});
    CDXGraph* audio = window_->dialog().Playback().AudioGraph();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(InGraph(*audio, nullptr)) << "the default renderer plays";
    SendMessage(window_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(devices), 0);
    EXPECT_EQ(checked(), std::vector<UINT>{1751u});

    window_->Command(1741);
    EXPECT_TRUE(InGraph(*audio, window_->dialog().Playback().AudioDevices()[1].get()));
    SendMessage(window_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_EQ(checked(), std::vector<UINT>{1741u});

    // Back to the default output.
    window_->Command(1751);
    EXPECT_TRUE(InGraph(*audio, nullptr));
    EXPECT_GE(engine_test::FilterNames(*audio).size(), 2u) << "the source and a renderer";
    SendMessage(window_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(devices), 0);
    EXPECT_EQ(checked(), std::vector<UINT>{1751u});
    window_->Click(1016); // Play: the sound plays on the default output again
    EXPECT_TRUE(engine_test::WaitForState(*audio, &CDXGraph::IsRunning));
}

TEST_F(AudioDeviceMenu, ChoosingADeviceMovesTheSoundAndPausesEverything) {
    auto& dialog = window_->dialog();
    window_->Command(1741); // nothing loaded: nothing happens
    EXPECT_EQ(dialog.Playback().SelectedAudioDevice(), 0);

    window_->Load({FourChannelRecording()});
    ASSERT_NE(dialog.Playback().AudioGraph(), nullptr);
    CDXGraph* first = dialog.Playback().Slot(0);
    ASSERT_TRUE(WaitUntil([&] {
        double position = 0;
        return first->GetCurrentPosition(&position) && position > 0.5;
    }));
    window_->Command(1741);
    EXPECT_EQ(dialog.Playback().SelectedAudioDevice(), 1);
    EXPECT_TRUE(
        InGraph(*dialog.Playback().AudioGraph(), dialog.Playback().AudioDevices()[1].get()));
    // Pausing is asynchronous: each graph settles once its renderers hold a sample.
    for (CDXGraph* graph : dialog.Playback().Slots()) {
        EXPECT_TRUE(engine_test::WaitForState(*graph, &CDXGraph::IsPaused));
    }
    EXPECT_TRUE(engine_test::WaitForState(*dialog.Playback().AudioGraph(), &CDXGraph::IsPaused));
    double video = 0;
    double audio = 0;
    ASSERT_TRUE(first->GetCurrentPosition(&video));
    ASSERT_TRUE(dialog.Playback().AudioGraph()->GetCurrentPosition(&audio));
    EXPECT_NEAR(audio, video, 0.05);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);

    window_->Click(1016); // Play resumes every graph, the sound on the chosen device
    EXPECT_TRUE(engine_test::WaitForState(*dialog.Playback().AudioGraph(), &CDXGraph::IsRunning));

    // The next recording plays its sound on the chosen device as well.
    window_->Load({FourChannelRecording(4)});
    ASSERT_NE(dialog.Playback().AudioGraph(), nullptr);
    EXPECT_TRUE(
        InGraph(*dialog.Playback().AudioGraph(), dialog.Playback().AudioDevices()[1].get()));
    window_->Command(1745); // in the range, beyond the list
    EXPECT_EQ(dialog.Playback().SelectedAudioDevice(), 1);
}
