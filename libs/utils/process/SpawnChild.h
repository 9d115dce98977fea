// Starting a child program: an argument vector (never a shell), standard
// input, output and error on the descriptors given (or /dev/null), and no
// other descriptor of the parent but those it is told to keep: every other
// descriptor above 2 is closed in the child, whether or not it was opened
// close-on-exec (a library or another thread may have opened one without).
// The child starts with no blocked signals and the default SIGPIPE action,
// even when this process ignores it, and by default it ends with this
// process (parent_death_signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsu::process {

struct ChildSetup {
    // A standard descriptor that stays closed in the child.
    static constexpr int kClosed = -2;
    // The child's standard input, output and error; -1 gives /dev/null,
    // kClosed leaves it closed. One descriptor may serve several of them.
    int input = -1;
    int output = -1;
    int error = -1;
    // The child leads a process group of its own, so that it and whatever
    // it starts can be signalled together.
    bool own_group = false;
    // An address-space limit in bytes for the child (0: the parent's).
    uint64_t address_space = 0;
    // No core file when the child crashes.
    bool no_core_file = false;
    // When not empty, the child's TMPDIR: what it leaves there goes with the
    // folder, even when it is killed.
    std::string temp_folder;
    // The signal the child gets when this process ends, however it ends
    // (SIGKILL included, which leaves the process no chance to stop its
    // children); 0 lets the child outlive the process. The kernel sends it
    // when the thread that started the child ends, so such a child is
    // started by a thread of this file's own that lives as long as the
    // process, whichever thread asks for it. A parent that is already gone
    // when the child sets this up is noticed: the child then ends at once
    // without running the program.
    int parent_death_signal = SIGKILL;
    // When not 0, the processor time the child may use: past it the child
    // gets SIGXCPU, which ends a program that does not handle it. Set with
    // limit_processor_time before the program runs: the soft limit only, so
    // that the parent may move it later, and a lower one that this process
    // has (which the child inherits) stays.
    std::chrono::seconds processor_time{0};
    // The child starts with SIGPIPE ignored (a program that passes its own
    // caller's disposition on) instead of its default action.
    bool pipe_signal_ignored = false;
    // Descriptors above standard error that the child keeps, under the same
    // numbers (a file handed on as "/dev/fd/N"); every other one is closed.
    std::vector<int> kept_descriptors;
};

// The child's process id once the program runs; -1, with errno, when the
// child could not be made or the program could not be run (not found, not
// a program, refused by the limits), or when the child must end with this
// process and the thread that starts such children cannot be made (EAGAIN:
// no child is then started from another thread, which could end before
// this process and take the child with it). argv[0] is the program's path.
pid_t spawn_child(const std::vector<std::string>& argv, const ChildSetup& setup);

// A child made with its setup in place but held before its program runs,
// so that the caller can first make what is named after its process id.
// The child is a copy of this process (it shares no memory with it) that
// waits for release_child; it ends without running the program when this
// process lets it go without releasing it, however this process ends.
struct HeldChild {
    pid_t pid = -1;
    int go = -1;     // written once to release the child
    int report = -1; // the child's failure before its program runs
};

// As spawn_child, with the program held: pid -1, with errno, when the child
// could not be made.
HeldChild spawn_held_child(const std::vector<std::string>& argv, const ChildSetup& setup);
// Lets the held child run its program: its process id, or -1 with errno
// when the program could not be run (the child is then reaped).
pid_t release_child(HeldChild& child);
// Ends a held child without running its program and reaps it.
void abandon_child(HeldChild& child);

// Lets process pid (0: the calling one) use at most `more` processor time
// from now on: its soft limit becomes the time it has used (to the nearest
// second) plus `more`; past it the process gets SIGXCPU. Only the soft
// limit moves, never above the hard one (raising a hard limit takes a
// privilege); with keep_lower a lower soft limit in force stays. Makes
// system calls only, so a child may call it on itself before its program
// runs. False, with errno, when the limit cannot be read or set.
bool limit_processor_time(pid_t pid, std::chrono::seconds more, bool keep_lower = false) noexcept;

// write() that reports a reader that has gone as EPIPE instead of raising
// SIGPIPE.
ssize_t write_without_sigpipe(int fd, const char* bytes, std::size_t count);

} // namespace tsu::process
