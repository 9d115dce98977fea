/*
 * Starts a program with its output sent to an already unlinked temporary file, waits for it and
 * fills in a ProgramResult. RunProgram spawns the child, lets KillPastLimit enforce any time
 * limit, then reaps the child with wait4, which yields both the exit status and the resource
 * usage. The output is read back only after that, so a program that prints a lot can't block on a
 * full pipe. The PATH search at the end stands apart from this and starts nothing.
 */
#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pdfroundtrip {

namespace {

// An unnamed temporary file for the program's output; -1 on failure.
int OpenOutputFile() {
    // An empty TMPDIR counts as unset.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") +
                          "/pdf-roundtrip-out-XXXXXX";
    const int fd = mkstemp(pattern.data());
    // The name goes at once; the open descriptors keep the file alive, so nothing is left behind
    // however the run ends.
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

// The child's descriptors are duplicates of inFd and share its offset, which stands at the end of
// the output after the run, hence the seek to the start.
std::string ReadBack(int inFd) {
    std::string text;
    if (lseek(inFd, 0, SEEK_SET) != 0)
        return text;
    char buffer[4096];
    while (text.size() < kMaxProgramOutput) {
        const ssize_t got = read(inFd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    // A short read can leave the last append over the cap: 65000 bytes plus a full 4096 make
    // 69096, cut here to 65536.
    if (text.size() > kMaxProgramOutput)
        text.resize(kMaxProgramOutput);
    return text;
}

// Waits until the child has ended (leaving it to be reaped) or inLimit has
// passed since inStart; in the latter case kills it and answers true. A
// process descriptor wakes the wait the moment the child ends; without one
// (an old kernel) the child is looked at every 10 ms.
bool KillPastLimit(pid_t inChild, std::chrono::steady_clock::time_point inStart,
                   std::chrono::milliseconds inLimit) {
    using namespace std::chrono;
    const auto deadline = inStart + inLimit;
    int pidfd = int(syscall(SYS_pidfd_open, inChild, 0));
    bool ended = false;
    while (!ended) {
        // Recomputed on each turn, so an interrupted or clamped poll doesn't extend the limit.
        // Under one millisecond left truncates to 0 and counts as passed.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            const int got = poll(&ready, 1, int(std::min<long long>(left, INT_MAX)));
            ended = got > 0;
            // A real poll failure switches to the waitid branch for the rest of the wait.
            if (got < 0 && errno != EINTR) {
                close(pidfd);
                pidfd = -1;
            }
        } else {
            siginfo_t info{};
            // WNOWAIT leaves the child for wait4; reaping it here would lose its status and usage.
            // With WNOHANG, waitid also returns 0 while the child still runs, and si_pid then
            // stays 0.
            ended = waitid(P_PID, id_t(inChild), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == inChild;
            if (!ended)
                usleep(10000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    if (!ended)
        kill(inChild, SIGKILL);
    return !ended;
}

} // namespace

ProgramResult RunProgram(const std::vector<std::string>& inArgv, const RunOptions& inOptions) {
    ProgramResult result;
    if (inArgv.empty())
        return result;
    std::vector<char*> argv;
    // setpriv replaces itself with the program, so the process id stays the same for the kill and
    // the wait. "--" keeps the program's own words from being read as setpriv options.
    static const char* const kEndWithCaller[] = {"setpriv", "--pdeathsig", "KILL", "--"};
    if (inOptions.endWithCaller)
        for (const char* word : kEndWithCaller)
            argv.push_back(const_cast<char*>(word));
    for (const std::string& word : inArgv)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const int output = OpenOutputFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (inOptions.discardStandardOutput)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Both streams share one file offset, so their writes follow each other instead of
    // overwriting. Without a file, streams not discarded stay the caller's own.
    if (output >= 0) {
        if (!inOptions.discardStandardOutput)
            posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    // Taken before the spawn, so the time limit and the reported seconds include starting the
    // program.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        if (inOptions.timeLimit)
            result.timedOut = KillPastLimit(child, start, *inOptions.timeLimit);
        int status = 0;
        rusage usage{};
        pid_t waited = -1;
        // Also runs after a kill: the result then has timedOut set, signal SIGKILL and exitCode
        // still -1.
        do {
            waited = wait4(child, &status, 0, &usage);
        } while (waited < 0 && errno == EINTR);
        result.started = waited == child;
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // User 1 s 600000 µs and system 0 s 700000 µs give 1 + 1.3 = 2.3.
        result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        result.maxRssKb = usage.ru_maxrss;
        if (result.started && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (result.started && WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    if (output >= 0) {
        result.output = ReadBack(output);
        close(output);
    }
    return result;
}

// A name with a slash is tested as a path and PATH is not consulted.
bool IsProgramInstalled(const std::string& inName) {
    if (inName.find('/') != std::string::npos)
        return access(inName.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (path == nullptr || inName.empty())
        return false;
    const std::string folders = path;
    size_t begin = 0;
    // "<=" lets a trailing colon yield one last empty entry, which, like other empty entries,
    // means the current folder: "/bin:" tries /bin, then ".".
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(begin, end - begin);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + inName;
        struct stat info {};
        // Folders can pass the X_OK test too, so only regular files count.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace pdfroundtrip
