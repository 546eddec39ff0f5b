// What a screenshot of the player shows: the four channels' pictures in their panes.
#pragma once

#include <filesystem>

namespace app_test {

// The four channels' colours each cover a large area of the PNG, 1 and 2 side by side
// above 3 and 4.
void ExpectFourChannelsInPlace(const std::filesystem::path& png);

} // namespace app_test
