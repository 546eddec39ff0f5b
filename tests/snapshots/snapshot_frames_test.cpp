// The pictures the frame callback writes, from frames handed to it directly: the YUY2
// and YV12 conversions, the BMP layout, and what becomes of a request when a frame
// cannot be used or the file cannot be made.
#include "player/engine/dxgraph.h"
#include "player/engine/snapshot_pixels.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/media/media_guids.h"
#include "platform/media/task_memory.h"
#include "platform/media/video_format.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, which
// the size checks of the callers then catch.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian value without bounds checks, so at + 3 must lie inside b. The last byte is
// widened to unsigned first, since shifting a byte of 0x80 or more by 24 would not fit a signed
// int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A frame whose every pixel has the same Y, U and V.
std::vector<uint8_t> UniformFrame(const GUID& subtype, LONG w, LONG h, uint8_t y, uint8_t u,
                                  uint8_t v) {
    // YUY2 packs two pixels into four bytes, Y U Y V, so 4 × 2 pixels take 16 bytes. Otherwise the
    // frame is planar: the luma, then V, then U, each chroma plane halved in both directions and
    // rounded up. There 4 × 2 pixels take 8 + 2 + 2 = 12 bytes.
    std::vector<uint8_t> frame;
    if (subtype == MEDIASUBTYPE_YUY2) {
        for (LONG i = 0; i < (w * h + 1) / 2; ++i) {
            frame.insert(frame.end(), {y, u, y, v});
        }
    } else {
        const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
        frame.assign(static_cast<size_t>(w) * h, y);
        frame.insert(frame.end(), chroma, v);
        frame.insert(frame.end(), chroma, u);
    }
    return frame;
}

// Sets the graph's frame type to video of `subtype` in a VIDEOINFOHEADER.
void SetFrameType(CDXGraph& graph, const GUID& major, const GUID& subtype, LONG w, LONG h) {
    // Frees the format block of an earlier call, since a test may set the type twice on one graph.
    // The new block comes from CoTaskMemAlloc because media type format blocks are released with
    // CoTaskMemFree.
    FreeMediaType(graph.mFrameType);
    graph.mFrameType.majortype = major;
    graph.mFrameType.subtype = subtype;
    graph.mFrameType.formattype = FORMAT_VideoInfo;
    graph.mFrameType.cbFormat = sizeof(VIDEOINFOHEADER);
    graph.mFrameType.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    std::memcpy(graph.mFrameType.pbFormat, &vih, sizeof vih);
}

// The pixel bytes of a BMP written for a frame, rows as stored (bottom row first).
std::vector<uint8_t> WriteBmp(const GUID& subtype, LONG w, LONG h,
                              const std::vector<uint8_t>& frame) {
    // Runs one request through the callback: set the type, ask for a snapshot, then hand over a
    // frame. The request must come first, as it is the next usable frame that answers it.
    CDXGraph graph;
    SetFrameType(graph, MEDIATYPE_Video, subtype, w, h);
    const fs::path file = ScratchFolder() / "frame.bmp";
    // Cases share this file name, so a picture left by the previous one must not be mistaken for a
    // new one.
    fs::remove(file);
    graph.RequestBmpSnapshot(Wide(file));
    EXPECT_EQ(graph.BufferCB(0.0, const_cast<BYTE*>(frame.data()), static_cast<LONG>(frame.size())),
              S_OK);
    // A written picture uses up the request.
    EXPECT_FALSE(graph.mSnapshotPath.has_value());
    const std::vector<uint8_t> bmp = ReadFile(file);
    // Guards the iterator arithmetic below, which needs at least a full header. ADD_FAILURE is
    // used because ASSERT macros cannot return from a function with a result; the empty vector
    // then fails the caller's size check.
    if (bmp.size() < snapshot::kBmpHeaderBytes) {
        ADD_FAILURE() << "no BMP written";
        return {};
    }
    return {bmp.begin() + snapshot::kBmpHeaderBytes, bmp.end()};
}

TEST(SnapshotPixels, ConversionsOfUniformFrames) {
    struct Case {
        const char* name;
        GUID subtype;
        uint8_t y, u, v;
        uint8_t b, g, r; // every pixel
    };
    // Results are cut to whole numbers and negative ones become 0: in the first colour G = 132.966
    // gives 132, and R = 97.776 − 124.488 = −26.712 gives 0.
    const Case cases[] = {
        // Studio-range black and white: 1.164 × 219 = 254.916 is truncated.
        {"YUY2 black", MEDIASUBTYPE_YUY2, 16, 128, 128, 0, 0, 0},
        {"YUY2 white", MEDIASUBTYPE_YUY2, 235, 128, 128, 254, 254, 254},
        {"YV12 black", MEDIASUBTYPE_YV12, 16, 128, 128, 0, 0, 0},
        {"YV12 white", MEDIASUBTYPE_YV12, 235, 128, 128, 254, 254, 254},
        // B = 97.776 + 145.224, G = 97.776 − 28.224 + 63.414 (truncated), R below 0.
        {"YUY2 colour", MEDIASUBTYPE_YUY2, 100, 200, 50, 243, 132, 0},
        {"YV12 colour", MEDIASUBTYPE_YV12, 100, 200, 50, 243, 132, 0},
        // B = 121.056 − 76.646, G = 121.056 + 14.896 − 58.536, R = 121.056 + 114.912.
        {"YV12 another colour", MEDIASUBTYPE_YV12, 120, 90, 200, 44, 77, 235},
    };
    for (const Case& c : cases) {
        const auto pixels = WriteBmp(c.subtype, 4, 2, UniformFrame(c.subtype, 4, 2, c.y, c.u, c.v));
        // Four pixels make 12 bytes a row, already a multiple of 4, so two rows are 24 bytes
        // without padding and the loop can step by 3 straight through.
        ASSERT_EQ(pixels.size(), 24u) << c.name;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            EXPECT_EQ(pixels[i], c.b) << c.name << " byte " << i;
            EXPECT_EQ(pixels[i + 1], c.g) << c.name << " byte " << i;
            EXPECT_EQ(pixels[i + 2], c.r) << c.name << " byte " << i;
        }
    }
}

TEST(SnapshotPixels, RowsAreBottomUpPaddedAndChromaIsSharedByFourPixels) {
    // A 6 × 3 YV12 frame: luma rises along each row and down the rows; each of the 3 × 2
    // chroma samples has its own U.
    const LONG w = 6, h = 3;
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h);
    // The cast keeps the low 8 bits, so the last pixel, 40 + 100 + 120 = 260, is stored as 4. The
    // comparison below reads its luma back from frame and so follows the stored value.
    for (LONG r = 0; r < h; ++r)
        for (LONG j = 0; j < w; ++j)
            frame[r * w + j] = static_cast<uint8_t>(40 + 20 * j + 60 * r);
    const uint8_t u[6] = {60, 90, 120, 150, 180, 210};
    // V precedes U in YV12. A constant 128 is neutral, so colour differences come from U alone and
    // swapped planes would show.
    frame.insert(frame.end(), 6, 128); // V
    frame.insert(frame.end(), std::begin(u), std::end(u));

    CDXGraph graph;
    SetFrameType(graph, MEDIATYPE_Video, MEDIASUBTYPE_YV12, w, h);
    const fs::path file = ScratchFolder() / "wide6.bmp";
    graph.RequestBmpSnapshot(Wide(file));
    ASSERT_EQ(graph.BufferCB(0.0, frame.data(), static_cast<LONG>(frame.size())), S_OK);
    const std::vector<uint8_t> bmp = ReadFile(file);

    // The header: rows of 18 pixel bytes and 2 zero bytes.
    ASSERT_EQ(bmp.size(), 54u + 20 * 3);
    EXPECT_EQ(Le16(bmp, 0), 0x4D42);
    EXPECT_EQ(Le32(bmp, 2), 54u + 20 * 3);
    EXPECT_EQ(Le32(bmp, 6), 0u); // both reserved words
    // Pixels start after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 6u);
    EXPECT_EQ(Le32(bmp, 22), 3u);
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    // The six remaining info header fields are zero, the image size among them, which BMP allows
    // for uncompressed pixels.
    for (size_t at = 30; at < 54; at += 4) {
        EXPECT_EQ(Le32(bmp, at), 0u) << "offset " << at;
    }
    for (LONG r = 0; r < h; ++r) {
        // For h = 3, row 0 starts at 54 + 40 = 94 and row 2 at 54.
        const size_t row = 54 + 20 * static_cast<size_t>(h - 1 - r); // top row stored last
        for (LONG j = 0; j < w; ++j) {
            // Halving both co-ordinates picks the shared sample: r = 2, j = 5 gives 3 + 2 = 5, U =
            // 210. The expected colour comes from YuvToBgr itself, so this checks placement; the
            // uniform frames check the arithmetic.
            const auto expected = snapshot::YuvToBgr(frame[r * w + j], u[(r / 2) * 3 + j / 2], 128);
            EXPECT_EQ(bmp[row + 3 * j], expected.b) << r << "," << j;
            EXPECT_EQ(bmp[row + 3 * j + 1], expected.g) << r << "," << j;
            EXPECT_EQ(bmp[row + 3 * j + 2], expected.r) << r << "," << j;
        }
        EXPECT_EQ(bmp[row + 18], 0) << "padding of row " << r;
        EXPECT_EQ(bmp[row + 19], 0) << "padding of row " << r;
    }
}

TEST(SnapshotRequests, FramesThatCannotBeUsedKeepTheRequest) {
    const std::vector<uint8_t> yv12 = UniformFrame(MEDIASUBTYPE_YV12, 4, 2, 100, 128, 128);
    struct Case {
        const char* name;
        GUID major;
        GUID subtype;
        const uint8_t* frame;
        LONG length;
        HRESULT expected;
    };
    // Lengths are judged against the frame size: 4 × 2 needs 12 bytes in YV12, so 11 is short, and
    // 16 in YUY2, so 12 is short there.
    const Case cases[] = {
        {"audio frames", MEDIATYPE_Audio, MEDIASUBTYPE_YV12, yv12.data(), 12,
         VFW_E_INVALIDMEDIATYPE},
        {"RGB frames, no conversion", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, yv12.data(), 12,
         VFW_E_INVALIDMEDIATYPE},
        {"no frame buffer", MEDIATYPE_Video, MEDIASUBTYPE_YV12, nullptr, 12, E_INVALIDARG},
        {"a short frame", MEDIATYPE_Video, MEDIASUBTYPE_YV12, yv12.data(), 11, E_INVALIDARG},
        {"a short YUY2 frame", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, yv12.data(), 12, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const fs::path file = ScratchFolder() / "kept.bmp";
        fs::remove(file);
        CDXGraph graph;
        SetFrameType(graph, c.major, c.subtype, 4, 2);
        graph.RequestBmpSnapshot(Wide(file));
        EXPECT_EQ(graph.BufferCB(0.0, const_cast<BYTE*>(c.frame), c.length), c.expected) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(graph.mSnapshotPath.has_value()) << c.name;
        EXPECT_EQ(*graph.mSnapshotPath, Wide(file)) << c.name;

        // The next frame that can be used answers the request.
        SetFrameType(graph, MEDIATYPE_Video, MEDIASUBTYPE_YV12, 4, 2);
        EXPECT_EQ(
            graph.BufferCB(0.0, const_cast<BYTE*>(yv12.data()), static_cast<LONG>(yv12.size())),
            S_OK)
            << c.name;
        EXPECT_EQ(ReadFile(file).size(), 54u + 24) << c.name;
        EXPECT_FALSE(graph.mSnapshotPath.has_value()) << c.name;
    }
}

// The callback still returns S_OK when the file cannot be made; the failure reaches the user as a
// message box owned by the window given to CreateGraph.
TEST(SnapshotRequests, AFileThatCannotBeMadeIsToldOnTheGuiThreadAndTheRequestDropped) {
    MessageRecorder messages;
    DialogWindow dialog;
    CDXGraph graph;
    ASSERT_TRUE(graph.CreateGraph(dialog.hwnd()));
    SetFrameType(graph, MEDIATYPE_Video, MEDIASUBTYPE_YV12, 4, 2);
    // The parent folder does not exist, so creating the file must fail.
    const fs::path file = ScratchFolder() / "no-such-folder" / "picture.jpg";
    graph.RequestJpegSnapshot(Wide(file));
    std::vector<uint8_t> frame = UniformFrame(MEDIASUBTYPE_YV12, 4, 2, 100, 128, 128);
    EXPECT_EQ(graph.BufferCB(0.0, frame.data(), static_cast<LONG>(frame.size())), S_OK);
    EXPECT_FALSE(graph.mSnapshotPath.has_value());
    // Checked before events are processed: the callback may only leave word for the GUI thread,
    // and a message already recorded here would mean it had shown the box itself.
    EXPECT_TRUE(messages.messages().empty()) << "not shown by the thread that wrote";
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !messages.messages().empty(); },
                                       test_support::kDeadlineMs));
    ASSERT_EQ(messages.messages().size(), 1u);
    const auto& message = messages.messages()[0];
    EXPECT_NE(message.text.find("Failed to create the snapshot file"), std::string::npos)
        << message.text;
    EXPECT_NE(message.text.find(file.string()), std::string::npos) << message.text;
    EXPECT_EQ(message.caption, "Warning!!!");
    EXPECT_EQ(message.owner, dialog.hwnd());
    EXPECT_FALSE(fs::exists(file));

    // Later frames write nothing more.
    EXPECT_EQ(graph.BufferCB(0.0, frame.data(), static_cast<LONG>(frame.size())), S_OK);
    // Gives a second message time to arrive before the count is checked again.
    ui::ProcessEventsFor(100);
    EXPECT_EQ(messages.messages().size(), 1u);
    graph.ReleaseGraph();
}

} // namespace
