// scripts/screenshot.sh against the real program under a virtual X server: the picture
// it takes of the window playing a four-channel recording shows channels 1-4 in their
// panes (1 top left, 2 top right, 3 bottom left, 4 bottom right), in their colours; so it
// does with the window resized by a window manager to its minimum and to a wide size.
#include "app_environment.h"
#include "screen_picture.h"

#include <fstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

bool Installed(const char* tool) {
    return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1");
}

// WIDTHxHEIGHT as xdotool reports a window's geometry.
std::pair<int, int> GeometryOf(const fs::path& file) {
    std::ifstream in(file);
    int width = 0, height = 0;
    char x = 0;
    in >> width >> x >> height;
    return {width, height};
}

} // namespace

TEST(Screenshot, TheFourPanesShowTheFourChannelsInTheirPlaces) {
    if (!Installed("xvfb-run") || !Installed("ffmpeg")) {
        GTEST_SKIP() << "xvfb-run or ffmpeg is not installed";
    }
    ExpectScreenShowsFourPanes("", FourChannelRecording(12), ScratchFolder() / "shot.png");
}

// With a window manager, the window resized by real input to the least it accepts and
// to a wide size: the pictures stay in their panes. (That every control is whole at
// these sizes is the layout test's, which measures each control.)
TEST(Screenshot, AtTheMinimumAndAWideSizeThePanesStayInPlace) {
    if (!Installed("xvfb-run") || !Installed("ffmpeg") || !Installed("openbox") ||
        !Installed("xdotool")) {
        GTEST_SKIP() << "xvfb-run, ffmpeg, openbox or xdotool is not installed";
    }
    const fs::path minimum = ScratchFolder() / "shot-min.png";
    ExpectScreenShowsFourPanes("QUENLO_WINDOW_SIZE=min", FourChannelRecording(12), minimum);
    const auto [minWidth, minHeight] = GeometryOf(minimum.string() + ".geometry");
    EXPECT_GT(minWidth, 100) << "the window refuses to be made smaller than its minimum";
    EXPECT_LE(minWidth, 500);
    EXPECT_LE(minHeight, 420);

    const fs::path wide = ScratchFolder() / "shot-wide.png";
    ExpectScreenShowsFourPanes("QUENLO_WINDOW_SIZE=1270x990", FourChannelRecording(12), wide);
    const auto [wideWidth, wideHeight] = GeometryOf(wide.string() + ".geometry");
    EXPECT_EQ(wideWidth, 1270);
    EXPECT_EQ(wideHeight, 990);
}
