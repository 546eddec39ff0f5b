// Building a file's graph: which files get the decoder and rotation chain, the duration
// from a recording's header, the large-picture counter, the running object table, and
// the messages shown when a piece of the chain is missing.
#include "player/engine/codec_download.h"
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/com/running_object_table.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cwchar>
#include <fstream>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

// Compared with the message text by equality, so every character counts, including the spelling,
// the space before the line break and the trailing space.
const std::string kCodecMessage = "It can't find any necessarity ffdshow codec, \n"
                                  "to connect ffdshow web and download the codec to install. ";

// The name may contain folders, which are created first. An existing copy is overwritten, so each
// call starts from the source's bytes even if an earlier round patched the same target. A failed
// copy throws and so fails the test.
fs::path CopyInto(const fs::path& from, const std::string& name) {
    const fs::path to = ScratchFolder() / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
}

// The found filter comes with a reference, which is given back here. After the release the pointer
// is only compared with null, never followed.
bool HasFilter(CDXGraph& graph, const wchar_t* name) {
    IBaseFilter* filter = FindFilter(graph, name);
    if (filter)
        filter->Release();
    return filter != nullptr;
}

// The address opened through the shell while it lives.
class OpenedUrls {
public:
    // The opener captures this object's address, so the object must stay where it was built: a
    // copy or a move would leave the opener writing to the old one. Returning true reports the
    // address as opened without starting a browser.
    OpenedUrls() {
        ui::SetUrlOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    // An empty function replaces the capturing one, so that no later call reaches the destroyed
    // list.
    ~OpenedUrls() { ui::SetUrlOpener({}); }
    std::vector<std::string> urls;
};

TEST(OpenFile, AChannelFileGetsTheDecoderAndRotationChain) {
    const ChannelFiles& files = CifRecording();
    MessageRecorder messages;
    // Declared before the graph, so it is destroyed after it: the window the graph was opened with
    // outlives the graph.
    DialogWindow dialog;
    GraphPtr graph = OpenInPane(dialog, nullptr, Wide(files.Video(1)));
    // The index is evaluated only when the expectation fails, which is when the list has at least
    // one entry.
    EXPECT_TRUE(messages.messages().empty()) << messages.Texts()[0];
    EXPECT_TRUE(graph->mIsRecording);
    EXPECT_NE(graph->Source(), nullptr);
    EXPECT_NE(graph->Velmora(), nullptr);
    EXPECT_EQ(graph->Mp4Decoder(), nullptr) << "held only while building";
    EXPECT_TRUE(HasFilter(*graph, L"MPEG4 Video Decoder"));
    EXPECT_TRUE(HasFilter(*graph, L"Tarvik Rotate Filter"));
    EXPECT_TRUE(graph->IsStopped());
    EXPECT_EQ(graph->mLargeFrameCount, 0);
    // The header's send duration and the graph's own agree on a split file.
    EXPECT_NEAR(graph->mDuration, files.seconds, 0.1);
    EXPECT_NEAR(graph->GetDuration(), files.seconds, 0.1);

    // Registered for graph inspection tools under the graph's address and the process id.
    ASSERT_NE(graph->mRotCookie, 0u);
    wchar_t name[64];
    // The name must match the registered one character for character. The cast keeps the low 32
    // bits of the address, so the hexadecimal part is eight digits on a 64-bit system too. The
    // longest name is 12 + 8 + 5 + 8 = 33 characters, which fits the 64 wide characters with its
    // terminator.
    std::swprintf(name, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph->Graph())),
                  static_cast<unsigned>(getpid()));
    IRunningObjectTable* table = nullptr;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    // Item monikers compare by delimiter and name, so one made here finds an entry registered
    // through another moniker object.
    ASSERT_EQ(CreateItemMoniker(L"!", name, &moniker), S_OK);
    EXPECT_EQ(table->IsRunning(moniker), S_OK);
    // The name was built while the graph still existed, and the same moniker is asked again
    // afterwards. The only change between the two answers is the release.
    graph->ReleaseGraph();
    EXPECT_EQ(graph->mRotCookie, 0u);
    // S_FALSE is a success code as well, so the exact value is compared; a SUCCEEDED test could
    // not tell the two answers apart.
    EXPECT_EQ(table->IsRunning(moniker), S_FALSE);
    moniker->Release();
    table->Release();
}

// Recorders write upper-case names on FAT media: the extension is known in any letter
// case, and such a file gets the whole chain (rotation, frame tap, header duration).
TEST(OpenFile, RecordingsAreKnownByTheirExtensionInAnyLetterCase) {
    const ChannelFiles& files = CifRecording();
    struct Case {
        const char* name;
        bool recording;
    };
    const Case cases[] = {
        {"names/Video1.qvr", true}, {"names/clip.asf", true},    {"names/CAM01.QVR", true},
        {"names/Clip.Asf", true},   {"names/Video1.bin", false}, // a plain source → renderer chain
    };
    for (const Case& c : cases) {
        // Every case copies the same recording, so only the name can cause a difference between
        // the results.
        const fs::path file = CopyInto(files.Video(1), c.name);
        MessageRecorder messages;
        DialogWindow dialog;
        GraphPtr graph = OpenInPane(dialog, nullptr, Wide(file));
        EXPECT_EQ(graph->mIsRecording, c.recording) << c.name;
        EXPECT_EQ(HasFilter(*graph, L"Tarvik Rotate Filter"), c.recording) << c.name;
        // The plain copy holds the same header bytes, yet its duration stays 0: the header is read
        // only for a file known as a recording.
        EXPECT_NEAR(graph->mDuration, c.recording ? files.seconds : 0.0, 0.1) << c.name;
        EXPECT_TRUE(messages.messages().empty()) << c.name;
        // Either way the picture reaches a video renderer.
        LONG width = 0;
        LONG height = 0;
        EXPECT_EQ(graph->BasicVideo()->GetVideoSize(&width, &height), S_OK) << c.name;
        EXPECT_EQ(width, files.width) << c.name;
        // The plain chain has no frame tap, so the snapshot part is left to the recordings.
        if (!c.recording) {
            continue;
        }
        // A snapshot of the paused picture is written, through the recording's frame tap.
        const fs::path picture = ScratchFolder() / "names" / "snapshot.bmp";
        fs::remove(picture);
        graph->Pause();
        // The change of state is waited for, because Pause may return before the graph has reached
        // it.
        ASSERT_TRUE(WaitForState(*graph, &CDXGraph::IsPaused)) << c.name;
        graph->RequestBmpSnapshot(Wide(picture));
        EXPECT_TRUE(ui::ProcessEventsUntil(
            [&] {
                std::error_code error;
                return fs::file_size(picture, error) > 54;
            },
            test_support::kDeadlineMs))
            << c.name;
        EXPECT_TRUE(messages.messages().empty()) << c.name;
    }
}

TEST(OpenFile, TheDurationComesFromTheRecordingsHeader) {
    const ChannelFiles& files = CifRecording();
    struct Case {
        uint8_t bytes[8];
        double seconds;
    };
    const Case cases[] = {
        {{0x80, 0x96, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00}, 1.0},
        {{0x00, 0x5A, 0x62, 0x02, 0x00, 0x00, 0x00, 0x00}, 4.0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each round, so the bytes written in the previous one are gone.
        const fs::path file = CopyInto(files.Video(1), "patched/Video1.qvr");
        {
            // Opening for both reading and writing keeps the rest of the file, where writing alone
            // would truncate it. The inner block closes the stream, so the new bytes are in the
            // file before the graph opens it.
            std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
            patch.seekp(102);
            patch.write(reinterpret_cast<const char*>(c.bytes), sizeof c.bytes);
        }
        MessageRecorder messages;
        CDXGraph graph;
        ASSERT_TRUE(graph.CreateGraph(nullptr));
        EXPECT_TRUE(graph.OpenFile(Wide(file)));
        // Only the header bytes differ between the rounds, so a result that follows them cannot
        // have been measured from the pictures. Both values are whole numbers, which a double
        // holds exactly.
        EXPECT_EQ(graph.mDuration, c.seconds);
        graph.ReleaseGraph();
        EXPECT_EQ(graph.mDuration, c.seconds) << "kept after teardown";
    }
}

TEST(OpenFile, OnlyTheLargePicturesCount) {
    struct Case {
        const ChannelFiles& files;
        int32_t count;
    };
    // The VGA recording comes first, so a count carried over from one graph to the next would show
    // up in the two cases that expect 0.
    const Case cases[] = {{VgaRecording(), 1}, {SifRecording(), 0}, {CifRecording(), 0}};
    for (const Case& c : cases) {
        DialogWindow dialog;
        GraphPtr graph = OpenInPane(dialog, nullptr, Wide(c.files.Video(1)));
        EXPECT_EQ(graph->mLargeFrameCount, c.count) << c.files.width << "x" << c.files.height;
    }
}

TEST(OpenFile, AMissingDecoderOffersTheDownloadPage) {
    const ChannelFiles& files = CifRecording();
    // Stays in force for both answers, so the decoder is missing in each round.
    RegistryScope registry(RegistryWithoutDecoder());
    struct Case {
        int answer;
        bool opened;
    };
    for (const Case c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
        MessageRecorder messages(c.answer);
        OpenedUrls opened;
        DialogWindow dialog;
        CDXGraph graph;
        ASSERT_TRUE(graph.CreateGraph(dialog.hwnd()));
        // Opening fails whichever button is pressed: accepting the download does not retry the
        // build.
        EXPECT_FALSE(graph.OpenFile(Wide(files.Video(1))));
        ASSERT_EQ(messages.messages().size(), 1u);
        const auto& message = messages.messages()[0];
        EXPECT_EQ(message.text, kCodecMessage);
        EXPECT_EQ(message.caption, "Warning!!!");
        EXPECT_EQ(message.type, MB_OKCANCEL);
        EXPECT_EQ(message.owner, dialog.hwnd());
        EXPECT_EQ(opened.urls, c.opened ? std::vector<std::string>{kDefaultCodecDownloadUrl}
                                        : std::vector<std::string>{});
        EXPECT_EQ(FilterNames(graph).size(), 1u) << "only the source is in the graph";
        // A build that stops at the decoder is not entered in the running object table. Compare
        // the later failures below, where the graph is registered all the same.
        EXPECT_EQ(graph.mRotCookie, 0u);
        graph.ReleaseGraph();
    }
}

TEST(OpenFile, WithoutTheRotationFilterThePictureIsShownUnturned) {
    const ChannelFiles& files = CifRecording();
    // A turn other than 0 is stored before the graph opens, so the test shows that the saved value
    // does no harm when the filter is missing.
    WriteRotateIni("[PelvorMediaPlayer]\nRotation=1\n");
    RegistryScope registry(RegistryWithoutRotation());
    MessageRecorder messages;
    DialogWindow dialog;
    HWND pane = dialog.AddPane(352, 288);
    GraphPtr graph = OpenInPane(dialog, pane, Wide(files.Video(1)));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Failed to CoCreateInstance(Tarvik Rotate Filter), please "
                                       "check it !"});
    EXPECT_EQ(graph->Velmora(), nullptr);
    // At 25 frames a second, position 1.0 is frame 25, the number the stamp must show below.
    graph->SetCurrentPosition(1.0);
    graph->Pause();
    // A picture whose stamp cannot be read gives an empty result and is passed over, so the wait
    // ends only on a legible frame 25.
    auto picture = WaitForPicture(*graph, 0, [](const Picture& p) {
        auto stamp = Stamp(p);
        return stamp && stamp->frame == 25;
    });
    EXPECT_TRUE(picture.has_value());
    // A rotation step stops the graph and changes nothing else.
    graph->RotateRight();
    EXPECT_TRUE(WaitForState(*graph, &CDXGraph::IsStopped));
    // The whole text is compared, so a stored rotation step such as Rotation=2 would be noticed.
    EXPECT_EQ(ReadRotateIni(), "[PelvorMediaPlayer]\nRotation=1\n");
}

TEST(OpenFile, EveryLaterFailureIsShownAndTheBuildGoesOn) {
    // A sound file under a recording's name: the decoder refuses its stream, and nothing
    // after it can connect.
    const fs::path file = CopyInto(CifRecording().Audio(), "sound.qvr.wav");
    MessageRecorder messages;
    DialogWindow dialog;
    CDXGraph graph;
    ASSERT_TRUE(graph.CreateGraph(dialog.hwnd()));
    // Unlike a missing decoder, these failures leave the result true; the messages are the only
    // sign of them.
    EXPECT_TRUE(graph.OpenFile(Wide(file)));
    // The order follows the build: source to decoder, decoder to the next filter, then rendering.
    // The parentheses around the vector keep the macro from taking the commas in the braces as
    // argument separators.
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "Failed to ConnectFilters(mGraph, mSource, mpMp4Filter), please check it !",
                  "Failed to ConnectFilters(mGraph, mpMp4Filter, mpVelmora), please check it !",
                  "Failed to mGraph->Render, please check it !"}));
    for (const auto& message : messages.messages()) {
        EXPECT_EQ(message.caption, "Warning!!!");
        EXPECT_EQ(message.type, MB_OKCANCEL);
        EXPECT_EQ(message.owner, dialog.hwnd());
    }
    EXPECT_NE(graph.mRotCookie, 0u);
    graph.ReleaseGraph();
}

TEST(ShellOpen, OnlyWebPagesAndLocalFilesAreOpened) {
    OpenedUrls opened;
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://sourceforge.net/projects/ffdshow-tryout/", true},
        {"HTTP://example.org/codec", true},
        {"file:///tmp/codec.html", true},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/codec", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // One recorder serves the whole table, so it is emptied before each case to keep the count
        // at 0 or 1.
        opened.urls.clear();
        // ShellExecute returns a number dressed as a handle: above 32 means success, anything up
        // to 32 is an error code.
        const auto result = reinterpret_cast<intptr_t>(
            ShellExecute(nullptr, "open", c.url, nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_EQ(result > 32, c.opens) << c.url;
        // Checked besides the return value, since a refused address must not reach the opener at
        // all.
        EXPECT_EQ(opened.urls.size(), c.opens ? 1u : 0u) << c.url;
    }
    // The same kind of address opens with the verb "open", so the refusal here is due to the verb
    // alone.
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecute(nullptr, "print", "https://example.org/",
                                                      nullptr, nullptr, SW_SHOWNORMAL)),
              32);
}

} // namespace
