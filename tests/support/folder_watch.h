// What happened to the names of one folder while a test ran, as an inotify
// watch on the folder saw it: a name that was "created" and then "written"
// stood for a file still being written, one "moved in" came whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class FolderWatch {
  public:
    explicit FolderWatch(const std::string& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << "no inotify watch";
        if (m_fd >= 0)
            EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(),
                                          IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
                      0)
                << folder;
    }
    ~FolderWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The events of that name so far, in their order, each once in a row:
    // "created", "written" or "moved in".
    std::vector<std::string> eventsOf(const std::string& name) {
        alignas(inotify_event) char events[64 * 1024];
        for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    record(event->name, event->mask & IN_MOVED_TO ? "moved in"
                                        : event->mask & IN_CREATE ? "created"
                                                                  : "written");
                at += sizeof(inotify_event) + event->len;
            }
        }
        std::vector<std::string> out;
        for (const auto& [seenName, what] : m_seen)
            if (seenName == name && (out.empty() || out.back() != what))
                out.push_back(what);
        return out;
    }

  private:
    void record(const std::string& name, const char* what) { m_seen.emplace_back(name, what); }

    int m_fd;
    std::vector<std::pair<std::string, std::string>> m_seen;
};

} // namespace testsupport
