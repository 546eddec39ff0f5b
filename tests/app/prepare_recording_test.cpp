// Preparing a recording: played as it is with at most one media stream, else read
// straight from it slot by slot, nothing written; every container error shown as its
// message, a broken header's on opening, a broken packet's once the window meets it.
#include "app_environment.h"

#include "platform/media/wide_string.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

constexpr const char* kSmall = "--fps 10 --gop 10 --width 176 --height 144 --seconds 2";

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

uint64_t Le64(const std::string& b, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(b[at + i]);
    }
    return value;
}

void Set32(std::string& b, size_t at, uint32_t value) {
    if (b.size() < at + 4) {
        ADD_FAILURE() << "no field at " << at;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Where the first data packet starts: after the header and the data object's 50 bytes.
size_t FirstPacket(const std::string& b) {
    return static_cast<size_t>(Le64(b, 16)) + 50;
}

// The stream number byte of the first payload of the first packet.
size_t FirstPayloadStreamByte(const std::string& b) {
    const size_t packet = FirstPacket(b);
    const uint8_t flags = static_cast<uint8_t>(b[packet]);
    const auto size = [](int type) { return type == 3 ? 4 : type; };
    size_t at =
        packet + 2 + size((flags >> 5) & 3) + size((flags >> 1) & 3) + size((flags >> 3) & 3) + 6;
    if (flags & 1) {
        ++at; // the payload flags of a packet with several payloads
    }
    return at;
}

std::vector<fs::path> WorkFolders() {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(WorkRoot(), error), end; !error && it != end; ++it) {
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::wstring Wide(const fs::path& path) {
    return media::Utf8ToWide(path.string());
}

} // namespace

TEST(PrepareRecording, ReadStraightOrPlayedDirectly) {
    struct Case {
        const char* name;
        std::string options;
        bool direct;
        uint8_t slots; // bit n: slot n (0 the sound alone, 1-4 the channels)
    };
    const Case cases[] = {
        {"one video stream, no audio", "--channels 1 --no-audio", false, 0},
        {"audio alone", "--channels 0 --audio", false, 0},
        {"one audio and one video stream", "--channels 1 --audio", true, 0x03},
        {"four channels and audio", "--channels 4 --audio", true, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path recording = Recording(std::string("prepare-") + std::to_string(&c - cases),
                                             c.options + " " + kSmall);
        PlayerWindow window;
        auto& dialog = window.dialog();
        const PreparedRecording prepared = dialog.PrepareRecording(Wide(recording));
        EXPECT_TRUE(window.Messages().empty());
        EXPECT_EQ(prepared.path, Wide(recording));
        EXPECT_FALSE(prepared.split);
        EXPECT_EQ(prepared.direct, c.direct);
        EXPECT_EQ(prepared.slots, c.slots);
        EXPECT_TRUE(WorkFolders().empty()) << "no folder is made";
        EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
    }
}

// Played directly through the window: an empty work folder entry, and closing deletes
// nothing, least of all the recording.
TEST(PrepareRecording, DirectlyPlayedRecordingLeavesNothingToDelete) {
    const fs::path recording =
        Recording("prepare-0", std::string("--channels 1 --no-audio ") + kSmall);
    PlayerWindow window;
    window.Load({recording});
    auto& dialog = window.dialog();
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
    ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(dialog).size(), 1u);
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog)[0].empty());
    EXPECT_EQ(dialog.Playback().ChannelMask(), 1);
    window.Command(32776); // Close All File
    EXPECT_TRUE(fs::exists(recording));
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
}

// Every container error of the header, or of a packet at the recording's start, gives its
// message as the recording is prepared; the recording comes back to be played as it is,
// and no work folder is left. (A packet broken further on is told by the check walk:
// read_straight_test.cpp.)
TEST(PrepareRecording, ContainerErrorsGiveTheirMessages) {
    const std::string bytes =
        ReadBytes(Recording("prepare-2", std::string("--channels 1 --audio ") + kSmall));
    struct Case {
        const char* name;
        std::function<std::string(std::string)> make;
        const char* code;
    };
    const Case cases[] = {
        {"packets of 65536 bytes",
         [](std::string b) {
             Set32(b, 122, 65536);
             Set32(b, 126, 65536);
             return b;
         },
         "QVR_ERROR_INVALID_PACKET_SIZE"},
        {"minimum and maximum packet size differ",
         [](std::string b) {
             Set32(b, 126, 32000);
             return b;
         },
         "QVR_ERROR_INVALID_VALUE"},
        {"header size beyond the header",
         [](std::string b) {
             Set32(b, 16, static_cast<uint32_t>(Le64(b, 16) + 1000));
             return b;
         },
         "QVR_ERROR_INVALID_VALUE"},
        {"empty file", [](std::string) { return std::string(); }, "QVR_ERROR_EOF"},
        {"header cut short", [](std::string b) { return b.substr(0, 300); }, "QVR_ERROR_EOF"},
        {"bytes whose header size does not fit", [](std::string) { return std::string(2000, 'q'); },
         "QVR_ERROR_INVALID_LENGTH"},
        {"first packet garbled",
         [](std::string b) {
             std::memset(b.data() + FirstPacket(b), 0xFF, 32768);
             return b;
         },
         "QVR_ERROR_INVALID_VALUE"},
        {"stream number 6",
         [](std::string b) {
             const size_t at = FirstPayloadStreamByte(b);
             b[at] = static_cast<char>((b[at] & 0x80) | 6);
             return b;
         },
         "QVR_ERROR_INVALID_STREAM_NUMBER"},
        {"stream number 0",
         [](std::string b) {
             const size_t at = FirstPayloadStreamByte(b);
             b[at] = static_cast<char>(b[at] & 0x80);
             return b;
         },
         "QVR_ERROR_INVALID_STREAM_NUMBER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = ScratchFolder() / "broken.qvr";
        WriteBytes(file, c.make(bytes));
        PlayerWindow window;
        testing::internal::CaptureStdout();
        const std::wstring result = window.dialog().PrepareRecording(Wide(file)).path;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, Wide(file));
        const std::string message =
            std::string("The QVR File Parse Error (") + c.code + ").....\n" + file.string();
        EXPECT_EQ(window.Messages(), std::vector<std::string>{message});
        EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(window.dialog()).empty());
        EXPECT_TRUE(WorkFolders().empty()) << "a failed split leaves no folder";
    }

    // A file that has gone since it was listed.
    PlayerWindow window;
    const fs::path gone = ScratchFolder() / "gone.qvr";
    testing::internal::CaptureStdout();
    EXPECT_EQ(window.dialog().PrepareRecording(Wide(gone)).path, Wide(gone));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file " + gone.string() + "\n");
    EXPECT_EQ(window.Messages(),
              std::vector<std::string>{
                  "The QVR File Parse Error (QVR_ERROR_FAIL_OPEN_FILE).....\n" + gone.string()});
}

// Where the work folders of the split went, a file or a dead link: opening makes nothing
// there (nor through the link), tells nothing, and plays the recording read straight.
TEST(PrepareRecording, ABlockedWorkFolderPlaceDoesNotMatter) {
    const fs::path recording =
        Recording("prepare-2", std::string("--channels 1 --audio ") + kSmall);
    const fs::path nowhere = ScratchFolder() / "nowhere";
    struct Case {
        const char* name;
        std::function<void()> block;
    };
    const Case cases[] = {
        {"a file in its place", [] { WriteBytes(WorkRoot(), "not a folder"); }},
        {"a link to nowhere in its place",
         [&] { fs::create_directory_symlink(nowhere, WorkRoot()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(WorkRoot());
        c.block();
        PlayerWindow window;
        window.Load({recording});
        EXPECT_TRUE(window.Messages().empty());
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(window.dialog()), 0);
        EXPECT_EQ(window.dialog().Playback().ChannelMask(), 1);
        EXPECT_NE(window.dialog().Playback().RecordingAudioGraph(), nullptr);
        EXPECT_FALSE(fs::exists(nowhere)) << "nothing is made through the link";
    }
    fs::remove(WorkRoot());
}

// Preparing the same recording twice in a second (once a split each, into folders of
// their own): both read it straight, the same slots, and nothing is written.
TEST(PrepareRecording, PreparingTwiceWritesNothing) {
    const fs::path recording =
        Recording("prepare-2", std::string("--channels 1 --audio ") + kSmall);
    PlayerWindow window;
    auto& dialog = window.dialog();
    const PreparedRecording first = dialog.PrepareRecording(Wide(recording));
    const PreparedRecording second = dialog.PrepareRecording(Wide(recording));
    for (const PreparedRecording& prepared : {first, second}) {
        EXPECT_TRUE(prepared.direct);
        EXPECT_EQ(prepared.path, Wide(recording));
        EXPECT_EQ(prepared.slots, 0x03);
    }
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
    EXPECT_TRUE(WorkFolders().empty());
}

// A recording cut short by a power loss, even by its last byte only, is read up to its
// last whole packet and played in all its panes; the user is told once how much of it
// could be read.
TEST(PrepareRecording, ARecordingCutShortPlaysUpToItsLastWholePacket) {
    const std::string bytes = ReadBytes(FourChannelRecording(6));
    for (const size_t lost : {size_t{1}, bytes.size() / 2}) {
        SCOPED_TRACE(lost);
        const fs::path file = ScratchFolder() / "cut.qvr";
        WriteBytes(file, bytes.substr(0, bytes.size() - lost));
        PlayerWindow window;
        window.Load({file});
        ASSERT_EQ(window.Messages().size(), 1u);
        const std::string& told = window.Messages()[0];
        EXPECT_TRUE(told.starts_with("The recording ends early; 0:0")) << told;
        EXPECT_TRUE(told.ends_with(" of 0:06 could be read.")) << told;
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(window.dialog()), 0);
        EXPECT_EQ(window.dialog().Playback().ChannelMask(), 0xF);
        ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(window.dialog()).size(), 1u);
        EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(window.dialog())[0].empty());
    }
}
