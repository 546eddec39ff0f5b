// Snapshots of a channel graph built as the player builds it, on a channel file split
// from a simulator recording: the frame tap behind the decoder, the BMP and JPEG files a
// request writes, read back and compared with the picture the video renderer presents.
#include "command.h"
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "platform/ui/application.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::function<bool(const Picture&)> ShowsFrame(int frame) {
    return [frame](const Picture& p) {
        auto stamp = Stamp(p);
        return stamp && stamp->frame == frame && stamp->channel == 1;
    };
}

// How far a picture is from the presented one, per colour byte.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const Picture& presented, const Picture& other) {
    Difference d;
    if (presented.rgb.size() != other.rgb.size() || presented.rgb.empty()) {
        d.mean = d.largest = 255;
        return d;
    }
    double sum = 0;
    for (size_t i = 0; i < presented.rgb.size(); ++i) {
        const int diff = std::abs(int(presented.rgb[i]) - int(other.rgb[i]));
        sum += diff;
        d.largest = std::max(d.largest, diff);
    }
    d.mean = sum / static_cast<double>(presented.rgb.size());
    return d;
}

// The pixels of a 24-bit BMP, top row first.
Picture FromBmp(const std::vector<uint8_t>& bmp) {
    Picture p;
    p.width = static_cast<int>(Le32(bmp, 18));
    p.height = static_cast<int>(Le32(bmp, 22));
    const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = bmp.data() + 54 + stride * static_cast<size_t>(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            uint8_t* out = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
        }
    }
    return p;
}

Picture FromQImage(const QImage& image) {
    Picture p;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    p.width = rgb.width();
    p.height = rgb.height();
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = rgb.constScanLine(y);
        p.rgb.insert(p.rgb.end(), row, row + 3 * p.width);
    }
    return p;
}

// The picture as ffmpeg decodes it (RGB24, top row first); empty when ffmpeg fails.
Picture DecodedByFfmpeg(const fs::path& file, int width, int height) {
    Picture p;
    const test_support::CommandResult result =
        test_support::RunCommand("ffmpeg -v error -i " + test_support::ShellQuoted(file.string()) +
                                 " -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    if (result.status != 0 || result.output.size() != static_cast<size_t>(width) * height * 3) {
        return p;
    }
    p.width = width;
    p.height = height;
    p.rgb.assign(result.output.begin(), result.output.end());
    return p;
}

// A channel graph in a pane, paused at frame 25.
class PausedChannel : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
        pane_ = dialog_.AddPane(352, 288);
        graph_ = OpenInPane(dialog_, pane_, Wide(CifRecording().Video(1)));
        ASSERT_TRUE(messages_.messages().empty());
        graph_->SetCurrentPosition(1.0);
        graph_->Pause();
        ASSERT_TRUE(WaitForPicture(*graph_, 0, ShowsFrame(25)).has_value());
    }

    // Makes a request and waits for the frame it was answered with to be presented (the
    // tap writes the file before it passes the frame on).
    std::optional<Picture> Snapshot(const fs::path& file, bool jpeg) {
        const LONG before = PresentedCount(*graph_);
        if (jpeg) {
            graph_->RequestJpegSnapshot(Wide(file));
        } else {
            graph_->RequestBmpSnapshot(Wide(file));
        }
        return WaitForPicture(*graph_, before, ShowsFrame(25));
    }

    MessageRecorder messages_;
    DialogWindow dialog_;
    HWND pane_ = nullptr;
    GraphPtr graph_;
};

TEST_F(PausedChannel, TheTapSitsBehindTheDecoderAndGivesYv12Frames) {
    IBaseFilter* tap = FindFilter(*graph_, L"Frame Tap");
    ASSERT_NE(tap, nullptr);
    tap->Release();
    EXPECT_EQ(graph_->mFrameType.majortype, MEDIATYPE_Video);
    EXPECT_EQ(graph_->mFrameType.subtype, MEDIASUBTYPE_YV12);
    ASSERT_EQ(graph_->mFrameType.formattype, FORMAT_VideoInfo);
    ASSERT_GE(graph_->mFrameType.cbFormat, sizeof(VIDEOINFOHEADER));
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, graph_->mFrameType.pbFormat, sizeof vih);
    EXPECT_EQ(vih.bmiHeader.biWidth, 352);
    EXPECT_EQ(vih.bmiHeader.biHeight, 288);
}

TEST_F(PausedChannel, ABmpSnapshotIsThePresentedPicture) {
    const fs::path file = ScratchFolder() / "paused.bmp";
    fs::remove(file);
    const auto presented = Snapshot(file, false);
    ASSERT_TRUE(presented.has_value());
    EXPECT_FALSE(graph_->mSnapshotPath.has_value());
    const std::vector<uint8_t> bmp = ReadFile(file);
    const size_t pixelBytes = 352 * 3 * 288;
    ASSERT_EQ(bmp.size(), 54 + pixelBytes);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 54 + pixelBytes);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 352u);
    EXPECT_EQ(Le32(bmp, 22), 288u);
    EXPECT_EQ(Le32(bmp, 26), 1u | 24u << 16); // planes, bits per pixel
    EXPECT_EQ(Le32(bmp, 30), 0u);             // BI_RGB
    // The same colour conversion as the picture shown, to the rounding of libswscale's
    // fixed-point arithmetic (a mean of about 0.2 and at most 2 here).
    const Difference d = Compare(*presented, FromBmp(bmp));
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LE(d.largest, 4);
    // The paused picture stays on screen.
    EXPECT_TRUE(graph_->IsPaused());
}

TEST_F(PausedChannel, AJpegSnapshotDecodesToThePresentedPicture) {
    const fs::path file = ScratchFolder() / "paused.jpg";
    fs::remove(file);
    const auto presented = Snapshot(file, true);
    ASSERT_TRUE(presented.has_value());
    const std::vector<uint8_t> jpeg = ReadFile(file);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8); // start of image
    QImage decoded;
    ASSERT_TRUE(decoded.load(QString::fromStdString(file.string()), "JPEG"));
    ASSERT_EQ(decoded.width(), 352);
    ASSERT_EQ(decoded.height(), 288);
    // JPEG at the encoder's default quality: small errors everywhere, larger at edges (a
    // mean of about 3 here; a picture five frames away differs by about 14).
    const Difference byQt = Compare(*presented, FromQImage(decoded));
    EXPECT_LT(byQt.mean, 5.0);
    const Picture byFfmpeg = DecodedByFfmpeg(file, 352, 288);
    ASSERT_FALSE(byFfmpeg.rgb.empty()) << "ffmpeg could not decode " << file;
    EXPECT_LT(Compare(*presented, byFfmpeg).mean, 5.0);
    // Both decoders read the frame the stamp says.
    EXPECT_TRUE(Stamp(byFfmpeg).has_value() && Stamp(byFfmpeg)->frame == 25);
}

TEST_F(PausedChannel, AFileThatCannotBeCreatedIsToldAndNothingWritten) {
    const fs::path file = ScratchFolder() / "missing-folder" / "paused.bmp";
    ASSERT_TRUE(Snapshot(file, false).has_value());
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !messages_.messages().empty(); },
                                       test_support::kDeadlineMs));
    EXPECT_NE(messages_.messages()[0].text.find("Failed to create the snapshot file"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(graph_->mSnapshotPath.has_value());
}

TEST(SnapshotRequests, OnlyTheLastRequestBeforeAFrameIsWritten) {
    WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
    MessageRecorder messages;
    DialogWindow dialog;
    GraphPtr graph = OpenInPane(dialog, dialog.AddPane(352, 288), Wide(CifRecording().Video(1)));
    const fs::path first = ScratchFolder() / "first.jpg";
    const fs::path second = ScratchFolder() / "second.bmp";
    fs::remove(first);
    fs::remove(second);
    // Stopped: no frame flows until the graph pauses.
    graph->RequestJpegSnapshot(Wide(first));
    graph->RequestBmpSnapshot(Wide(second));
    graph->SetCurrentPosition(2.0);
    graph->Pause();
    ASSERT_TRUE(WaitForPicture(*graph, 0, ShowsFrame(50)).has_value());
    EXPECT_FALSE(fs::exists(first));
    const std::vector<uint8_t> bmp = ReadFile(second);
    ASSERT_EQ(bmp.size(), 54u + 352 * 3 * 288);
    EXPECT_EQ(bmp[0], 'B');
    const auto stamp = Stamp(FromBmp(bmp));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->frame, 50);
    EXPECT_TRUE(messages.messages().empty());
}

} // namespace
