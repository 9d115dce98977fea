// Whether a call handed a path that names no regular file (a named pipe,
// /dev/zero) comes back at once. The call runs on the calling thread (a
// dialog or a wait window may need it); a watchdog thread waits for it up to
// the bound and, past it, lets a call stuck on the pipe go by opening the
// pipe for writing and closing it again until the call has returned: that
// ends a wait in open() as well as one in read(). The test so ends either
// way, with the answer false.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline bool returnsWithin(std::chrono::milliseconds bound, const std::string& pipe,
                          const std::function<void()>& call) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool late = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, bound, [&] { return done; }))
            return;
        late = true;
        while (!done) {
            lock.unlock();
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
        }
    });
    // Stops the watchdog also when the call throws.
    struct Stop {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& done;
        std::thread& watchdog;
        ~Stop() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            changed.notify_all();
            watchdog.join();
        }
    };
    {
        Stop stop{mutex, changed, done, watchdog};
        call();
    }
    return !late;
}

// A named pipe at path; false when it cannot be made.
inline bool makePipe(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

} // namespace testsupport
