// Runs another program from an argument vector (no shell, so no word of it is
// ever interpreted) and reports how it ended, how long it ran and its peak
// memory. The corpus sample test checks rewrites with qpdf through it, the
// rewrite benchmark times qpdf and mutool with it, and the hostile-file
// benchmark runs its generators, pdf-walk and mutool with a time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pdfroundtrip {

// The Python the fixture and oracle scripts run under: the system's own
// (set by CMake), not whichever python3 comes first on PATH, whose start-up
// may go through version-manager shims that take seconds a call.
#ifdef TS_PYTHON3
inline constexpr const char* kPython3 = TS_PYTHON3;
#else
inline constexpr const char* kPython3 = "python3";
#endif

// Output kept of a program run: enough for its error lines.
inline constexpr size_t kMaxProgramOutput = 64 * 1024;

struct ProgramResult {
    // False when the program could not be started (not installed).
    bool started = false;
    // Exit status, or -1 when a signal ended the program.
    int exitCode = -1;
    int signal = 0;
    // True when the program ran past RunOptions::timeLimit and was killed.
    bool timedOut = false;
    double seconds = 0;
    // Processor time (user and system) of the program and of the children it
    // waited for: what it cost, whatever else the machine was running.
    double cpuSeconds = 0;
    // Peak resident memory of the program in kilobytes.
    long maxRssKb = 0;
    // Standard output and error together, cut at kMaxProgramOutput bytes.
    std::string output;
};

struct RunOptions {
    // The program is killed (SIGKILL) once it has run this long.
    std::optional<std::chrono::milliseconds> timeLimit;
    // Standard output goes to /dev/null (a program that prints a lot);
    // standard error is still kept in ProgramResult::output.
    bool discardStandardOutput = false;
    // The program gets SIGKILL when the calling thread ends, however this
    // process ends (its parent-death signal, set by setpriv before the
    // program runs): a test killed from outside leaves no script running.
    bool endWithCaller = false;
};

// Runs inArgv (inArgv[0] is looked up in PATH) with standard input from
// /dev/null, and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& inArgv, const RunOptions& inOptions = {});

// True when inName is an executable file in one of the PATH folders.
bool IsProgramInstalled(const std::string& inName);

} // namespace pdfroundtrip
