// Puts a named pipe in place of one file at the very moment the program
// opens it through tsu::file::open_regular_file (its test hook), so that a
// reader that looked at the path before meets a pipe at the opening every
// time, not only when a race happens to fall that way. The path is a file,
// which a pipe replaces in one rename, or a symbolic link, which is pointed
// at a pipe the same way. Only the first opening of the path is changed.
// Pair it with returnsWithin (pipe_watchdog.h) on the path, which ends a
// wait on the pipe should the reader block there.
#pragma once

#include "utils/file/FileTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

namespace testsupport {

class PipeAtOpen {
  public:
    explicit PipeAtOpen(std::string path) : mPath(std::move(path)) {
        sActive.store(this);
        tsu::file::set_open_regular_file_hook(&PipeAtOpen::hook);
    }
    ~PipeAtOpen() {
        tsu::file::set_open_regular_file_hook(nullptr);
        sActive.store(nullptr);
        ::unlink(pipe().c_str());
    }
    PipeAtOpen(const PipeAtOpen&) = delete;
    PipeAtOpen& operator=(const PipeAtOpen&) = delete;

    // Whether the path was opened (and so changed) through open_regular_file.
    bool swapped() const { return mSwapped.load(); }
    // Whether the change itself worked (a pipe made and put in place).
    bool swapWorked() const { return mWorked.load(); }

  private:
    std::string pipe() const { return mPath + ".pipe"; }

    static void hook(const char* path) {
        PipeAtOpen* self = sActive.load();
        if (self == nullptr || self->mPath != path || self->mSwapped.exchange(true))
            return;
        struct stat st;
        const bool link = ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
        const std::string pipe = self->pipe();
        bool worked = ::mkfifo(pipe.c_str(), 0600) == 0;
        if (worked && link) {
            const std::string next = self->mPath + ".next";
            worked =
                ::symlink(pipe.c_str(), next.c_str()) == 0 && std::rename(next.c_str(), path) == 0;
        } else if (worked) {
            worked = std::rename(pipe.c_str(), path) == 0;
        }
        self->mWorked.store(worked);
    }

    static inline std::atomic<PipeAtOpen*> sActive{nullptr};
    std::string mPath;
    std::atomic<bool> mSwapped{false};
    std::atomic<bool> mWorked{false};
};

} // namespace testsupport
