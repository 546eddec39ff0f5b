// The one deadline of every wait in the tests. A test waits for the condition it then
// checks and goes on the moment it holds, so where the program works the deadline costs
// nothing; it is generous because the slowest configuration the suite runs in (a
// sanitizer build on a busy two-core machine) must never reach it.
#pragma once

#include <chrono>

namespace test_support {

inline constexpr std::chrono::milliseconds kDeadline{60'000};
inline constexpr int kDeadlineMs = static_cast<int>(kDeadline.count());

} // namespace test_support
