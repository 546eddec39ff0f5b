// Building graphs: names, enumeration, direct and intelligent connection, rendering,
// removal, file sources, the clock the graph chooses, forwarded interfaces.
#include "graph_fixture.h"

#include "platform/media/builtin_filters.h"

namespace graph_test {
namespace {

// The video renderer of these tests: a HoldingRenderer that takes decoded video.
void RegisterTestVideoRenderer() {
    // The registration is what the graph searches when it needs a renderer; the factory at the end
    // makes the filter.
    media::BuiltinFilter renderer;
    renderer.entry.clsid = CLSID_VideoRenderer;
    renderer.entry.name = L"Video Renderer";
    renderer.entry.merit = MERIT_PREFERRED;
    media::RegisteredPin in;
    in.name = L"In";
    in.rendered = true;
    // A GUID_NULL subtype stands for any subtype, so the registration matches compressed video
    // too. The filter itself is stricter, which is why a compressed stream still needs the
    // transform in front of it.
    in.types = {{MEDIATYPE_Video, GUID_NULL}};
    renderer.entry.pins = {in};
    renderer.factory = [](IUnknown*, REFIID riid, void** ppv) -> HRESULT {
        CUnknown* made = HoldingRenderer::CreateDecodedOnly(nullptr, nullptr);
        // A temporary reference keeps the object alive across the query. If the query succeeds,
        // the caller's reference remains after the release; if it fails, the release drops the
        // last reference and the object goes away.
        made->NonDelegatingAddRef();
        const HRESULT hr = made->NonDelegatingQueryInterface(riid, ppv);
        made->NonDelegatingRelease();
        return hr;
    };
    media::RegisterBuiltinFilter(std::move(renderer));
}

class GraphBuildTest : public GraphTest {
protected:
    // Tests that loop over cases call this again by hand, so that a case starts with a new, empty
    // graph.
    void SetUp() override {
        GraphTest::SetUp();
        RegisterTestVideoRenderer();
    }
};

TEST_F(GraphBuildTest, AddFilterMakesNamesUnique) {
    // A taken name gets a four-digit suffix counted per base name, so the third "Same" becomes
    // "Same 0002". A clash is reported as VFW_S_DUPLICATE_NAME where the caller chose the name,
    // but as plain S_OK where the graph made it up from a null one.
    struct Case {
        const wchar_t* name;
        HRESULT expected;
        std::wstring given;
    } cases[] = {
        {L"Same", S_OK, L"Same"},
        {L"Same", VFW_S_DUPLICATE_NAME, L"Same 0001"},
        {L"Same", VFW_S_DUPLICATE_NAME, L"Same 0002"},
        {nullptr, S_OK, L"Filter"},
        {nullptr, S_OK, L"Filter 0001"},
    };
    // Keeps the filters held for the whole test, so that the pointers compared below stay valid.
    std::vector<Held<VolumeFilter>> filters;
    for (const auto& c : cases) {
        filters.push_back(MakeFilter<VolumeFilter>());
        EXPECT_EQ(c.expected, graph->AddFilter(filters.back().get(), c.name));
        ComPtr<IBaseFilter> found;
        EXPECT_EQ(S_OK, graph->FindFilterByName(c.given.c_str(), found.put()));
        // Compares pointers, which shows that the unique name leads to the filter just added and
        // not to an earlier one with the same base name.
        EXPECT_EQ(filters.back().get(), found.get());
    }
    // A filter without a name of its own is named after its registration.
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(S_OK, CoCreateInstance(kTransformClsid, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, transform.put_void()));
    EXPECT_EQ(S_OK, graph->AddFilter(transform.get(), nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"Same", L"Same 0001", L"Same 0002", L"Filter",
                                         L"Filter 0001", L"Test Transform"}),
              FilterNames());

    // A filter already in the graph is refused even under a name that is still free.
    EXPECT_EQ(E_INVALIDARG, graph->AddFilter(transform.get(), L"again"));
    EXPECT_EQ(E_POINTER, graph->AddFilter(nullptr, L"none"));
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(L"Absent", none.put()));
    EXPECT_FALSE(none);
}

TEST_F(GraphBuildTest, FilterEnumeratorNoticesChanges) {
    auto source = AddSource(kDecoded, 1, 1);
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(S_OK, graph->EnumFilters(filters.put()));
    // Changes the graph after the enumerator was made, which puts the enumerator out of date.
    auto renderer = AddRenderer();
    IBaseFilter* next = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, filters->Next(1, &next, &fetched));
    // Reset brings the enumerator up to date with the changed graph, so both filters are seen
    // afterwards.
    ASSERT_EQ(S_OK, filters->Reset());
    IBaseFilter* both[3] = {};
    // Three are asked for and two exist: S_FALSE reports the short count, and fetched tells how
    // many entries of the array are filled.
    EXPECT_EQ(S_FALSE, filters->Next(3, both, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(source.get(), both[0]);
    EXPECT_EQ(renderer.get(), both[1]);
    // Next hands out counted references into raw pointers, so they have to be released by hand.
    both[0]->Release();
    both[1]->Release();
}

TEST_F(GraphBuildTest, ConnectInsertsARegisteredIntermediateFilter) {
    auto source = AddSource(kCompressed, 3, 100000);
    auto renderer = AddRenderer();
    // The source offers compressed video and the renderer takes decoded only, so the two pins
    // cannot agree directly and a filter has to go between them.
    ASSERT_EQ(S_OK, graph->Connect(source->Output(), renderer->Input()));
    // The transform comes last because enumeration follows the order of adding, and Connect added
    // it after the other two.
    EXPECT_EQ((std::vector<std::wstring>{L"source", L"renderer", L"Test Transform"}),
              FilterNames());
    auto middle = PeerFilter(source->Output());
    ASSERT_TRUE(middle);
    CLSID clsid{};
    middle->GetClassID(&clsid);
    EXPECT_EQ(kTransformClsid, clsid);
    // Both ends lead to the same filter, so exactly one was inserted.
    EXPECT_EQ(middle.get(), PeerFilter(renderer->Input()).get());

    // The chain streams: every sample reaches the renderer.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(renderer->WaitPresented(3));
    control->Stop();
}

TEST_F(GraphBuildTest, FailedConnectLeavesNoFilterBehind) {
    auto source = AddSource(kCompressed, 3, 100000);
    // Refuses every media type, so a decoder in between cannot help either and the whole attempt
    // has to fail.
    auto refusing = MakeFilter<HoldingRenderer>([](const CMediaType&) { return false; });
    ASSERT_EQ(S_OK, graph->AddFilter(refusing.get(), L"refusing"));
    EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph->Connect(source->Output(), refusing->Input()));
    // Filters brought in during the attempt must be taken out again, leaving just the two that the
    // test added.
    EXPECT_EQ((std::vector<std::wstring>{L"source", L"refusing"}), FilterNames());
    EXPECT_FALSE(media::PinIsConnected(source->Output()));

    // Deliberately not added to the graph, for the second case below.
    auto outside = MakeFilter<HoldingRenderer>(DecodedOnly);
    struct Case {
        const char* what;
        IPin* out;
        IPin* in;
        HRESULT expected;
    } cases[] = {
        {"input as output", refusing->Input(), source->Output(), VFW_E_INVALID_DIRECTION},
        {"pin outside the graph", source->Output(), outside->Input(), VFW_E_NOT_IN_GRAPH},
        {"null pin", nullptr, refusing->Input(), E_POINTER},
    };
    for (const auto& c : cases) {
        // Connect and ConnectDirect must give the same error for bad pins, so both run against one
        // table.
        EXPECT_EQ(c.expected, graph->Connect(c.out, c.in)) << c.what;
        EXPECT_EQ(c.expected, graph->ConnectDirect(c.out, c.in, nullptr)) << c.what;
    }
}

TEST_F(GraphBuildTest, RenderUsesARendererAlreadyInTheGraph) {
    struct Case {
        const char* what;
        GUID subtype;
        std::vector<std::wstring> filters;
    } cases[] = {
        {"directly", kDecoded, {L"source", L"renderer"}},
        {"through a decoder", kCompressed, {L"source", L"renderer", L"Test Transform"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new graph for this case; otherwise the filters of the case before would appear in the
        // names.
        SetUp();
        auto source = AddSource(c.subtype, 3, 100000);
        auto renderer = AddRenderer();
        ASSERT_EQ(S_OK, graph->Render(source->Output()));
        EXPECT_EQ(c.filters, FilterNames());
        EXPECT_TRUE(media::PinIsConnected(renderer->Input()));
        // Rendering a pin that is already connected is refused instead of building a second
        // branch.
        EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph->Render(source->Output()));
    }
}

TEST_F(GraphBuildTest, RenderAddsTheVideoRendererWhenNoneIsFree) {
    auto source = AddSource(kCompressed, 3, 100000);
    ASSERT_EQ(S_OK, graph->Render(source->Output()));
    // The order shows how the graph worked: the renderer was added first, and the transform went
    // in while connecting to it.
    EXPECT_EQ((std::vector<std::wstring>{L"source", L"Video Renderer", L"Test Transform"}),
              FilterNames());

    // A second stream gets a renderer of its own: the first one's input is taken.
    auto second = AddSource(kDecoded, 3, 100000, L"second");
    ASSERT_EQ(S_OK, graph->Render(second->Output()));
    // The second renderer has the same registered name, so it gets the suffix that AddFilter gives
    // to duplicates. This stream is already decoded, so no second transform appears.
    EXPECT_EQ((std::vector<std::wstring>{L"source", L"Video Renderer", L"Test Transform", L"second",
                                         L"Video Renderer 0001"}),
              FilterNames());

    // Nothing takes audio here: the graph stays as it was.
    auto audio =
        MakeFilter<PushSource>(std::vector<CMediaType>{TypeOf(MEDIATYPE_Audio, kDecoded)}, 1, 1);
    // The subtype is the one the video renderer takes, so it is the audio major type that sets
    // this stream apart from the registration, which lists video.
    ASSERT_EQ(S_OK, graph->AddFilter(audio.get(), L"audio"));
    EXPECT_EQ(VFW_E_CANNOT_RENDER, graph->Render(audio->Output()));
    // The five filters from before plus the audio source; the failed Render left nothing behind.
    EXPECT_EQ(6u, FilterNames().size());
}

TEST_F(GraphBuildTest, RemoveFilterDisconnectsItsPins) {
    auto source = AddSource(kCompressed, 3, 100000);
    auto renderer = AddRenderer();
    ASSERT_EQ(S_OK, graph->Connect(source->Output(), renderer->Input()));
    // Holds a reference of its own, so that the transform can still be examined after the graph
    // has let go of it.
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(S_OK, graph->FindFilterByName(L"Test Transform", transform.put()));

    ASSERT_EQ(S_OK, graph->RemoveFilter(transform.get()));
    EXPECT_FALSE(media::PinIsConnected(source->Output()));
    EXPECT_FALSE(media::PinIsConnected(renderer->Input()));
    for (const auto& pin : media::PinsOf(transform.get()))
        EXPECT_FALSE(media::PinIsConnected(pin.get()));
    FILTER_INFO info{};
    transform->QueryFilterInfo(&info);
    // Removal also clears the filter's link to the graph. As pGraph is null, there is no reference
    // to release here, unlike in FilterNames().
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_EQ((std::vector<std::wstring>{L"source", L"renderer"}), FilterNames());
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(transform.get()));

    // The pair connects directly again after the decoder has gone.
    auto plain = AddSource(kDecoded, 1, 1, L"plain");
    // ConnectDirect inserts nothing, so success shows that the renderer's input was left free and
    // usable.
    EXPECT_EQ(S_OK, graph->ConnectDirect(plain->Output(), renderer->Input(), nullptr));
}

TEST_F(GraphBuildTest, AddSourceFilterLoadsTheFile) {
    // Without a name the filter is called by its full path. A null "named" marks the case that
    // must fail.
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        HRESULT expected;
        const wchar_t* named;
    } cases[] = {
        {L"/recordings/Video1.qvr", nullptr, S_OK, L"/recordings/Video1.qvr"},
        {L"/recordings/Audio1.wav", L"Sound", S_OK, L"Sound"},
        {L"/recordings/missing.qvr", nullptr, HResultFromWin32(ERROR_FILE_NOT_FOUND), nullptr},
    };
    for (const auto& c : cases) {
        SetUp();
        ComPtr<IBaseFilter> source;
        EXPECT_EQ(c.expected, graph->AddSourceFilter(c.path, c.name, source.put()));
        if (!c.named) {
            EXPECT_FALSE(source);
            // A file that cannot be loaded must not leave its source filter in the graph.
            EXPECT_TRUE(FilterNames().empty());
            continue;
        }
        ASSERT_TRUE(source);
        EXPECT_EQ(std::vector<std::wstring>{c.named}, FilterNames());
        auto file = source.As<IFileSourceFilter>(IID_IFileSourceFilter);
        LPOLESTR loaded = nullptr;
        ASSERT_EQ(S_OK, file->GetCurFile(&loaded, nullptr));
        EXPECT_EQ(std::wstring(c.path), loaded);
        // GetCurFile returns a string in COM task memory, which the caller frees.
        CoTaskMemFree(loaded);
    }

    SetUp();
    EXPECT_EQ(S_OK, graph->RenderFile(L"/recordings/Video2.qvr", nullptr));
    // No transform appears between the two, so the source's output went straight into the
    // registered video renderer.
    EXPECT_EQ((std::vector<std::wstring>{L"/recordings/Video2.qvr", L"Video Renderer"}),
              FilterNames());
}

TEST_F(GraphBuildTest, SyncSourceIsTheFirstClockFilterElseTheSystemClock) {
    auto source = AddSource(kDecoded, 3, 100000);
    auto renderer = AddRenderer();
    ASSERT_EQ(S_OK, graph->Connect(source->Output(), renderer->Input()));
    auto clockFilter = MakeFilter<ClockFilter>();
    ASSERT_EQ(S_OK, graph->AddFilter(clockFilter.get(), L"clock"));
    auto filterClock = clockFilter.filter.As<IReferenceClock>(IID_IReferenceClock);
    auto mediaFilter = graph.As<IMediaFilter>(IID_IMediaFilter);
    ASSERT_TRUE(mediaFilter);

    // Both helpers return an owning pointer; the temporary lives to the end of the full
    // expression, so calling get() on it inside a comparison is fine.
    auto graphClock = [&] {
        ComPtr<IReferenceClock> clock;
        EXPECT_EQ(S_OK, mediaFilter->GetSyncSource(clock.put()));
        return clock;
    };
    auto rendererClock = [&] {
        ComPtr<IReferenceClock> clock;
        EXPECT_EQ(S_OK, renderer.get()->GetSyncSource(clock.put()));
        return clock;
    };

    control->Pause();
    // By the time Pause returns, the graph has chosen the filter's clock and handed the same one
    // to the renderer.
    EXPECT_EQ(filterClock.get(), graphClock().get());
    EXPECT_EQ(filterClock.get(), rendererClock().get());
    control->Stop();

    // Without the clock filter the graph runs on the system clock.
    ASSERT_EQ(S_OK, graph->RemoveFilter(clockFilter.get()));
    // Read without another Pause or Run: removing the clock filter is enough to make the graph
    // choose again and tell the remaining filters.
    auto system = graphClock();
    ASSERT_TRUE(system);
    EXPECT_NE(filterClock.get(), system.get());
    EXPECT_EQ(system.get(), rendererClock().get());
    ComPtr<IReferenceClock> none;
    // The removed filter must not keep a clock from the graph it has left.
    EXPECT_EQ(S_OK, clockFilter.get()->GetSyncSource(none.put()));
    EXPECT_FALSE(none);

    // With no clock at all the samples are presented as they come.
    ASSERT_EQ(S_OK, mediaFilter->SetSyncSource(nullptr));
    control->Run();
    EXPECT_TRUE(renderer->WaitPresented(3));
    // A null clock set on purpose survives Run; the graph does not choose another by itself.
    EXPECT_FALSE(graphClock());
    // The clock can be changed only while the graph is stopped. The order matters here, since the
    // restoring call below comes after Stop.
    EXPECT_EQ(VFW_E_NOT_STOPPED, mediaFilter->SetSyncSource(system.get()));
    control->Stop();
    EXPECT_EQ(S_OK, graph->SetDefaultSyncSource());
    EXPECT_TRUE(graphClock());
}

TEST_F(GraphBuildTest, VideoAndAudioSettingsGoToTheFilterThatHasThem) {
    auto basicAudio = graph.As<IBasicAudio>(IID_IBasicAudio);
    auto basicVideo = graph.As<IBasicVideo>(IID_IBasicVideo);
    auto videoWindow = graph.As<IVideoWindow>(IID_IVideoWindow);
    ASSERT_TRUE(basicAudio && basicVideo && videoWindow);
    // The graph hands out the interface even when no filter implements it; the lack shows when a
    // method is called.
    EXPECT_EQ(E_NOINTERFACE, basicAudio->put_Volume(-100));

    auto volume = MakeFilter<VolumeFilter>();
    ASSERT_EQ(S_OK, graph->AddFilter(volume.get(), L"volume"));
    EXPECT_EQ(S_OK, basicAudio->put_Volume(-2500));
    // Read from the filter itself, which shows that the graph passed the value on. The unit is a
    // hundredth of a decibel, so -2500 is -25 dB.
    EXPECT_EQ(-2500, volume->volume.load());
    LONG read = 0;
    EXPECT_EQ(S_OK, basicAudio->get_Volume(&read));
    EXPECT_EQ(-2500, read);

    LONG width = 0, height = 0;
    EXPECT_EQ(E_NOINTERFACE, basicVideo->GetVideoSize(&width, &height));
    EXPECT_EQ(E_NOINTERFACE, videoWindow->put_Visible(OAFALSE));
}

TEST_F(GraphBuildTest, SeekingSpeaksMediaTimeOnly) {
    LONGLONG duration = 0;
    // The graph is still empty, so there is no filter to answer seeking calls.
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration));
    LONGLONG target = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                               AM_SEEKING_NoPositioning));

    auto source = AddSource(kDecoded, 40, 250000);
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    // 40 frames of 250000 units, 25 ms each, make 10,000,000 units or one second.
    EXPECT_EQ(40 * 250000, duration);

    struct Case {
        const GUID* format;
        HRESULT set;
        HRESULT supported;
    } cases[] = {
        {&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK},
        {&TIME_FORMAT_FRAME, E_INVALIDARG, S_FALSE},
        {&TIME_FORMAT_SAMPLE, E_INVALIDARG, S_FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set, seeking->SetTimeFormat(c.format));
        EXPECT_EQ(c.supported, seeking->IsFormatSupported(c.format));
        GUID format{};
        EXPECT_EQ(S_OK, seeking->GetTimeFormat(&format));
        // A refused format must leave the current one in place, so this holds after every row.
        EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
    }
    DWORD caps = 0;
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
    EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);
    EXPECT_TRUE(caps & AM_SEEKING_CanGetCurrentPos);

    // A null format, or none, is the one in use; any other is refused.
    struct Conversion {
        const GUID* target;
        const GUID* source;
        HRESULT result;
    } conversions[] = {
        {nullptr, nullptr, S_OK},
        {&TIME_FORMAT_MEDIA_TIME, nullptr, S_OK},
        {nullptr, &TIME_FORMAT_NONE, S_OK},
        {&TIME_FORMAT_FRAME, nullptr, E_INVALIDARG},
        {nullptr, &TIME_FORMAT_SAMPLE, E_INVALIDARG},
    };
    for (const auto& c : conversions) {
        // -1 shows whether the output was written: it becomes 1234 on success and must stay -1
        // when the format is refused.
        LONGLONG converted = -1;
        EXPECT_EQ(c.result, seeking->ConvertTimeFormat(&converted, c.target, 1234, c.source));
        EXPECT_EQ(SUCCEEDED(c.result) ? 1234 : -1, converted);
    }
    DWORD asked = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
    // The mask is both input and output. Of the two capabilities asked for one is missing, so the
    // answer is S_FALSE and the mask is cut down to the one the graph has.
    EXPECT_EQ(S_FALSE, seeking->CheckCapabilities(&asked));
    EXPECT_EQ(DWORD{AM_SEEKING_CanSeekAbsolute}, asked);
    double rate = 0;
    EXPECT_EQ(S_OK, seeking->GetRate(&rate));
    EXPECT_EQ(1.0, rate);
    EXPECT_TRUE(FAILED(seeking->SetRate(2.0)));
}

} // namespace
} // namespace graph_test
