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
    // The child's standard input, output and error; -1 gives /dev/null. One
    // descriptor may serve several of them.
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
    // gets SIGXCPU, which ends a program that does not handle it. Only the
    // soft limit is set (never above the hard one, which stays), so that
    // the parent may move it later with prlimit.
    std::chrono::seconds processor_time{0};
    // Descriptors above standard error that the child keeps, under the same
    // numbers (a file handed on as "/dev/fd/N"); every other one is closed.
    std::vector<int> kept_descriptors;
};

// The child's process id once the program runs; -1, with errno, when the
// child could not be made or the program could not be run (not found, not
// a program, refused by the limits). argv[0] is the program's path.
pid_t spawn_child(const std::vector<std::string>& argv, const ChildSetup& setup);

// write() that reports a reader that has gone as EPIPE instead of raising
// SIGPIPE.
ssize_t write_without_sigpipe(int fd, const char* bytes, std::size_t count);

} // namespace tsu::process
