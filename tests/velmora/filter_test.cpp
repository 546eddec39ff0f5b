// The rotation filter driven as a graph drives it: a source offering RGB frames upstream,
// a recording sink with its own allocator requirements downstream.
#include "platform/media/colour_converter.h"
#include "test_filters.h"
#include "velmora/rotate_image.h"
#include "velmora/velmora_filter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace media_test;

namespace {

// Runs the rotation filter between a test source and a recording sink, and checks the agreed
// types, buffer sizes, pixels, sample properties and interfaces. Chain owns the three filters:
// Build sets the mode and connects input, then output; Start pauses them; a frame sent by the
// source then lands in the sink's received list. Expected pixels come either from the rotation
// kernel called directly or from tables written out by hand. The order matters, because the output
// has no type to offer before the input is connected and the mode is locked once the output is
// connected.
struct Chain {
    // The source's buffers hold sourceBufferBytes, or one frame when 0.
    explicit Chain(CMediaType input, SinkOptions sinkOptions = {}, LONG sourceBufferBytes = 0)
        : inputType(std::move(input)) {
        // Read the member here: the parameter has already been moved from. The reference points
        // into inputType's own format block.
        const auto& vih = VideoInfoOf(inputType);
        // Rows are packed without alignment, so a 481 pixel RGB24 row counts 1443 bytes. The
        // height is negative for top-down input, hence the abs. Dividing the bit count by 8 suits
        // whole-byte pixels; a 12 bit format would come out as 1 byte per pixel.
        frameBytes = vih.bmiHeader.biWidth * std::abs(vih.bmiHeader.biHeight) *
                     (vih.bmiHeader.biBitCount / 8);
        // The source gets a copy of the type, so inputType stays available for the tests to
        // compare against.
        source = MakeRef<TestSource>(std::vector<CMediaType>{inputType},
                                     sourceBufferBytes ? sourceBufferBytes : frameBytes);
        sink = MakeRef<TestSink>(std::move(sinkOptions));
    }
    // Runs after a failed ASSERT too, so the chain may be only partly connected. Filters have to
    // be stopped before their pins can disconnect, and connected pins hold references to each
    // other, so skipping the disconnects would keep the filters alive.
    ~Chain() {
        StopAll({source.get(), filter.get(), sink.get()});
        DisconnectBoth(filter->GetPin(1));
        DisconnectBoth(filter->GetPin(0));
    }

    IRotation* Rotation() { return filter.get(); }
    CBasePin* In() { return filter->GetPin(0); }
    CBasePin* Out() { return filter->GetPin(1); }
    HRESULT ConnectInput() { return source->Output()->Connect(In(), nullptr); }
    HRESULT ConnectOutput() { return Out()->Connect(sink->Input(), nullptr); }
    // Stops at the first failure and returns that step's result, so a caller can't tell from the
    // code alone which step refused. SetRotation has to come first because it fails once the
    // output is connected. The address passed is that of the by-value parameter, so the caller's
    // mode is not changed.
    HRESULT Build(int32_t mode) {
        HRESULT hr = Rotation()->SetRotation(&mode);
        if (SUCCEEDED(hr))
            hr = ConnectInput();
        if (SUCCEEDED(hr))
            hr = ConnectOutput();
        return hr;
    }
    // Sink first, source last: each filter is ready to receive before the one upstream of it can
    // send.
    HRESULT Start() { return PauseAll({sink.get(), filter.get(), source.get()}); }
    const VIDEOINFOHEADER& OutputInfo() { return VideoInfoOf(sink->Input()->CurrentMediaType()); }
    // Needs a connected output, since the pins agree on the allocator while connecting. The peeked
    // pointer is borrowed and is not released here.
    ALLOCATOR_PROPERTIES OutputAllocator() {
        ALLOCATOR_PROPERTIES props{};
        sink->Input()->PeekAllocator()->GetProperties(&props);
        return props;
    }

    CMediaType inputType;
    LONG frameBytes = 0;
    Ref<TestSource> source;
    // Built by its initializer before the constructor body runs, so a test can set the mode or
    // query the pins before anything is connected.
    Ref<Velmora> filter = MakeRef<Velmora>(nullptr, CLSID_Velmora);
    Ref<TestSink> sink;
};

// What the kernel makes of `frame` for an input of width x height.
std::vector<BYTE> Rotated(const std::vector<BYTE>& frame, int32_t width, int32_t height,
                          int32_t bytesPerPixel, int32_t mode) {
    // A turn swaps width and height but keeps the pixel count, so the result is as long as the
    // frame. It holds no padding, which is why tests compare just this many bytes of a delivered
    // buffer.
    std::vector<BYTE> out(frame.size());
    const RotateParams params{width, height, bytesPerPixel, mode};
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function returns one.
    EXPECT_TRUE(RotateImage(frame.data(), params, out.data()));
    return out;
}

struct SizeCase {
    const char* name;
    bool rgb24;
    // The input size; a negative height means top-down rows.
    LONG width, height;
    int32_t mode;
    LONG outWidth, outHeight;
    // The bytes of the pixels alone, while cbBuffer below also counts the padding the filter adds
    // to the width.
    DWORD sizeImage;
    LONG cbBuffer;
};

class FilterSizes : public ::testing::TestWithParam<SizeCase> {};

// Follows one case through connection, allocation and delivery. The first half compares the agreed
// type with the table, the second sends two frames and compares their bytes with the kernel's
// result.
TEST_P(FilterSizes, ProposeSizeAllocateAndDeliverWholeBuffers) {
    const SizeCase& c = GetParam();
    const GUID& subtype = c.rgb24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
    const int32_t bpp = c.rgb24 ? 3 : 4;
    SinkOptions options;
    // The sink asks for two buffers and gives 0 for size, alignment and prefix, so the buffer size
    // checked below comes from the filter.
    options.requirements = ALLOCATOR_PROPERTIES{2, 0, 0, 0};
    Chain chain(VideoType(subtype, c.width, c.height, static_cast<WORD>(bpp * 8)), options);
    ASSERT_EQ(chain.Build(c.mode), S_OK);

    const VIDEOINFOHEADER& out = chain.OutputInfo();
    const VIDEOINFOHEADER& in = VideoInfoOf(chain.inputType);
    EXPECT_EQ(chain.sink->Input()->CurrentMediaType().subtype, subtype);
    EXPECT_EQ(out.bmiHeader.biWidth, c.outWidth);
    EXPECT_EQ(out.bmiHeader.biHeight, c.outHeight); // positive: bottom-up
    EXPECT_EQ(out.bmiHeader.biSizeImage, c.sizeImage);
    // The sample size in the media type has to agree with biSizeImage: both leave the padding out.
    EXPECT_EQ(chain.sink->Input()->CurrentMediaType().lSampleSize, c.sizeImage);
    EXPECT_EQ(out.rcSource.right, c.outWidth);
    EXPECT_EQ(out.rcTarget.bottom, c.outHeight);
    EXPECT_EQ(out.bmiHeader.biBitCount, in.bmiHeader.biBitCount);
    EXPECT_EQ(out.AvgTimePerFrame, in.AvgTimePerFrame);

    const ALLOCATOR_PROPERTIES props = chain.OutputAllocator();
    EXPECT_EQ(props.cbBuffer, c.cbBuffer);
    EXPECT_EQ(props.cBuffers, 2); // the sink's count stays

    ASSERT_EQ(chain.Start(), S_OK);
    // The two frames use different seeds, so a buffer still holding the first result would fail on
    // the second.
    for (int seed = 0; seed < 2; ++seed) {
        const auto frame = Pattern(chain.frameBytes, seed);
        ASSERT_EQ(chain.source->Send(frame), S_OK);
        // The reference is into the received vector and is good until the next Send adds to it, so
        // it is taken anew for each frame.
        const Received& got = chain.sink->received.back();
        // The length covers the whole buffer, padding included. The source's buffers hold one
        // frame here, and the three mode 0 cases all need a larger output buffer, so those frames
        // are copied instead of being passed on.
        EXPECT_EQ(got.actualLength, c.cbBuffer);
        // The kernel gets the absolute height, so top-down rows are turned in the order they lie
        // in memory, just like bottom-up ones.
        const auto expected = Rotated(frame, c.width, std::abs(c.height), bpp, c.mode);
        ASSERT_GE(got.data.size(), expected.size());
        // The pixels lie in one run at the start of the buffer. The padding enlarges the buffer
        // but does not separate the rows.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.data.begin()));
    }
    EXPECT_EQ(chain.sink->received.size(), 2u);
}

// The pad is a number of pixels added to the output width when sizing the buffer. For RGB32 it is
// 32 - (4 * width) % 32: width 100 gives 400 % 32 = 16, so 16, and (100 + 16) * 4 * 80 = 37120. A
// row that already divides by 32 still gets 32, as with 640: 672 * 4 * 480 = 1290240. In RGB24, a
// 481 pixel row has 1443 bytes, one short of a multiple of 4, and gets 1 pixel: 482 * 3 * 4 =
// 5784; rows of 480 or 4 pixels get none.
INSTANTIATE_TEST_SUITE_P(
    Velmora, FilterSizes,
    ::testing::Values(
        SizeCase{"Rgb24Rotation90", true, 640, 480, 1, 480, 640, 921600, 921600},
        SizeCase{"Rgb32NoRotationPad32", false, 640, 480, 0, 640, 480, 1228800, 1290240},
        SizeCase{"Rgb32Pad16", false, 100, 80, 0, 100, 80, 32000, 37120},
        SizeCase{"Rgb24OddWidthPad1", true, 481, 4, 0, 481, 4, 5772, 5784},
        SizeCase{"Rgb32FlipDiagonal", false, 640, 384, 6, 384, 640, 983040, 1064960},
        SizeCase{"Rgb32FlipVertical", false, 640, 384, 4, 640, 384, 983040, 1032192},
        SizeCase{"Rgb24TopDownInput", true, 6, -4, 3, 4, 6, 72, 72},
        SizeCase{"Rgb32Rotation270Pad20", false, 5, 3, 3, 3, 5, 60, (3 + 20) * 4 * 5}),
    [](const auto& info) { return info.param.name; });

// One letter per pixel, its fourth byte distinct, so whole pixels can be followed.
std::vector<BYTE> Letters(const char* rows, int bpp) {
    // bpp counts bytes here and must not exceed 4, the length of the pixel array. With 3 the
    // fourth byte is dropped. 'A' becomes 65, 97, 129, 0xA0 and 'B' becomes 66, 98, 130, 0xA1, so
    // a swapped byte or a shifted pixel shows up.
    std::vector<BYTE> frame;
    for (const char* p = rows; *p; ++p) {
        const BYTE pixel[4] = {static_cast<BYTE>(*p), static_cast<BYTE>(*p + 32),
                               static_cast<BYTE>(*p + 64), static_cast<BYTE>(0xA0 + (*p - 'A'))};
        frame.insert(frame.end(), pixel, pixel + bpp);
    }
    return frame;
}

// The expected rows are written by hand rather than taken from RotateImage, so this test checks
// the kernel itself and not just that the filter calls it.
TEST(Filter, TurnsTheFrameAsTheModeSays) {
    // The screen picture "ABC" over "DEF": bottom-up, so memory row 0 is "DEF".
    struct {
        int32_t mode;
        LONG width, height;
        // Read in rows of the output width, bottom row first. Mode 1 gives "FC", "EB", "DA", so
        // the screen shows DA over EB over FC: the picture turned clockwise by 90 degrees. Mode 4
        // gives "ABC", "DEF", so DEF is on top: the picture upside down.
        const char* memoryRows;
    } cases[] = {{0, 3, 2, "DEFABC"}, {1, 2, 3, "FCEBDA"}, {2, 3, 2, "CBAFED"}, {3, 2, 3, "ADBECF"},
                 {4, 3, 2, "ABCDEF"}, {5, 3, 2, "FEDCBA"}, {6, 2, 3, "CFBEAD"}};
    for (const int bpp : {3, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << bpp * 8 << " bits");
            // Each case has its own chain, because the mode can't change while the output is
            // connected. An ASSERT failure ends the whole test, and the trace names the mode and
            // depth it stopped at.
            Chain chain(VideoType(bpp == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, 3, 2,
                                  static_cast<WORD>(bpp * 8)));
            ASSERT_EQ(chain.Build(c.mode), S_OK);
            EXPECT_EQ(chain.OutputInfo().bmiHeader.biWidth, c.width);
            EXPECT_EQ(chain.OutputInfo().bmiHeader.biHeight, c.height);
            ASSERT_EQ(chain.Start(), S_OK);
            ASSERT_EQ(chain.source->Send(Letters("DEFABC", bpp)), S_OK);
            ASSERT_EQ(chain.sink->received.size(), 1u);
            const auto expected = Letters(c.memoryRows, bpp);
            const auto& got = chain.sink->received[0].data;
            ASSERT_GE(got.size(), expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
        }
    }
}

// The input buffer holds 4 * 2 * 4 = 32 bytes and the output buffer (4 + 16) * 4 * 2 = 160, so
// even mode 0 copies into a new sample here and its properties have to be carried over one by one.
TEST(Filter, CopiesSamplePropertiesAndMarksEveryFrameASyncPoint) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB32, 4, 2, 32));
    ASSERT_EQ(chain.Build(0), S_OK);
    ASSERT_EQ(chain.Start(), S_OK);
    const auto frame = Pattern(chain.frameBytes);

    SampleProps timed;
    timed.start = 400000;
    timed.stop = 733333;
    timed.mediaTime = std::make_pair(12, 13);
    // Cleared so that the sync flag seen at the sink has to come from the filter.
    timed.sync = false;
    timed.discontinuity = true;
    timed.preroll = true;
    ASSERT_EQ(chain.source->Send(frame, timed), S_OK);
    // Sent second, with no times and no flags, so anything left over from the first sample would
    // be seen in it.
    SampleProps bare;
    bare.sync = false;
    ASSERT_EQ(chain.source->Send(frame, bare), S_OK);

    ASSERT_EQ(chain.sink->received.size(), 2u);
    // Taken after both sends, since adding to the vector could move its elements.
    const Received& first = chain.sink->received[0];
    EXPECT_EQ(first.timeResult, S_OK);
    EXPECT_EQ(first.start, 400000);
    EXPECT_EQ(first.stop, 733333);
    EXPECT_EQ(first.mediaTimeResult, S_OK);
    EXPECT_EQ(first.mediaStart, 12);
    EXPECT_EQ(first.mediaStop, 13);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_TRUE(first.preroll);
    EXPECT_TRUE(first.sync);
    const Received& second = chain.sink->received[1];
    // A sample without a time has to arrive without one, not with a start of 0, so the sink
    // records the result of the query as well as the values.
    EXPECT_EQ(second.timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(second.mediaTimeResult, VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_FALSE(second.discontinuity);
    EXPECT_FALSE(second.preroll);
    EXPECT_TRUE(second.sync);
}

TEST(Filter, PassesStreamNotificationsDownstream) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24));
    ASSERT_EQ(chain.Build(0), S_OK);
    ASSERT_EQ(chain.Start(), S_OK);
    // Called on the filter's input pin as an upstream filter would call it. The flush calls below
    // start there too, so the source is not told of the flush and can still try to send.
    EXPECT_EQ(chain.In()->NewSegment(10, 20, 1.5), S_OK);
    EXPECT_EQ(chain.In()->BeginFlush(), S_OK);
    // Flushing: samples are dropped, not delivered.
    EXPECT_EQ(chain.source->Send(Pattern(chain.frameBytes)), S_FALSE);
    // The flush has to end first, because a flushing input pin does not take an end of stream.
    EXPECT_EQ(chain.In()->EndFlush(), S_OK);
    EXPECT_EQ(chain.source->Output()->DeliverEndOfStream(), S_OK);

    ASSERT_EQ(chain.sink->segments.size(), 1u);
    EXPECT_EQ(chain.sink->segments[0],
              std::make_tuple(REFERENCE_TIME{10}, REFERENCE_TIME{20}, 1.5));
    EXPECT_EQ(chain.sink->beginFlushes, 1);
    EXPECT_EQ(chain.sink->endFlushes, 1);
    EXPECT_EQ(chain.sink->endOfStreams, 1);
    EXPECT_TRUE(chain.sink->received.empty());
}

TEST(Filter, InputTakesOnlyWholeRgbVideoInfoTypes) {
    auto filter = MakeRef<Velmora>(nullptr, CLSID_Velmora);
    CBasePin* in = filter->GetPin(0);
    CMediaType shortBlock = VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24);
    // A VIDEOINFOHEADER has 88 bytes and its bitmap header starts at byte 48, so a 40 byte block
    // holds no part of the width, height or bit count.
    shortBlock.ReallocFormatBuffer(40);
    CMediaType videoInfo2 = VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24);
    // Changes the format GUID alone. The block remains a valid VIDEOINFOHEADER, so the refusal
    // rests on the GUID. The audio case likewise changes just the major type.
    videoInfo2.SetFormatType(&FORMAT_VideoInfo2);
    CMediaType audio = VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24);
    audio.SetType(&MEDIATYPE_Audio);
    const struct {
        const char* name;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"rgb24", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), S_OK},
        {"rgb32 top-down", VideoType(MEDIASUBTYPE_RGB32, 640, -480, 32), S_OK},
        {"yuy2", VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16), S_FALSE},
        {"audio", audio, S_FALSE},
        {"video info 2", videoInfo2, S_FALSE},
        {"format block too short", shortBlock, S_FALSE},
        {"no width", VideoType(MEDIASUBTYPE_RGB24, 0, 480, 24), S_FALSE},
        {"no height", VideoType(MEDIASUBTYPE_RGB24, 640, 0, 24), S_FALSE},
        {"too large to buffer", VideoType(MEDIASUBTYPE_RGB32, 40000, 40000, 32), S_FALSE},
        {"bit count of another subtype", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 24), S_FALSE},
    };
    // The 40000 x 40000 case would need 6400000000 bytes, more than the 32 bit size fields can
    // hold.
    for (const auto& c : cases)
        EXPECT_EQ(in->QueryAccept(&c.type), c.expected) << c.name;
    // Index 2 is the YUY2 entry, so the table's order matters here. The filter method answers with
    // an error code, where QueryAccept turns a refusal into S_FALSE.
    EXPECT_EQ(filter->CheckInputType(&cases[2].type), VFW_E_TYPE_NOT_ACCEPTED);

    // A source that offers only YUY2 does not connect.
    auto source = MakeRef<TestSource>(
        std::vector<CMediaType>{VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16)}, 640 * 480 * 2);
    EXPECT_EQ(source->Output()->Connect(in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(in->IsConnected());
}

// With mode 1 the input's 640 x 480 becomes 480 x 640. The output stays unconnected throughout:
// QueryAccept needs just the input's type and the mode.
TEST(Filter, OutputTakesExactlyTheSizeTheModeGives) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32));
    int32_t mode = 1;
    ASSERT_EQ(chain.Rotation()->SetRotation(&mode), S_OK);
    ASSERT_EQ(chain.ConnectInput(), S_OK);
    const struct {
        const char* name;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"rotated size", VideoType(MEDIASUBTYPE_RGB32, 480, 640, 32), S_OK},
        {"top-down", VideoType(MEDIASUBTYPE_RGB32, 480, -640, 32), S_FALSE},
        {"right width, wrong height", VideoType(MEDIASUBTYPE_RGB32, 480, 639, 32), S_FALSE},
        {"input size", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32), S_FALSE},
        {"other subtype", VideoType(MEDIASUBTYPE_RGB24, 480, 640, 24), S_FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chain.Out()->QueryAccept(&c.type), c.expected) << c.name;
}

TEST(Filter, ProposesOneOutputTypeOnlyOnceTheInputIsConnected) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB24, 8, 6, 24));
    CMediaType type;
    // Input unconnected: nothing offered, nothing accepted, no connection.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(chain.Out()->EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    // S_FALSE with a count of 0 means an empty list and not a failed call.
    EXPECT_EQ(types->Next(1, &next, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24, 8, 6, 24);
    EXPECT_EQ(chain.Out()->QueryAccept(&rgb), S_FALSE);
    EXPECT_TRUE(FAILED(chain.ConnectOutput()));
    EXPECT_TRUE(FAILED(chain.filter->GetMediaType(0, &type)));

    ASSERT_EQ(chain.ConnectInput(), S_OK);
    EXPECT_EQ(chain.filter->GetMediaType(-1, &type), E_INVALIDARG);
    // VFW_S_NO_MORE_ITEMS is a success code, so the exact value is compared; a SUCCEEDED check
    // could not tell it from a filled type.
    EXPECT_EQ(chain.filter->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(chain.filter->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(VideoInfoOf(type).bmiHeader.biWidth, 8);

    // The first enumerator is released so that put() can take a new one, made now that the input
    // is connected.
    types.reset();
    ASSERT_EQ(chain.Out()->EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* both[2] = {};
    // Two are asked for and one is delivered, so the result is S_FALSE although both[0] is filled
    // in. Its memory belongs to the caller and is freed below.
    EXPECT_EQ(types->Next(2, both, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(both[0]->subtype, MEDIASUBTYPE_RGB24);
    DeleteMediaType(both[0]);
}

TEST(Filter, TakesADownstreamProposalOfTheRightSize) {
    // The sink's own types come first: the wrong size is refused, the right one used.
    SinkOptions options;
    CMediaType wrong = VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32);
    CMediaType right = VideoType(MEDIASUBTYPE_RGB32, 480, 640, 32);
    // The filter's own type repeats the input's frame time, so a value of 1 at the output proves
    // that the sink's type was used. It has to be set before the copy into proposals.
    reinterpret_cast<VIDEOINFOHEADER*>(right.pbFormat)->AvgTimePerFrame = 1; // to tell it apart
    options.proposals = {wrong, right};
    Chain chain(VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32), options);
    ASSERT_EQ(chain.Build(3), S_OK);
    EXPECT_EQ(chain.OutputInfo().AvgTimePerFrame, 1);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biWidth, 480);
    // The pad follows the agreed width: 32 - (4 * 480) % 32 = 32.
    EXPECT_EQ(chain.OutputAllocator().cbBuffer, (480 + 32) * 4 * 640);
}

// A frame needs 100 * 3 * 10 = 3000 bytes, and its 300 byte rows need no pad. The sink's allocator
// grants at most 1000, so the connection has to succeed with another allocator of the full size.
TEST(Filter, FallsBackToItsOwnAllocatorWhenTheSinksGrantsLess) {
    SinkOptions options;
    options.grantAtMost = 1000;
    Chain chain(VideoType(MEDIASUBTYPE_RGB24, 100, 10, 24), options);
    ASSERT_EQ(chain.Build(0), S_OK);
    EXPECT_NE(chain.sink->Input()->PeekAllocator(), chain.sink->ownAllocator);
    EXPECT_EQ(chain.OutputAllocator().cbBuffer, 3000);
}

TEST(Filter, RefusesAnInputSampleShorterThanTheFrame) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24));
    ASSERT_EQ(chain.Build(1), S_OK);
    ASSERT_EQ(chain.Start(), S_OK);
    // A frame is 4 * 2 * 3 = 24 bytes and 23 are sent. The send of a full frame after it shows
    // that a refused sample does not stop the stream.
    EXPECT_EQ(chain.source->Send(Pattern(chain.frameBytes - 1)), VFW_E_BUFFER_UNDERFLOW);
    EXPECT_TRUE(chain.sink->received.empty());
    EXPECT_EQ(chain.source->Send(Pattern(chain.frameBytes)), S_OK);
    EXPECT_EQ(chain.sink->received.size(), 1u);
}

// The delivered length tells the two paths apart: 32000 when the source's sample itself goes on,
// 37120 when the filter fills its own. Passing on needs mode 0, a source buffer as large as the
// output's, and no type attached to the sample.
TEST(Filter, AnUprightFrameInABufferAsLargeAsTheOutputsGoesOnAsItCame) {
    // 100 x 80 RGB32: a frame of 32000 bytes, output buffers of 37120.
    constexpr LONG kFrame = 32000, kOutputBuffer = 37120;
    // The same size and subtype as the connection already has, so it is the presence of a type on
    // the sample, not a new format, that leads to the copy.
    const CMediaType retyped = VideoType(MEDIASUBTYPE_RGB32, 100, 80, 32);
    const struct {
        const char* name;
        int32_t mode;
        LONG sourceBuffer;
        LONG sent;
        bool carriesType;
        HRESULT result;
        LONG deliveredLength; // the source's own length when the sample itself goes on
    } cases[] = {
        {"upright", 0, kOutputBuffer, kFrame, false, S_OK, kFrame},
        {"upright, buffer of one frame", 0, kFrame, kFrame, false, S_OK, kOutputBuffer},
        {"upright, with a type change", 0, kOutputBuffer, kFrame, true, S_OK, kOutputBuffer},
        {"upright, short sample", 0, kOutputBuffer, kFrame - 1, false, VFW_E_BUFFER_UNDERFLOW, 0},
        {"mirrored", 5, kOutputBuffer, kFrame, false, S_OK, kOutputBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(VideoType(MEDIASUBTYPE_RGB32, 100, 80, 32), {}, c.sourceBuffer);
        ASSERT_EQ(chain.Build(c.mode), S_OK);
        ASSERT_EQ(chain.Start(), S_OK);
        const auto frame = Pattern(static_cast<size_t>(c.sent), 7);
        SampleProps props;
        // Cleared here as well, so the flag has to be set on either path, including on the
        // source's own sample when that goes on.
        props.sync = false;
        props.start = 400000;
        if (c.carriesType)
            props.type = retyped;
        ASSERT_EQ(chain.source->Send(frame, props), c.result);
        if (FAILED(c.result)) {
            EXPECT_TRUE(chain.sink->received.empty());
            continue;
        }
        ASSERT_EQ(chain.sink->received.size(), 1u);
        const Received& got = chain.sink->received[0];
        EXPECT_EQ(got.actualLength, c.deliveredLength);
        EXPECT_EQ(got.start, 400000);
        EXPECT_TRUE(got.sync); // every frame is whole
        // For mode 0 the kernel's result is the frame itself, so one comparison serves both paths.
        const auto expected = Rotated(frame, 100, 80, 4, c.mode);
        ASSERT_GE(got.data.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.data.begin()));
    }
}

TEST(Filter, TheColourConvertersFramesGoOnUntouchedWhenUpright) {
    // The player's chain: the converter's buffers are as large as the filter asks, so an
    // upright frame reaches the sink as the converter wrote it.
    constexpr LONG kWidth = 64, kHeight = 48;
    CMediaType yv12 = VideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12);
    auto& bmi = reinterpret_cast<VIDEOINFOHEADER*>(yv12.Format())->bmiHeader;
    bmi.biCompression = MEDIASUBTYPE_YV12.Data1;
    // One full plane and two of a quarter size: 64 * 48 * 3 / 2 = 4608 bytes. bmi refers into
    // yv12's block, so these changes reach the copies that run makes below.
    bmi.biSizeImage = kWidth * kHeight * 3 / 2;
    const auto planes = Pattern(bmi.biSizeImage, 2);
    // Builds the graph anew for each call and returns the one sample the sink got. Without a mode
    // the converter connects straight to the sink, which gives the reference picture. The rotation
    // filter then stays unconnected but is still paused and stopped with the rest.
    auto run = [&](std::optional<int32_t> mode) {
        auto source = MakeRef<TestSource>(std::vector<CMediaType>{yv12}, bmi.biSizeImage);
        HRESULT hr = S_OK;
        auto converter = MakeRef<CColourConverter>(nullptr, &hr);
        auto velmora = MakeRef<Velmora>(nullptr, CLSID_Velmora);
        auto sink = MakeRef<TestSink>();
        CBaseFilter* last = converter.get();
        EXPECT_EQ(source->Output()->Connect(converter->GetPin(0), nullptr), S_OK);
        if (mode) {
            int32_t value = *mode;
            EXPECT_EQ(velmora->SetRotation(&value), S_OK);
            EXPECT_EQ(converter->GetPin(1)->Connect(velmora->GetPin(0), nullptr), S_OK);
            last = velmora.get();
        }
        EXPECT_EQ(last->GetPin(1)->Connect(sink->Input(), nullptr), S_OK);
        EXPECT_EQ(PauseAll({sink.get(), velmora.get(), converter.get(), source.get()}), S_OK);
        EXPECT_EQ(source->Send(planes), S_OK);
        StopAll({source.get(), converter.get(), velmora.get(), sink.get()});
        // Follows StopAll, because pins disconnect when stopped. These two filters touch every
        // connection of the graph, so going through their pins is enough to break them all.
        for (CBaseFilter* filter :
             std::initializer_list<CBaseFilter*>{converter.get(), velmora.get()})
            for (int pin = 0; pin < 2; ++pin)
                DisconnectBoth(filter->GetPin(pin));
        EXPECT_EQ(sink->received.size(), 1u);
        // The EXPECT above does not end the lambda, so an empty list has to be handled before
        // indexing.
        return sink->received.empty() ? Received{} : sink->received[0];
    };
    const Received converted = run(std::nullopt);
    const Received upright = run(RotationNone);
    const Received turned = run(Rotation90);
    ASSERT_EQ(converted.actualLength, kWidth * kHeight * 4);
    EXPECT_EQ(upright.actualLength, converted.actualLength);
    EXPECT_EQ(upright.data, converted.data);
    // size is the buffer's capacity: at least (64 + 32) * 48 * 4 = 18432, although the frame fills
    // 12288 of it. A smaller buffer would force a copy.
    EXPECT_GE(upright.size, (kWidth + 32) * kHeight * 4); // the size the filter asked for
    // Turned, the filter writes its own sample.
    EXPECT_EQ(turned.actualLength, (kHeight + 32) * kWidth * 4);
    const auto expected = Rotated(converted.data, kWidth, kHeight, 4, Rotation90);
    ASSERT_GE(turned.data.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), turned.data.begin()));
}

TEST(Filter, RotationIsReadAndSetOnlyWhileTheOutputIsFree) {
    Chain chain(VideoType(MEDIASUBTYPE_RGB24, 8, 6, 24));
    int32_t mode = -1;
    ASSERT_EQ(chain.Rotation()->GetRotation(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    // 9 is stored and read back like the others, as setting does no range check; an unknown mode
    // shows its effect later, at connection. The list ends with 0.
    for (int32_t value : {5, 9, 0}) {
        int32_t set = value, got = -1;
        EXPECT_EQ(chain.Rotation()->SetRotation(&set), S_OK);
        EXPECT_EQ(chain.Rotation()->GetRotation(&got), S_OK);
        EXPECT_EQ(got, value);
    }
    EXPECT_EQ(chain.Rotation()->SetRotation(nullptr), E_POINTER);

    ASSERT_EQ(chain.Build(3), S_OK);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biWidth, 6);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biHeight, 8);
    // 77 is a marker: a refused GetRotation has to leave the caller's variable as it was.
    int32_t refused = 5, untouched = 77;
    EXPECT_EQ(chain.Rotation()->SetRotation(&refused), E_FAIL);
    EXPECT_EQ(chain.Rotation()->GetRotation(&untouched), E_FAIL);
    EXPECT_EQ(untouched, 77);

    // The player's way: disconnect the output, set the mode, connect again.
    DisconnectBoth(chain.Out());
    // The mode outlives the connection. The input also stays connected, so connecting the output
    // again is enough to get the new size.
    ASSERT_EQ(chain.Rotation()->GetRotation(&untouched), S_OK);
    EXPECT_EQ(untouched, 3);
    int32_t none = 0;
    ASSERT_EQ(chain.Rotation()->SetRotation(&none), S_OK);
    ASSERT_EQ(chain.ConnectOutput(), S_OK);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biWidth, 8);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biHeight, 6);
}

TEST(Filter, AModeOutsideTheTableNeverDeliversUnwrittenBytes) {
    // A fresh filter has no size to keep: the output does not connect.
    {
        Chain chain(VideoType(MEDIASUBTYPE_RGB32, 6, 4, 32));
        // SetRotation accepts 9, so the failure comes from connecting.
        EXPECT_TRUE(FAILED(chain.Build(9)));
        EXPECT_FALSE(chain.Out()->IsConnected());
    }
    // Otherwise the last size stays, and the frames come out black.
    Chain chain(VideoType(MEDIASUBTYPE_RGB32, 6, 4, 32));
    // A valid mode comes first so that the filter has a size to keep: 6 x 4 turned is 4 x 6. It is
    // still in force after the mode becomes 9.
    ASSERT_EQ(chain.Build(1), S_OK);
    DisconnectBoth(chain.Out());
    int32_t outside = 9;
    ASSERT_EQ(chain.Rotation()->SetRotation(&outside), S_OK);
    ASSERT_EQ(chain.ConnectOutput(), S_OK);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biWidth, 4);
    EXPECT_EQ(chain.OutputInfo().bmiHeader.biHeight, 6);
    ASSERT_EQ(chain.Start(), S_OK);
    ASSERT_EQ(chain.source->Send(Pattern(chain.frameBytes, 3)), S_OK);
    ASSERT_EQ(chain.sink->received.size(), 1u);
    const auto& got = chain.sink->received[0].data;
    // The frame is 4 * 6 * 4 = 96 bytes. All four bytes of a pixel have to be 0, and the padding
    // behind them is not checked.
    ASSERT_GE(got.size(), 96u);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 96, [](BYTE b) { return b == 0; }));
}

TEST(Filter, AnswersItsInterfacesAndNamesItsPins) {
    auto filter = MakeRef<Velmora>(nullptr, CLSID_Velmora);
    IUnknown* owner = filter->GetOwner();
    for (const IID& iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup,
                           IID_IRotation, IID_IUnknown}) {
        ComPtr<IUnknown> got;
        EXPECT_EQ(owner->QueryInterface(iid, got.put_void()), S_OK);
    }
    ComPtr<IUnknown> none;
    // Pins are objects of their own, so the filter must not answer for IPin.
    EXPECT_EQ(owner->QueryInterface(IID_IPin, none.put_void()), E_NOINTERFACE);
    EXPECT_EQ(owner->QueryInterface(IID_IRotation, nullptr), E_POINTER);

    EXPECT_EQ(filter->GetPinCount(), 2);
    ComPtr<IPin> in, out, missing;
    // FindPin takes the pin's id, "In" or "Out", which differs from the name reported in PIN_INFO.
    // Looking up by the name fails.
    ASSERT_EQ(filter->FindPin(L"In", in.put()), S_OK);
    ASSERT_EQ(filter->FindPin(L"Out", out.put()), S_OK);
    EXPECT_EQ(filter->FindPin(L"XForm In", missing.put()), VFW_E_NOT_FOUND);
    PIN_INFO info{};
    ASSERT_EQ(in->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"XForm In");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    // QueryPinInfo adds a reference to the filter it returns. It has to be released before info is
    // used again, or the filter would not be freed.
    info.pFilter->Release();
    ASSERT_EQ(out->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"XForm Out");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    info.pFilter->Release();
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_Velmora);
}

} // namespace
