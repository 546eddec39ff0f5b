// Choosing an audio output device while a four-channel recording plays, with the graphs
// built as the player builds them: the audio graph is rebuilt onto the chosen renderer,
// everything is left paused at the first channel's position, and the new renderer plays.
#include "player/engine/audio_devices.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/media/device_enumerator.h"
#include "platform/media/renderer_probe.h"
#include "platform/ui/application.h"
#include "player/engine/pin_functions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

// Whole seconds since the epoch, or 0 for a file that cannot be examined. It serves as part of a
// folder name, so a rebuilt tool leads to a new folder and old recordings are not reused.
long long ModificationTime(const char* file) {
    struct stat info {};
    return stat(file, &info) == 0 ? static_cast<long long>(info.st_mtime) : 0;
}

// A four-channel recording with sound, split once per build of the tools (processes that
// race for it each make their own and the first rename wins).
const ChannelFiles& FourChannelRecording() {
    // The lambda runs on the first call only; later calls in this process return the same paths
    // without touching the disk.
    static const ChannelFiles files = [] {
        ChannelFiles made;
        made.width = 176;
        made.height = 144;
        made.fps = 10;
        made.seconds = 5;
        made.folder =
            fs::path(ENGINE_FIXTURE_DIR) / ("four-" + std::to_string(ModificationTime(QVR_SYNTH)) +
                                            "-" + std::to_string(ModificationTime(QUENLO_SPLIT)));
        // The sound file can stand for the whole set because the folder appears under this name by
        // a single rename, after the split has finished.
        if (fs::exists(made.folder / "Audio1.wav"))
            return made;
        // The process id keeps competing processes apart, and a place beside the final folder
        // keeps the rename within one file system.
        const fs::path work = made.folder.string() + ".tmp" + std::to_string(getpid());
        fs::remove_all(work);
        fs::create_directories(work / "split");
        // Quoted for the shell, since the path may hold spaces.
        const std::string recording = "'" + (work / "recording.qvr").string() + "'";
        const bool written =
            RunCommand(std::string("'") + QVR_SYNTH + "' --output " + recording +
                       " --channels 4 --audio --width 176 --height 144 --fps 10 --gop 10"
                       " --seconds 5") &&
            RunCommand(std::string("'") + QUENLO_SPLIT + "' --no-sync " + recording + " '" +
                       (work / "split").string() + "'");
        EXPECT_TRUE(written) << "could not make the four-channel recording";
        std::error_code error;
        // When another process was first, renaming onto its filled folder fails. The error is
        // dropped on purpose: that folder was made from the same tools and settings and serves as
        // well.
        fs::rename(work / "split", made.folder, error);
        fs::remove_all(work, error);
        return made;
    }();
    return files;
}

// The object's identity, to compare filters reached through different interfaces.
IUnknown* Identity(IUnknown* object) {
    // COM promises one IUnknown pointer per object, whichever interface is asked, while other
    // interface pointers to the same object may differ. Null comes back for null or a failed
    // query. The result is for comparing only.
    IUnknown* identity = nullptr;
    if (object &&
        SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        identity->Release(); // the test's own references keep the object
    return identity;
}

// Looks for a free input pin and takes finding none as connected. A filter without input pins
// would therefore count as connected too, so ask this only of renderers and the like.
bool InputConnected(IBaseFilter* filter) {
    IPin* free = nullptr;
    if (SUCCEEDED(GetUnconnectedPin(filter, PINDIR_INPUT, &free))) {
        free->Release();
        return false;
    }
    return true;
}

// The graph the filter has joined, or null (AddRef'd reference dropped at once).
IFilterGraph* GraphOf(IBaseFilter* filter) {
    // QueryFilterInfo succeeds with a null pGraph for a filter in no graph. The returned pointer
    // holds no reference, so compare it but do not call through it.
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info)))
        return nullptr;
    if (info.pGraph)
        info.pGraph->Release();
    return info.pGraph;
}

// Counts the filters of the DirectSound renderer class. A failed enumeration gives -1, which can
// never match an expected count.
int AudioRenderers(CDXGraph& graph) {
    IEnumFilters* filters = nullptr;
    if (FAILED(graph.Graph()->EnumFilters(&filters)))
        return -1;
    int count = 0;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID clsid{};
        // The condition adds 1 or 0; a filter that does not tell its class is not counted.
        count += SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_DSoundRender;
        filter->Release();
    }
    filters->Release();
    return count;
}

// A running total, so callers compare two readings. -1 means that the renderer has no probe.
LONGLONG RenderedBytes(IBaseFilter* renderer) {
    IRendererProbe* probe = nullptr;
    if (FAILED(renderer->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe))))
        return -1;
    const LONGLONG bytes = probe->GetRenderedBytes();
    probe->Release();
    return bytes;
}

// Seconds of mono 16-bit 8 kHz sound.
constexpr LONGLONG kBytesPerSecond = 8000 * 2;

// Four video graphs in panes of one dialog and a separate graph for the sound, with two made-up
// output devices to choose from. Tests start playback with PlayFrom, switch with Choose, and check
// with the Expect helpers. Members are destroyed last to first, so the graphs go before the dialog
// whose panes they draw in.
class ChooseAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
        const ChannelFiles& files = FourChannelRecording();
        ASSERT_TRUE(fs::exists(files.Audio()));
        // Three devices go in, but the default one is left out of the list that comes back, so
        // devices_[0] is Speakers and devices_[1] Headphones.
        media::SetAudioRendererCategoryForTesting(
            std::vector<media::AudioCategoryDevice>{{L"Default WaveOut Device", ""},
                                                    {L"Speakers", "Speakers"},
                                                    {L"Headphones", "Headphones"}});
        EnumerateAudioRenderers(&devices_, &names_);
        ASSERT_EQ(names_, (std::vector<std::wstring>{L"Speakers", L"Headphones"}));
        for (int channel = 1; channel <= 4; ++channel) {
            HWND pane = dialog_.AddPane(files.width, files.height);
            // Channels count from 1 in the file names and from 0 in the array.
            graphs_[channel - 1] = OpenInPane(dialog_, pane, Wide(files.Video(channel)));
        }
        audio_.reset(new CDXGraph);
        ASSERT_TRUE(audio_->CreateGraph(dialog_.hwnd()));
        ASSERT_TRUE(audio_->OpenFile(Wide(files.Audio())));
        // The text after << is evaluated only on failure, so front() is not called on an empty
        // list.
        ASSERT_TRUE(messages_.messages().empty()) << messages_.Texts().front();
    }

    void TearDown() override {
        audio_.reset();
        for (GraphPtr& graph : graphs_)
            graph.reset();
        devices_.clear(); // after the graphs that had a device in them
        // The replaced category is shared by the process; leaving it would change the devices that
        // later tests see.
        media::SetAudioRendererCategoryForTesting(std::nullopt);
    }

    // A slot that was reset shows up as null and keeps its place, as the first slot has a meaning
    // of its own.
    std::array<CDXGraph*, 4> Slots() const {
        return {graphs_[0].get(), graphs_[1].get(), graphs_[2].get(), graphs_[3].get()};
    }

    // Play as the transport does: channels seeked to `from` and run, the sound run.
    void PlayFrom(double from) {
        // All graphs are told to run before any is waited for, so the channels start close
        // together.
        for (CDXGraph* graph : Slots()) {
            if (graph) {
                ASSERT_TRUE(graph->SetCurrentPosition(from));
                graph->Run();
            }
        }
        audio_->Run();
        for (CDXGraph* graph : Slots()) {
            if (graph) {
                ASSERT_TRUE(WaitForState(*graph, &CDXGraph::IsRunning));
            }
        }
        ASSERT_TRUE(WaitForState(*audio_, &CDXGraph::IsRunning));
    }

    // Waits for the state instead of reading it once, since a graph may still be on its way to
    // paused.
    void ExpectAllPaused() {
        for (CDXGraph* graph : Slots()) {
            if (graph) {
                EXPECT_TRUE(WaitForState(*graph, &CDXGraph::IsPaused));
            }
        }
        EXPECT_TRUE(WaitForState(*audio_, &CDXGraph::IsPaused));
    }

    // The device is the audio graph's renderer, fed by its chain.
    void ExpectRendersOn(IBaseFilter* device) {
        // FindFilter hands over a reference, released below once the checks are done.
        IBaseFilter* render = FindFilter(*audio_, L"Audio Render");
        ASSERT_NE(render, nullptr) << "no \"Audio Render\" in the rebuilt graph";
        EXPECT_EQ(Identity(render), Identity(device));
        EXPECT_TRUE(InputConnected(render));
        render->Release();
        EXPECT_EQ(AudioRenderers(*audio_), 1)
            << "a default renderer was added beside the chosen one";
    }

    // Runs the audio graph and waits until the device has played a quarter second more.
    void ExpectPlays(IBaseFilter* device) {
        // The device may have played in an earlier graph, so only the growth counts: a quarter
        // second is 16000 / 4 = 4000 bytes.
        const LONGLONG before = RenderedBytes(device);
        ASSERT_GE(before, 0);
        audio_->Run();
        EXPECT_TRUE(ui::ProcessEventsUntil(
            [&] { return RenderedBytes(device) >= before + kBytesPerSecond / 4; },
            test_support::kDeadlineMs))
            << "rendered " << RenderedBytes(device) - before << " bytes after Run";
    }

    void Choose(size_t device) {
        const std::array<CDXGraph*, 4> slots = Slots();
        ChooseAudioDevice(audio_.get(), slots.data(), devices_[device].get(), dialog_.hwnd());
    }

    MessageRecorder messages_;
    DialogWindow dialog_;
    std::vector<media::ComPtr<IBaseFilter>> devices_;
    std::vector<std::wstring> names_;
    std::array<GraphPtr, 4> graphs_;
    GraphPtr audio_;
};

TEST_F(ChooseAudioDeviceTest, WhilePlayingRebuildsTheSoundOnTheDeviceAtTheVideosPosition) {
    PlayFrom(1.0);
    double playing = 0;
    // Playing on to 1.3 takes the channels clear of the seek point, so sound left at 0 or 1.0
    // would be noticed.
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] { return graphs_[0]->GetCurrentPosition(&playing) && playing >= 1.3; },
        test_support::kDeadlineMs));
    // 15 dB down, neither full nor silent, so a rebuilt graph with a default level cannot match by
    // chance.
    ASSERT_EQ(audio_->BasicAudio()->put_Volume(-1500), S_OK);

    Choose(0);
    ExpectRendersOn(devices_[0].get());
    ExpectAllPaused();
    double video = -1, sound = -1;
    ASSERT_TRUE(graphs_[0]->GetCurrentPosition(&video));
    ASSERT_TRUE(audio_->GetCurrentPosition(&sound));
    EXPECT_GE(video, 1.3) << "the channels were paused where they played";
    // Both graphs are paused and stand still, which allows so narrow a tolerance.
    EXPECT_NEAR(sound, video, 1e-6);
    LONG volume = 0;
    ASSERT_EQ(audio_->BasicAudio()->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -1500) << "the user's volume stays with the sound";
    EXPECT_TRUE(messages_.messages().empty());
    ExpectPlays(devices_[0].get());

    // Another device: the first one leaves the graph, unreleased, for the next choice.
    Choose(1);
    EXPECT_EQ(GraphOf(devices_[0].get()), nullptr);
    ExpectRendersOn(devices_[1].get());
    ExpectAllPaused();
    // ExpectPlays ran the sound at least a quarter second ahead while the videos stood still, so
    // it matches `video` again only if the choice moved it back.
    ASSERT_TRUE(audio_->GetCurrentPosition(&sound));
    EXPECT_NEAR(sound, video, 1e-6) << "the channels stayed paused where they were";

    // The first device again, in its second graph.
    Choose(0);
    EXPECT_EQ(GraphOf(devices_[1].get()), nullptr);
    ExpectRendersOn(devices_[0].get());
    ExpectAllPaused();
    ExpectPlays(devices_[0].get());
}

TEST_F(ChooseAudioDeviceTest, SoundGoesToTheFirstSlotsPositionEvenWhenThatSlotIsEmpty) {
    graphs_[0].reset();
    PlayFrom(2.0);
    double other = 0;
    // Another channel is well past zero here, so the exact 0.0 below shows that its position is
    // not used in place of the empty slot's.
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] { return graphs_[1]->GetCurrentPosition(&other) && other >= 2.2; },
        test_support::kDeadlineMs));

    Choose(1);
    ExpectRendersOn(devices_[1].get());
    ExpectAllPaused();
    double sound = -1;
    ASSERT_TRUE(audio_->GetCurrentPosition(&sound));
    EXPECT_EQ(sound, 0.0);
    ExpectPlays(devices_[1].get());
}

TEST_F(ChooseAudioDeviceTest, SoundFileGoneLeavesTheAudioGraphEmptyAndTheVideoPlayable) {
    // The audio graph's own file, in a place of its own that then disappears.
    const fs::path copy = ScratchFolder() / "gone" / "Audio1.wav";
    fs::create_directories(copy.parent_path());
    fs::copy_file(FourChannelRecording().Audio(), copy, fs::copy_options::overwrite_existing);
    // The same object gets a new graph on the copy, so the shared fixture file stays in place for
    // other tests.
    audio_->ReleaseGraph();
    ASSERT_TRUE(audio_->CreateGraph(dialog_.hwnd()));
    ASSERT_TRUE(audio_->OpenFile(Wide(copy)));
    PlayFrom(0.5);
    // The file goes only after playback has begun, so the failure comes when the choice rebuilds
    // the graph and opens the file again.
    fs::remove_all(copy.parent_path());

    Choose(0);
    EXPECT_NE(audio_->Graph(), nullptr);
    EXPECT_EQ(audio_->Source(), nullptr);
    EXPECT_EQ(GraphOf(devices_[0].get()), nullptr) << "the device joins no graph without a source";
    // No slot is empty in this test, so the pointers need no null check.
    for (CDXGraph* graph : Slots()) {
        EXPECT_TRUE(WaitForState(*graph, &CDXGraph::IsPaused));
        graph->Run();
        EXPECT_TRUE(WaitForState(*graph, &CDXGraph::IsRunning));
    }
    EXPECT_TRUE(messages_.messages().empty());
}

} // namespace
