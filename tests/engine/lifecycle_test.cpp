// A CDXGraph's graph from creation to teardown, without playing anything: creating it
// twice, tearing down after a failed open, and every operation of an object without a
// graph.
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "platform/com/running_object_table.h"
#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using engine_test::ScratchFolder;
using engine_test::Wide;

TEST(GraphLifecycle, CreateGraphTwiceKeepsTheFirstGraph) {
    CDXGraph graph;
    ASSERT_TRUE(graph.CreateGraph(nullptr));
    IGraphBuilder* first = graph.Graph();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(graph.MediaControl(), nullptr);
    EXPECT_NE(graph.Events(), nullptr);
    EXPECT_NE(graph.BasicVideo(), nullptr);
    EXPECT_NE(graph.BasicAudio(), nullptr);
    EXPECT_NE(graph.VideoWindow(), nullptr);
    EXPECT_NE(graph.Seeking(), nullptr);

    const HWND other = reinterpret_cast<HWND>(0x1234);
    EXPECT_FALSE(graph.CreateGraph(other));
    EXPECT_EQ(graph.Graph(), first);
    EXPECT_EQ(graph.mOwnerWindow, nullptr);
    EXPECT_TRUE(graph.IsStopped());

    EXPECT_TRUE(graph.ReleaseGraph());
    EXPECT_TRUE(graph.CreateGraph(other)); // a new graph after teardown
    EXPECT_EQ(graph.mOwnerWindow, other);
    graph.ReleaseGraph();
}

TEST(GraphLifecycle, ReleaseAfterAFailedOpenLeavesNothingBehind) {
    const auto missing = ScratchFolder() / "missing" / "Video1.qvr";
    const auto tiny = ScratchFolder() / "tiny.qvr";
    std::ofstream(tiny, std::ios::binary) << std::string(50, 'x');
    for (const auto& file : {missing, tiny}) {
        CDXGraph graph;
        graph.mDuration = 7.5;
        ASSERT_TRUE(graph.CreateGraph(nullptr));
        EXPECT_FALSE(graph.OpenFile(Wide(file))) << file;
        EXPECT_TRUE(graph.mIsRecording);
        EXPECT_EQ(graph.mDuration, 7.5) << "a header that cannot be read keeps the duration";
        EXPECT_EQ(graph.Source(), nullptr);
        EXPECT_EQ(graph.mRotCookie, 0u);

        EXPECT_TRUE(graph.ReleaseGraph());
        EXPECT_EQ(graph.Graph(), nullptr);
        EXPECT_EQ(graph.MediaControl(), nullptr);
        EXPECT_EQ(graph.Events(), nullptr);
        EXPECT_EQ(graph.Seeking(), nullptr);
        EXPECT_EQ(graph.VideoWindow(), nullptr);
        EXPECT_EQ(graph.mRotCookie, 0u);
        EXPECT_EQ(graph.mFileName, Wide(file)) << "kept for a later open";
    }
}

// Tearing a built graph down lets go of all it held: the graph manager and the filters
// of the chain go with it, and an audio renderer lent to it is its lender's alone again.
TEST(GraphLifecycle, TeardownLetsGoOfEveryReference) {
    const auto held = [](IUnknown* object) {
        EXPECT_NE(object, nullptr);
        if (object) {
            object->AddRef(); // the test's own reference: the last one once teardown is done
        }
        return object;
    };
    // The count a Release answers after the test's own reference goes, or -1 without one.
    const auto left = [](IUnknown* object) {
        return object ? static_cast<long>(object->Release()) : -1L;
    };
    const engine_test::ChannelFiles& files = engine_test::CifRecording();

    CDXGraph channel;
    ASSERT_TRUE(channel.CreateGraph(nullptr));
    ASSERT_TRUE(channel.OpenFile(Wide(files.Video(1))));
    EXPECT_EQ(channel.Mp4Decoder(), nullptr) << "the decoder is held only while building";
    IUnknown* manager = held(channel.Graph());
    IUnknown* source = held(channel.Source());
    IUnknown* rotation = held(channel.Velmora());
    channel.ReleaseGraph();
    EXPECT_EQ(left(manager), 0);
    EXPECT_EQ(left(source), 0);
    EXPECT_EQ(left(rotation), 0);

    IBaseFilter* device = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&device)),
              S_OK);
    CDXGraph sound;
    ASSERT_TRUE(sound.CreateGraph(nullptr));
    sound.SetAudioRenderer(device);
    ASSERT_TRUE(sound.OpenFile(Wide(files.Audio())));
    EXPECT_EQ(sound.AudioRenderer(), device);
    sound.ReleaseGraph();
    EXPECT_EQ(sound.AudioRenderer(), nullptr);
    EXPECT_EQ(device->Release(), 0u) << "the lender's reference is the last";
}

TEST(GraphLifecycle, AnObjectWithoutAGraphAnswersFalseAndDoesNothing) {
    CDXGraph graph;
    double seconds = 3.0;
    EXPECT_FALSE(graph.OpenFile(L"/nowhere/Video1.qvr"));
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_FALSE(graph.IsPaused());
    EXPECT_FALSE(graph.IsStopped());
    graph.Run();
    graph.Pause();
    graph.Stop();
    graph.RotateRight();
    graph.RotateLeft();
    EXPECT_FALSE(graph.GetCurrentPosition(&seconds));
    EXPECT_EQ(seconds, 3.0);
    EXPECT_FALSE(graph.SetCurrentPosition(1.0));
    EXPECT_EQ(graph.GetDuration(), 0.0);
    EXPECT_FALSE(graph.SetDisplayWindow(nullptr));
    EXPECT_FALSE(graph.SetNotifyWindow(nullptr));
    EXPECT_EQ(graph.HandleGraphEvents(), 1);
    EXPECT_TRUE(graph.ReleaseGraph());
}

} // namespace
