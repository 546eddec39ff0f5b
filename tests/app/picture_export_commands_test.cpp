// The snapshot and export commands of the window: every checked channel's own graph
// (the channel-to-slot rule, also when channel 1 is missing), a picture file of its own
// for each, and one AVI per checked channel, pass after pass.
#include "app_environment.h"
#include "command.h"

#include "engine_support.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

// Compares the extension exactly, dot included. A folder that does not exist yet sets the error
// code instead of throwing and gives an empty list, so a wait can poll before the first file is
// written.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    // A directory iterator promises no order. Sorting lets the tests rely on the first entry and
    // compare the names with the order in a message.
    std::sort(files.begin(), files.end());
    return files;
}

// A 24-bit bottom-up BMP as a picture, top row first.
std::optional<engine_test::Picture> ReadBmp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // 54 bytes are the 14-byte file header and the 40-byte info header. The size is tested first,
    // so a missing or empty file, which reads as no bytes, never reaches b[0].
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return std::nullopt;
    }
    // Width and height are stored low byte first, at offsets 18 and 22. Only offsets the size test
    // above has covered may be passed in.
    const auto le32 = [&](size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    engine_test::Picture picture;
    picture.width = le32(18);
    picture.height = le32(22);
    // Stored rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as
    // 16, while 352 pixels take 1056 and need no padding.
    const size_t row = (static_cast<size_t>(picture.width) * 3 + 3) / 4 * 4;
    // A file still being written has its header but not all its rows. Giving nothing for it is
    // what lets the snapshot test wait until each file is whole.
    if (b.size() < 54 + row * picture.height) {
        return std::nullopt;
    }
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        // The last stored row is the top of the picture: with a height of 288, y = 0 reads stored
        // row 287 and y = 287 reads row 0.
        const uint8_t* source = &b[54 + row * (picture.height - 1 - y)];
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* pixel = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            // The file stores blue, green, red; the picture wants red, green, blue, so the outer
            // two bytes change places.
            pixel[0] = source[x * 3 + 2];
            pixel[1] = source[x * 3 + 1];
            pixel[2] = source[x * 3];
        }
    }
    return picture;
}

// Gives one line per stream, the codec name and then the number of frames, such as "mpeg4,50". The
// frames are counted by reading the file through, not taken from its header.
std::string Probe(const fs::path& file) {
    return test_support::RunCommand("ffprobe -v error -count_frames -show_entries "
                                    "stream=codec_name,nb_read_frames -of csv=p=0 " +
                                    test_support::ShellQuoted(file.string()))
        .output;
}

class PictureAndExportCommands : public ::testing::Test {
protected:
    // The tests count the files in the folder, so pictures left by an earlier test or run must go
    // first.
    void SetUp() override { fs::remove_all(Pictures()); }
    // Where snapshots go: Quenlo/ in the user's pictures folder ($XDG_PICTURES_DIR).
    static fs::path Pictures() { return ScratchFolder() / "pictures" / "Quenlo"; }
    // The handlers set by the export tests hold references to a test's local folder, so none may
    // outlive its test.
    void TearDown() override { ui::SetSaveFileHandler({}); }
};

} // namespace

TEST_F(PictureAndExportCommands, SnapshotsTakeEachCheckedChannelsOwnPicture) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(6)});
    // In the mask below, bit 0 stands for channel 1: 0b1110 leaves it out, so slot 0 holds channel
    // 2. A snapshot that took the slot number for the channel would be named wrongly.
    const auto split = SplitRecording(FourChannelRecording(6));
    // Channel 1 missing: channels 2-4 sit in slots 0-2.
    OpenHandBuiltSet(window, 0b1110,
                     {split / "Video2.qvr", split / "Video3.qvr", split / "Video4.qvr"});
    window.Click(IDC_PAUSE);
    // Pausing takes effect in the graphs some time after the click, so the snapshot waits for the
    // first and the last used slot to report it.
    ASSERT_TRUE(WaitUntil([&] {
        return dialog.Playback().Slot(0)->IsPaused() && dialog.Playback().Slot(2)->IsPaused();
    }));
    window.Command(IDC_SNAPSHOT_BMP);
    // Each channel's streaming thread writes its file: wait until all three are whole.
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = FilesIn(Pictures(), ".bmp");
        return files.size() == 3 && std::all_of(files.begin(), files.end(), [](const auto& f) {
                   return ReadBmp(f).has_value();
               });
    }));
    ui::ProcessEventsFor(200); // room for a fourth file that must not come
    // Listed afresh, as the list inside the wait was taken before the extra time for a fourth
    // file.
    const auto files = FilesIn(Pictures(), ".bmp");
    ASSERT_EQ(files.size(), 3u) << "three channels in one second: three files";
    EXPECT_FALSE(fs::exists(ProgramFolder() / "Pic")) << "nothing beside the program";
    std::string names;
    for (const fs::path& file : files) {
        const auto picture = ReadBmp(file);
        ASSERT_TRUE(picture) << file;
        EXPECT_EQ(picture->width, 352);
        // The channel is read out of the picture itself, which makes it a check on the file name
        // that does not depend on the naming code.
        const auto stamp = engine_test::Stamp(*picture);
        ASSERT_TRUE(stamp) << file;
        // The name says the channel whose picture the file holds.
        const std::string name = file.filename().string();
        // The first 14 characters are the time stamp; what follows must be, for channel 2,
        // "_ch2.bmp".
        EXPECT_EQ(name.substr(14), "_ch" + std::to_string(stamp->channel) + ".bmp") << name;
        // Collected in sorted order, each name after a line break, to match the single message
        // that lists all the files.
        names += "\n" + name;
    }
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages().front(),
              "Snapshots saved in " + Pictures().string() + "/:" + names);

    window.Command(IDC_SNAPSHOT_JPEG);
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(Pictures(), ".jpg").size() == 3; }));
    // The count runs on from the bitmap snapshot: one message for each command, not one for each
    // file.
    EXPECT_EQ(window.Messages().size(), 2u);
}

TEST_F(PictureAndExportCommands, ExportWritesOneAviPerCheckedChannel) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(2)});
    window.Click(IDC_PAUSE);
    // A click toggles a box. All four channels start checked, so these two clicks leave 1 and 3.
    window.Click(IDC_CHANNEL2_CHECK);
    window.Click(IDC_CHANNEL4_CHECK);
    ASSERT_TRUE(window.Checked(IDC_CHANNEL1_CHECK));
    ASSERT_TRUE(window.Checked(IDC_CHANNEL3_CHECK));
    ASSERT_FALSE(window.Checked(IDC_CHANNEL2_CHECK));

    const fs::path folder = ScratchFolder() / "export";
    // An emptied folder is needed for the plain names expected below; a file left there would push
    // the export to a name ending in "-2".
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Answers in place of the save dialog. The name returned is only a base: "typed-name.avi"
    // becomes "typed-name_ch1.avi" and "typed-name_ch3.avi".
    ui::SetSaveFileHandler([&](const ui::SaveFileRequest& request) -> std::optional<std::string> {
        EXPECT_EQ(request.defaultExtension, "avi");
        EXPECT_EQ(request.initialName.size(), 14u) << "the time stamp";
        return (folder / "typed-name.avi").string();
    });
    window.Command(IDC_EXPORT_AVI);
    EXPECT_FALSE(PlayerDialogTestAccess::ExportProgress(dialog).Shown())
        << "work shows its progress only when long";
    const HMENU file = GetSubMenu(PlayerDialogTestAccess::FileMenu(dialog), FILE_MENU_POSITION);
    EXPECT_EQ(GetMenuState(file, IDC_EXPORT_AVI, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED)
        << "disabled while a pass runs";
    // Both must hold: no graph is at work and the menu offers the command again. The files are
    // counted only after that.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !PlayerDialogTestAccess::Export(dialog).graph &&
                   (GetMenuState(file, IDC_EXPORT_AVI, MF_BYCOMMAND) & MF_GRAYED) == 0;
        },
        test_support::kDeadlineMs));
    const auto avis = FilesIn(folder, ".avi");
    ASSERT_EQ(avis.size(), 2u);
    EXPECT_TRUE(fs::exists(folder / "typed-name_ch1.avi"));
    EXPECT_TRUE(fs::exists(folder / "typed-name_ch3.avi"));
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages().front(), "The AVI export is finished. 2 files in " +
                                             folder.string() +
                                             "/:\ntyped-name_ch1.avi\ntyped-name_ch3.avi");
    // Each channel of the 2 s recording holds 50 frames, read straight from it.
    EXPECT_EQ(dialog.Playback().Sets().front()->graphs[0]->mFileName,
              media::Utf8ToWide(FourChannelRecording(2).string()));
    const std::string channelFrames = "mpeg4,50\n";
    std::set<int> channels;
    for (const fs::path& avi : avis) {
        const std::string streams = Probe(avi);
        // Cuts the expected text at its line break, leaving "mpeg4,50" to be found anywhere in the
        // output, whichever stream is listed first.
        EXPECT_NE(streams.find(channelFrames.substr(0, channelFrames.find('\n'))),
                  std::string::npos)
            << avi << ": " << streams << " against the channel file's " << channelFrames;
        EXPECT_NE(streams.find("adpcm_ms"), std::string::npos) << avi << ": " << streams;
        // The picture is named "typed-name_ch1.avi.bmp", so its extension is .bmp and it does not
        // count as an export. The bgr24 format gives the 24-bit layout ReadBmp expects.
        const fs::path first = avi.string() + ".bmp";
        ASSERT_TRUE(RunCommand("ffmpeg -v error -y -i '" + avi.string() +
                               "' -frames:v 1 -pix_fmt bgr24 '" + first.string() + "'"));
        const auto picture = ReadBmp(first);
        ASSERT_TRUE(picture);
        const auto stamp = engine_test::Stamp(*picture);
        ASSERT_TRUE(stamp);
        channels.insert(stamp->channel);
    }
    // A set, so two files holding the same channel would leave one entry and fail here, even with
    // both names right.
    EXPECT_EQ(channels, (std::set<int>{1, 3}));

    // Again into the same folder: the files there are kept, the new ones take free names.
    window.Command(IDC_EXPORT_AVI);
    ASSERT_TRUE(WaitUntil([&] { return !PlayerDialogTestAccess::ExportProgress(dialog).Active(); },
                          test_support::kDeadlineMs));
    // The number goes after the channel and before the extension.
    EXPECT_TRUE(fs::exists(folder / "typed-name_ch1-2.avi"));
    EXPECT_TRUE(fs::exists(folder / "typed-name_ch3-2.avi"));
}

TEST_F(PictureAndExportCommands, AChannelThatCannotBeExportedIsReportedAndTheNextOneGoesOn) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(2)});
    window.Click(IDC_PAUSE);
    window.Click(IDC_CHANNEL2_CHECK);
    window.Click(IDC_CHANNEL4_CHECK);
    // Channel 1's source is gone (as if its recording had been taken away): its pass
    // cannot be built.
    dialog.Playback().Slot(0)->mFileName =
        media::Utf8ToWide((ScratchFolder() / "gone.qvr").string());

    const fs::path folder = ScratchFolder() / "export-after-failure";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ui::SetSaveFileHandler([&](const ui::SaveFileRequest&) -> std::optional<std::string> {
        return (folder / "x.avi").string();
    });
    window.Command(IDC_EXPORT_AVI);
    // Checked with no wait: the failed pass is reported before the command returns, while channel
    // 3 is still to be waited for.
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_NE(window.Messages().front().find("Channel 1"), std::string::npos);
    const HMENU file = GetSubMenu(PlayerDialogTestAccess::FileMenu(dialog), FILE_MENU_POSITION);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !PlayerDialogTestAccess::Export(dialog).graph &&
                   (GetMenuState(file, IDC_EXPORT_AVI, MF_BYCOMMAND) & MF_GRAYED) == 0;
        },
        test_support::kDeadlineMs));
    const auto avis = FilesIn(folder, ".avi");
    ASSERT_EQ(avis.size(), 1u) << "channel 3 exported all the same";
    EXPECT_EQ(avis.front().filename(), "x_ch3.avi");
    // The second message is the closing one, and it counts only the file that was written.
    ASSERT_EQ(window.Messages().size(), 2u);
    EXPECT_NE(window.Messages().back().find("1 file in"), std::string::npos)
        << window.Messages().back();
    EXPECT_NE(Probe(avis.front()).find("adpcm_ms"), std::string::npos);
}

// The export's progress window names the channel of the pass; Cancel stops the export,
// removes an unfinished file and says what was kept. (Exports of test recordings are
// over within half a second, so the window is asked to show at once.)
TEST_F(PictureAndExportCommands, ExportShowsItsProgressAndCancelStopsIt) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(6)});
    PlayerDialogTestAccess::ExportProgress(dialog).SetDelay(std::chrono::milliseconds(0));
    window.Click(IDC_PAUSE);
    const fs::path folder = ScratchFolder() / "export-cancelled";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ui::SetSaveFileHandler([&](const ui::SaveFileRequest&) -> std::optional<std::string> {
        return (folder / "long.avi").string();
    });
    window.Command(IDC_EXPORT_AVI);
    ASSERT_TRUE(PlayerDialogTestAccess::ExportProgress(dialog).Shown());
    const HWND progress = PlayerDialogTestAccess::ExportProgress(dialog).GetSafeHwnd();
    EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(progress, IDC_PROGRESS_TEXT)),
              "Exporting channel 1 to long_ch1.avi (1 of 4)");
    ASSERT_TRUE(PlayerDialogTestAccess::Export(dialog).graph) << "a pass runs";
    // Noted while the pass runs, because after the cancel this path tells whether the file was
    // removed or is the one kept.
    const fs::path running = media::WideToUtf8(PlayerDialogTestAccess::Export(dialog).output);
    SendMessage(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !PlayerDialogTestAccess::ExportProgress(dialog).Active(); },
                          test_support::kDeadlineMs));
    EXPECT_FALSE(PlayerDialogTestAccess::Export(dialog).graph);
    EXPECT_FALSE(PlayerDialogTestAccess::ExportProgress(dialog).Shown());
    ASSERT_FALSE(window.Messages().empty());
    const std::string said = window.Messages().back();
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins.
    EXPECT_EQ(said.rfind("The AVI export was cancelled", 0), 0u) << said;
    // The pass that ran either finished (kept, and named) or was cut (removed).
    const auto avis = FilesIn(folder, ".avi");
    ASSERT_LE(avis.size(), 1u) << "no further pass starts";
    if (avis.empty()) {
        EXPECT_FALSE(fs::exists(running));
    } else {
        EXPECT_EQ(avis.front(), running);
        EXPECT_NE(said.find("long_ch1.avi"), std::string::npos) << said;
    }
    // Keeps handling events a little longer, so that a pass wrongly started after the cancel would
    // have time to add a file and change the count.
    ui::ProcessEventsFor(300);
    EXPECT_EQ(FilesIn(folder, ".avi").size(), avis.size());
}
