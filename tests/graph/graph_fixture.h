// A graph made by CLSID_FilterGraph with its client interfaces, and the test filters
// registered.
#pragma once

#include "graph_test_filters.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_pins.h"
#include "platform/media/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace graph_test {

// Gives a graph test a new filter graph, its client interfaces, and helpers that fill the graph
// and look into it. SetUp registers the classes before creating the graph, then queries the other
// interfaces from that one object, so they act on the same state. AddSource and AddRenderer put a
// filter into the graph and return a holder through which the test can still reach it. Renderers
// made here accept the decoded subtype alone, so a source of another subtype needs a filter in
// between.
inline bool DecodedOnly(const CMediaType& type) {
    return type.subtype == kDecoded;
}

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        media::RegisterBuiltinClasses();
        RegisterTestFilters();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.put_void()));
        control = graph.As<IMediaControl>(IID_IMediaControl);
        events = graph.As<IMediaEventEx>(IID_IMediaEventEx);
        seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
        ASSERT_TRUE(control && events && seeking);
    }

    Held<PushSource> AddSource(const GUID& subtype, int count, REFERENCE_TIME frame,
                               const wchar_t* name = L"source") {
        auto source = MakeFilter<PushSource>(
            std::vector<CMediaType>{TypeOf(MEDIATYPE_Video, subtype)}, count, frame);
        // Checks for success in general, since a name already taken still adds the filter but
        // returns a code other than S_OK.
        EXPECT_TRUE(SUCCEEDED(graph->AddFilter(source.get(), name)));
        return source;
    }

    Held<HoldingRenderer> AddRenderer(const wchar_t* name = L"renderer") {
        auto renderer = MakeFilter<HoldingRenderer>(DecodedOnly);
        EXPECT_TRUE(SUCCEEDED(graph->AddFilter(renderer.get(), name)));
        return renderer;
    }

    std::vector<std::wstring> FilterNames() {
        std::vector<std::wstring> names;
        ComPtr<IEnumFilters> filters;
        if (FAILED(graph->EnumFilters(filters.put())))
            return names;
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        while (filters->Next(1, &filter, &fetched) == S_OK) {
            FILTER_INFO info{};
            filter->QueryFilterInfo(&info);
            // QueryFilterInfo returns a counted reference to the graph; without this release the
            // graph would outlive the test.
            if (info.pGraph)
                info.pGraph->Release();
            names.emplace_back(info.achName);
            filter->Release();
        }
        return names;
    }

    OAFilterState State(LONG timeout, HRESULT expected = S_OK) {
        // Starts at a value that is no filter state, so a call that fills in nothing cannot pass
        // for State_Stopped, which is 0.
        OAFilterState state = -1;
        EXPECT_EQ(expected, control->GetState(timeout, &state));
        return state;
    }

    LONGLONG Position() {
        LONGLONG position = -1;
        EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&position));
        return position;
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
};

// Gives null for an unconnected pin, so callers check the result before using it.
inline ComPtr<IBaseFilter> PeerFilter(IPin* pin) {
    auto peer = media::PeerOf(pin);
    return peer ? media::FilterOfPin(peer.get()) : ComPtr<IBaseFilter>();
}

} // namespace graph_test
