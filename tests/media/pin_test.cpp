/*
 * Connects a test source to a test sink and checks the rules between the two pins: how type and
 * allocator are agreed, which connections are refused, and when samples are let through.
 * SinkOptions decides how the sink behaves in each test. The order is always connect, pause, send,
 * stop, and only then disconnect, as an active pin refuses to disconnect.
 */
#include "test_filters.h"

#include <gtest/gtest.h>

using namespace media_test;

namespace {

// Four pixels by two rows at four bytes each, 32 bytes.
constexpr LONG kFrame = 4 * 2 * 4;

struct PinTest : ::testing::Test {
    Ref<TestSource> source = MakeRef<TestSource>(
        std::vector<CMediaType>{VideoType(MEDIASUBTYPE_RGB32, 4, 2, 32)}, kFrame);
    // Runs even when a fatal assertion leaves the test early, so no connection stays behind.
    void TearDown() override { DisconnectBoth(source->Output()); }
    // The template argument needs a default because it cannot be deduced from a default argument;
    // the lambda without captures converts to that function pointer.
    template <typename Edit = void (*)(SinkOptions&)>
    Ref<TestSink> MakeSink(Edit edit = [](SinkOptions&) {}) {
        SinkOptions options;
        edit(options);
        return MakeRef<TestSink>(std::move(options));
    }
};

TEST_F(PinTest, ConnectsWithTheUpstreamTypeAndTheSinksAllocator) {
    // Asks for 3 buffers aligned to 16 but leaves the size at 0, so the size has to come from the
    // source's frame.
    auto sink = MakeSink([](SinkOptions& o) {
        o.requirements = ALLOCATOR_PROPERTIES{3, 0, 16, 0};
    });
    // A null type lets the pins choose from what the source offers.
    ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
    EXPECT_EQ(sink->Input()->GetConnected(), static_cast<IPin*>(source->Output()));
    EXPECT_TRUE(sink->Input()->CurrentMediaType() == source->Output()->CurrentMediaType());

    ASSERT_NE(sink->ownAllocator, nullptr);
    EXPECT_EQ(source->Output()->PeekAllocator(), sink->ownAllocator);
    ALLOCATOR_PROPERTIES props{};
    sink->ownAllocator->GetProperties(&props);
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_EQ(props.cbAlign, 16);
    EXPECT_GE(props.cbBuffer, kFrame);

    AM_MEDIA_TYPE type{};
    ASSERT_EQ(sink->Input()->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB32);
    // ConnectionMediaType fills in a copy whose format block belongs to the caller.
    FreeMediaType(type);
}

TEST_F(PinTest, FallsBackToItsOwnAllocatorWhenTheSinksIsTooSmall) {
    // The sink's allocator grants at most 16 bytes where a frame needs 32, so the source has to
    // bring its own.
    auto sink = MakeSink([](SinkOptions& o) { o.grantAtMost = kFrame / 2; });
    ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
    ASSERT_NE(source->Output()->PeekAllocator(), nullptr);
    EXPECT_NE(source->Output()->PeekAllocator(), sink->ownAllocator);
    // Both ends must have settled on the same allocator, whichever side made it.
    EXPECT_EQ(sink->Input()->PeekAllocator(), source->Output()->PeekAllocator());
}

TEST_F(PinTest, RefusesWhatAConnectionRuleForbids) {
    auto refusing =
        MakeSink([](SinkOptions& o) { o.accept = [](const CMediaType&) { return false; }; });
    EXPECT_EQ(source->Output()->Connect(refusing->Input(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    // A failed attempt leaves neither pin half connected.
    EXPECT_FALSE(source->Output()->IsConnected());
    EXPECT_FALSE(refusing->Input()->IsConnected());

    // No types are needed, since two output pins are refused for their direction.
    auto other = MakeRef<TestSource>(std::vector<CMediaType>{}, kFrame);
    EXPECT_EQ(source->Output()->Connect(other->Output(), nullptr), VFW_E_INVALID_DIRECTION);

    auto sink = MakeSink();
    ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
    auto second = MakeSink();
    EXPECT_EQ(source->Output()->Connect(second->Input(), nullptr), VFW_E_ALREADY_CONNECTED);
    // Called directly on the input, this connects just that side, and the refused attempt before
    // it has left the pin free.
    EXPECT_EQ(
        second->Input()->ReceiveConnection(other->Output(), &source->Output()->CurrentMediaType()),
        S_OK);
    // TearDown covers only the fixture's source, so this connection is undone here.
    DisconnectBoth(second->Input());

    // The sink is paused before the source, so it is ready when samples arrive; stopping goes the
    // other way round.
    ASSERT_EQ(PauseAll({sink.get(), source.get()}), S_OK);
    EXPECT_EQ(source->Output()->Disconnect(), VFW_E_NOT_STOPPED);
    StopAll({source.get(), sink.get()});
}

TEST_F(PinTest, ReceivesOnlyWhileActiveAndNotFlushing) {
    auto sink = MakeSink();
    ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
    const auto frame = Pattern(kFrame);
    // Stopped: the allocator is not committed yet.
    EXPECT_EQ(source->Send(frame), VFW_E_NOT_COMMITTED);

    ASSERT_EQ(PauseAll({sink.get(), source.get()}), S_OK);
    EXPECT_EQ(source->Send(frame), S_OK);
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_EQ(sink->received[0].data, frame);

    sink->Input()->BeginFlush();
    // S_FALSE tells the source to stop sending without being an error, and the frame is dropped:
    // the count below is 2, not 3.
    EXPECT_EQ(source->Send(frame), S_FALSE);
    sink->Input()->EndFlush();
    EXPECT_EQ(source->Send(frame), S_OK);
    EXPECT_EQ(sink->received.size(), 2u);

    StopAll({source.get(), sink.get()});
    // The sink stopped with a sample in hand would answer VFW_E_WRONG_STATE; here the
    // source's allocator is decommitted first.
    EXPECT_EQ(source->Send(frame), VFW_E_NOT_COMMITTED);
}

TEST_F(PinTest, ATypeChangeTheSinkRefusesEndsTheStream) {
    auto sink = MakeSink([](SinkOptions& o) {
        o.accept = [](const CMediaType& t) { return t.subtype == MEDIASUBTYPE_RGB32; };
    });
    ASSERT_EQ(source->Output()->Connect(sink->Input(), nullptr), S_OK);
    ASSERT_EQ(PauseAll({sink.get(), source.get()}), S_OK);
    SampleProps same;
    same.type = VideoType(MEDIASUBTYPE_RGB32, 4, 2, 32);
    // A sample may carry a type as long as the sink accepts it.
    EXPECT_EQ(source->Send(Pattern(kFrame), same), S_OK);
    SampleProps changed;
    changed.type = VideoType(MEDIASUBTYPE_YUY2, 4, 2, 16);
    EXPECT_EQ(source->Send(Pattern(kFrame), changed), VFW_E_INVALIDMEDIATYPE);
    // The refusal also ends the stream at the sink, once.
    EXPECT_EQ(sink->endOfStreams, 1);
    // The pin stays failed until the stream restarts.
    EXPECT_EQ(source->Send(Pattern(kFrame)), VFW_E_RUNTIME_ERROR);
    // Only the first frame arrived; the refused one and the one after it did not.
    EXPECT_EQ(sink->received.size(), 1u);
    StopAll({source.get(), sink.get()});
}

TEST_F(PinTest, FiltersListAndFindTheirPins) {
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(source->EnumPins(pins.put()), S_OK);
    IPin* got[2] = {};
    ULONG fetched = 0;
    // Two pins are asked for and the filter has one, so S_FALSE comes with fetched at 1 and only
    // got[0] may be used.
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    PIN_INFO info{};
    ASSERT_EQ(got[0]->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"Out");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(source.get()));
    // QueryPinInfo adds a reference to the filter it reports, and the caller drops it.
    info.pFilter->Release();
    got[0]->Release();

    ComPtr<IPin> found;
    EXPECT_EQ(source->FindPin(L"Out", found.put()), S_OK);
    EXPECT_EQ(source->FindPin(L"Nope", found.put()), VFW_E_NOT_FOUND);
    // The pin from the successful search is gone as well, so a failed one leaves no stale pointer.
    EXPECT_FALSE(found);
}

} // namespace
