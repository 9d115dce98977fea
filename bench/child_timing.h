// Timed runs of another program and the advertisement-like benchmark file,
// for the benchmarks that compare a whole pass of ours with Ghostscript.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchchild {

namespace fs = std::filesystem;

struct Timing {
    bool ok = false;
    double cpu = 1e300;  // user + system seconds of the child
    double wall = 1e300; // seconds
};

// Runs the program with its output to /dev/null; the best of inRuns. A run
// counts when the program exits with a status of at most inMaxStatus.
inline Timing Run(const std::vector<std::string>& inArgv, int inRuns, int inMaxStatus = 0) {
    Timing best;
    for (int r = 0; r < inRuns; ++r) {
        std::vector<char*> argv;
        for (const std::string& a : inArgv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return best;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) > inMaxStatus)
            return best;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
                           double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
        best.ok = true;
        best.cpu = std::min(best.cpu, cpu);
        best.wall = std::min(best.wall, wall);
    }
    return best;
}

// The median of the values (not empty).
inline double Median(std::vector<double> inValues) {
    std::sort(inValues.begin(), inValues.end());
    const size_t n = inValues.size();
    return n % 2 ? inValues[n / 2] : (inValues[n / 2 - 1] + inValues[n / 2]) / 2;
}

// The load average over 1 and 5 minutes, as /proc/loadavg gives it.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

inline std::string CacheFolder() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.cache/tessarin-bench";
}

// The 100-page advertisement file made by pdfwrite from
// bench/analysis_ad.ps, kept in ~/.cache/tessarin-bench and made again when
// the PostScript is newer; empty when Ghostscript failed. The including
// program defines TS_BENCH_DIR.
inline std::string AdFile() {
    const std::string source = std::string(TS_BENCH_DIR) + "/analysis_ad.ps";
    const std::string out = CacheFolder() + "/analysis_ad.pdf";
    std::error_code ec;
    fs::create_directories(CacheFolder(), ec);
    if (fs::exists(out, ec) && fs::last_write_time(out, ec) >= fs::last_write_time(source, ec))
        return out;
    const Timing made = Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                             "-sOutputFile=" + out, source},
                            1);
    return made.ok ? out : std::string();
}

// Times `gs -sDEVICE=bbox` on the file (best of inRuns) and prints both
// programs' processor and wall time per page and the ratio of ours to gs.
inline void CompareWithGhostscriptBbox(const char* inName, const Timing& inOurs,
                                       const std::string& inFile, int inPages, int inRuns) {
    const Timing gs =
        Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", inFile}, inRuns);
    if (!inOurs.ok || !gs.ok) {
        std::printf("  %s failed\n", !inOurs.ok ? inName : "gs -sDEVICE=bbox");
        return;
    }
    std::printf("  %-18s %8.3f ms/page processor  %8.3f ms/page wall\n",
                (std::string(inName) + ":").c_str(), 1000 * inOurs.cpu / inPages,
                1000 * inOurs.wall / inPages);
    std::printf("  %-18s %8.3f ms/page processor  %8.3f ms/page wall\n",
                "gs -sDEVICE=bbox:", 1000 * gs.cpu / inPages, 1000 * gs.wall / inPages);
    std::printf("  ratio %s / gs: %.3f processor, %.3f wall (target <= 1.0)\n", inName,
                inOurs.cpu / gs.cpu, inOurs.wall / gs.wall);
}

} // namespace benchchild
