// The remote-control channel to the layout applications. Its target is the
// layout application's automation object, a window of its plug-in, both or
// neither; commands go into a queue that a worker delivers to the target.
// Command codes are four characters; the payload travels as upper-case
// hexadecimal text.
//
// The running processes, the window look-up and the delivery are virtual,
// so that a recording channel can stand in for the layout applications.
// This machine has no layout applications: the process channel lists the
// processes from /proc, finds no plug-in window and only logs what it
// would deliver.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <string>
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
enum QueueCode : int { kActivate = 0, kSave = 1, kExport = 2, kCreate = 8 };
} // namespace remote

struct RemoteTarget {
    std::string application; // automation application, empty for none
    std::int64_t window = 0; // plug-in window, 0 for none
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
    // Waits until the queue is empty, then clears the target.
    void releaseRemoteApplication();
    void queueActivate();
    // Queues the command with the payload as hexadecimal text. False for a
    // code that is not one of the three commands, or when the queue refuses
    // it. The target is not looked at.
    bool sendRemoteCommand(std::uint32_t code, const std::string& payload);

    // The executable names of the running processes.
    virtual std::vector<std::string> runningExecutables() = 0;
    // The window with this class name and title; 0 when none.
    virtual std::int64_t findWindow(const std::string& className, const std::string& title) = 0;

  protected:
    // Hands one command to the delivery queue; false when it is refused.
    virtual bool enqueue(const RemoteCommand& command) = 0;
    // Returns once every queued command has been delivered.
    virtual void waitUntilDelivered() = 0;

  private:
    RemoteTarget target_;
};

// The channel of this process: processes from /proc; commands are logged.
class ProcessRemoteChannel : public URemoteProcess {
  public:
    std::vector<std::string> runningExecutables() override;
    std::int64_t findWindow(const std::string& className, const std::string& title) override;

  protected:
    bool enqueue(const RemoteCommand& command) override;
    void waitUntilDelivered() override {}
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
