// The video renderer: what it presents (pixels of each accepted layout), when (paused,
// running against a clock, without one), end of stream, flushing, and its window.
#include "deadline.h"
#include "renderer_fixture.h"

#include "platform/media/builtin_filters.h"
#include "platform/media/colour_converter.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "platform/ui/qt_window.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace renderer_test {
namespace {

using media_test::MakeRef;
using media_test::Ref;
using media_test::TestSource;

// The fields stand in the order the bytes of an RGB24 or RGB32 pixel have in memory, blue first,
// so a Bgr compares with p[0], p[1] and p[2] directly. Initialisers follow the same order: {0, 0,
// 255} is red.
struct Bgr {
    BYTE b, g, r;
};

// The picture every RGB case encodes: no two neighbours alike, every channel moving.
Bgr Picture(int x, int y) {
    // The sums wrap at 256 through the casts. A step right adds 37, 13 and 5 to blue, green and
    // red, a step down 11, 29 and 53, so a swapped channel, a shifted column or a turned picture
    // shows up as a mismatch. Picture(0, 0) is 5, 70, 140 and Picture(1, 0) is 42, 83, 145.
    return {static_cast<BYTE>(x * 37 + y * 11 + 5), static_cast<BYTE>(x * 13 + y * 29 + 70),
            static_cast<BYTE>(x * 5 + y * 53 + 140)};
}

// Twelve bits per pixel: a full luma plane and two chroma planes of a quarter each, so 32x16 needs
// 32 * 16 * 3 / 2 = 768 bytes. Width and height must be even for the planes to add up to that. The
// sample size has to follow biSizeImage, which is set here after VideoType built the type.
CMediaType Yv12Type(LONG width, LONG height) {
    CMediaType type = media_test::VideoType(MEDIASUBTYPE_YV12, width, height, 12);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
    vih->bmiHeader.biCompression = media::MakeFourCC('Y', 'V', '1', '2');
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3 / 2);
    type.SetSampleSize(vih->bmiHeader.biSizeImage);
    return type;
}

// A DIB of Picture() in the given layout; padding and the unused fourth byte are junk,
// which the renderer must not show.
std::vector<BYTE> EncodeRgb(LONG width, LONG height, WORD bits, bool bottomUp) {
    // DIB rows are rounded up to four bytes: five RGB24 pixels take 15 bytes and the stride is 16.
    // The renderer has to step by the stride, or each further row would slip by the padding.
    const LONG stride = DibRowBytes(width, bits);
    std::vector<BYTE> dib(static_cast<size_t>(stride * height), 0xA5);
    for (LONG y = 0; y < height; ++y) {
        // Picture row 0 is the top one, which a bottom-up DIB stores last: with 12 rows it lands
        // in memory row 11. Picture() itself is asked with top-down coordinates in both cases, so
        // one expectation serves both orientations.
        BYTE* row = dib.data() + (bottomUp ? height - 1 - y : y) * stride;
        for (LONG x = 0; x < width; ++x) {
            const Bgr c = Picture(x, y);
            // For 32 bits the step is four bytes but three are written, so p[3] keeps the 0xA5
            // fill. A renderer that copied it through would show 165 where the tests want 255.
            BYTE* p = row + x * (bits / 8);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return dib;
}

// YV12 with luma varying everywhere and one chroma pair per half of the picture.
struct Yuv {
    int y, u, v;
};
// Luma stays within 16 to 235, the studio range, because the remainder is at most 219. Chroma
// changes once, at width / 2: in a 32 wide picture column 15 has u 90 and v 200, column 16 has u
// 180 and v 60. The flat halves let a test predict colours without knowing how chroma is scaled
// up.
Yuv Yv12Picture(int x, int y, int width) {
    const bool left = x < width / 2;
    return {16 + (x * 7 + y * 3) % 220, left ? 90 : 180, left ? 200 : 60};
}

// Takes even sizes, since each chroma sample covers a 2x2 block. For 32x16 luma fills bytes 0 to
// 511, V starts at 512 and U at 640. Swapping the last two planes would exchange the u and v
// values, which differ in both halves, so the colours would give it away.
std::vector<BYTE> EncodeYv12(LONG width, LONG height) {
    const size_t luma = static_cast<size_t>(width * height);
    const size_t chroma = luma / 4;
    std::vector<BYTE> data(luma + 2 * chroma);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            data[static_cast<size_t>(y * width + x)] =
                static_cast<BYTE>(Yv12Picture(x, y, width).y);
    for (LONG y = 0; y < height / 2; ++y)
        for (LONG x = 0; x < width / 2; ++x) {
            // A chroma sample takes the colour of the top left pixel of its block. With 32 columns
            // chroma column 8 asks for luma column 16, the first of the right half, so the colour
            // border falls between two blocks and no block mixes both colours.
            const Yuv c = Yv12Picture(x * 2, y * 2, width);
            const size_t at = static_cast<size_t>(y * (width / 2) + x);
            data[luma + at] = static_cast<BYTE>(c.v); // V plane first
            data[luma + chroma + at] = static_cast<BYTE>(c.u);
        }
    return data;
}

// BT.601, studio range, as decoders deliver it.
Bgr Bt601(const Yuv& c) {
    // For y 116, u 90, v 200 the scaled luma is 116.4 and the chroma offsets are -38 and 72, which
    // gives blue 39.7, green 72.7 and red 231.3, returned as 40, 73, 231.
    const double y = 1.164 * (c.y - 16), u = c.u - 128, v = c.v - 128;
    auto clamp = [](double value) {
        // Dark or bright luma with strong chroma leaves the byte range: y 16 with u 90 gives blue
        // -76.7, which has to end at 0 and not wrap to a bright value.
        return static_cast<BYTE>(std::clamp(std::lround(value), 0L, 255L));
    };
    return {clamp(y + 2.018 * u), clamp(y - 0.391 * u - 0.813 * v), clamp(y + 1.596 * v)};
}

// A test source connected to a fresh video renderer in a recording graph.
struct Rig {
    // The filter joins the graph before it is connected, so it has a place to send events from the
    // start. RecordingGraph does not count references, so the graph must outlive the Rig; the
    // tests pass the fixture's member, which is destroyed after their locals. The extra interfaces
    // are queried once here and held for the whole test.
    Rig(RecordingGraph* graph, const CMediaType& type, LONG bufferSize)
        : source(MakeRef<TestSource>(std::vector<CMediaType>{type}, bufferSize)),
          renderer(MakeFilter(CLSID_VideoRenderer)) {
        renderer->JoinFilterGraph(graph, L"Video Renderer");
        EXPECT_EQ(source->Output()->Connect(InputOf(renderer.get()).get(), &type), S_OK);
        probe = Query<IRendererProbe>(renderer.get(), IID_IRendererProbe);
        window = Query<IVideoWindow>(renderer.get(), IID_IVideoWindow);
        basic = Query<IBasicVideo>(renderer.get(), IID_IBasicVideo);
    }
    // Both filters stop before the pins part, as DirectShow pins are disconnected in the stopped
    // state, and the renderer leaves the graph last. A future from SendAsync declared after the
    // Rig is destroyed before this runs and waits for its Send, so a test that leaves a sample
    // held must release it itself, by stopping or flushing the renderer.
    ~Rig() {
        source->Stop();
        renderer->Stop();
        media_test::DisconnectBoth(source->Output());
        renderer->JoinFilterGraph(nullptr, nullptr);
    }
    // The renderer goes first, so that it is ready for samples before the source may send them.
    // Run keeps the same order.
    void Pause() {
        ASSERT_EQ(renderer->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }
    // `start` is the clock time at which stream time is zero. With a start of 1000 ms a sample
    // stamped 40 ms is due when the clock reads 1040 ms. Without a clock set on the renderer the
    // value makes no frame wait.
    void Run(REFERENCE_TIME start) {
        ASSERT_EQ(renderer->Run(start), S_OK);
        ASSERT_EQ(source->Run(start), S_OK);
    }
    // A timeout of 0 asks for the state as it is now, which is how tests see that a pause has not
    // settled. A long timeout waits for the pause to settle, and the tests use that as the signal
    // that the first frame is up.
    HRESULT State(DWORD timeout, FILTER_STATE* state) { return renderer->GetState(timeout, state); }

    // Members are destroyed from the last to the first, so the queried interfaces are let go
    // before the renderer, and the renderer before the source.
    Ref<TestSource> source;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IRendererProbe> probe;
    ComPtr<IVideoWindow> window;
    ComPtr<IBasicVideo> basic;
};

// `bgra` holds the picture top row first, four bytes per pixel and no padding, whatever the layout
// of the sample was. Pixel (x, y) is therefore at (y * width + x) * 4.
struct Presented {
    std::vector<uint8_t> bgra;
    LONG width = 0, height = 0;
    REFERENCE_TIME start = -1;
};
Presented LastFrame(IRendererProbe* probe) {
    Presented p;
    EXPECT_EQ(probe->GetLastPresentedFrame(&p.bgra, &p.width, &p.height, &p.start), S_OK);
    return p;
}

using VideoRendererTest = RendererTest;

// The name becomes the last part of the test's name, so it has to be unique and made of letters,
// digits and underscores, as googletest demands. The order of the fields matters to the brace
// lists in the instantiation below.
struct LayoutCase {
    const char* name;
    GUID subtype;
    LONG width, height; // height < 0: top-down DIB
    WORD bits;
};

// RendererTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base and make the class ambiguous.
class VideoLayoutTest : public RendererTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(VideoLayoutTest, PausedPresentsTheFirstFrameAtOnceWithItsPixels) {
    const LayoutCase& c = GetParam();
    const LONG rows = std::abs(c.height);
    const bool yv12 = c.subtype == MEDIASUBTYPE_YV12;
    const CMediaType type = yv12 ? Yv12Type(c.width, rows)
                                 : media_test::VideoType(c.subtype, c.width, c.height, c.bits);
    const std::vector<BYTE> bytes =
        yv12 ? EncodeYv12(c.width, rows) : EncodeRgb(c.width, rows, c.bits, c.height > 0);
    Rig rig(&graph, type, static_cast<LONG>(bytes.size()));
    rig.Pause();

    FILTER_STATE state{};
    // No sample has arrived, so the pause is accepted but not complete. This must be asked before
    // the send below, which settles it.
    EXPECT_EQ(rig.State(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);

    // A paused renderer keeps the thread that delivers the sample, so a Send from the test's own
    // thread would never get to the checks. GetState with the deadline then waits for the frame
    // instead of sleeping.
    auto sent = SendAsync(rig.source.get(), bytes, At(0));
    EXPECT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 1);
    EXPECT_FALSE(Finishes(sent, std::chrono::milliseconds(100))) << "a paused renderer holds";

    const Presented shown = LastFrame(rig.probe.get());
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, rows);
    ASSERT_EQ(shown.bgra.size(), static_cast<size_t>(c.width * rows * 4));
    int mismatches = 0;
    for (LONG y = 0; y < rows; ++y) {
        for (LONG x = 0; x < c.width; ++x) {
            const uint8_t* p = &shown.bgra[static_cast<size_t>((y * c.width + x) * 4)];
            Bgr want{};
            int tolerance = 0;
            if (yv12) {
                // For a width of 32 this leaves out columns 14 to 18, around the colour change
                // between 15 and 16. The rest of both halves is still compared.
                if (std::abs(x - c.width / 2) <= 2)
                    continue; // chroma is interpolated across the halves' border
                want = Bt601(Yv12Picture(x, y, c.width));
                // The expected value comes from floating point and is rounded once, while another
                // conversion may round at several steps, hence a few levels of slack. RGB input is
                // only copied and must match exactly.
                tolerance = 3;
            } else {
                want = Picture(x, y);
            }
            const bool ok = std::abs(p[0] - want.b) <= tolerance &&
                            std::abs(p[1] - want.g) <= tolerance &&
                            std::abs(p[2] - want.r) <= tolerance && p[3] == 255;
            // `!ok` is tested first, so the counter grows with each bad pixel while only the first
            // five are printed. A wrong stride would otherwise flood the log with hundreds of
            // failures.
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[2]) << "/"
                              << int(p[1]) << "/" << int(p[0]) << " want " << int(want.r) << "/"
                              << int(want.g) << "/" << int(want.b);
        }
    }
    EXPECT_EQ(mismatches, 0);

    // The reported height is the number of rows, positive for a top-down type too: the -12 case
    // must answer 12.
    LONG w = 0, h = 0;
    EXPECT_EQ(rig.basic->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, rows);

    // The stop has to come before the end of the test. The future is destroyed ahead of `rig` and
    // waits for the sending thread, which stays inside the renderer until something releases it.
    rig.renderer->Stop();
    EXPECT_TRUE(Finishes(sent, test_support::kDeadline)) << "Stop releases the held sample";
}

// RGB24 widths 5, 6 and 13 make rows of 15, 18 and 39 bytes, padded to 16, 20 and 40, so one, two
// and one junk bytes must be skipped. RGB32 rows have no padding, whatever their width. A negative
// height marks the top-down cases.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VideoLayoutTest,
    ::testing::Values(LayoutCase{"Rgb32BottomUp", MEDIASUBTYPE_RGB32, 16, 12, 32},
                      LayoutCase{"Rgb32TopDown", MEDIASUBTYPE_RGB32, 16, -12, 32},
                      LayoutCase{"Rgb32OddWidth", MEDIASUBTYPE_RGB32, 7, 3, 32},
                      LayoutCase{"Rgb24BottomUpPaddedRows", MEDIASUBTYPE_RGB24, 5, 7, 24},
                      LayoutCase{"Rgb24TopDown", MEDIASUBTYPE_RGB24, 6, -4, 24},
                      LayoutCase{"Rgb24OddWidth", MEDIASUBTYPE_RGB24, 13, 3, 24},
                      LayoutCase{"Yv12", MEDIASUBTYPE_YV12, 32, 16, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// What the graph's Render chooses renderers by.
// The renderer draws each picture into a buffer it used before, once nobody holds it: a
// conversion that left a byte unwritten would show a piece of an earlier frame.
TEST_F(VideoRendererTest, ColourConvertersFramesShowAsItConvertsThem) {
    // The converter writes RGB32 straight into the renderer's frames where its fast path
    // ends rows exactly, and bottom-up rows the renderer turns otherwise: the picture is
    // the same either way, the converter's bottom-up output read from its last row.
    for (const LONG width : {64L, 40L}) {
        SCOPED_TRACE(testing::Message() << width << " wide");
        const LONG height = 16;
        const CMediaType yv12 = Yv12Type(width, height);
        const std::vector<BYTE> planes = EncodeYv12(width, height);
        // Builds source, converter and sink with both types fixed, so no other format can be
        // agreed on, then pauses from the sink upwards and sends one frame. The source is returned
        // along with the future because the sending thread has just a raw pointer to it: the
        // caller must keep both until the send is over.
        auto convert = [&](CBaseFilter* converter, IPin* sinkInput, CBaseFilter* sink) {
            auto source = MakeRef<TestSource>(std::vector<CMediaType>{yv12},
                                              static_cast<LONG>(planes.size()));
            EXPECT_EQ(source->Output()->Connect(converter->GetPin(0), &yv12), S_OK);
            const CMediaType rgb32 = media_test::VideoType(MEDIASUBTYPE_RGB32, width, height, 32);
            EXPECT_EQ(converter->GetPin(1)->Connect(sinkInput, &rgb32), S_OK);
            EXPECT_EQ(sink->Pause(), S_OK);
            EXPECT_EQ(converter->Pause(), S_OK);
            EXPECT_EQ(source->Pause(), S_OK);
            auto sent = SendAsync(source.get(), planes, At(0));
            return std::pair{std::move(source), std::move(sent)};
        };
        HRESULT hr = S_OK;
        auto referenceConverter = MakeRef<CColourConverter>(nullptr, &hr);
        auto sink = MakeRef<media_test::TestSink>();
        auto [referenceSource, referenceSent] =
            convert(referenceConverter.get(), sink->Input(), sink.get());
        // The test sink does not hold samples while paused, so this get() returns. It also makes
        // sure that the sending thread is through with the sink before `received` is read.
        ASSERT_EQ(referenceSent.get(), S_OK);
        ASSERT_EQ(sink->received.size(), 1u);
        const std::vector<BYTE>& dib = sink->received[0].data;

        auto converter = MakeRef<CColourConverter>(nullptr, &hr);
        ComPtr<IBaseFilter> renderer = MakeFilter(CLSID_VideoRenderer);
        renderer->JoinFilterGraph(&graph, L"Video Renderer");
        // The helper needs the base class for GetPin. The cast holds because the built-in renderer
        // is a CBaseFilter; a CLSID served by another kind of class could not be used here.
        auto* rendererFilter = static_cast<CBaseFilter*>(renderer.get());
        auto [source, sent] = convert(converter.get(), rendererFilter->GetPin(0), rendererFilter);
        auto probe = Query<IRendererProbe>(renderer.get(), IID_IRendererProbe);
        FILTER_STATE state{};
        ASSERT_EQ(renderer->GetState(test_support::kDeadlineMs, &state), S_OK);
        const Presented shown = LastFrame(probe.get());
        ASSERT_EQ(shown.bgra.size(), static_cast<size_t>(width * height * 4));
        ASSERT_GE(dib.size(), shown.bgra.size());
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                // The shown frame starts with the top row and the DIB with the bottom one. At
                // 64x16 the shown pixel (0, 0) is compared with byte 15 * 64 * 4 = 3840 of the
                // DIB.
                const BYTE* want = &dib[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
                const uint8_t* got = &shown.bgra[static_cast<size_t>((y * width + x) * 4)];
                // Only three bytes are compared with the DIB, as the fourth of an RGB32 pixel is
                // unused there. The renderer's own fourth byte has to be 255 all the same.
                ASSERT_TRUE(std::equal(want, want + 3, got) && got[3] == 255)
                    << "pixel " << x << "," << y;
            }
        // Downstream first: the paused renderer holds the sample the converter sent.
        renderer->Stop();
        converter->Stop();
        source->Stop();
        sink->Stop();
        referenceConverter->Stop();
        referenceSource->Stop();
        media_test::DisconnectBoth(source->Output());
        media_test::DisconnectBoth(converter->GetPin(1));
        media_test::DisconnectBoth(referenceSource->Output());
        media_test::DisconnectBoth(referenceConverter->GetPin(1));
        renderer->JoinFilterGraph(nullptr, nullptr);
    }
}

// Several frames with different bytes go through one connection, so that anything left over from
// an earlier frame is caught. The rows are 39 bytes padded to 40, which makes a copy that ignores
// the stride fail too.
TEST_F(VideoRendererTest, EveryFrameShowsOnlyItsOwnPixels) {
    const LONG w = 13, h = 5;
    const LONG stride = DibRowBytes(w, 24);
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB24, w, h, 24);
    Rig rig(&graph, type, stride * h);
    rig.Pause();
    auto first = SendAsync(rig.source.get(), media_test::Pattern(stride * h, 0), At(0));
    FILTER_STATE state{};
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    // No clock is set, so from here frames do not wait and Send can be called from the test's
    // thread. The first frame was held by the pause and is let go by this call.
    rig.Run(0);
    ASSERT_TRUE(Finishes(first, test_support::kDeadline));
    for (int i = 0; i < 8; ++i) {
        const std::vector<BYTE> dib = media_test::Pattern(static_cast<size_t>(stride * h), i);
        // Frame 0 was already sent while paused, so the first round just checks it. That is why
        // the count ends at 8 and not at 9.
        if (i > 0) {
            ASSERT_EQ(rig.source->Send(dib, At(i * 40 * kMs)), S_OK);
        }
        const Presented shown = LastFrame(rig.probe.get());
        ASSERT_EQ(shown.bgra.size(), static_cast<size_t>(w * h * 4));
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                const BYTE* want = &dib[static_cast<size_t>((h - 1 - y) * stride + x * 3)];
                const BYTE* got = &shown.bgra[static_cast<size_t>((y * w + x) * 4)];
                ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2] &&
                            got[3] == 255)
                    << "frame " << i << " pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(rig.probe->GetPresentedCount(), 8);
}

TEST_F(VideoRendererTest, RenderersAreBuiltInWithTheirMapperData) {
    // The list is read before any filter is made, so the registration that MakeFilter does would
    // come too late.
    media::RegisterBuiltinClasses();
    struct Expected {
        CLSID clsid;
        DWORD merit;
        GUID major, minor;
    };
    // GUID_NULL stands for any type. MERIT_DO_NOT_USE keeps the null renderer out of automatic
    // graph building, where it would otherwise match every stream; it has to be asked for by its
    // CLSID.
    const Expected expected[] = {
        {CLSID_VideoRenderer, MERIT_PREFERRED, MEDIATYPE_Video, GUID_NULL},
        {CLSID_DSoundRender, MERIT_PREFERRED, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
        {CLSID_NullRenderer, MERIT_DO_NOT_USE, GUID_NULL, GUID_NULL},
    };
    const auto filters = media::ListBuiltinFilters();
    for (const Expected& e : expected) {
        const auto found = std::find_if(filters.begin(), filters.end(),
                                        [&](const auto& f) { return f.clsid == e.clsid; });
        ASSERT_NE(found, filters.end());
        EXPECT_EQ(found->merit, e.merit);
        ASSERT_EQ(found->pins.size(), 1u);
        EXPECT_FALSE(found->pins[0].output);
        EXPECT_TRUE(found->pins[0].rendered);
        ASSERT_EQ(found->pins[0].types.size(), 1u);
        EXPECT_EQ(found->pins[0].types[0].first, e.major);
        EXPECT_EQ(found->pins[0].types[0].second, e.minor);
        ComPtr<IBaseFilter> made = MakeFilter(e.clsid);
        CLSID clsid{};
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, e.clsid);
    }
}

TEST_F(VideoRendererTest, RefusesTypesItCannotDraw) {
    auto yv12WrongBits = Yv12Type(16, 16);
    reinterpret_cast<VIDEOINFOHEADER*>(yv12WrongBits.Format())->bmiHeader.biBitCount = 16;
    auto rgb24As32 = media_test::VideoType(MEDIASUBTYPE_RGB24, 16, 16, 32);
    // Four rows of this width are 1,600,000 bytes, a modest amount of memory, so a limit on the
    // byte count alone might let the type through.
    auto huge = media_test::VideoType(MEDIASUBTYPE_RGB32, 100000, 4, 32);
    auto zeroWidth = media_test::VideoType(MEDIASUBTYPE_RGB32, 0, 4, 32);
    auto mpeg4 = media_test::VideoType(MEDIASUBTYPE_MP4S, 16, 16, 24);
    auto rgb565 = media_test::VideoType(MEDIASUBTYPE_RGB565, 16, 16, 16);
    CMediaType shortFormat = media_test::VideoType(MEDIASUBTYPE_RGB32, 16, 16, 32);
    // Only the stated length shrinks; the format block keeps its full size. 40 bytes end before
    // bmiHeader, which starts at byte 48, so the renderer has to check the length before it looks
    // at the picture's size.
    shortFormat.cbFormat = 40;
    CMediaType audio(&MEDIATYPE_Audio);
    audio.SetSubtype(&MEDIASUBTYPE_PCM);

    ComPtr<IBaseFilter> renderer = MakeFilter(CLSID_VideoRenderer);
    ComPtr<IPin> pin = InputOf(renderer.get());
    for (CMediaType* type :
         {&yv12WrongBits, &rgb24As32, &huge, &zeroWidth, &mpeg4, &rgb565, &shortFormat, &audio})
        EXPECT_NE(pin->QueryAccept(type), S_OK);
    // With the length restored the very same type is accepted, which shows that the length was the
    // reason for the refusal.
    shortFormat.cbFormat = sizeof(VIDEOINFOHEADER);
    EXPECT_EQ(pin->QueryAccept(&shortFormat), S_OK);

    auto basic = Query<IBasicVideo>(renderer.get(), IID_IBasicVideo);
    LONG w = 0, h = 0;
    EXPECT_EQ(basic->GetVideoSize(&w, &h), VFW_E_NOT_CONNECTED);
}

TEST_F(VideoRendererTest, ShortSampleIsDroppedNotRead) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 16, 16, 32);
    Rig rig(&graph, type, 16 * 16 * 4);
    rig.Pause();
    // The type needs 16 * 16 * 4 = 1024 bytes and gets 100. Sending from the test's thread is part
    // of the check: a dropped sample returns at once, a held one would block here. The pause stays
    // unsettled, as nothing was shown.
    EXPECT_EQ(rig.source->Send(std::vector<BYTE>(100, 1), At(0)), S_OK);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 0);
    FILTER_STATE state{};
    EXPECT_EQ(rig.State(0, &state), VFW_S_STATE_INTERMEDIATE);
}

TEST_F(VideoRendererTest, RunningPresentsEachFrameWhenTheClockReachesIt) {
    // Declared before the Rig so that it outlives the renderer, which keeps a pointer to it: this
    // clock ignores AddRef and Release. It refuses AdviseTime, so nothing signals the renderer
    // when `now` changes and it can only learn of it through GetTime.
    ManualClock clock;
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    Rig rig(&graph, type, 64);
    rig.renderer->SetSyncSource(&clock);
    const REFERENCE_TIME start = 1000 * kMs;
    rig.Pause();
    rig.Run(start);

    // Frames at 0, 40 and 80 ms of stream time: each waits for its clock time.
    for (int i = 0; i < 3; ++i) {
        const REFERENCE_TIME at = i * 40 * kMs;
        // Each frame is sent 10 ms of clock time before it is due. For frame 1 the clock reads
        // 1030 ms, the frame is due at 1040 ms, and as the clock stands still the send has to stay
        // blocked however long the test waits.
        clock.now = start + at - 10 * kMs;
        auto sent = SendAsync(rig.source.get(), media_test::Pattern(64, i), At(at));
        EXPECT_FALSE(Finishes(sent, std::chrono::milliseconds(100))) << "frame " << i;
        EXPECT_EQ(rig.probe->GetPresentedCount(), i);
        clock.now = start + at;
        ASSERT_TRUE(Finishes(sent, test_support::kDeadline)) << "frame " << i;
        EXPECT_EQ(sent.get(), S_OK);
        EXPECT_EQ(rig.probe->GetPresentedCount(), i + 1);
        EXPECT_EQ(LastFrame(rig.probe.get()).start, at);
    }

    // Very late frames: one is dropped, never two in a row; a slightly late one is shown.
    clock.now = start + 10'000 * kMs;
    // These frames belong to 120, 160, 200 and 240 ms of stream time while the clock stands at
    // 10,000 ms. Two of the four are shown, which takes the count from 3 to 5. None has to wait,
    // so Send is called directly.
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(rig.source->Send(media_test::Pattern(64, i), At(i * 40 * kMs)), S_OK);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 5);
    // The clock is set back to 300 ms of stream time. The frame covers 200 to 240 ms, so it is
    // late by 100 ms and still worth showing.
    clock.now = start + 300 * kMs;
    EXPECT_EQ(rig.source->Send(media_test::Pattern(64, 8), At(200 * kMs)), S_OK);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 6);

    // Preroll samples are never shown, whatever their time.
    media_test::SampleProps preroll = At(-40 * kMs);
    preroll.preroll = true;
    EXPECT_EQ(rig.source->Send(media_test::Pattern(64, 9), preroll), S_OK);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 6);
}

TEST_F(VideoRendererTest, PausingWhileAFrameWaitsShowsItAndHolds) {
    ManualClock clock;
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    Rig rig(&graph, type, 64);
    rig.renderer->SetSyncSource(&clock);
    rig.Pause();
    rig.Run(0);
    // The clock stays at 0, so this frame would never become due by itself. Whatever shows it
    // below must be the pause.
    auto sent = SendAsync(rig.source.get(), media_test::Pattern(64, 1), At(500 * kMs));
    EXPECT_FALSE(Finishes(sent, std::chrono::milliseconds(100)));

    ASSERT_EQ(rig.renderer->Pause(), S_OK);
    FILTER_STATE state{};
    EXPECT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 1);
    EXPECT_FALSE(Finishes(sent, std::chrono::milliseconds(100)));

    // Running again does not show the same frame twice.
    rig.Run(0);
    // The clock still reads 0 and the frame's time is still 500 ms away, yet the send must finish:
    // a frame shown by the pause has had its turn and does not wait for its time again.
    ASSERT_TRUE(Finishes(sent, test_support::kDeadline));
    EXPECT_EQ(rig.probe->GetPresentedCount(), 1);
}

TEST_F(VideoRendererTest, FramesFollowARealClockInTimeOrder) {
    SteadyClock clock;
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    Rig rig(&graph, type, 64);
    rig.renderer->SetSyncSource(&clock);
    rig.Pause();
    // A start 50 ms ahead leaves time to deliver frame 0 before it is due, so that it too has to
    // wait for the clock.
    const REFERENCE_TIME start = SteadyClock::Now() + 50 * kMs;
    rig.Run(start);
    for (int i = 0; i < 5; ++i) {
        const REFERENCE_TIME at = i * 100 * kMs;
        EXPECT_EQ(rig.source->Send(media_test::Pattern(64, i), At(at)), S_OK);
        // Read after Send has returned, so it includes the time the call needed to come back.
        // Frame 4 is due at 400 ms and may return from 400 up to, but not including, 800 ms.
        const REFERENCE_TIME shownAt = SteadyClock::Now() - start;
        EXPECT_GE(shownAt, at) << "frame " << i << " came early";
        EXPECT_LT(shownAt, at + 400 * kMs) << "frame " << i << " came far too late";
        EXPECT_EQ(LastFrame(rig.probe.get()).start, at);
    }
    EXPECT_EQ(rig.probe->GetPresentedCount(), 5);
}

TEST_F(VideoRendererTest, FlushReleasesTheHeldFrameAndTheNextOneIsShown) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    Rig rig(&graph, type, 64);
    rig.Pause();
    auto held = SendAsync(rig.source.get(), media_test::Pattern(64, 1), At(0));
    FILTER_STATE state{};
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);

    // The flush comes from the test's thread while the other one is still inside the renderer. It
    // must get through without waiting for that thread, since it is what sets it free.
    ASSERT_EQ(rig.source->Output()->DeliverBeginFlush(), S_OK);
    ASSERT_TRUE(Finishes(held, test_support::kDeadline));
    EXPECT_EQ(held.get(), S_OK);
    EXPECT_EQ(rig.State(0, &state), VFW_S_STATE_INTERMEDIATE) << "a flush forgets the frame";
    ASSERT_EQ(rig.source->Output()->DeliverEndFlush(), S_OK);
    // The new segment starts at 2 s, and sample times count from its start, so the next frame is
    // stamped 0 again.
    ASSERT_EQ(rig.source->Output()->DeliverNewSegment(20'000'000, INT64_MAX, 1.0), S_OK);

    auto next = SendAsync(rig.source.get(), media_test::Pattern(64, 2), At(0));
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    // The count goes on over the flush: one frame before it and one after. In this 4x4 picture a
    // row is 16 bytes, so the last stored row, shown at the top, begins at byte 48.
    EXPECT_EQ(rig.probe->GetPresentedCount(), 2);
    // The top left pixel of the bottom-up frame: the first of its last row.
    EXPECT_EQ(LastFrame(rig.probe.get()).bgra[0], media_test::Pattern(64, 2)[48]);
    // Lets go of the second held frame, as the future would otherwise wait for it at the end of
    // the test.
    ASSERT_EQ(rig.source->Output()->DeliverBeginFlush(), S_OK);
    EXPECT_TRUE(Finishes(next, test_support::kDeadline));
    rig.source->Output()->DeliverEndFlush();
}

TEST_F(VideoRendererTest, EndOfStreamCompletesOnceWhenRunning) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    Rig rig(&graph, type, 64);
    rig.Pause();

    // While paused end of stream settles the pause but reports nothing yet.
    ASSERT_EQ(rig.source->Output()->DeliverEndOfStream(), S_OK);
    // There will be no first frame after the end of the stream, so the pause has to count as
    // complete without one; a caller waiting in GetState would wait in vain otherwise.
    FILTER_STATE state{};
    EXPECT_EQ(rig.State(0, &state), S_OK);
    EXPECT_EQ(graph.Count(EC_COMPLETE), 0);
    EXPECT_EQ(rig.source->Send(media_test::Pattern(64), At(0)), VFW_E_SAMPLE_REJECTED_EOS);

    rig.Run(0);
    // The event may come from a thread of the renderer after Run has returned, so the test waits
    // for it rather than counting at once.
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, test_support::kDeadline));
    const Event complete = graph.Events().front();
    EXPECT_EQ(complete.param1, S_OK);
    EXPECT_EQ(complete.param2, reinterpret_cast<LONG_PTR>(rig.renderer.get()));
    // A second start with the same end of stream still pending must not report it again. The count
    // is what proves it, since WaitFor would be content with the first event.
    rig.renderer->Pause();
    rig.Run(0);
    EXPECT_EQ(graph.Count(EC_COMPLETE), 1) << "one EC_COMPLETE per end of stream";

    // After a flush (a seek) a new end of stream while running completes again.
    rig.source->Output()->DeliverBeginFlush();
    rig.source->Output()->DeliverEndFlush();
    // The flush also lifts the refusal of samples seen above, and with the renderer running and no
    // clock the frame passes straight through.
    EXPECT_EQ(rig.source->Send(media_test::Pattern(64), {}), S_OK);
    ASSERT_EQ(rig.source->Output()->DeliverEndOfStream(), S_OK);
    // There is no wait here: while running, the event has to be out by the time DeliverEndOfStream
    // returns.
    EXPECT_EQ(graph.Count(EC_COMPLETE), 2);
}

TEST_F(VideoRendererTest, NullRendererWithoutClockTakesEverythingAtOnce) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    auto source = MakeRef<TestSource>(std::vector<CMediaType>{type}, 64);
    ComPtr<IBaseFilter> null = MakeFilter(CLSID_NullRenderer);
    ASSERT_EQ(source->Output()->Connect(InputOf(null.get()).get(), &type), S_OK);
    auto probe = Query<IRendererProbe>(null.get(), IID_IRendererProbe);
    ASSERT_EQ(null->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    // The first sample is held by the pause like in the video renderer, so it needs its own
    // thread; the later ones are sent while running.
    auto first = SendAsync(source.get(), media_test::Pattern(64), At(0));
    FILTER_STATE state{};
    ASSERT_EQ(null->GetState(test_support::kDeadlineMs, &state), S_OK);
    ASSERT_EQ(null->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    ASSERT_TRUE(Finishes(first, test_support::kDeadline));
    // An hour of frames, no clock: none waits.
    for (int i = 1; i < 100; ++i)
        EXPECT_EQ(source->Send(media_test::Pattern(40), At(i * 36'000'000'000LL / 100)), S_OK);
    // One sample from the pause and 99 from the loop. Their times are 36 s apart, up to 3564 s, so
    // waiting for even one of them would be noticed. They carry 40 bytes where the type has 64,
    // and the null renderer counts what arrives: 64 + 99 * 40 = 4024 bytes.
    EXPECT_EQ(probe->GetPresentedCount(), 100);
    EXPECT_EQ(probe->GetRenderedBytes(), 64 + 99 * 40);
    source->Stop();
    null->Stop();
    media_test::DisconnectBoth(source->Output());
}

// The pane geometry of a 352×240 picture in a 426×380 pane, placed the way the player
// places its video window.
TEST_F(VideoRendererTest, WindowBecomesAChildOfItsOwnerAndFollowsItsPlacement) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 352, 240, 32);
    Rig rig(&graph, type, 352 * 240 * 4);
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW;
    spec.x = 10;
    spec.y = 10;
    spec.width = 426;
    spec.height = 380;
    const HWND pane = ui::CreateWindowFrom(spec);
    ASSERT_TRUE(pane);

    LONG w = 0, h = 0;
    ASSERT_EQ(rig.basic->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 240);
    ASSERT_EQ(rig.window->put_Visible(OAFALSE), S_OK);
    // The picture scaled to the pane's width is 426 * 240 / 352 = 290 rows high, which leaves 90
    // of the 380 and so 45 above it. All of this is set before the window has an owner and must
    // still hold once it becomes a child.
    ASSERT_EQ(rig.window->put_Left(0), S_OK);
    ASSERT_EQ(rig.window->put_Top(45), S_OK);
    ASSERT_EQ(rig.window->put_Width(426), S_OK);
    ASSERT_EQ(rig.window->put_Height(290), S_OK);
    ASSERT_EQ(rig.window->put_Owner(reinterpret_cast<OAHWND>(pane)), S_OK);
    ASSERT_EQ(rig.window->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS)), S_OK);
    ASSERT_EQ(rig.window->put_Visible(OATRUE), S_OK);

    QWidget* paneWidget = ui::WidgetFromHwnd(pane);
    ASSERT_TRUE(paneWidget);
    // Only direct children count, so the check shows that the video widget hangs on the pane
    // itself and that there is exactly one.
    const auto children = paneWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    QWidget* video = children.front();
    EXPECT_EQ(video->geometry(), QRect(0, 45, 426, 290));
    EXPECT_FALSE(video->isHidden());
    const HWND videoHwnd = ui::HwndFromWidget(video);
    ASSERT_TRUE(videoHwnd);
    EXPECT_EQ(GetParent(videoHwnd), pane);

    LONG left = -1, top = -1, width = -1, height = -1, visible = 0, style = 0;
    EXPECT_EQ(rig.window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{0, 45, 426, 290}));
    EXPECT_EQ(rig.window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    EXPECT_EQ(rig.window->get_WindowStyle(&style), S_OK);
    EXPECT_EQ(style, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    // Refused calls must leave the window as it was: a negative width, and an owner handle that
    // belongs to no window.
    EXPECT_EQ(rig.window->put_Width(-1), E_INVALIDARG);
    EXPECT_EQ(rig.window->put_Owner(OAHWND{0x7fff1234}), E_INVALIDARG);

    ASSERT_EQ(rig.window->SetWindowPosition(5, 6, 70, 80), S_OK);
    EXPECT_EQ(video->geometry(), QRect(5, 6, 70, 80));

    // No owner: a hidden window of its own.
    ASSERT_EQ(rig.window->put_Visible(OAFALSE), S_OK);
    // Giving up the owner moves the same widget out of the pane, so `video` stays valid for the
    // checks below. It also has to happen before the pane is destroyed, because a Qt parent
    // deletes its children.
    ASSERT_EQ(rig.window->put_Owner(0), S_OK);
    EXPECT_TRUE(paneWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_TRUE(video->isWindow());
    EXPECT_TRUE(video->isHidden());
    DestroyWindow(pane);
}

TEST_F(VideoRendererTest, WindowPaintsTheFrameStretchedToItsSize) {
    // Four flat quadrants, so that stretching leaves their inner pixels exact.
    const LONG w = 32, h = 24;
    const Bgr quadrant[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 80, 120}};
    std::vector<BYTE> dib(static_cast<size_t>(w * h * 4));
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            // Numbers the quadrants from 0 to 3: top left, top right, bottom left, bottom right.
            // `centres` below uses the same order.
            const Bgr c = quadrant[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
            BYTE* p = &dib[static_cast<size_t>(((h - 1 - y) * w + x) * 4)]; // bottom-up
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, w, h, 32);
    Rig rig(&graph, type, static_cast<LONG>(dib.size()));
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    spec.width = 200;
    spec.height = 200;
    const HWND pane = ui::CreateWindowFrom(spec);
    ASSERT_EQ(rig.window->put_Owner(reinterpret_cast<OAHWND>(pane)), S_OK);
    ASSERT_EQ(rig.window->SetWindowPosition(0, 0, w * 3, h * 3), S_OK);
    ASSERT_EQ(rig.window->put_Visible(OATRUE), S_OK);
    rig.Pause();
    auto sent = SendAsync(rig.source.get(), dib, At(0));
    FILTER_STATE state{};
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);

    QWidget* video = ui::WidgetFromHwnd(pane)->findChildren<QWidget*>().front();
    // grab() paints the widget there and then, so the test needs no event loop to see the frame.
    const QImage painted = video->grab().toImage();
    ASSERT_EQ(painted.size(), QSize(w * 3, h * 3));
    // The widget is 96x72 with colour borders at column 48 and row 36. The points are (24, 18),
    // (72, 18), (24, 54) and (72, 54), far enough from the borders that smoothing cannot reach
    // them.
    const QPoint centres[4] = {{w * 3 / 4, h * 3 / 4},
                               {w * 9 / 4, h * 3 / 4},
                               {w * 3 / 4, h * 9 / 4},
                               {w * 9 / 4, h * 9 / 4}};
    for (int q = 0; q < 4; ++q) {
        const QColor c = painted.pixelColor(centres[q]);
        EXPECT_EQ(c.red(), quadrant[q].r) << "quadrant " << q;
        EXPECT_EQ(c.green(), quadrant[q].g) << "quadrant " << q;
        EXPECT_EQ(c.blue(), quadrant[q].b) << "quadrant " << q;
    }

    // The same frame as a packed DIB: header, then rows from the bottom.
    LONG size = 0;
    // Without a buffer the call only reports the size needed: a 40 byte header and 32 * 24 * 4 =
    // 3072 bytes of pixels, 3112 in all.
    ASSERT_EQ(rig.basic->GetCurrentImage(&size, nullptr), S_OK);
    ASSERT_EQ(size, static_cast<LONG>(sizeof(BITMAPINFOHEADER) + dib.size()));
    LONG small = size - 1;
    // LONGs rather than bytes keep the header aligned. The size is rounded up to whole LONGs, here
    // 778.
    std::vector<LONG> buffer(static_cast<size_t>(size + 3) / 4);
    EXPECT_EQ(rig.basic->GetCurrentImage(&small, buffer.data()), E_OUTOFMEMORY);
    ASSERT_EQ(rig.basic->GetCurrentImage(&size, buffer.data()), S_OK);
    BITMAPINFOHEADER header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.biWidth, w);
    EXPECT_EQ(header.biHeight, h);
    EXPECT_EQ(header.biBitCount, 32);
    const auto* pixels = reinterpret_cast<const BYTE*>(buffer.data()) + sizeof header;
    for (size_t i = 0; i < dib.size(); i += 4)
        ASSERT_EQ(std::memcmp(pixels + i, &dib[i], 3), 0) << "byte " << i;
    rig.renderer->Stop();
    DestroyWindow(pane);
}

TEST_F(VideoRendererTest, WindowPaintsWhatOneSmoothScalingOfTheFrameGives) {
    // A picture with no two neighbours alike, so that every scaled pixel is checked.
    const LONG w = 64, h = 48;
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, w, h, 32);
    const std::vector<BYTE> dib = EncodeRgb(w, h, 32, true);
    Rig rig(&graph, type, static_cast<LONG>(dib.size()));
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    spec.width = 400;
    spec.height = 400;
    const HWND pane = ui::CreateWindowFrom(spec);
    ASSERT_EQ(rig.window->put_Owner(reinterpret_cast<OAHWND>(pane)), S_OK);
    ASSERT_EQ(rig.window->put_Visible(OATRUE), S_OK);
    rig.Pause();
    auto sent = SendAsync(rig.source.get(), dib, At(0));
    FILTER_STATE state{};
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    // QImage does not copy the bytes it is given, so `frame` has to stay alive and unchanged as
    // long as `image` is used.
    Presented frame = LastFrame(rig.probe.get());
    const QImage image(frame.bgra.data(), w, h, w * 4, QImage::Format_RGB32);
    QWidget* video = ui::WidgetFromHwnd(pane)->findChildren<QWidget*>().front();
    // The frame's own size, a smaller one and two larger ones. They run one after another on the
    // same frame, so a scaled picture kept from the previous size would be found out.
    const QSize sizes[] = {{w, h}, {43, 32}, {150, 113}, {300, 225}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ASSERT_EQ(rig.window->SetWindowPosition(0, 0, size.width(), size.height()), S_OK);
        const QImage painted = video->grab().toImage();
        ASSERT_EQ(painted.size(), size);
        // Taking the format of the grabbed image lets the two be compared pixel by pixel without a
        // conversion that could round.
        QImage expected(size, painted.format());
        {
            // The painter has to be gone before the comparison, hence the inner block; an image
            // should not be read while a painter is still active on it.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(expected.rect(), image);
        }
        EXPECT_TRUE(painted == expected);
    }
    // Releases the held frame, so that the future's destructor, which runs before the Rig's, does
    // not wait for ever.
    rig.renderer->Stop();
    DestroyWindow(pane);
}

TEST_F(VideoRendererTest, OwnerDestroyedFirstLeavesTheRendererUsable) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
    Rig rig(&graph, type, 256);
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    spec.width = 100;
    spec.height = 100;
    HWND pane = ui::CreateWindowFrom(spec);
    ASSERT_EQ(rig.window->put_Owner(reinterpret_cast<OAHWND>(pane)), S_OK);
    ASSERT_EQ(rig.window->put_Visible(OATRUE), S_OK);
    // The video widget is a child of the pane and goes with it, so the renderer must notice that
    // its widget is no more. Processing events lets any delayed deletion happen before the next
    // calls.
    ASSERT_EQ(DestroyWindow(pane), TRUE);
    ui::ProcessEventsFor(50); // the widgets go

    // Frames and placement after the owner went: no crash, frames still presented.
    ASSERT_EQ(rig.window->SetWindowPosition(1, 2, 30, 40), S_OK);
    rig.Pause();
    auto sent = SendAsync(rig.source.get(), media_test::Pattern(256), At(0));
    FILTER_STATE state{};
    ASSERT_EQ(rig.State(test_support::kDeadlineMs, &state), S_OK);
    ui::ProcessEventsFor(50);
    EXPECT_EQ(rig.probe->GetPresentedCount(), 1);

    // A new owner gets the window back.
    pane = ui::CreateWindowFrom(spec);
    // The place set while there was no owner has to be remembered: the new child appears at (1, 2)
    // with 30x40 although nothing places it again.
    ASSERT_EQ(rig.window->put_Owner(reinterpret_cast<OAHWND>(pane)), S_OK);
    const auto children =
        ui::WidgetFromHwnd(pane)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.front()->geometry(), QRect(1, 2, 30, 40));
    rig.renderer->Stop();
}

TEST_F(VideoRendererTest, WindowCallsFromAnotherThreadReachTheWidget) {
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
    Rig rig(&graph, type, 256);
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    spec.width = 100;
    spec.height = 100;
    const HWND pane = ui::CreateWindowFrom(spec);
    IVideoWindow* window = rig.window.get();
    // get() blocks the GUI thread until the three calls are done, and no events are processed
    // meanwhile. The calls must therefore return without waiting for the GUI thread, or both
    // threads would hang.
    std::async(std::launch::async, [window, pane] {
        window->put_Owner(reinterpret_cast<OAHWND>(pane));
        window->SetWindowPosition(3, 4, 50, 60);
        window->put_Visible(OATRUE);
    }).get();
    QWidget* video = nullptr;
    // The effect of the calls may arrive only with the event loop, so the test runs events until
    // owner, place and visibility are all as asked. The list of children is read afresh each time,
    // since the widget may not be there at first.
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] {
            const auto children =
                ui::WidgetFromHwnd(pane)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            video = children.isEmpty() ? nullptr : children.front();
            return video && video->geometry() == QRect(3, 4, 50, 60) && !video->isHidden();
        },
        test_support::kDeadlineMs));
    DestroyWindow(pane);
}

} // namespace
} // namespace renderer_test
