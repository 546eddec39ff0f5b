// The timing every benchmark program keeps: elapsed milliseconds, and the best and the
// worst of a series of runs (what the ratios and their noise are made of).
#pragma once

#include <algorithm>
#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Series {
    double best = 1e300;
    double worst = 0;
    void Add(double value) {
        best = std::min(best, value);
        worst = std::max(worst, value);
    }
};

} // namespace bench
