// The graph over the platform's real filters: a simulator recording's split WAV file
// rendered (file source → MS ADPCM decoder → audio renderer) and played to its end, as
// the player's audio graph is built.
#include "command.h"
#include "deadline.h"
#include "platform/com/runtime.h"
#include "platform/media/adpcm_decoder.h"
#include "platform/media/com_ptr.h"
#include "platform/media/file_source.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/graph_pins.h"
#include "platform/media/registration.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using media::ComPtr;

using test_support::ShellQuoted;

// What ffprobe says the file lasts, in seconds.
double ProbedDuration(const fs::path& file) {
    const test_support::CommandResult result = test_support::RunCommand(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuoted(file.string()));
    double seconds = -1;
    if (result.status != 0 || std::sscanf(result.output.c_str(), "%lf", &seconds) != 1)
        seconds = -1;
    return seconds;
}

// Audio1.wav and Video1.qvr split from a two-second one-channel recording with sound.
const fs::path& SplitFolder() {
    static const fs::path folder = [] {
        const fs::path dir = fs::path(GRAPH_FIXTURES);
        if (!fs::exists(dir / ".complete")) {
            // Made aside and moved in whole, so that tests running at once see all or none.
            test_support::ScratchFolder making("making", dir.parent_path());
            const std::string rec = (making.path() / "rec.qvr").string();
            const std::string split = (making.path() / "split").string();
            fs::create_directories(split);
            const std::string make = std::string(QVR_SYNTH) + " --output " + ShellQuoted(rec) +
                                     " --channels 1 --seconds 2 --fps 25 --gop 10 && " +
                                     QUENLO_SPLIT + " --no-sync " + ShellQuoted(rec) + " " +
                                     ShellQuoted(split) + " >/dev/null";
            if (std::system(make.c_str()) != 0)
                throw std::runtime_error("fixture command failed: " + make);
            std::ofstream(making.path() / ".complete") << "ok\n";
            making.MoveTo(dir);
        }
        return dir / "split";
    }();
    return folder;
}

class GraphFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        media::RegisterBuiltinClasses();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, graph.put_void()));
    }

    std::vector<CLSID> Classes() {
        std::vector<CLSID> classes;
        ComPtr<IEnumFilters> filters;
        graph->EnumFilters(filters.put());
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        while (filters->Next(1, &filter, &fetched) == S_OK) {
            CLSID clsid{};
            filter->GetClassID(&clsid);
            classes.push_back(clsid);
            filter->Release();
        }
        return classes;
    }

    ComPtr<IGraphBuilder> graph;
};

TEST_F(GraphFileTest, TheWavTrackPlaysThroughTheDecoderIntoTheChosenRenderer) {
    const std::wstring wav = (SplitFolder() / "Audio1.wav").wstring();

    // The player's order: its renderer first, then the file, then Render.
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, renderer.put_void()));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.get(), L"Audio Render"));
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, graph->AddSourceFilter(wav.c_str(), nullptr, source.put()));
    auto outputs = media::PinsOf(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(1u, outputs.size());
    ASSERT_EQ(S_OK, graph->Render(outputs[0].get()));

    // The renderer in the graph is used; the decoder goes between.
    const std::vector<CLSID> classes = Classes();
    ASSERT_EQ(3u, classes.size());
    EXPECT_EQ(CLSID_DSoundRender, classes[0]);
    EXPECT_EQ(CLSID_QuenloAdpcmDecoder, classes[2]);
    auto input = media::PinsOf(renderer.get(), PINDIR_INPUT);
    ASSERT_EQ(1u, input.size());
    EXPECT_TRUE(media::PinIsConnected(input[0].get()));

    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEventEx>(IID_IMediaEventEx);
    auto seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
    auto graphFilter = graph.As<IMediaFilter>(IID_IMediaFilter);
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_NEAR(ProbedDuration(SplitFolder() / "Audio1.wav"), duration / 1e7, 0.01);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The audio renderer is the graph's clock.
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, graphFilter->GetSyncSource(clock.put()));
    EXPECT_EQ(renderer.As<IReferenceClock>(IID_IReferenceClock).get(), clock.get());

    LONG code = 0;
    ASSERT_EQ(S_OK, events->WaitForCompletion(test_support::kDeadlineMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    LONGLONG position = 0;
    ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&position));
    EXPECT_LE(position, duration);
    EXPECT_GT(position, duration / 2);

    // The player's end of stream: pause, back to the start.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    LONGLONG zero = 0;
    ASSERT_EQ(S_OK, seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning));
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, control->GetState(test_support::kDeadlineMs, &state));
    EXPECT_EQ(State_Paused, state);
    ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&position));
    EXPECT_EQ(0, position);
    control->Stop();
}

TEST_F(GraphFileTest, AChannelFileWithoutItsDecoderIsNotRendered) {
    CLSID mpeg4Decoder{
        0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};
    ComPtr<IBaseFilter> decoder;
    if (SUCCEEDED(CoCreateInstance(mpeg4Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   decoder.put_void())))
        GTEST_SKIP() << "the MPEG-4 decoder module is registered here";
    const std::wstring video = (SplitFolder() / "Video1.qvr").wstring();
    EXPECT_EQ(VFW_E_CANNOT_RENDER, graph->RenderFile(video.c_str(), nullptr));
    // Only the source stays: every filter tried on the way was taken out again.
    EXPECT_EQ(std::vector<CLSID>{CLSID_QuenloFileSource}, Classes());
}

} // namespace
