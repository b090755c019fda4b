// The best of several timed runs of a piece of work, after one warm-up run.
#pragma once

#include <algorithm>
#include <chrono>

template <typename Work>
double BestMilliseconds(int rounds, Work work) {
    using Clock = std::chrono::steady_clock;
    work();  // warm
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}
