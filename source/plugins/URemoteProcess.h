// The remote-control channel to the layout applications. Its target is the
// layout application's automation object, a window of its plug-in, both or
// neither; commands go into a queue that one worker delivers to the target,
// one at a time and in order, so that callers never wait on a layout
// application. Command codes are four characters; the payload travels as
// upper-case hexadecimal text.
//
// The running processes, the window look-up and the delivery are virtual,
// so that a recording channel can stand in for the layout applications.
// On this system a layout application listens on Unix sockets in the private
// runtime folder: its automation object on "layout-automation.sock", a
// plug-in window N on "layout-window-N.sock" (see LayoutTarget).
#pragma once

#include "utils/string/ustring.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace InDesign {
// The identity of the automation application used as remote target.
extern const char* const ApplicationID;
} // namespace InDesign

// The four command codes and their queue codes.
namespace remote {
constexpr std::uint32_t kCreateLayout = 0x73616E59; // 'sanY'
constexpr std::uint32_t kStartExport = 0x65787059;  // 'expY'
constexpr std::uint32_t kSaveDetails = 0x73617659;  // 'savY'
constexpr std::uint32_t kActivateId = 0x61637476;   // 'actv'
constexpr std::uint32_t kDisTId = 0x44697354;       // 'DisT'
enum QueueCode : int { kActivate = 0, kSave = 1, kExport = 2, kDisT = 3, kCreate = 8 };
// The dispatch identifier of the automation object and the data code of a
// plug-in window for a queue code; 0 for a code that is none of them.
std::uint32_t dispatchIdentifier(int queueCode);
std::uint32_t windowDataCode(int queueCode);
} // namespace remote

struct RemoteTarget {
    std::string application; // automation application, empty for none
    std::int64_t window = 0; // plug-in window, 0 for none
    bool empty() const { return application.empty() && window == 0; }
    bool operator==(const RemoteTarget&) const = default;
};

struct RemoteCommand {
    int queueCode = remote::kActivate;
    std::string hexPayload; // empty for the activate command
    RemoteTarget target;    // the target when it was queued
};

class URemoteProcess {
  public:
    URemoteProcess() = default;
    // Destroying the channel stops using it: nothing more is delivered.
    virtual ~URemoteProcess();
    URemoteProcess(const URemoteProcess&) = delete;
    URemoteProcess& operator=(const URemoteProcess&) = delete;

    void setRemoteApplication(const std::string& application);
    // 0 clears the window.
    void setRemoteWindow(std::int64_t window);
    bool hasNoRemoteTarget() const;
    const RemoteTarget& target() const { return target_; }
    // Waits until the worker has taken every queued command, then clears the
    // target. Each delivery is time-limited, so this ends.
    void releaseRemoteApplication();
    // Queues the activate command for the current target. Without a target
    // nothing is queued (logged) and the answer is false.
    bool queueActivate();
    // Queues the activate command and then the command with the payload as
    // hexadecimal text. False for a code that is not one of the three
    // commands, without a target (logged), or when the queue refuses it.
    bool sendRemoteCommand(std::uint32_t code, const std::string& payload);

    // The executable names of the running processes.
    virtual std::vector<std::string> runningExecutables() = 0;
    // The window with this class name and title; 0 when none.
    virtual std::int64_t findWindow(const std::string& className, const std::string& title) = 0;

  protected:
    // Hands one command to the delivery queue; false when it is refused.
    virtual bool enqueue(const RemoteCommand& command) = 0;
    // Returns once every queued command has been taken for delivery.
    virtual void waitUntilDelivered() = 0;

  private:
    RemoteTarget target_;
};

// The first-in first-out queue of commands and the one worker thread that
// hands them to the delivery function, one at a time, never holding the
// lock while delivering. Destroying it stops the worker after the command in
// hand; commands still queued are dropped (logged).
class RemoteCommandQueue {
  public:
    using Delivery = std::function<void(const RemoteCommand&)>;
    explicit RemoteCommandQueue(Delivery delivery);
    ~RemoteCommandQueue();
    RemoteCommandQueue(const RemoteCommandQueue&) = delete;
    RemoteCommandQueue& operator=(const RemoteCommandQueue&) = delete;

    // Appends at the back; false once stopping.
    bool push(RemoteCommand command);
    // Returns once the queue is empty (the last command may still be in
    // delivery).
    void waitUntilEmpty();

  private:
    void run();

    Delivery delivery_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RemoteCommand> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

// The layout applications of this system, reached over Unix sockets in one
// folder: the automation object listens on "layout-automation.sock", the
// window N of a plug-in on "layout-window-N.sock". A socket is used only
// when it is a socket of this user. Each command is one connection: a frame
// of the 32-bit code (the dispatch identifier, or the window's data code),
// the 32-bit payload length (both big-endian) and the payload (the hex text;
// to a window as UTF-16LE); one byte back acknowledges it. Connecting,
// sending and the acknowledgement together take at most the time limit.
class LayoutTarget {
  public:
    static constexpr const char* kAutomationSocket = "layout-automation.sock";
    explicit LayoutTarget(std::string folder,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Delivers one command to its target; a command that does not arrive is
    // logged at WARN and the answer is false.
    bool deliver(const RemoteCommand& command) const;
    // The plug-in window whose socket is the only window socket of this user
    // in the folder; 0 when there is none or more than one.
    std::int64_t onlyWindow() const;

    const std::string& folder() const { return folder_; }
    std::string windowSocket(std::int64_t window) const;

  private:
    bool send(const std::string& socket, std::uint32_t code, const std::string& payload) const;

    std::string folder_;
    std::chrono::milliseconds limit_;
};

// The private runtime folder of this user: $XDG_RUNTIME_DIR when it is a
// folder of this user that nobody else may enter, else
// "<TMPDIR or /tmp>/tessarin-<uid>", made when missing. Empty when no
// private folder can be had.
std::string remoteRuntimeFolder();

// The channel of this process: processes from /proc; commands are delivered
// by one worker to the layout applications of the runtime folder.
class ProcessRemoteChannel : public URemoteProcess {
  public:
    ProcessRemoteChannel();
    explicit ProcessRemoteChannel(std::string folder,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5));
    ~ProcessRemoteChannel() override;

    std::vector<std::string> runningExecutables() override;
    std::int64_t findWindow(const std::string& className, const std::string& title) override;

  protected:
    bool enqueue(const RemoteCommand& command) override;
    void waitUntilDelivered() override;

  private:
    LayoutTarget layout_;
    RemoteCommandQueue queue_;
};

// The names a /proc folder gives its processes: each "<pid>/comm" and the
// last path part of the first argument of "<pid>/cmdline" (a program run
// under a Windows loader shows its ".exe" name there).
std::vector<std::string> processNamesUnder(const std::string& procFolder);

// A channel that delivers nothing: it answers with the processes and windows
// it is given and records what is queued. refuseNext makes the next queued
// commands fail.
class RecordingRemoteProcess : public URemoteProcess {
  public:
    std::vector<std::string> processes;
    std::int64_t window = 0; // what findWindow answers
    std::vector<RemoteCommand> queued;
    std::vector<std::string> windowLookups; // "class|title"
    int releases = 0;
    int refuseNext = 0;

    std::vector<std::string> runningExecutables() override { return processes; }
    std::int64_t findWindow(const std::string& className, const std::string& title) override {
        windowLookups.push_back(className + "|" + title);
        return window;
    }

  protected:
    bool enqueue(const RemoteCommand& command) override {
        if (refuseNext > 0) {
            --refuseNext;
            return false;
        }
        queued.push_back(command);
        return true;
    }
    void waitUntilDelivered() override { ++releases; }
};
