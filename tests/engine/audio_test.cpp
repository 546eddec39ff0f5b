// The recording's audio track in its own graph: source → ADPCM decoder → audio renderer,
// played through SDL's disk driver, whose output file is read back.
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

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioTrack, PlaysTheDecodedAdpcmThroughTheOutputDevice) {
    const ChannelFiles& files = CifRecording();
    const fs::path played = ScratchFolder() / "played.raw";
    const fs::path decoded = ScratchFolder() / "decoded.raw";
    ASSERT_TRUE(RunCommand("ffmpeg -v error -y -i '" + files.Audio().string() +
                           "' -f s16le -acodec pcm_s16le '" + decoded.string() + "'"));
    // The driver is chosen when the first output opens.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    {
        MessageRecorder messages;
        DialogWindow dialog;
        GraphPtr graph = OpenInPane(dialog, nullptr, Wide(files.Audio()));
        EXPECT_FALSE(graph->mIsRecording);
        EXPECT_TRUE(messages.messages().empty());
        graph->Run();
        EXPECT_TRUE(WaitForTheEnd(dialog, *graph));
    } // ReleaseGraph closes the output
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::vector<char> reference = ReadAll(decoded);
    const std::vector<char> output = ReadAll(played);
    ASSERT_GT(reference.size(), 8000u * 2 * 3) << "at least three seconds of sound";
    // The device played silence before and after; the sound itself comes through whole.
    const auto start =
        std::search(output.begin(), output.end(), reference.begin(), reference.begin() + 4096);
    ASSERT_NE(start, output.end()) << "the decoded sound is not in what was played";
    ASSERT_GE(output.end() - start, static_cast<std::ptrdiff_t>(reference.size()));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), start));
}

} // namespace
