// Starting a child program: an argument vector (never a shell), standard
// input, output and error on the descriptors given (or /dev/null), and no
// other descriptor of the parent but those it is told to keep: every other
// descriptor above 2 is closed in the child, whether or not it was opened
// close-on-exec (a library or another thread may have opened one without).
// The child starts with no blocked signals and the default SIGPIPE action,
// even when this process ignores it.
#pragma once

#include <sys/types.h>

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
    // When not 0, the signal the child gets when its parent dies (SIGKILL
    // for a child that must not outlive it, even when the parent is killed
    // with SIGKILL and can do nothing about it). The kernel sends it when
    // the thread that started the child ends, not only when the process
    // does: start such a child from a thread that lives at least as long as
    // the child. A parent that is already gone when the child sets this up
    // is noticed: the child then ends at once without running the program.
    int parent_death_signal = 0;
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
