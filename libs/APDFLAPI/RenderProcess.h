// The renderer's child process: Ghostscript run from an argument vector
// (never a shell) in a process group of its own, with a time limit, a
// processor-time limit as long and an address-space limit, killed at once
// when the calling thread is interrupted and ended with this process however
// it ends; and the temporary folder each render works in, removed on
// every path.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tsu::file {
class RunFolder;
}

namespace APDFLAPI {

struct RenderLimits {
    std::chrono::milliseconds time{std::chrono::seconds(120)};
    uint64_t memoryBytes = uint64_t(3) << 30;
    // How long a renderer kept for more commands may take nothing of a
    // command, leave an answer unfinished, or take to end once it closed a
    // pipe, before it is taken for stuck (SeparationSession). It reads each
    // command as soon as it is idle, which is when commands are sent, and
    // prints each answer whole; this leaves room for its start on a busy
    // machine.
    std::chrono::milliseconds grace{std::chrono::seconds(20)};
};

// Process-wide settings: the Ghostscript program and the limits of every
// render child (tests lower them, or put a stand-in program in place).
void SetRendererProgram(const std::string& inPath);
std::string RendererProgram();
void SetRenderLimits(const RenderLimits& inLimits);
// The process-wide limits, the time lowered to the calling thread's own
// limit while a ScopedRenderTimeLimit is in force.
RenderLimits GetRenderLimits();

// Lowers the time limit of the renders the calling thread asks for while
// it lives (it never raises it above the process-wide one); scopes nest.
class ScopedRenderTimeLimit {
  public:
    explicit ScopedRenderTimeLimit(std::chrono::milliseconds inLimit);
    ~ScopedRenderTimeLimit();
    ScopedRenderTimeLimit(const ScopedRenderTimeLimit&) = delete;
    ScopedRenderTimeLimit& operator=(const ScopedRenderTimeLimit&) = delete;

  private:
    std::chrono::milliseconds mOuter;
};

// True when the calling thread has been asked to stop: a worker-pool thread
// whose job is cancelled is interrupted, and its render ends. The request
// stays pending, so the job ends at its next interruption point. A display
// thread's render also ends when a document render is asked for
// (RenderPriority.h).
bool RenderCancelled();

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    bool cancelled = false;
    int exitCode = -1;
    int signal = 0;
    // Standard output and error, the last 16 KiB.
    std::string output;
    bool ok() const { return started && !timedOut && !cancelled && signal == 0 && exitCode == 0; }
    // "renderer crashed (signal 11)", "renderer timed out", "cancelled", ...
    std::string describe() const;
};

// Why a child that serves requests can no longer take or answer one, as the
// kernel tells it: its pipes' ends, its end, a request it does not take or
// an answer it does not finish within the grace.
enum class ChildFault {
    None,
    InputClosed,  // it closed its input and runs on
    OutputClosed, // it closed its output and runs on
    Ended,        // it ended without an answer
    NotReading,   // it took nothing of a request for the grace
    ReadPart,     // it took part of a request, then nothing more for the grace
    AnsweredPart, // it began an answer, then wrote nothing more for the grace
};
// The fault in words after the child's name: "closed its input", ...
std::string_view ChildFaultText(ChildFault inFault);

// A running child: its standard input a pipe we write to, its standard
// output and error one pipe we read. The whole process group is killed and
// the child reaped when the object goes.
class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    // Starts inArgv[0] (an absolute path) with the arguments under the limits
    // (the time limit is the caller's to apply through the deadlines).
    // inTempFolder, when given, is the renderer's TMPDIR, so that its own
    // temporary files go with our folder even when it is killed.
    ChildProcess(const std::vector<std::string>& inArgv, const RenderLimits& inLimits,
                 const std::string& inTempFolder = std::string());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return mStarted; }
    pid_t pid() const { return mPid; }

    // Stalled: the child took nothing of what was written, or wrote nothing
    // more of an answer it began, for the stall limit (it is left running).
    // After Ended or Stalled, fault() tells what the child did, and
    // giveUp ends it.
    enum class Wait { Done, Ended, TimedOut, Cancelled, Stalled };
    // Writes the whole text to the child's input, reading its output
    // meanwhile. Ended when the child no longer reads (it closed its
    // input); Stalled when it keeps its input open but takes no byte for
    // inStallLimit (by default the deadline alone bounds the write). With a
    // stall limit, Done means the child has read the whole text out of the
    // pipe, so that a child that never reads is noticed whatever the size
    // of the text; without one, that the text is in the pipe.
    Wait write(std::string_view inText, Clock::time_point inDeadline,
               std::chrono::milliseconds inStallLimit = std::chrono::milliseconds::max());
    void closeInput();
    // Reads the child's output into output() until inDone is true for it
    // (Done), the child closes its output (Ended), the deadline passes or the
    // calling thread is interrupted; the child is killed on the last two.
    // With a stall limit and inBegun, Stalled when inBegun is true for the
    // output (an answer has begun) and the child writes nothing for the
    // limit: an answer that is never finished costs the limit, not the
    // deadline.
    Wait read(Clock::time_point inDeadline, const std::function<bool(const std::string&)>& inDone,
              std::chrono::milliseconds inStallLimit = std::chrono::milliseconds::max(),
              const std::function<bool(const std::string&)>& inBegun = {});
    // What the child did when the last write or read answered Ended or
    // Stalled; None otherwise. A closed pipe may be the child's end: giveUp
    // tells.
    ChildFault fault() const { return mFault; }
    // Ends a child that can no longer take or answer a request and reaps
    // it; answers the fault. A child whose pipe closed is given inGrace to
    // end by itself (Ended; endResult tells how), so that a crash is told
    // from a child that runs on without its pipe; an interruption of the
    // calling thread cuts the wait short.
    ChildFault giveUp(std::chrono::milliseconds inGrace);
    // How the child ended once kill or giveUp reaped it (its exit code or
    // signal; SIGKILL when it was killed running).
    ChildResult endResult() const;
    // Reads what the child has written so far, without waiting; false when
    // the child has closed its output.
    bool drain();
    // What the child wrote and nobody took yet; a child that writes a lot
    // keeps only its last 16 KiB here, once inDone has seen everything.
    const std::string& output() const { return mOutput; }
    // Takes bytes from the front of output(). outputOffset() is the place of
    // output()'s first byte among all the child ever wrote.
    void consume(std::size_t inCount);
    uint64_t outputOffset() const { return mOutputOffset; }
    // Called whenever output has grown, before anything of it is cut.
    void setOutputWatch(std::function<void()> inWatch) { mOutputWatch = std::move(inWatch); }
    // Lets the child use at most this much more processor time from now; it
    // is killed beyond (SIGXCPU, then SIGKILL), so that work nobody waits for
    // cannot go on without end.
    void limitProcessorTime(std::chrono::seconds inMore);
    // Waits for the child's end until the deadline (then kills it) and gives
    // its result; the result says cancelled or timed out when a wait did.
    ChildResult finish(Clock::time_point inDeadline);
    void kill();

  private:
    bool mStarted = false;
    pid_t mPid = -1;
    // The clean-up's hold on the child's process group (-1: none).
    int mGroupSlot = -1;
    int mInput = -1;
    int mOutputFd = -1;
    bool mTimedOut = false;
    bool mCancelled = false;
    ChildFault mFault = ChildFault::None;
    // The wait status kill() reaped.
    int mEndStatus = 0;
    std::string mOutput;
    uint64_t mOutputOffset = 0;
    std::function<void()> mOutputWatch;

    void trimOutput();
    // The bytes written to the child's input that it has not read yet.
    std::size_t unreadInput() const;
    // Whether the child has closed its input (no reader is left).
    bool inputClosed() const;
    // Whether the child ends within inGrace (it is not reaped).
    bool endsWithin(std::chrono::milliseconds inGrace);
    // One poll of at most a slice: appends output, writes what it can of
    // ioText; false when the deadline passed or the thread was interrupted.
    bool pump(Clock::time_point inDeadline, std::string_view* ioText, bool& outEnded);
};

// Runs inArgv[0] (an absolute path) with the arguments under the limits,
// inInput written to its standard input (then closed), inTempFolder (when
// given) as its TMPDIR.
ChildResult RunChild(const std::vector<std::string>& inArgv, const RenderLimits& inLimits,
                     std::string_view inInput = {},
                     const std::string& inTempFolder = std::string());

// The start of the names of this process's folders on the memory file
// system (/dev/shm).
std::string MemoryFolderPrefix();
// Removes the plate folders on the memory file system that runs which have
// ended left behind: those of this user named as ours whose lock file's lock
// can be taken (tsu::file::remove_folders_of_ended_runs). Answers how many
// went.
int RemoveLeftMemoryFolders();

// A fresh folder inside the process's temporary folder, removed with
// everything in it when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    // With inInMemory, a folder on the memory file system (/dev/shm) when it
    // has room for large plate files, else one as above: files written there
    // cost no disk writes and their seeks are cheap.
    explicit TemporaryFolder(bool inInMemory);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool valid() const { return mFolder.is_valid(); }
    const UFileSpecCore& path() const { return mFolder; }
    UFileSpecCore child(const char* inName) const;

  private:
    UFileSpecCore mFolder;
    // A folder on the memory file system and its lock (else null).
    std::unique_ptr<tsu::file::RunFolder> mMemoryFolder;
    // The clean-up slot of a folder on the memory file system (-1: none).
    int mSlot = -1;
};

} // namespace APDFLAPI
