// tessarin-console's relay: 256 MiB written by the launcher's test child to
// its standard output and 256 MiB to its standard error, through the
// launcher into /dev/null, against the same child (its streams not
// reconnected) with both streams piped into cat, in one run.
// Prints both times and their ratio (target <= 2.0) with the load average.
//
// launcher_bench [--runs N]   exit status 1 when a run fails.
#include "best_time.h"
#include "run_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    const std::string bytes = std::to_string(256u << 20);
    char pattern[] = "/tmp/launcher_bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string runtime = pattern;
    bool failed = false;
    auto shell = [&](const std::string& script) {
        const auto result =
            pdfroundtrip::RunProgram({"env", "XDG_RUNTIME_DIR=" + runtime, "bash", "-c", script,
                                      TS_LAUNCHER_CHILD, TS_LAUNCHER_CHILD_CONSOLE, bytes});
        if (result.exitCode != 0) {
            std::fprintf(stderr, "launcher_bench: %s\n", result.output.c_str());
            failed = true;
        }
    };
    // The child writes the bytes to standard output and to standard error.
    const double launcher = Seconds(
        [&] { shell("set -o pipefail; \"$1\" burst \"$2\" 2>/dev/null >/dev/null"); }, runs);
    const double cat =
        Seconds([&] { shell("set -o pipefail; \"$0\" burst \"$2\" 2>&1 | cat >/dev/null"); }, runs);
    std::filesystem::remove_all(runtime);
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("through tessarin-console: %.3f s\n", launcher);
    std::printf("piped into cat:           %.3f s\n", cat);
    std::printf("ratio (target <= 2.0):    %.2f\n", launcher / cat);
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return failed ? 1 : 0;
}
