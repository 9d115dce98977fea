// The best wall-clock time of several runs of one piece of work, for the
// benchmarks that time a whole pass rather than a loop of Google Benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

inline double Seconds(const std::function<void()>& inRun, int inRuns) {
    double best = 1e300;
    for (int i = 0; i < inRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        inRun();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
