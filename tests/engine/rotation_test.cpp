// Turning a channel's picture: RotateRight/RotateLeft on a playing graph, the presented
// frames against the upright picture, and the value kept in Rotate.ini.
#include "player/engine/dxgraph.h"
#include "player/engine/rotation_setting.h"

#include "command.h"
#include "engine_environment.h"
#include "engine_support.h"
#include "platform/ui/application.h"
#include "velmora/rotation_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

std::string RotateIniWith(int32_t mode) {
    return "[PelvorMediaPlayer]\nRotation=" + std::to_string(mode) + "\n";
}

class Rotation : public ::testing::Test {
protected:
    void Open() {
        pane_ = dialog_.AddPane(400, 400);
        graph_ = OpenInPane(dialog_, pane_, Wide(CifRecording().Video(1)));
        ASSERT_TRUE(messages_.messages().empty()) << messages_.Texts()[0];
    }

    // Paused at 1 s: the picture as presented, checked to be frame 25 turned by `mode`.
    Picture PausedAtOneSecond(int32_t mode) {
        graph_->Pause();
        graph_->SetCurrentPosition(1.0);
        const bool swaps = RotationSwapsDimensions(mode);
        auto shown = WaitForPicture(*graph_, 0, [&](const Picture& p) {
            auto stamp = Stamp(Unturned(p, mode));
            return p.width == (swaps ? 288 : 352) && p.height == (swaps ? 352 : 288) && stamp &&
                   stamp->frame == 25 && stamp->channel == 1;
        });
        EXPECT_TRUE(shown.has_value()) << "mode " << mode;
        return shown.value_or(Picture{});
    }

    MessageRecorder messages_;
    DialogWindow dialog_;
    HWND pane_ = nullptr;
    GraphPtr graph_;
};

TEST_F(Rotation, RightStepsWhilePlayingTurnThePictureAndComeBackAfterFour) {
    WriteRotateIni(RotateIniWith(0));
    Open();
    const Picture upright = PausedAtOneSecond(RotationNone);
    for (int32_t step = 1; step <= 4; ++step) {
        graph_->Run();
        ASSERT_TRUE(WaitForState(*graph_, &CDXGraph::IsRunning));
        ui::ProcessEventsFor(300);

        graph_->RotateRight();
        const int32_t mode = step % 4;
        EXPECT_EQ(StoredRotationText(), std::to_string(mode));
        EXPECT_TRUE(WaitForState(*graph_, &CDXGraph::IsStopped)) << "left stopped";
        ASSERT_TRUE(graph_->SetDisplayWindow(pane_));

        // Playing again shows turned pictures of the running stream.
        graph_->Run();
        const bool swaps = RotationSwapsDimensions(mode);
        EXPECT_TRUE(WaitForPicture(*graph_, 0,
                                   [&](const Picture& p) {
                                       return p.width == (swaps ? 288 : 352) &&
                                              Stamp(Unturned(p, mode));
                                   })
                        .has_value())
            << "mode " << mode;

        // Pixel for pixel, the upright picture turned.
        const Picture turned = PausedAtOneSecond(mode);
        EXPECT_EQ(Unturned(turned, mode).rgb, upright.rgb) << "mode " << mode;
    }
}

// The engine benchmark gives ffmpeg the chain's work as its conversion to BGRA with the
// same libswscale settings followed by transpose=clock: that must be the picture the chain
// shows, byte for byte.
TEST_F(Rotation, AQuarterTurnShowsFfmpegsConversionThenClockwiseTranspose) {
    WriteRotateIni(RotateIniWith(Rotation90));
    Open();
    const Picture shown = PausedAtOneSecond(Rotation90);
    ASSERT_EQ(shown.width, 288);
    const auto ffmpeg = test_support::RunCommand(
        "ffmpeg -nostdin -v error -i " + test_support::ShellQuoted(CifRecording().Video(1)) +
        " -frames:v 40 -vf format=bgra,transpose=clock -sws_flags bilinear -f rawvideo -");
    ASSERT_EQ(ffmpeg.status, 0);
    const size_t frameBytes = size_t{288} * 352 * 4;
    ASSERT_EQ(ffmpeg.output.size(), 40 * frameBytes);
    int matched = 0;
    for (size_t at = 0; at < ffmpeg.output.size(); at += frameBytes) {
        Picture turned;
        turned.width = 288;
        turned.height = 352;
        for (size_t i = at; i < at + frameBytes; i += 4)
            turned.rgb.insert(turned.rgb.end(),
                              {uint8_t(ffmpeg.output[i + 2]), uint8_t(ffmpeg.output[i + 1]),
                               uint8_t(ffmpeg.output[i])});
        const auto stamp = Stamp(Unturned(turned, Rotation90));
        if (stamp && stamp->frame == 25) {
            ++matched;
            EXPECT_EQ(turned.rgb, shown.rgb);
        }
    }
    EXPECT_EQ(matched, 1);
}

TEST_F(Rotation, FlipModesFromRotateIniStepIntoTheQuarterTurns) {
    struct Case {
        int32_t stored;
        bool right;
        int32_t after;
    };
    const Case cases[] = {
        {FlipHorizontal, false, FlipVertical}, {FlipHorizontal, true, RotationNone},
        {FlipDiagonal, false, FlipHorizontal}, {FlipVertical, false, Rotation270},
        {Rotation180, false, Rotation90},      {RotationNone, false, Rotation270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored) + (c.right ? " right" : " left"));
        WriteRotateIni(RotateIniWith(c.stored));
        Open();
        PausedAtOneSecond(c.stored);
        c.right ? graph_->RotateRight() : graph_->RotateLeft();
        EXPECT_EQ(StoredRotationText(), std::to_string(c.after));
        ASSERT_TRUE(graph_->SetDisplayWindow(pane_));
        PausedAtOneSecond(c.after);
        graph_.reset();
    }
}

// A value that is no mode (edited by hand, or written by something else) is read as
// upright, so recordings keep their picture; the next step writes a mode again.
TEST_F(Rotation, AStoredValueThatIsNoModeReadsAsUprightAndTheNextStepMendsIt) {
    for (const char* text : {"7", "-1", "99999999999", "0x10", "two"}) {
        SCOPED_TRACE(text);
        WriteRotateIni(std::string("[PelvorMediaPlayer]\nRotation=") + text + "\n");
        Open();
        PausedAtOneSecond(RotationNone);
        graph_->RotateRight();
        EXPECT_EQ(StoredRotationText(), "1");
        ASSERT_TRUE(graph_->SetDisplayWindow(pane_));
        PausedAtOneSecond(Rotation90);
        graph_.reset();
    }
    EXPECT_TRUE(messages_.messages().empty());
}

// The setting lives in the user's settings folder; a Rotate.ini an earlier version left
// in the current directory is read until that folder has one, and is left as it was.
TEST_F(Rotation, ARotateIniInTheCurrentDirectoryIsReadUntilTheSettingsFolderHasOne) {
    fs::remove(RotateIniPath());
    const std::string legacy = RotateIniWith(Rotation180);
    std::ofstream(kLegacyRotateIniPath, std::ios::trunc) << legacy;
    Open();
    PausedAtOneSecond(Rotation180);
    graph_->RotateRight();
    EXPECT_EQ(StoredRotationText(), "3");
    EXPECT_EQ(RotateIniPath(), (ScratchFolder() / "config" / "quenlo" / "Rotate.ini").string());
    std::ifstream in(kLegacyRotateIniPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), legacy);
    graph_.reset();

    Open(); // the settings folder's value now
    PausedAtOneSecond(Rotation270);
    graph_.reset();
    fs::remove(kLegacyRotateIniPath);
}

// Where the setting cannot be written the user is told, once, not at every step of
// every channel; the picture still turns.
TEST_F(Rotation, ARotateIniThatCannotBeWrittenIsToldOnce) {
    const fs::path folder = fs::path(RotateIniPath()).parent_path();
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the settings folder would be";
    ASSERT_TRUE(fs::is_regular_file(folder));
    Open();
    PausedAtOneSecond(RotationNone);
    graph_->RotateRight();
    graph_->RotateRight();
    ASSERT_EQ(messages_.Texts().size(), 1u);
    EXPECT_NE(messages_.Texts()[0].find(RotateIniPath()), std::string::npos)
        << messages_.Texts()[0];
    ASSERT_TRUE(graph_->SetDisplayWindow(pane_));
    PausedAtOneSecond(Rotation180);

    // Writable again: kept, and no more messages.
    fs::remove(folder);
    graph_->RotateRight();
    EXPECT_EQ(StoredRotationText(), "3");
    EXPECT_EQ(messages_.Texts().size(), 1u);
}

} // namespace
