/*
 * Runs the screenshot command on a second thread while the calling thread reloads the PNG whenever
 * its modification time changes and measures where the four channel colours lie. The stop file
 * links the two: the polling side creates it once it has finished, and the script's thread creates
 * it when the command returns. The checks on positions use the last picture measured, after the
 * thread has been joined.
 */
#include "screen_picture.h"

#include "app_environment.h"
#include "deadline.h"
#include "picture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace app_test {
namespace {

struct Area {
    long count = 0;
    double x = 0, y = 0; // centroid
};

// Where each channel's colour is on the screen.
struct Panes {
    Area areas[4];
    long floor = 0; // a pane is far larger
};

Panes Measure(const QImage& image) {
    Panes panes;
    panes.floor = 40 * 30; // far less than a pane, even in the smallest window
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Three bytes per pixel holds because the caller converts the image to RGB888; rows
            // may be padded, so each one starts from its own scan line.
            const uchar* p = row + x * 3;
            for (int channel = 1; channel <= 4; ++channel) {
                const qvr_synth::Rgb c = qvr_synth::channel_colour(channel);
                // Each component may be off by up to 29, so a value of 100 accepts 71 to 129.
                if (std::abs(p[0] - c.r) < 30 && std::abs(p[1] - c.g) < 30 &&
                    std::abs(p[2] - c.b) < 30) {
                    Area& area = panes.areas[channel - 1];
                    ++area.count;
                    area.x += x;
                    area.y += y;
                }
            }
        }
    }
    for (Area& area : panes.areas) {
        // x and y are sums until here; a colour that was not found keeps 0, 0 instead of dividing
        // by zero.
        if (area.count > 0) {
            area.x /= area.count;
            area.y /= area.count;
        }
    }
    return panes;
}

bool AllFourShown(const Panes& panes) {
    for (const Area& area : panes.areas) {
        // Before the first measurement count and floor are both 0, and 0 <= 0 reads as not shown.
        if (area.count <= panes.floor) {
            return false;
        }
    }
    return true;
}

} // namespace

void ExpectScreenShowsFourPanes(const std::string& environment, const fs::path& recording,
                                const fs::path& png) {
    // The script grabs the screen again and again while the player starts, splits the
    // recording and plays; the test stops it once every channel's picture is up.
    const fs::path stop = png.string() + ".stop";
    fs::remove(png);
    // A stop file left from an earlier run would end the polling on its first pass.
    fs::remove(stop);
    bool scriptPassed = false;
    std::thread script([&] {
        scriptPassed = RunCommand(environment + " '" + SCREENSHOT_SCRIPT + "' '" + BUILD_ROOT +
                                  "' '" + png.string() + "' '" + recording.string() + "' " +
                                  std::to_string(test_support::kDeadlineMs / 1000) + " '" +
                                  stop.string() + "' >/dev/null");
        std::ofstream(stop).put('\n'); // the series is over, whatever ended it
    });
    QImage image;
    Panes panes;
    fs::file_time_type seen{};
    test_support::PollUntil([&] {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(png, error);
        if (!error && written != seen) {
            seen = written;
            image =
                QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB888);
            // An unreadable picture has no rows, so it counts nothing and polling goes on.
            panes = Measure(image);
        }
        return AllFourShown(panes) || fs::exists(stop);
    });
    std::ofstream(stop).put('\n');
    // scriptPassed is a plain bool written by the thread, so it is read only after the join.
    script.join();
    EXPECT_TRUE(scriptPassed);
    ASSERT_FALSE(image.isNull()) << "no screenshot was taken";

    for (int channel = 1; channel <= 4; ++channel) {
        ASSERT_GT(panes.areas[channel - 1].count, panes.floor)
            << "channel " << channel << "'s colour is missing";
    }
    const Area* areas = panes.areas;
    EXPECT_LT(areas[0].x, areas[1].x) << "1 left of 2";
    EXPECT_LT(areas[2].x, areas[3].x) << "3 left of 4";
    EXPECT_LT(areas[0].y, areas[2].y) << "1 above 3";
    EXPECT_LT(areas[1].y, areas[3].y) << "2 above 4";
    EXPECT_NEAR(areas[0].y, areas[1].y, 20) << "1 and 2 side by side";
    EXPECT_NEAR(areas[0].x, areas[2].x, 20) << "1 and 3 one above the other";
}

} // namespace app_test
