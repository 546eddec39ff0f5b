// Preparing a recording: played directly with at most one media stream, else split into
// a work folder of its own; every container error shown as its message; a work folder
// that cannot be made.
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

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::wstring Wide(const fs::path& path) {
    return media::Utf8ToWide(path.string());
}

} // namespace

TEST(PrepareRecording, SplitOrPlayedDirectly) {
    struct Case {
        const char* name;
        std::string options;
        bool split;
        std::set<std::string> files;
    };
    const std::set<std::string> four = {"Video1.qvr", "Video2.qvr", "Video3.qvr", "Video4.qvr"};
    std::set<std::string> withSound = four;
    withSound.insert("Audio1.wav");
    const Case cases[] = {
        {"one video stream, no audio", "--channels 1 --no-audio", false, {}},
        {"audio alone", "--channels 0 --audio", false, {}},
        {"one audio and one video stream", "--channels 1 --audio", true, withSound},
        {"four channels and audio", "--channels 4 --audio", true, withSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path recording = Recording(std::string("prepare-") + std::to_string(&c - cases),
                                             c.options + " " + kSmall);
        PlayerWindow window;
        auto& dialog = window.dialog();
        const std::wstring result = dialog.PrepareRecording(Wide(recording)).path;
        EXPECT_TRUE(window.Messages().empty());
        const std::vector<fs::path> folders = WorkFolders();
        if (!c.split) {
            EXPECT_EQ(result, Wide(recording));
            EXPECT_TRUE(folders.empty()) << "no folder is made";
            EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
            continue;
        }
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(result, Wide(folders[0]));
        EXPECT_TRUE(
            std::regex_match(folders[0].filename().string(), std::regex("tempFile[0-9]{14}")))
            << folders[0];
        ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(dialog).size(), 1u);
        EXPECT_EQ(PlayerDialogTestAccess::WorkFolders(dialog)[0], result);
        EXPECT_EQ(Names(folders[0]), c.files);
        dialog.CloseAllSets();
        EXPECT_TRUE(WorkFolders().empty());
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

// Every container error gives its message; the recording comes back as given and no
// work folder is left.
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

// The work folders' parent cannot be made: "Create Dir error!" for it and for the work
// folder; the recording is then played as it is.
TEST(PrepareRecording, CreateDirError) {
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
        testing::internal::CaptureStdout();
        const std::wstring result = window.dialog().PrepareRecording(Wide(recording)).path;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, Wide(recording));
        EXPECT_EQ(window.Messages(),
                  (std::vector<std::string>{"Create Dir error!", "Create Dir error!"}));
        EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(window.dialog()).empty());
        EXPECT_FALSE(fs::exists(nowhere)) << "nothing is made through the link";

        // Through the window: the messages, then the recording plays directly.
        window.ClearMessages();
        window.Load({recording});
        EXPECT_EQ(window.Messages(),
                  (std::vector<std::string>{"Create Dir error!", "Create Dir error!"}));
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(window.dialog()), 0);
        EXPECT_EQ(window.dialog().Playback().ChannelMask(), 1);
    }
    fs::remove(WorkRoot());
}

// Two splits in the same second get folders of their own; neither replaces the other's
// files.
TEST(PrepareRecording, SecondSplitInTheSameSecondGetsItsOwnFolder) {
    const fs::path recording =
        Recording("prepare-2", std::string("--channels 1 --audio ") + kSmall);
    PlayerWindow window;
    auto& dialog = window.dialog();
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        const std::wstring first = dialog.PrepareRecording(Wide(recording)).path;
        const std::wstring second = dialog.PrepareRecording(Wide(recording)).path;
        ASSERT_NE(first, Wide(recording));
        ASSERT_NE(second, Wide(recording));
        EXPECT_NE(first, second);
        EXPECT_TRUE(window.Messages().empty());
        const std::string a = fs::path(media::WideToUtf8(first)).filename().string();
        const std::string b = fs::path(media::WideToUtf8(second)).filename().string();
        sameSecond = b.rfind(a, 0) == 0;
        if (sameSecond) {
            EXPECT_EQ(b, a + "-2");
        }
        for (const std::wstring& folder : {first, second}) {
            EXPECT_EQ(Names(media::WideToUtf8(folder)).size(), 5u);
        }
        EXPECT_EQ(ReadBytes(media::WideToUtf8(first) + "/Video1.qvr"),
                  ReadBytes(media::WideToUtf8(second) + "/Video1.qvr"));
        EXPECT_EQ(PlayerDialogTestAccess::WorkFolders(dialog),
                  (std::vector<std::wstring>{first, second}));
        dialog.CloseAllSets();
        EXPECT_TRUE(WorkFolders().empty());
    }
    EXPECT_TRUE(sameSecond) << "no two splits landed in the same second";
}

// A recording cut short by a power loss, even by its last byte only, is split up to its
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
    }
}
