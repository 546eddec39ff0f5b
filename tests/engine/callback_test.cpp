// CDXGraph as the frame callback of its graph: the interface answers a sample grabber
// relies on, and the snapshot requests it keeps for the next frame.
#include "player/engine/dxgraph.h"

#include "platform/media/media_guids.h"
#include "platform/media/task_memory.h"
#include "platform/media/video_format.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameCallback, AnswersOnlyItsOwnInterfacesWithoutCounting) {
    CDXGraph graph;
    ISampleGrabberCB* callback = &graph;
    struct Case {
        const char* name;
        IID iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"ISampleGrabberCB", IID_ISampleGrabberCB, S_OK},
        {"IPersist", IID_IPersist, E_NOTIMPL},
        {"IBaseFilter", IID_IBaseFilter, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(callback->QueryInterface(c.iid, &out), c.expected) << c.name;
        // A refused interface leaves no stale pointer behind.
        EXPECT_EQ(out, c.expected == S_OK ? static_cast<void*>(callback) : nullptr) << c.name;
    }
    EXPECT_EQ(callback->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The counts are fixed answers: a holder's Release can never free the object.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(callback->AddRef(), 1u);
        EXPECT_EQ(callback->Release(), 2u);
    }
    EXPECT_EQ(callback->SampleCB(0.0, nullptr), E_NOTIMPL);
}

TEST(FrameCallback, StartsEmpty) {
    CDXGraph graph;
    EXPECT_FALSE(graph.mIsRecording);
    EXPECT_FALSE(graph.mSnapshotJpeg);
    EXPECT_FALSE(graph.mSnapshotPath.has_value());
    EXPECT_EQ(graph.mDuration, 0.0);
    EXPECT_EQ(graph.mLargeFrameCount, 0);
    EXPECT_EQ(graph.mRotCookie, 0u);
    EXPECT_EQ(graph.Graph(), nullptr);
    EXPECT_EQ(graph.mFrameType.cbFormat, 0u);
    EXPECT_EQ(graph.mFrameType.pbFormat, nullptr);
}

TEST(FrameCallback, FramesOfAnotherTypeAreRefusedAndTheRequestKept) {
    CDXGraph graph;
    graph.RequestBmpSnapshot(L"/tmp/first.bmp");
    graph.RequestJpegSnapshot(L"/tmp/second.jpg");
    ASSERT_TRUE(graph.mSnapshotPath.has_value());
    EXPECT_EQ(*graph.mSnapshotPath, L"/tmp/second.jpg");
    EXPECT_TRUE(graph.mSnapshotJpeg);

    BYTE frame[16] = {};
    // No frame type known yet, then audio frames.
    EXPECT_EQ(graph.BufferCB(0.0, frame, sizeof frame), VFW_E_INVALIDMEDIATYPE);
    graph.mFrameType.majortype = MEDIATYPE_Audio;
    graph.mFrameType.formattype = FORMAT_VideoInfo;
    graph.mFrameType.cbFormat = sizeof(VIDEOINFOHEADER);
    graph.mFrameType.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    EXPECT_EQ(graph.BufferCB(0.0, frame, sizeof frame), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(*graph.mSnapshotPath, L"/tmp/second.jpg");

    // Video frames with no request pending are accepted and change nothing.
    graph.mFrameType.majortype = MEDIATYPE_Video;
    graph.mFrameType.subtype = MEDIASUBTYPE_YV12;
    CDXGraph idle;
    CopyMediaType(&idle.mFrameType, &graph.mFrameType);
    EXPECT_EQ(idle.BufferCB(0.0, frame, sizeof frame), S_OK);
    EXPECT_FALSE(idle.mSnapshotPath.has_value());
    // The destructor frees both format blocks (the sanitizer run sees a leak otherwise).
}

} // namespace
