#include "APDFLAPI/RenderProcess.h"

#include "utils/file/FileTree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace APDFLAPI {

namespace {
std::mutex& SettingsLock() {
    static std::mutex sLock;
    return sLock;
}
std::string& ProgramSetting() {
    static std::string sProgram = "/usr/bin/gs";
    return sProgram;
}
RenderLimits& LimitsSetting() {
    static RenderLimits sLimits;
    return sLimits;
}
constexpr std::size_t kMaxOutput = 16 * 1024;
} // namespace

void SetRendererProgram(const std::string& inPath) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    ProgramSetting() = inPath;
}
std::string RendererProgram() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return ProgramSetting();
}
void SetRenderLimits(const RenderLimits& inLimits) {
    std::lock_guard<std::mutex> lock(SettingsLock());
    LimitsSetting() = inLimits;
}
RenderLimits GetRenderLimits() {
    std::lock_guard<std::mutex> lock(SettingsLock());
    return LimitsSetting();
}

std::string ChildResult::describe() const {
    if (!started)
        return "renderer could not be started";
    if (timedOut)
        return "renderer timed out";
    if (signal != 0)
        return "renderer crashed (signal " + std::to_string(signal) + ")";
    if (exitCode != 0)
        return "renderer failed (exit code " + std::to_string(exitCode) + ")";
    return "renderer succeeded";
}

ChildResult RunChild(const std::vector<std::string>& inArgv, const RenderLimits& inLimits) {
    ChildResult result;
    if (inArgv.empty() || inArgv[0].empty() || inArgv[0][0] != '/')
        return result;
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char*> argv;
    for (const std::string& word : inArgv)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    struct rlimit memory;
    memory.rlim_cur = memory.rlim_max = rlim_t(inLimits.memoryBytes);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        const int nullFd = ::open("/dev/null", O_RDONLY);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::setpgid(0, 0);
        if (inLimits.memoryBytes)
            ::setrlimit(RLIMIT_AS, &memory);
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + inLimits.time;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        struct pollfd fd = {pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed its output: it ended or is ending
        if (result.output.size() < kMaxOutput)
            result.output.append(
                buffer, std::min<std::size_t>(std::size_t(n), kMaxOutput - result.output.size()));
    }
    ::close(pipeFds[0]);
    if (result.timedOut)
        ::kill(-pid, SIGKILL), ::kill(pid, SIGKILL);
    int status = 0;
    // The child may still be running after closing its output: wait for it
    // within what is left of the limit.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return result;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            } else {
                ::usleep(2000);
            }
        }
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

TemporaryFolder::TemporaryFolder() {
    UFileSpecCore base;
    if (!UFileSpecCore::temporary_folder(base))
        return;
    UFileSpecCore folder = base;
    if (folder.make_unique_child("render", "") && folder.mkdir())
        mFolder = folder;
}

TemporaryFolder::~TemporaryFolder() {
    if (mFolder.is_valid())
        tsu::file::remove_tree(mFolder.native_path().c_str());
}

UFileSpecCore TemporaryFolder::child(const char* inName) const {
    UFileSpecCore file = mFolder;
    file.append(inName);
    return file;
}

} // namespace APDFLAPI
