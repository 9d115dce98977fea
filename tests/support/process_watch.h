// Following processes by their ids, for the tests that check what ends with
// what: a process is known by its id and its start time (field 22 of
// /proc/PID/stat), so that another process that later gets the same id is
// never taken for it. Children are found by their parent's id (field 4);
// a process whose parent has gone has another parent, so the ids to follow
// are taken before.
#pragma once

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace processwatch {

struct Process {
    pid_t pid = 0;
    unsigned long long start = 0;
};

struct Status {
    char state = 0; // 0: no such process
    pid_t parent = 0;
    unsigned long long start = 0;
};

// The file NAME of /proc/PID, read whole; empty when the process has gone.
// A process may end between the listing of /proc and the read: its files
// then answer the read with an error (ESRCH), which a stream buffer's read
// would throw as an exception.
inline std::string ProcFile(const std::string& pid, const char* name) {
    const int fd = ::open(("/proc/" + pid + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return got < 0 ? std::string() : text;
}

// What /proc/PID/stat says of the process.
inline Status StatusOf(pid_t pid) {
    Status status;
    const std::string line = ProcFile(std::to_string(pid), "stat");
    // The fields after the program's name, which may hold anything.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return status;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3)
            status.state = field[0];
        else if (i == 4)
            status.parent = pid_t(std::atol(field.c_str()));
        else if (i == 22)
            status.start = std::strtoull(field.c_str(), nullptr, 10);
    }
    return status;
}

inline Process Identify(pid_t pid) {
    return {pid, StatusOf(pid).start};
}

// Gone, a zombie, or another process under the same id.
inline bool Ended(const Process& process) {
    const Status now = StatusOf(process.pid);
    return now.state == 0 || now.state == 'Z' || now.state == 'X' || now.start != process.start;
}

// The running children of the process.
inline std::vector<Process> ChildrenOf(pid_t parent) {
    std::vector<Process> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atol(entry->d_name));
        if (pid <= 0)
            continue;
        const Status status = StatusOf(pid);
        if (status.parent == parent && status.state != 0 && status.state != 'Z')
            children.push_back({pid, status.start});
    }
    ::closedir(proc);
    return children;
}

// The program's name as the kernel keeps it (/proc/PID/comm).
inline std::string NameOf(pid_t pid) {
    const std::string name = ProcFile(std::to_string(pid), "comm");
    return name.substr(0, name.find('\n'));
}

// Polls until the condition holds or the ceiling passes; answers the
// condition's last value.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds ceiling) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Kills the process with SIGKILL unless it has ended (a test that failed
// leaves nothing running).
inline void KillUnlessEnded(const Process& process) {
    if (process.pid > 0 && !Ended(process))
        ::kill(process.pid, SIGKILL);
}

} // namespace processwatch
