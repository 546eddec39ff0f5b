// The window reads a recording straight from it: opening writes nothing (no work folder,
// nothing under the data folders), each channel and the sound stand where the split would
// have put them on the time line, with or without audio/video synchronisation; the check
// walk reads the recording through after the first pictures and tells a broken packet
// with the split's message while the pictures go on; a broken header is told on opening;
// closing leaves nothing behind and the recording as it was.
#include "app_environment.h"
#include "player_dialog_access.h"

#include "command.h"
#include "engine_support.h"
#include "platform/media/wide_string.h"
#include "player/engine/dxgraph.h"
#include "player/engine/recording_check.h"
#include "player/resources/resource_ids.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

constexpr size_t kPacket = 32768;
constexpr const char* kStaggered = "--channels 4 --audio --fps 25 --gop 25 --seconds 6 "
                                   "--start-frames 20,70,40,90";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file under the program's data and state folders.
std::vector<fs::path> FilesWritten() {
    std::vector<fs::path> files;
    for (const fs::path& root : {ScratchFolder() / "data", ScratchFolder() / "state"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_directory()) {
                files.push_back(it->path());
            }
        }
    }
    return files;
}

struct SplitOutcome {
    int status = 0;
    std::string error;                    // "QVR_ERROR_..." when it failed
    std::map<std::string, double> starts; // by file name
};

// What quenlo-split does with the recording, as the window splits it.
SplitOutcome Split(const fs::path& recording, bool sync) {
    const fs::path folder = ScratchFolder() / "oracle-split";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto run = test_support::RunCommand(test_support::ShellQuoted(QUENLO_SPLIT) +
                                              (sync ? " --sync" : " --no-sync") + " --json " +
                                              test_support::ShellQuoted(recording.string()) + " " +
                                              test_support::ShellQuoted(folder.string()) + " 2>&1");
    SplitOutcome outcome;
    outcome.status = run.status;
    std::smatch match;
    if (std::regex_search(run.output, match, std::regex(R"((QVR_ERROR_[A-Z_]+))"))) {
        outcome.error = match[1];
    }
    const std::regex line(R"re("path":"[^"]*/([^"/]+)".*"frames":([0-9]+).*"start":([0-9.]+))re");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end;
         ++it) {
        if ((*it)[2] != "0") {
            outcome.starts[(*it)[1]] = std::stod((*it)[3]);
        }
    }
    fs::remove_all(folder);
    return outcome;
}

bool AllPanesShowAPicture(CPelvorMediaPlayerDlg& dialog, int count) {
    for (int slot = 0; slot < count; ++slot) {
        CDXGraph* graph = dialog.Playback().Slot(slot);
        if (!graph || engine_test::PresentedCount(*graph) <= 0) {
            return false;
        }
    }
    return true;
}

class ReadStraight : public testing::TestWithParam<bool> {};

TEST_P(ReadStraight, OpeningWritesNothingAndEverySlotStandsWhereTheSplitPutsIt) {
    const bool sync = GetParam();
    SyncConfig config(sync);
    const fs::path recording = Recording("read-straight-staggered", kStaggered);
    const std::string before = ReadBytes(recording);
    const SplitOutcome split = Split(recording, sync);
    ASSERT_EQ(split.status, 0);
    double earliest = 1e9;
    for (const auto& [name, start] : split.starts) {
        earliest = std::min(earliest, start);
    }

    const std::vector<fs::path> written = FilesWritten();
    PlayerWindow window;
    window.Load({recording});
    auto& dialog = window.dialog();
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x0F);
    ASSERT_TRUE(WaitUntil([&] { return AllPanesShowAPicture(dialog, 4); }));
    EXPECT_EQ(FilesWritten(), written) << "nothing is written for playing";
    ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(dialog).size(), 1u);
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog)[0].empty());

    const std::string prefix = sync ? recording.stem().string() + "_Video" : "Video";
    const std::string suffix = sync ? ".asf" : ".qvr";
    for (int channel = 1; channel <= 4; ++channel) {
        const std::string name = prefix + std::to_string(channel) + suffix;
        ASSERT_TRUE(split.starts.count(name)) << name;
        CDXGraph* graph = dialog.Playback().Slot(channel - 1);
        EXPECT_NEAR(graph->mStartOffset, split.starts.at(name) - earliest, 0.0005) << name;
        EXPECT_EQ(graph->mFileName, media::Utf8ToWide(recording.string()));
    }
    CDXGraph* sound = dialog.Playback().RecordingAudioGraph();
    if (sync) {
        EXPECT_EQ(sound, nullptr) << "the sound plays in channel 1's graph";
        EXPECT_TRUE(PlaybackModel::CarriesSound(dialog.Playback().Slot(0)));
    } else {
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(sound->mStartOffset, split.starts.at("Audio1.wav") - earliest, 0.0005);
    }

    // The check walk found nothing to tell, and closing leaves nothing behind.
    ASSERT_TRUE(WaitUntil([&] {
        const RecordingCheck* check = PlayerDialogTestAccess::Check(dialog);
        return check && !check->Running();
    }));
    window.Command(ID_FILE_CLOSE_ALL);
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    EXPECT_EQ(PlayerDialogTestAccess::Check(dialog), nullptr);
    EXPECT_EQ(FilesWritten(), written);
    EXPECT_EQ(ReadBytes(recording), before) << "the recording is only read";
}

INSTANTIATE_TEST_SUITE_P(Sync, ReadStraight, testing::Bool(),
                         [](const auto& info) { return info.param ? "Sync" : "SeparateSound"; });

// A packet broken two thirds into the recording: the pictures come first, then the check
// walk tells the split's message with the file's name, and what reads plays on.
TEST(ReadStraightCheck, ABrokenPacketIsToldAfterTheFirstPicturesAndPlaybackGoesOn) {
    std::string bytes = ReadBytes(FourChannelRecording(6));
    uint64_t header = 0;
    std::memcpy(&header, bytes.data() + 16, 8);
    const uint64_t first = header + 50;
    const uint64_t packets = (bytes.size() - first) / kPacket;
    std::memset(&bytes[first + kPacket * (packets * 2 / 3)], 0xFF, kPacket);
    const fs::path broken = ScratchFolder() / "broken-packet.qvr";
    WriteBytes(broken, bytes);
    const SplitOutcome split = Split(broken, false);
    ASSERT_NE(split.status, 0);
    ASSERT_FALSE(split.error.empty());

    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({broken});
    ASSERT_EQ(dialog.Playback().ChannelMask(), 0x0F) << "the channels open";
    ASSERT_TRUE(WaitUntil([&] { return AllPanesShowAPicture(dialog, 4); }));
    ASSERT_TRUE(WaitUntil([&] { return !window.Messages().empty(); }));
    EXPECT_EQ(window.Messages(),
              std::vector<std::string>{"The QVR File Parse Error (" + split.error + ").....\n" +
                                       broken.string()});
    // The pictures before the broken packet go on playing.
    const LONG shown = engine_test::PresentedCount(*dialog.Playback().Slot(0));
    EXPECT_TRUE(WaitUntil(
        [&] { return engine_test::PresentedCount(*dialog.Playback().Slot(0)) > shown + 5; }));
    EXPECT_EQ(window.Messages().size(), 1u) << "told once";
}

// A header the split refuses is told as the window opens it, as before.
TEST(ReadStraightCheck, ABrokenHeaderIsToldOnOpening) {
    std::string bytes = ReadBytes(FourChannelRecording(6));
    // Minimum and maximum packet size differ.
    const uint32_t size = 32000;
    std::memcpy(&bytes[126], &size, 4);
    const fs::path broken = ScratchFolder() / "broken-header.qvr";
    WriteBytes(broken, bytes);
    const std::vector<fs::path> written = FilesWritten();
    PlayerWindow window;
    testing::internal::CaptureStdout();
    window.Load({broken});
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(window.Messages().empty());
    EXPECT_EQ(window.Messages().front(),
              "The QVR File Parse Error (QVR_ERROR_INVALID_VALUE).....\n" + broken.string());
    EXPECT_EQ(PlayerDialogTestAccess::Check(window.dialog()), nullptr) << "nothing to walk";
    EXPECT_EQ(FilesWritten(), written);
}

} // namespace
