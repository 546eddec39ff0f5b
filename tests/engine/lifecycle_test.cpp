// A CDXGraph's graph from creation to teardown, without playing anything: creating it
// twice, tearing down after a failed open, and every operation of an object without a
// graph.
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "platform/com/running_object_table.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using engine_test::ScratchFolder;
using engine_test::Wide;

TEST(GraphLifecycle, CreateGraphTwiceKeepsTheFirstGraph) {
    CDXGraph graph;
    ASSERT_TRUE(graph.CreateGraph(nullptr));
    IGraphBuilder* first = graph.mGraph;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(graph.mMediaControl, nullptr);
    EXPECT_NE(graph.mEvent, nullptr);
    EXPECT_NE(graph.mBasicVideo, nullptr);
    EXPECT_NE(graph.mBasicAudio, nullptr);
    EXPECT_NE(graph.mVideoWindow, nullptr);
    EXPECT_NE(graph.mSeeking, nullptr);

    const HWND other = reinterpret_cast<HWND>(0x1234);
    EXPECT_FALSE(graph.CreateGraph(other));
    EXPECT_EQ(graph.mGraph, first);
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
        EXPECT_EQ(graph.mSource, nullptr);
        EXPECT_EQ(graph.mRotCookie, 0u);

        EXPECT_TRUE(graph.ReleaseGraph());
        EXPECT_EQ(graph.mGraph, nullptr);
        EXPECT_EQ(graph.mMediaControl, nullptr);
        EXPECT_EQ(graph.mEvent, nullptr);
        EXPECT_EQ(graph.mSeeking, nullptr);
        EXPECT_EQ(graph.mVideoWindow, nullptr);
        EXPECT_EQ(graph.mRotCookie, 0u);
        EXPECT_EQ(graph.mFileName, Wide(file)) << "kept for a later open";
    }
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
