// scripts/screenshot.sh against the real program under a virtual X server: the picture
// it takes of the window playing a four-channel recording shows channels 1-4 in their
// panes (1 top left, 2 top right, 3 bottom left, 4 bottom right), in their colours.
#include "app_environment.h"

#include "picture.h"

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

using namespace app_test;

namespace {

bool Installed(const char* tool) {
    return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1");
}

struct Area {
    long count = 0;
    double x = 0, y = 0; // centroid
};

// The four channels' colours in the picture: each a large area, 1 and 2 side by side
// above 3 and 4.
void ExpectFourChannelsInPlace(const std::filesystem::path& png) {
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << png;
    image = image.convertToFormat(QImage::Format_RGB888);

    Area areas[4];
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = row + x * 3;
            for (int channel = 1; channel <= 4; ++channel) {
                const qvr_synth::Rgb c = qvr_synth::channel_colour(channel);
                if (std::abs(p[0] - c.r) < 30 && std::abs(p[1] - c.g) < 30 &&
                    std::abs(p[2] - c.b) < 30) {
                    Area& area = areas[channel - 1];
                    ++area.count;
                    area.x += x;
                    area.y += y;
                }
            }
        }
    }
    const long paneFloor = 40 * 30; // a pane is far larger, even in the smallest window
    for (int channel = 1; channel <= 4; ++channel) {
        Area& area = areas[channel - 1];
        ASSERT_GT(area.count, paneFloor) << "channel " << channel << "'s colour is missing";
        area.x /= area.count;
        area.y /= area.count;
    }
    EXPECT_LT(areas[0].x, areas[1].x) << "1 left of 2";
    EXPECT_LT(areas[2].x, areas[3].x) << "3 left of 4";
    EXPECT_LT(areas[0].y, areas[2].y) << "1 above 3";
    EXPECT_LT(areas[1].y, areas[3].y) << "2 above 4";
    EXPECT_NEAR(areas[0].y, areas[1].y, 20) << "1 and 2 side by side";
    EXPECT_NEAR(areas[0].x, areas[2].x, 20) << "1 and 3 one above the other";
}

std::string Shot(const std::filesystem::path& png, const std::filesystem::path& recording,
                 const std::string& size, const std::string& environment = {}) {
    return environment + " '" + std::string(SCREENSHOT_SCRIPT) + "' '" + BUILD_ROOT + "' '" +
           png.string() + "' '" + recording.string() + "' 3 " + size + " >/dev/null";
}

// WIDTHxHEIGHT as xdotool reports a window's geometry.
std::pair<int, int> GeometryOf(const std::filesystem::path& file) {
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
    const std::filesystem::path png = ScratchFolder() / "shot.png";
    ASSERT_TRUE(RunCommand(Shot(png, FourChannelRecording(12), "")));
    ExpectFourChannelsInPlace(png);
}

// With a window manager, the window resized by real input to the least it accepts and
// to a wide size: the pictures stay in their panes. (That every control is whole at
// these sizes is the layout test's, which measures each control.)
TEST(Screenshot, AtTheMinimumAndAWideSizeThePanesStayInPlace) {
    if (!Installed("xvfb-run") || !Installed("ffmpeg") || !Installed("openbox") ||
        !Installed("xdotool")) {
        GTEST_SKIP() << "xvfb-run, ffmpeg, openbox or xdotool is not installed";
    }
    const std::filesystem::path minimum = ScratchFolder() / "shot-min.png";
    ASSERT_TRUE(RunCommand(Shot(minimum, FourChannelRecording(12), "min")));
    ExpectFourChannelsInPlace(minimum);
    const auto [minWidth, minHeight] = GeometryOf(minimum.string() + ".geometry");
    EXPECT_GT(minWidth, 100) << "the window refuses to be made smaller than its minimum";
    EXPECT_LE(minWidth, 500);
    EXPECT_LE(minHeight, 420);

    const std::filesystem::path wide = ScratchFolder() / "shot-wide.png";
    ASSERT_TRUE(RunCommand(Shot(wide, FourChannelRecording(12), "1270x990")));
    ExpectFourChannelsInPlace(wide);
    const auto [wideWidth, wideHeight] = GeometryOf(wide.string() + ".geometry");
    EXPECT_EQ(wideWidth, 1270);
    EXPECT_EQ(wideHeight, 990);
}
