#include "screen_picture.h"

#include "picture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace app_test {
namespace {

struct Area {
    long count = 0;
    double x = 0, y = 0; // centroid
};

} // namespace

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

} // namespace app_test
