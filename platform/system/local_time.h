// Local time stamps as the program puts them into file and folder names:
// year, month, day, hour, minute and second run together ("20240131235959").
#pragma once

#include <ctime>
#include <string>

namespace sys {

// The stamp of the current local time.
std::string LocalTimeStamp();
// The stamp of `when` in local time; empty when the time cannot be converted.
std::string LocalTimeStamp(std::time_t when);

} // namespace sys
