// A camera that came on later than the reader's start scan reaches: the recording opens
// without it, and once the check walk meets its first picture the channel gets its box
// and pane, at the start the split gives its file, holding its first picture until its
// moment and showing the moment of the position past it. Closing before then leaves no
// late pane behind.
#include "app_environment.h"
#include "player_dialog_access.h"

#include "command.h"
#include "engine_support.h"
#include "player/engine/dxgraph.h"
#include "player/engine/recording_check.h"
#include "player/resources/resource_ids.h"

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <string>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
// A late channel's first key frame 20 s in, far past the scan of the start (the earliest
// start, the preroll and a few seconds); the others at once.
constexpr int kLateFrame = 500;

std::string LateOptions(int channel) {
    std::string frames;
    for (int c = 1; c <= 4; ++c) {
        frames += (c > 1 ? "," : "") + std::to_string(c == channel ? kLateFrame : 0);
    }
    return "--channels 4 --fps 25 --gop 25 --seconds 24 --start-frames " + frames;
}

// Where quenlo-split puts each file it writes pictures into, by name.
std::map<std::string, double> SplitStarts(const fs::path& recording) {
    const fs::path folder = ScratchFolder() / "late-split";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto run =
        test_support::RunCommand(test_support::ShellQuoted(QUENLO_SPLIT) + " --no-sync --json " +
                                 test_support::ShellQuoted(recording.string()) + " " +
                                 test_support::ShellQuoted(folder.string()) + " 2>&1");
    std::map<std::string, double> starts;
    const std::regex line(R"re("path":"[^"]*/([^"/]+)".*"frames":([0-9]+).*"start":([0-9.]+))re");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end;
         ++it) {
        if (run.status == 0 && (*it)[2] != "0") {
            starts[(*it)[1]] = std::stod((*it)[3]);
        }
    }
    fs::remove_all(folder);
    return starts;
}

// The frame channel `channel`'s pane presents, when it is that channel's.
std::optional<int> PaneFrame(CPelvorMediaPlayerDlg& dialog, int channel) {
    CDXGraph* graph = dialog.Playback().ShownGraph(channel);
    if (!graph) {
        return std::nullopt;
    }
    auto picture = engine_test::PresentedPicture(*graph);
    auto stamp = picture ? engine_test::Stamp(*picture) : std::nullopt;
    if (!stamp || stamp->channel != channel) {
        return std::nullopt;
    }
    return stamp->frame;
}

// Every shown channel's pane presents the picture due at `position`, give or take one.
bool AllShowTheMoment(CPelvorMediaPlayerDlg& dialog, double position, std::string* shown) {
    const int due = static_cast<int>(std::floor(position * kFps + 0.5));
    bool all = true;
    shown->clear();
    for (int channel = 1; channel <= 4; ++channel) {
        const std::optional<int> frame = PaneFrame(dialog, channel);
        *shown += " " + std::to_string(frame.value_or(-1));
        all = all && frame && std::abs(*frame - due) <= 1;
    }
    *shown = "due " + std::to_string(due) + ", shown" + *shown;
    return all;
}

// The late channel: the last one, or one below others (their slots move up for it).
class LateChannel : public testing::TestWithParam<int> {};

TEST_P(LateChannel, OpensOnceTheCheckMeetsItAndShowsItsRecordedMoments) {
    const int channel = GetParam();
    const auto bit = static_cast<uint8_t>(1u << (channel - 1));
    const std::string video = "Video" + std::to_string(channel) + ".qvr";
    const fs::path recording =
        Recording("late-channel-" + std::to_string(channel), LateOptions(channel));
    const auto starts = SplitStarts(recording);
    const std::string early = channel == 1 ? "Video2.qvr" : "Video1.qvr";
    ASSERT_TRUE(starts.count(early) && starts.count(video)) << "the split writes its pictures";
    const double lateStart = starts.at(video) - starts.at(early);
    ASSERT_NEAR(lateStart, double(kLateFrame) / kFps, 0.0005);

    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({recording});
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x0F & ~bit) << "it begins past the start scan";

    // The walk meets it long before the playing position does (it began 20 s in): its box
    // comes on checked, its graph on the recording's time line where the split puts its
    // file, holding its first picture.
    ASSERT_TRUE(WaitUntil([&] { return dialog.Playback().ChannelMask() == 0x0F; }));
    EXPECT_TRUE(window.Checked(IDC_CHANNEL1_CHECK + channel - 1));
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_CHANNEL1_CHECK + channel - 1); }));
    CDXGraph* late = dialog.Playback().ShownGraph(channel);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late, dialog.Playback().Slot(channel - 1));
    EXPECT_NEAR(late->mStartOffset, lateStart, 0.0005);
    EXPECT_TRUE(dialog.Playback().IsPlaying());
    ASSERT_LT(dialog.Playback().Position(), lateStart - 1);
    EXPECT_TRUE(WaitUntil([&] { return PaneFrame(dialog, channel) == kLateFrame; }))
        << "before its moment it holds its first picture";

    // Paused past its start, its pane shows the picture of that moment, as the others do.
    window.Click(IDC_PAUSE);
    window.DragBarTo(900);
    const double position = dialog.Playback().Position();
    ASSERT_GT(position, lateStart + 0.5);
    std::string shown;
    EXPECT_TRUE(WaitUntil([&] { return AllShowTheMoment(dialog, position, &shown); }))
        << "at " << position << ": " << shown;

    // And it plays on with them from there.
    window.Click(IDC_PLAY);
    EXPECT_NE(dialog.Playback().PlayingSlots() & bit, 0);
    const int due = static_cast<int>(std::floor(position * kFps + 0.5));
    EXPECT_TRUE(WaitUntil([&] { return PaneFrame(dialog, channel) > due + 5; }));
}

INSTANTIATE_TEST_SUITE_P(Channel, LateChannel, testing::Values(4, 2),
                         [](const auto& info) { return "Channel" + std::to_string(info.param); });

// A two-camera recording whose second camera came on late opens in the single pane;
// when the second joins, the window shows the four panes with their numbers.
TEST(LateChannelAlone, TheSinglePaneBecomesFourPanesWithTheirNumbers) {
    const fs::path recording = Recording(
        "late-second-camera", "--channels 2 --fps 25 --gop 25 --seconds 24 --start-frames 0," +
                                  std::to_string(kLateFrame));
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({recording});
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x01);
    EXPECT_TRUE(window.Visible(IDC_VIDEO_AREA));
    EXPECT_FALSE(window.Visible(IDC_CHANNEL1_NUMBER));

    ASSERT_TRUE(WaitUntil([&] { return dialog.Playback().ChannelMask() == 0x03; }));
    EXPECT_FALSE(window.Visible(IDC_VIDEO_AREA));
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_TRUE(window.Visible(IDC_CHANNEL1_PANE + channel - 1)) << "pane " << channel;
        EXPECT_TRUE(window.Visible(IDC_CHANNEL1_NUMBER + channel - 1)) << "number " << channel;
    }
    EXPECT_TRUE(WaitUntil([&] { return PaneFrame(dialog, 1).has_value(); }))
        << "channel 1 goes on in its own pane";
}

TEST(LateChannelClosed, ClosingBeforeItBeginsLeavesNoLatePane) {
    const fs::path recording = Recording("late-channel-4", LateOptions(4));
    const fs::path other =
        Recording("three-channels", "--channels 3 --fps 25 --gop 25 --seconds 4");
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({recording});
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x07);
    // Closed as soon as the walk set off, and another recording opened: whatever the walk
    // of the first had met is not told to the second.
    ASSERT_TRUE(WaitUntil([&] { return PlayerDialogTestAccess::Check(dialog) != nullptr; }));
    window.Command(ID_FILE_CLOSE_ALL);
    EXPECT_EQ(PlayerDialogTestAccess::Check(dialog), nullptr);
    EXPECT_TRUE(dialog.Playback().Sets().empty());
    EXPECT_FALSE(window.Checked(IDC_CHANNEL1_CHECK + 3));

    window.Load({other});
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x07);
    ASSERT_TRUE(WaitUntil([&] {
        const RecordingCheck* check = PlayerDialogTestAccess::Check(dialog);
        return check && !check->Running();
    }));
    EXPECT_EQ(dialog.Playback().ChannelMask(), 0x07);
    EXPECT_EQ(dialog.Playback().Slot(3), nullptr);
    EXPECT_FALSE(window.Checked(IDC_CHANNEL1_CHECK + 3));
    EXPECT_FALSE(window.Enabled(IDC_CHANNEL1_CHECK + 3));
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
}

} // namespace
