// The capture graph builder and the AVI mux it adds, as a client sees them.
#include "export_environment.h"

#include "platform/com/runtime.h"
#include "platform/media/avi_mux.h"
#include "platform/media/capture_graph_builder.h"
#include "platform/media/com_ptr.h"
#include "platform/media/media_guids.h"
#include "platform/media/task_memory.h"

#include <gtest/gtest.h>

namespace export_test {
namespace {

using media::ComPtr;

// A function that returns a value cannot use the ASSERT macros, so a failure is only recorded here
// and the caller gets whatever pointer resulted.
ComPtr<ICaptureGraphBuilder2> MakeBuilder() {
    ComPtr<ICaptureGraphBuilder2> builder;
    EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL,
                               IID_ICaptureGraphBuilder2, builder.put_void()),
              S_OK);
    return builder;
}

ComPtr<IGraphBuilder> MakeGraph() {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.put_void()),
              S_OK);
    return graph;
}

// A pin as it was when InputPins looked; a later connection does not change it, so the list has to
// be read again.
struct PinState {
    std::wstring name;
    bool connected;
};

// Lists the filter's pins in enumeration order. Each of them is expected to be an input, so an
// output pin on the mux would fail the calling test.
std::vector<PinState> InputPins(IBaseFilter* filter) {
    std::vector<PinState> pins;
    ComPtr<IEnumPins> list;
    if (FAILED(filter->EnumPins(list.put()))) {
        return pins;
    }
    ComPtr<IPin> pin;
    while (list->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the owning filter. Without this release
        // each pin looked at would keep the filter alive.
        if (info.pFilter) {
            info.pFilter->Release();
        }
        ComPtr<IPin> peer;
        // ConnectedTo succeeds only for a pin that has a peer, so its result alone tells whether
        // the pin is connected.
        pins.push_back({info.achName, SUCCEEDED(pin->ConnectedTo(peer.put()))});
        EXPECT_EQ(info.dir, PINDIR_INPUT);
    }
    return pins;
}

// Takes the pin after `skip` others: 0 gives the first, 1 the second. The calls' results are not
// checked, so the filter must have that many pins.
ComPtr<IPin> FirstPin(IBaseFilter* filter, int skip = 0) {
    ComPtr<IEnumPins> list;
    filter->EnumPins(list.put());
    ComPtr<IPin> pin;
    list->Skip(static_cast<ULONG>(skip));
    list->Next(1, pin.put(), nullptr);
    return pin;
}

TEST(CaptureGraphBuilder, BindsOneGraphAndMakesOneOnDemand) {
    auto builder = MakeBuilder();
    ASSERT_TRUE(builder);
    EXPECT_EQ(builder->SetFiltergraph(nullptr), E_POINTER);
    auto graph = MakeGraph();
    EXPECT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
    // A builder keeps the graph it was first given; even another valid graph is refused, and the
    // check below shows the first one still bound.
    EXPECT_EQ(builder->SetFiltergraph(MakeGraph().get()), E_UNEXPECTED);
    ComPtr<IGraphBuilder> bound;
    ASSERT_EQ(builder->GetFiltergraph(bound.put()), S_OK);
    EXPECT_EQ(bound.get(), graph.get());

    auto unbound = MakeBuilder();
    ComPtr<IGraphBuilder> made;
    // With no graph set, asking for one creates it. The second request must return the same
    // object, or filters added through one pointer would be missing from the other.
    ASSERT_EQ(unbound->GetFiltergraph(made.put()), S_OK);
    EXPECT_TRUE(made);
    ComPtr<IGraphBuilder> again;
    unbound->GetFiltergraph(again.put());
    EXPECT_EQ(again.get(), made.get());
}

TEST(CaptureGraphBuilder, AviOutputIsOneMuxThatIsAlsoTheFileSink) {
    auto builder = MakeBuilder();
    auto graph = MakeGraph();
    builder->SetFiltergraph(graph.get());
    const std::wstring path = Wide(FreshFolder("builder") / "out.avi");

    ComPtr<IBaseFilter> mux;
    // An output type other than AVI is refused before a mux is handed out, so the pointer stays
    // empty.
    EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Asf, path.c_str(), mux.put(), nullptr),
              E_INVALIDARG);
    EXPECT_FALSE(mux);
    // The mux pointer is required, while the sink pointer may be null, as the pin test below uses
    // it.
    EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), nullptr, nullptr),
              E_POINTER);

    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux.put(), sink.put()),
              S_OK);
    ComPtr<IBaseFilter> named;
    // The builder has already put the mux into the graph under this name, so the client does not
    // add it.
    ASSERT_EQ(graph->FindFilterByName(L"AVI Mux", named.put()), S_OK);
    EXPECT_EQ(named.get(), mux.get());
    CLSID clsid{};
    mux->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_AviDest);
    // One object: the sink is the mux.
    ComPtr<IUnknown> fromMux, fromSink;
    // Pointers to two interfaces of one object may differ. COM guarantees one address only for
    // IUnknown, so identity is compared through that.
    mux->QueryInterface(IID_IUnknown, fromMux.put_void());
    sink->QueryInterface(IID_IUnknown, fromSink.put_void());
    EXPECT_EQ(fromMux.get(), fromSink.get());
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type{};
    // The name comes back in task memory that the caller owns. It is compared through a copy and
    // then freed.
    ASSERT_EQ(sink->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(std::wstring(name), path);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_Avi);
    CoTaskMemFree(name);
}

// Each connection leaves a free input behind it, so video and sound take inputs 1 and 2.
TEST(CaptureGraphBuilder, TheMuxOffersAFreeInputAfterEachConnection) {
    const SplitRecording& split = WithSound();
    auto builder = MakeBuilder();
    auto graph = MakeGraph();
    builder->SetFiltergraph(graph.get());
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi,
                                         Wide(FreshFolder("pins") / "out.avi").c_str(), mux.put(),
                                         nullptr),
              S_OK);
    // Before any connection the mux has a single input, and it is free.
    ASSERT_EQ(InputPins(mux.get()).size(), 1u);

    ComPtr<IBaseFilter> video, audio;
    ASSERT_EQ(graph->AddSourceFilter(Wide(split.videos[0]).c_str(), nullptr, video.put()), S_OK);
    ASSERT_EQ(graph->AddSourceFilter(Wide(*split.audio).c_str(), nullptr, audio.put()), S_OK);
    // Connect takes the output pin first and the input second. The mux's first pin is the free one
    // at this point.
    ASSERT_EQ(graph->Connect(FirstPin(video.get()).get(), FirstPin(mux.get()).get()), S_OK);
    auto pins = InputPins(mux.get());
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_TRUE(pins[0].connected);
    EXPECT_FALSE(pins[1].connected);
    // The video now holds the first input, so one pin is skipped to reach the free one.
    ASSERT_EQ(graph->Connect(FirstPin(audio.get()).get(), FirstPin(mux.get(), 1).get()), S_OK);
    pins = InputPins(mux.get());
    ASSERT_EQ(pins.size(), 3u);
    // Pin names count from 1 with two digits, so index 2 is "Input 03".
    EXPECT_EQ(pins[0].name, L"Input 01");
    EXPECT_EQ(pins[2].name, L"Input 03");
    EXPECT_TRUE(pins[1].connected);
    EXPECT_FALSE(pins[2].connected);

    // Straight from the source: no decoder was put between them.
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(filters.put());
    int count = 0;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.put(), nullptr) == S_OK) {
        ++count;
    }
    // Two sources and the mux. Connect may insert filters to make two pins fit, and any such
    // filter would raise the count.
    EXPECT_EQ(count, 3);
}

} // namespace
} // namespace export_test
