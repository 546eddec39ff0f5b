// The playback model on its own, with no window: it opens a recording's slots, plays the
// shown channels and the sound on one clock, and tells its listener what it shows.
#include "app_environment.h"

#include "engine_support.h"
#include "platform/media/wide_string.h"
#include "player/app/playback_model.h"
#include "player/engine/dxgraph.h"

#include <map>
#include <vector>

using namespace app_test;

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) {
    return media::Utf8ToWide(path.string());
}

double GraphSeconds(CDXGraph& graph) {
    double seconds = -1;
    graph.GetCurrentPosition(&seconds);
    return seconds;
}

} // namespace

// What each kind of prepared recording opens into.
TEST(PlaybackModel, OpensTheSlotsOfWhatWasPrepared) {
    const fs::path empty = ScratchFolder() / "model-empty";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        PreparedRecording prepared;
        uint8_t mask;
        size_t graphs;
        bool sound;
    };
    const Case cases[] = {
        {"a split recording",
         {Wide(SplitRecording(FourChannelRecording(2))), true, {}},
         0x0F,
         4,
         true},
        {"a recording played as it is",
         {Wide(Recording("model-one", "--channels 1 --no-audio --seconds 2")), false, {}},
         0x01,
         1,
         false},
        {"a folder with nothing to play", {Wide(empty), true, {}}, 0x00, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackModel model;
        const OpenedSlots opened = model.OpenSlots(c.prepared, nullptr);
        EXPECT_EQ(model.ChannelMask(), c.mask);
        EXPECT_EQ(static_cast<size_t>(opened.playable), c.graphs);
        if (c.graphs == 0) {
            EXPECT_EQ(opened.set, nullptr) << "nothing to show or hear is no recording";
            EXPECT_TRUE(model.Sets().empty());
            continue;
        }
        ASSERT_NE(opened.set, nullptr);
        ASSERT_EQ(model.Sets().size(), 1u);
        EXPECT_EQ(opened.set->graphs.size(), c.graphs);
        EXPECT_EQ(opened.set->audioGraph != nullptr, c.sound);
        EXPECT_EQ(model.RecordingAudioGraph(), opened.set->audioGraph);
        EXPECT_FALSE(model.AnySlot()) << "opening attaches nothing yet";
    }
}

// Channels 1 and 3 and the sound shown: only they play, from one position on one clock;
// a pause holds them all on the position, and hiding a channel leaves the others be.
TEST(PlaybackModel, PlaysTheShownChannelsTogether) {
    PlaybackModel model;
    // What the window's boxes would say: channel c's, and the sound's as 0.
    std::map<int, bool> boxes;
    model.SetShownListener([&](int channel, bool shown) { boxes[channel] = shown; });
    const OpenedSlots opened =
        model.OpenSlots({Wide(SplitRecording(FourChannelRecording(6))), true, {}}, nullptr);
    ASSERT_NE(opened.set, nullptr);
    ASSERT_EQ(opened.set->graphs.size(), 4u);
    const std::vector<CDXGraph*>& graphs = opened.set->graphs;
    model.SetSoundChannel(0); // the sound comes and goes with channel 1
    model.AttachSlot(0, 1, graphs[0]);
    model.AttachSlot(2, 3, graphs[2]);
    model.AttachSetAudio(opened.set);
    using Boxes = std::map<int, bool>;
    EXPECT_EQ(boxes, (Boxes{{0, true}, {1, true}, {3, true}}));
    EXPECT_NEAR(model.TotalSeconds(), 6, 0.1);
    ASSERT_EQ(model.ShownAudioGraph(), opened.set->audioGraph);

    model.PlayFrom(2.0);
    EXPECT_EQ(model.PlayingSlots(), 0b0101) << "only the shown channels play";
    for (CDXGraph* graph : {graphs[0], graphs[2], opened.set->audioGraph}) {
        EXPECT_TRUE(engine_test::WaitForState(*graph, &CDXGraph::IsRunning));
    }
    EXPECT_FALSE(graphs[1]->IsRunning());
    EXPECT_FALSE(graphs[3]->IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return model.Position() >= 2.5; }));

    const double held = model.Position();
    model.PauseAt(held);
    EXPECT_FALSE(model.IsPlaying());
    EXPECT_FLOAT_EQ(static_cast<float>(model.Position()), static_cast<float>(held));
    for (CDXGraph* graph : {graphs[0], graphs[2], opened.set->audioGraph}) {
        EXPECT_TRUE(engine_test::WaitForState(*graph, &CDXGraph::IsPaused));
        EXPECT_NEAR(GraphSeconds(*graph), held, 0.05);
    }

    // Channel 1 goes, and the sound with it; channel 3 stays where it was.
    ASSERT_TRUE(model.DetachSlot(0));
    model.AudioLink(1, false);
    EXPECT_EQ(boxes, (Boxes{{0, false}, {1, false}, {3, true}}));
    EXPECT_EQ(model.Slot(0), nullptr);
    EXPECT_EQ(model.AudioGraph(), nullptr);
    EXPECT_TRUE(opened.set->audioGraph->IsStopped()) << "the detached sound is stopped";
    EXPECT_NEAR(model.TotalSeconds(), 6, 0.1) << "channel 3 is as long";
    EXPECT_NEAR(GraphSeconds(*graphs[2]), held, 0.05);

    model.StopAll();
    EXPECT_TRUE(graphs[2]->IsStopped());
    EXPECT_EQ(model.Position(), 0);
    EXPECT_NEAR(GraphSeconds(*graphs[2]), 0, 0.05);
}
