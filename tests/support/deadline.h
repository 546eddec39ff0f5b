// The one deadline of every wait in the tests. A test waits for the condition it then
// checks and goes on the moment it holds, so where the program works the deadline costs
// nothing; it is generous because the slowest configuration the suite runs in (a
// sanitizer build on a busy two-core machine) must never reach it.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

inline constexpr std::chrono::milliseconds kDeadline{60'000};
inline constexpr int kDeadlineMs = static_cast<int>(kDeadline.count());

// Polls `done` on this thread, without running an event loop, until it holds or the
// deadline has passed; answers done(). For state another thread changes.
template <typename Done> bool PollUntil(Done&& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace test_support
