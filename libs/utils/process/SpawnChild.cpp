#include "utils/process/SpawnChild.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tsu::process {

namespace {

// Puts inFd on inTarget; -1 opens /dev/null there. Async-signal-safe.
bool place(int inFd, int inTarget) {
    if (inFd < 0) {
        const int null = ::open("/dev/null", inTarget == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null < 0)
            return false;
        if (null == inTarget)
            return true;
        inFd = null;
    }
    return ::dup2(inFd, inTarget) == inTarget;
}

// Closes every descriptor above standard error but inKeep. Async-signal-
// safe: the close_range system call, or one close per possible descriptor
// where the kernel has none.
void close_the_rest(int inKeep, int inLimit) {
    const unsigned keep = unsigned(inKeep);
    if ((keep == 3 || ::syscall(SYS_close_range, 3u, keep - 1, 0u) == 0) &&
        ::syscall(SYS_close_range, keep + 1, ~0u, 0u) == 0)
        return;
    for (int fd = 3; fd < inLimit; ++fd)
        if (fd != inKeep)
            ::close(fd);
}

} // namespace

pid_t spawn_child(const std::vector<std::string>& argv, const ChildSetup& setup) {
    if (argv.empty() || argv[0].empty())
        return -1;
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    // The child's environment: ours, with TMPDIR replaced when asked.
    std::vector<std::string> settings;
    if (!setup.temp_folder.empty()) {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            if (std::strncmp(*entry, "TMPDIR=", 7) != 0)
                settings.emplace_back(*entry);
        settings.push_back("TMPDIR=" + setup.temp_folder);
    }
    std::vector<char*> environment;
    for (std::string& entry : settings)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    struct rlimit memory;
    memory.rlim_cur = memory.rlim_max = rlim_t(setup.address_space);
    const struct rlimit no_core = {0, 0};
    struct rlimit files;
    const int limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? int(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                          : 1 << 16;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // The child reports a failed exec through this pipe, which the exec
    // closes when it succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    for (int& fd : report) // clear of the standard descriptors the child places
        if (fd <= STDERR_FILENO) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fd);
            fd = moved;
        }
    if (report[0] < 0 || report[1] < 0) {
        for (int fd : report)
            if (fd >= 0)
                ::close(fd);
        return -1;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The standard descriptors first take copies above 2 where one
        // source sits on another's target, so no placement overwrites a
        // later source.
        int input = setup.input, output = setup.output, error = setup.error;
        for (int* fd : {&input, &output, &error})
            if (*fd >= 0 && *fd <= STDERR_FILENO)
                *fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int failure = 0;
        if (!place(input, STDIN_FILENO) || !place(output, STDOUT_FILENO) ||
            !place(error, STDERR_FILENO))
            failure = errno;
        if (failure == 0) {
            close_the_rest(report[1], limit);
            if (setup.own_group)
                ::setpgid(0, 0);
            if (setup.address_space)
                ::setrlimit(RLIMIT_AS, &memory);
            if (setup.no_core_file)
                ::setrlimit(RLIMIT_CORE, &no_core);
            struct sigaction default_action = {};
            default_action.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &default_action, nullptr);
            ::pthread_sigmask(SIG_SETMASK, &no_signals, nullptr);
            if (setup.temp_folder.empty())
                ::execv(words[0], words.data());
            else
                ::execve(words[0], words.data(), environment.data());
            failure = errno;
        }
        while (::write(report[1], &failure, sizeof failure) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    int failure = 0;
    ssize_t got;
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got <= 0)
        return pid; // the exec closed the pipe: the program runs
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = failure;
    return -1;
}

ssize_t write_without_sigpipe(int fd, const char* bytes, std::size_t count) {
    // The signal is blocked for this thread, and the one this write raised
    // is taken off the pending set before the mask is restored.
    sigset_t pipe_set;
    sigset_t previous;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &previous);
    const ssize_t written = ::write(fd, bytes, count);
    const int error = errno;
    if (written < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

} // namespace tsu::process
