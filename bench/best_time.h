// The best wall-clock time of several runs of one piece of work, for the
// benchmarks that time a whole pass rather than a loop of Google Benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// The command line of the whole-pass benchmarks: "[--runs N] FILE...".
inline void ParseRunsAndFiles(int argc, char** argv, int& outRuns,
                              std::vector<std::string>& outFiles) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            outRuns = std::max(1, std::atoi(argv[++i]));
        else
            outFiles.emplace_back(argv[i]);
    }
}
