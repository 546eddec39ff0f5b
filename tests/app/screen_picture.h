// What the real window shows on a virtual display (scripts/screenshot.sh): the four
// channels' pictures in their panes.
#pragma once

#include <filesystem>
#include <string>

namespace app_test {

// Runs the screenshot script on `recording` (with the shell assignments `environment`
// before it), grabbing the screen until every channel's picture is up or the deadline
// passes, and checks that channels 1-4 show in their places: 1 top left, 2 top right,
// 3 bottom left, 4 bottom right. The last picture is left at `png`.
void ExpectScreenShowsFourPanes(const std::string& environment,
                                const std::filesystem::path& recording,
                                const std::filesystem::path& png);

} // namespace app_test
