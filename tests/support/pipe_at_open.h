// Puts a named pipe in place of one file at the very moment the test's own
// process opens it, whichever call opens it (open, openat, fopen: the
// shared library of pipe_at_open_shim.c, which the test binary links ahead
// of the C library), so that a reader that looked at the path before meets
// a pipe at the opening every time, not only when a race happens to fall
// that way. The path is a file, which a pipe replaces in one rename, or a
// symbolic link, which is pointed at a pipe the same way. Only the first
// opening of the path is changed. Pair it with returnsWithin
// (pipe_watchdog.h) on the path, which ends a wait on the pipe should the
// reader block there.
//
// A program run as a child is changed the same way with the library in
// LD_PRELOAD and the path in TS_PIPE_AT_OPEN (pipeAtOpenEnvironment).
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

extern "C" {
int ts_pipe_at_open_arm(const char* path);
void ts_pipe_at_open_disarm(void);
int ts_pipe_at_open_swapped(void);
int ts_pipe_at_open_worked(void);
}

namespace testsupport {

class PipeAtOpen {
  public:
    explicit PipeAtOpen(std::string path) : mPath(std::move(path)) {
        mArmed = ts_pipe_at_open_arm(mPath.c_str()) != 0;
    }
    ~PipeAtOpen() {
        ts_pipe_at_open_disarm();
        ::unlink((mPath + ".pipe").c_str());
    }
    PipeAtOpen(const PipeAtOpen&) = delete;
    PipeAtOpen& operator=(const PipeAtOpen&) = delete;

    // Whether the path was opened (and so changed) by the process.
    bool swapped() const { return mArmed && ts_pipe_at_open_swapped() != 0; }
    // Whether the change itself worked (a pipe made and put in place).
    bool swapWorked() const { return ts_pipe_at_open_worked() != 0; }

  private:
    std::string mPath;
    bool mArmed = false;
};

// The environment entries that make a child process meet a pipe at its
// first opening of path: the shim library (TS_PIPE_AT_OPEN_SHIM, the
// build's) preloaded and the path named. A sanitizer's runtime that wants to
// be loaded first is told to allow the shim before it.
inline std::vector<std::string> pipeAtOpenEnvironment(const std::string& path) {
    return {"LD_PRELOAD=" TS_PIPE_AT_OPEN_SHIM, "TS_PIPE_AT_OPEN=" + path,
            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

} // namespace testsupport
