#include "APDFLAPI/RenderProcess.h"

#include "APDFLAPI/RenderPriority.h"

#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/RunFolder.h"
#include "utils/process/SpawnChild.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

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
// What is kept of a child's messages, and how much may gather before the
// oldest part goes.
constexpr std::size_t kKeptOutput = 16 * 1024;
constexpr std::size_t kOutputBuffer = 64 * 1024;
// How long a wait goes without looking at the deadline and at the calling
// thread's interruption state: a cancelled render ends within this.
constexpr std::chrono::milliseconds kSlice{20};

void CloseFd(int& ioFd) {
    if (ioFd >= 0)
        ::close(ioFd);
    ioFd = -1;
}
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
namespace {
// The calling thread's own time limit; zero when it has none.
thread_local std::chrono::milliseconds tThreadTimeLimit{0};
} // namespace

RenderLimits GetRenderLimits() {
    RenderLimits limits;
    {
        std::lock_guard<std::mutex> lock(SettingsLock());
        limits = LimitsSetting();
    }
    if (tThreadTimeLimit.count() > 0)
        limits.time = std::min(limits.time, tThreadTimeLimit);
    return limits;
}

ScopedRenderTimeLimit::ScopedRenderTimeLimit(std::chrono::milliseconds inLimit)
    : mOuter(tThreadTimeLimit) {
    // A limit of zero or below would end every render at once: the least
    // limit is one millisecond.
    const std::chrono::milliseconds limit = std::max(inLimit, std::chrono::milliseconds(1));
    tThreadTimeLimit = mOuter.count() > 0 ? std::min(mOuter, limit) : limit;
}

ScopedRenderTimeLimit::~ScopedRenderTimeLimit() {
    tThreadTimeLimit = mOuter;
}

bool RenderCancelled() {
    return (boost::this_thread::interruption_enabled() &&
            boost::this_thread::interruption_requested()) ||
           DisplayRenderMustGiveWay();
}

std::string ChildResult::describe() const {
    if (!started)
        return "renderer could not be started";
    if (cancelled)
        return "cancelled";
    if (timedOut)
        return "renderer timed out";
    // Killed at the processor-time limit of work drawn ahead.
    if (signal == SIGXCPU)
        return "renderer timed out";
    if (signal != 0)
        return "renderer crashed (signal " + std::to_string(signal) + ")";
    if (exitCode != 0)
        return "renderer failed (exit code " + std::to_string(exitCode) + ")";
    return "renderer succeeded";
}

std::string_view ChildFaultText(ChildFault inFault) {
    switch (inFault) {
    case ChildFault::None:
        return "answered";
    case ChildFault::InputClosed:
        return "closed its input";
    case ChildFault::OutputClosed:
        return "closed its output";
    case ChildFault::Ended:
        return "ended without an answer";
    case ChildFault::NotReading:
        return "does not read its request";
    case ChildFault::ReadPart:
        return "read part of its request and stopped";
    case ChildFault::AnsweredPart:
        return "began an answer and stopped";
    }
    return "failed";
}

ChildProcess::ChildProcess(const std::vector<std::string>& inArgv, const RenderLimits& inLimits,
                           const std::string& inTempFolder) {
    if (inArgv.empty() || inArgv[0].empty() || inArgv[0][0] != '/')
        return;
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    // The child gets its three standard descriptors and nothing else of
    // ours: not the pipes of a renderer kept running for separations, not
    // what a library opened without close-on-exec.
    tsu::process::ChildSetup setup;
    setup.input = input[0];
    setup.output = output[1];
    setup.error = output[1];
    setup.own_group = true;
    setup.address_space = inLimits.memoryBytes;
    setup.no_core_file = true;
    setup.temp_folder = inTempFolder;
    // No child may work longer than its time limit; this one holds also
    // when nobody is left to apply it (the child ends with this process,
    // and a conversion's Ghostscript takes the limit on). A renderer kept
    // for more pages gets its limit moved (limitProcessorTime).
    setup.processor_time =
        std::chrono::ceil<std::chrono::seconds>(inLimits.time) + std::chrono::seconds(1);
    const pid_t pid = tsu::process::spawn_child(inArgv, setup);
    ::close(input[0]);
    ::close(output[1]);
    if (pid < 0) {
        ::close(input[1]);
        ::close(output[0]);
        return;
    }
    mStarted = true;
    mPid = pid;
    // A process that ends on a stop request or a fault takes its renderer
    // with it.
    mGroupSlot = cleanup_hold_child_group(pid);
    mInput = input[1];
    mOutputFd = output[0];
    // Non-blocking ends let every wait be bounded by poll().
    ::fcntl(mInput, F_SETFL, ::fcntl(mInput, F_GETFL) | O_NONBLOCK);
    ::fcntl(mOutputFd, F_SETFL, ::fcntl(mOutputFd, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    kill();
}

void ChildProcess::kill() {
    CloseFd(mInput);
    CloseFd(mOutputFd);
    if (mPid <= 0)
        return;
    ::kill(-mPid, SIGKILL);
    ::kill(mPid, SIGKILL);
    cleanup_release_child_group(std::exchange(mGroupSlot, -1));
    int status = 0;
    while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
    mEndStatus = status;
    mPid = -1;
}

void ChildProcess::closeInput() {
    CloseFd(mInput);
}

bool ChildProcess::pump(Clock::time_point inDeadline, std::string_view* ioText, bool& outEnded) {
    if (RenderCancelled()) {
        mCancelled = true;
        kill();
        return false;
    }
    const auto now = Clock::now();
    if (now >= inDeadline) {
        mTimedOut = true;
        kill();
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(inDeadline - now);
    pollfd fds[2];
    nfds_t count = 0;
    if (mOutputFd >= 0)
        fds[count++] = {mOutputFd, POLLIN, 0};
    const bool writing = ioText && !ioText->empty() && mInput >= 0;
    // Everything written and still in the pipe: the input is watched only
    // for the child closing it (POLLERR once no reader is left), which ends
    // the wait (write() then looks).
    const bool watching = ioText && ioText->empty() && mInput >= 0;
    if (writing || watching)
        fds[count++] = {mInput, short(writing ? POLLOUT : 0), 0};
    if (count == 0) {
        outEnded = true;
        return true;
    }
    if (::poll(fds, count, int(std::min(left, kSlice).count())) <= 0)
        return true; // a slice passed, or a signal came
    if (mOutputFd >= 0 && fds[0].revents) {
        char buffer[4096];
        const ssize_t n = ::read(mOutputFd, buffer, sizeof buffer);
        if (n > 0) {
            mOutput.append(buffer, std::size_t(n));
            if (mOutputWatch)
                mOutputWatch();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            CloseFd(mOutputFd); // the child ended, or is ending
            outEnded = true;
        }
    }
    if (writing && fds[count - 1].revents) {
        const ssize_t n =
            tsu::process::write_without_sigpipe(mInput, ioText->data(), ioText->size());
        if (n > 0)
            ioText->remove_prefix(std::size_t(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            CloseFd(mInput); // the child no longer reads
            outEnded = true;
        }
    }
    return true;
}

void ChildProcess::trimOutput() {
    if (mOutput.size() > kOutputBuffer)
        consume(mOutput.size() - kKeptOutput);
}

void ChildProcess::consume(std::size_t inCount) {
    inCount = std::min(inCount, mOutput.size());
    mOutput.erase(0, inCount);
    mOutputOffset += inCount;
}

bool ChildProcess::drain() {
    char buffer[4096];
    while (mOutputFd >= 0) {
        const ssize_t n = ::read(mOutputFd, buffer, sizeof buffer);
        if (n > 0) {
            mOutput.append(buffer, std::size_t(n));
            if (mOutputWatch)
                mOutputWatch();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        CloseFd(mOutputFd);
    }
    return false;
}

void ChildProcess::limitProcessorTime(std::chrono::seconds inMore) {
    if (mPid > 0)
        tsu::process::limit_processor_time(mPid, inMore);
}

std::size_t ChildProcess::unreadInput() const {
    int count = 0;
    if (mInput < 0 || ::ioctl(mInput, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return std::size_t(count);
}

bool ChildProcess::inputClosed() const {
    pollfd input{mInput, 0, 0};
    return mInput >= 0 && ::poll(&input, 1, 0) > 0 && (input.revents & (POLLERR | POLLNVAL));
}

ChildProcess::Wait ChildProcess::write(std::string_view inText, Clock::time_point inDeadline,
                                       std::chrono::milliseconds inStallLimit) {
    mFault = ChildFault::None;
    // With a stall limit the text counts as taken once the child has read
    // it out of the pipe, not once it is in the pipe: a text smaller than
    // the pipe goes in at once, whether or not the child ever reads.
    const bool untilRead = inStallLimit != std::chrono::milliseconds::max();
    const auto waiting = [&] { return inText.size() + (untilRead ? unreadInput() : 0); };
    // The time of the last byte the child took; a pump waits at most a
    // slice, so a stall is seen within one past the limit.
    Clock::time_point progress = Clock::now();
    std::size_t left = waiting();
    const std::size_t whole = left;
    while (left > 0) {
        if (mInput < 0) {
            mFault = ChildFault::InputClosed;
            return Wait::Ended;
        }
        bool ended = false;
        // With all of it in the pipe, the pump waits for output or for the
        // child to close its input.
        if (!pump(inDeadline, &inText, ended))
            return mCancelled ? Wait::Cancelled : Wait::TimedOut;
        trimOutput();
        const Clock::time_point now = Clock::now();
        const std::size_t before = std::exchange(left, waiting());
        if (left == 0)
            break;
        if (inText.empty() && inputClosed()) {
            CloseFd(mInput); // the child closed its input with bytes unread
            mFault = ChildFault::InputClosed;
            return Wait::Ended;
        }
        if (left < before)
            progress = now;
        else if (mInput >= 0 && std::chrono::duration_cast<std::chrono::milliseconds>(
                                    now - progress) >= inStallLimit) {
            mFault = left < whole ? ChildFault::ReadPart : ChildFault::NotReading;
            return Wait::Stalled;
        }
    }
    return Wait::Done;
}

ChildProcess::Wait ChildProcess::read(Clock::time_point inDeadline,
                                      const std::function<bool(const std::string&)>& inDone,
                                      std::chrono::milliseconds inStallLimit,
                                      const std::function<bool(const std::string&)>& inBegun) {
    mFault = ChildFault::None;
    // The time of the last byte the child wrote, counted from this call.
    Clock::time_point progress = Clock::now();
    uint64_t seen = mOutputOffset + mOutput.size();
    for (;;) {
        if (inDone && inDone(mOutput))
            return Wait::Done;
        trimOutput();
        if (mOutputFd < 0) {
            mFault = ChildFault::OutputClosed;
            return Wait::Ended;
        }
        bool ended = false;
        if (!pump(inDeadline, nullptr, ended))
            return mCancelled ? Wait::Cancelled : Wait::TimedOut;
        const Clock::time_point now = Clock::now();
        const uint64_t written = mOutputOffset + mOutput.size();
        if (written != seen) {
            seen = written;
            progress = now;
        } else if (inBegun && mOutputFd >= 0 &&
                   std::chrono::duration_cast<std::chrono::milliseconds>(now - progress) >=
                       inStallLimit &&
                   !(inDone && inDone(mOutput)) && inBegun(mOutput)) {
            mFault = ChildFault::AnsweredPart;
            return Wait::Stalled;
        }
    }
}

bool ChildProcess::endsWithin(std::chrono::milliseconds inGrace) {
    if (mPid <= 0)
        return true;
    // A process descriptor becomes readable when the process ends; where
    // the kernel has none, the end is looked for once a slice.
    const int ending = int(::syscall(SYS_pidfd_open, mPid, 0));
    const Clock::time_point deadline = Clock::now() + inGrace;
    bool ended = false;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: the child stays to be reaped by finish or kill.
        if (::waitid(P_PID, id_t(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == mPid) {
            ended = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline || RenderCancelled())
            break;
        const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now),
                                   std::chrono::milliseconds(kSlice));
        if (ending >= 0) {
            pollfd entry{ending, POLLIN, 0};
            ::poll(&entry, 1, int(wait.count()));
        } else {
            std::this_thread::sleep_for(wait);
        }
    }
    if (ending >= 0)
        ::close(ending);
    return ended;
}

ChildFault ChildProcess::giveUp(std::chrono::milliseconds inGrace) {
    if ((mFault == ChildFault::InputClosed || mFault == ChildFault::OutputClosed) &&
        endsWithin(inGrace))
        mFault = ChildFault::Ended;
    // What is left of its process group goes; how it ended is kept.
    kill();
    return mFault;
}

ChildResult ChildProcess::endResult() const {
    ChildResult result;
    result.started = mStarted;
    if (WIFEXITED(mEndStatus))
        result.exitCode = WEXITSTATUS(mEndStatus);
    else if (WIFSIGNALED(mEndStatus))
        result.signal = WTERMSIG(mEndStatus);
    result.output =
        mOutput.size() > kKeptOutput ? mOutput.substr(mOutput.size() - kKeptOutput) : mOutput;
    return result;
}

ChildResult ChildProcess::finish(Clock::time_point inDeadline) {
    ChildResult result;
    result.started = mStarted;
    closeInput();
    if (mPid > 0)
        read(inDeadline, nullptr);
    int status = 0;
    // The child may still be running after closing its output: wait for it
    // within what is left of the limit, still heeding an interruption.
    while (mPid > 0) {
        const pid_t done = ::waitpid(mPid, &status, WNOHANG);
        if (done == mPid) {
            cleanup_release_child_group(std::exchange(mGroupSlot, -1));
            mPid = -1;
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            cleanup_release_child_group(std::exchange(mGroupSlot, -1));
            mPid = -1;
            break;
        }
        if (RenderCancelled())
            mCancelled = true;
        else if (Clock::now() >= inDeadline)
            mTimedOut = true;
        else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        kill();
    }
    result.timedOut = mTimedOut;
    result.cancelled = mCancelled;
    result.output =
        mOutput.size() > kKeptOutput ? mOutput.substr(mOutput.size() - kKeptOutput) : mOutput;
    return result;
}

ChildResult RunChild(const std::vector<std::string>& inArgv, const RenderLimits& inLimits,
                     std::string_view inInput, const std::string& inTempFolder) {
    ChildProcess child(inArgv, inLimits, inTempFolder);
    if (!child.started())
        return {};
    const auto deadline = ChildProcess::Clock::now() + inLimits.time;
    child.write(inInput, deadline);
    return child.finish(deadline);
}

namespace {

// The memory file system, when it is there, writable and has room to spare
// for the largest plate files.
constexpr const char* kMemoryFolder = "/dev/shm";
// Its folders' names: this, the process id, "-" and six random characters.
constexpr const char* kMemoryFolderName = "tessarin-plates-";
constexpr uint64_t kMemoryFolderRoom = uint64_t(2) << 30;

// The memory folders this process holds, for the clean-up at exit and on a
// signal (the process's temporary folder has its own): fixed slots, so that
// the signal handler reads them without heap or locks.
constexpr int kMemoryFolderSlots = 16;
constexpr std::size_t kMemoryFolderPath = 128;
char gMemoryFolders[kMemoryFolderSlots][kMemoryFolderPath];
std::atomic<bool> gMemoryFolderUsed[kMemoryFolderSlots];

// The process that made each folder: a child between fork and exec leaves
// its parent's folders alone.
std::atomic<pid_t> gMemoryFolderOwner[kMemoryFolderSlots];

void RemoveMemoryFolders(int) {
    const pid_t self = ::getpid();
    for (int i = 0; i < kMemoryFolderSlots; ++i)
        if (gMemoryFolderUsed[i].load(std::memory_order_acquire) &&
            gMemoryFolderOwner[i].load(std::memory_order_acquire) == self)
            tsu::file::remove_tree(gMemoryFolders[i]);
}

// A slot holding the path, or -1 when none is free (the folder is then
// removed only by its owner).
int HoldMemoryFolder(const std::string& inPath) {
    static std::once_flag registered;
    std::call_once(registered, [] { cleanup_register(&RemoveMemoryFolders); });
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (inPath.size() >= kMemoryFolderPath)
        return -1;
    for (int i = 0; i < kMemoryFolderSlots; ++i)
        if (!gMemoryFolderUsed[i].load(std::memory_order_acquire)) {
            std::memcpy(gMemoryFolders[i], inPath.c_str(), inPath.size() + 1);
            gMemoryFolderOwner[i].store(::getpid(), std::memory_order_release);
            gMemoryFolderUsed[i].store(true, std::memory_order_release);
            return i;
        }
    return -1;
}

bool MemoryFolderUsable() {
    struct statvfs info;
    return ::access(kMemoryFolder, W_OK | X_OK) == 0 && ::statvfs(kMemoryFolder, &info) == 0 &&
           uint64_t(info.f_bavail) * info.f_frsize >= kMemoryFolderRoom;
}

} // namespace

std::string MemoryFolderPrefix() {
    return std::string(kMemoryFolderName) + std::to_string(::getpid()) + "-";
}

int RemoveLeftMemoryFolders() {
    return tsu::file::remove_folders_of_ended_runs(kMemoryFolder, kMemoryFolderName);
}

TemporaryFolder::TemporaryFolder() : TemporaryFolder(false) {}

TemporaryFolder::TemporaryFolder(bool inInMemory) {
    if (inInMemory && MemoryFolderUsable()) {
        // A run folder: a fresh name that says whose it is, readable by this
        // user only, with a lock file inside held while the plates are in
        // use, so that the clean-up of another run's start (in any
        // process-id namespace) leaves it alone.
        auto memory = std::make_unique<tsu::file::RunFolder>(kMemoryFolder, kMemoryFolderName);
        if (memory->valid()) {
            mFolder = UFileSpecCore(ustring(memory->path().c_str()));
            mSlot = HoldMemoryFolder(memory->path());
            mMemoryFolder = std::move(memory);
            return;
        }
    }
    UFileSpecCore base;
    if (!UFileSpecCore::temporary_folder(base))
        return;
    UFileSpecCore folder = base;
    if (folder.make_unique_child("render", "") && folder.mkdir())
        mFolder = folder;
}

TemporaryFolder::~TemporaryFolder() {
    if (mMemoryFolder)
        mMemoryFolder.reset(); // removes it, its lock held until it is gone
    else if (mFolder.is_valid())
        tsu::file::remove_tree(mFolder.native_path().c_str());
    if (mSlot >= 0)
        gMemoryFolderUsed[mSlot].store(false, std::memory_order_release);
}

UFileSpecCore TemporaryFolder::child(const char* inName) const {
    UFileSpecCore file = mFolder;
    file.append(inName);
    return file;
}

} // namespace APDFLAPI
