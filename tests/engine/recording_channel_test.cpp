// Graphs on a recording's slots read straight from it (OpenRecordingChannel) against graphs
// on the files the split makes of it: each channel, starting at its own key frame, shows
// the same picture with the same time at the same positions of the recording's time line;
// the sound alone, and the sound beside its channel, play the same samples through SDL's
// disk driver.
#include "player/engine/dxgraph.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

constexpr const char* kFourChannels = "--channels 4 --seconds 3 --start-frames 0,5,13,20";

const SplitRecording& FourChannels(bool sync) {
    return SplitSimulatorRecording("graphs_four_channels", kFourChannels, sync);
}

// Where a split file begins on the recording's time line, the earliest of them at 0.
double SplitOffset(const SplitRecording& split, int slot) {
    double earliest = split.outputs.at(slot).start;
    for (const auto& [n, output] : split.outputs)
        earliest = std::min(earliest, output.start);
    return split.outputs.at(slot).start - earliest;
}

// Pauses the graph at `seconds` on the recording's time line and answers what it shows.
std::optional<Picture> PictureAt(CDXGraph& graph, double seconds) {
    const LONG before = PresentedCount(graph);
    graph.SetCurrentPosition(seconds);
    graph.Pause();
    return WaitForPicture(graph, before, [](const Picture&) { return true; });
}

TEST(RecordingChannelGraph, ShowsWhatTheSplitFileShowsAtEveryPosition) {
    WriteRotateIni("[PelvorMediaPlayer]\nRotation=0\n");
    const SplitRecording& split = FourChannels(false);
    MessageRecorder messages;
    DialogWindow dialog;
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE("channel " + std::to_string(slot));
        const HWND paneA = dialog.AddPane(352, 288);
        const HWND paneB = dialog.AddPane(352, 288);
        GraphPtr fromFile = OpenInPane(dialog, paneA, Wide(split.outputs.at(slot).path));
        fromFile->mStartOffset = SplitOffset(split, slot);
        GraphPtr direct = OpenSlotInPane(dialog, paneB, Wide(split.recording), slot, 0);
        EXPECT_NEAR(direct->mStartOffset, fromFile->mStartOffset, 0.0005);
        EXPECT_TRUE(direct->mIsRecording);
        EXPECT_NEAR(direct->GetDuration(), 3.0, 0.05) << "the recording's end";

        // Before the channel begins, its first picture, key frames, between them, the end.
        for (const double seconds : {0.0, fromFile->mStartOffset + 0.05, 1.0, 1.63, 2.2, 2.97}) {
            const auto expected = PictureAt(*fromFile, seconds);
            const auto actual = PictureAt(*direct, seconds);
            ASSERT_TRUE(expected && actual) << seconds << " s";
            EXPECT_EQ(actual->sampleStart, expected->sampleStart) << seconds << " s";
            EXPECT_TRUE(actual->rgb == expected->rgb) << seconds << " s";
            const auto stamp = Stamp(*actual);
            ASSERT_TRUE(stamp) << seconds << " s";
            EXPECT_EQ(stamp->channel, slot);
        }
    }
    EXPECT_TRUE(messages.messages().empty());
}

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays the graph to its end through SDL's disk driver; what the device got.
std::vector<char> PlayToTheEnd(const std::function<GraphPtr(DialogWindow&)>& open) {
    const fs::path played = ScratchFolder() / "played-direct.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    {
        DialogWindow dialog;
        GraphPtr graph = open(dialog);
        graph->Run();
        EXPECT_TRUE(WaitForTheEnd(dialog, *graph));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return ReadAll(played);
}

TEST(RecordingChannelGraph, PlaysTheSoundAloneAndBesideItsChannel) {
    MessageRecorder messages;
    const SplitRecording& separate = FourChannels(false);
    const fs::path decoded = ScratchFolder() / "decoded-wav.raw";
    ASSERT_TRUE(RunCommand("ffmpeg -v error -y -i '" + separate.outputs.at(0).path.string() +
                           "' -f s16le -acodec pcm_s16le '" + decoded.string() + "'"));
    const std::vector<char> reference = ReadAll(decoded);
    ASSERT_GT(reference.size(), 8000u * 2 * 2) << "at least two seconds of sound";

    const SplitRecording& sync = FourChannels(true);
    struct Played {
        const char* what;
        std::vector<char> output;
    };
    const Played cases[] = {
        {"the sound alone", PlayToTheEnd([&](DialogWindow& dialog) {
             GraphPtr graph = OpenSlotInPane(dialog, nullptr, Wide(separate.recording), 0, 0);
             EXPECT_FALSE(graph->mIsRecording);
             return graph;
         })},
        {"the sound beside channel 1", PlayToTheEnd([&](DialogWindow& dialog) {
             GraphPtr graph =
                 OpenSlotInPane(dialog, dialog.AddPane(352, 288), Wide(sync.recording), 1, 1);
             EXPECT_TRUE(graph->mIsRecording);
             return graph;
         })},
    };
    for (const Played& played : cases) {
        const auto& output = played.output;
        // The device played silence around it; the sound itself comes through whole.
        const auto start =
            std::search(output.begin(), output.end(), reference.begin(), reference.begin() + 4096);
        ASSERT_NE(start, output.end()) << played.what << ": the decoded sound is not there";
        ASSERT_GE(output.end() - start, static_cast<std::ptrdiff_t>(reference.size()))
            << played.what;
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), start)) << played.what;
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST(RecordingChannelGraph, TellsWhyARecordingCannotBeOpened) {
    MessageRecorder messages;
    DialogWindow dialog;
    const fs::path missing = ScratchFolder() / "missing.qvr";
    const fs::path notARecording = ScratchFolder() / "not-a-recording.qvr";
    std::ofstream(notARecording) << std::string(40000, 'x');
    struct Case {
        const char* what;
        fs::path path;
        int slot;
    };
    const Case cases[] = {
        {"a missing file", missing, 1},
        {"no recording", notARecording, 1},
        {"a slot without content", FourChannels(false).recording, 5},
    };
    for (const Case& c : cases) {
        GraphPtr graph(new CDXGraph);
        ASSERT_TRUE(graph->CreateGraph(dialog.hwnd()));
        EXPECT_FALSE(graph->OpenRecordingChannel(Wide(c.path), c.slot, 0)) << c.what;
        EXPECT_LT(graph->mOpenResult, 0) << c.what;
        EXPECT_EQ(graph->Source(), nullptr) << c.what;
    }
}

} // namespace
