// A symbolic link that a thread of its own points in turn at a regular file
// and at a named pipe, as fast as it can, for as long as the object lives.
// Each change replaces the link in one rename, so the link always exists. A
// reader that looks at the path first (stat) and opens it by name afterwards
// sooner or later opens the pipe it did not look at, and waits there for a
// writer; a reader that checks what it opened never does. Pair it with
// returnsWithin (pipe_watchdog.h) on the pipe, which ends such a wait.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace testsupport {

class SwappingLink {
  public:
    SwappingLink(std::string link, std::string file, std::string pipe)
        : mLink(std::move(link)), mFile(std::move(file)), mPipe(std::move(pipe)) {
        point(mFile);
        mThread = std::thread([this] {
            for (bool toPipe = true; !mStop.load(); toPipe = !toPipe) {
                point(toPipe ? mPipe : mFile);
                mSwaps.fetch_add(1);
            }
        });
    }
    ~SwappingLink() {
        mStop = true;
        mThread.join();
        ::unlink(mLink.c_str());
    }
    SwappingLink(const SwappingLink&) = delete;
    SwappingLink& operator=(const SwappingLink&) = delete;

    // How many times the link changed so far.
    long swaps() const { return mSwaps.load(); }

  private:
    void point(const std::string& target) {
        const std::string next = mLink + ".next";
        ::unlink(next.c_str());
        if (::symlink(target.c_str(), next.c_str()) == 0)
            std::rename(next.c_str(), mLink.c_str());
    }

    std::string mLink;
    std::string mFile;
    std::string mPipe;
    std::atomic<bool> mStop{false};
    std::atomic<long> mSwaps{0};
    std::thread mThread;
};

} // namespace testsupport
