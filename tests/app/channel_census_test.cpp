// The channels a recording really holds are the ones that play: a recording whose one
// stream properties object stands for all its video channels is still split, and the
// channel files of channels it lacks show no pane.
#include "app_environment.h"

#include "player/resources/resource_ids.h"

using namespace app_test;

namespace {

struct Case {
    const char* name;
    const char* options;
    uint8_t mask;
    size_t graphs;
    bool singlePane;
};

class ChannelCensus : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ChannelCensus, OnlyTheRecordedChannelsPlay) {
    const Case& c = GetParam();
    PlayerWindow window;
    window.Load({Recording(c.name, c.options)});
    auto& dialog = window.dialog();
    EXPECT_TRUE(window.Messages().empty());
    ASSERT_EQ(dialog.Playback().Sets().size(), 1u);
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).front().empty())
        << "read straight from the recording: no work folder";
    EXPECT_EQ(dialog.Playback().ChannelMask(), c.mask);
    EXPECT_EQ(dialog.Playback().Sets().front()->graphs.size(), c.graphs);
    EXPECT_EQ(dialog.Playback().Sets().front()->singlePane, c.singlePane ? 1 : 0);
    for (int channel = 1; channel <= 4; ++channel) {
        const bool recorded = (c.mask >> (channel - 1)) & 1;
        EXPECT_EQ(PlayerDialogTestAccess::ChannelLoaded(dialog, channel), recorded)
            << "channel " << channel;
    }
    EXPECT_EQ(window.Visible(IDC_VIDEO_AREA), c.singlePane);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ChannelCensus,
    ::testing::Values(Case{"census-four-silent", "--channels 4 --no-audio --seconds 2", 0x0F, 4,
                           false},
                      Case{"census-two-sound", "--channels 2 --audio --seconds 2", 0x03, 2, false},
                      Case{"census-one-sound", "--channels 1 --audio --seconds 2", 0x01, 1, true}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    });
