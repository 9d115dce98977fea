// A second process for the tests that need one (a holder killed midway, a
// program that ends, signal handlers and exit hooks that must not touch the
// test process): the test binary started again as a new process image, which
// runs one named body and ends with its result.
//
// A process with threads (GoogleTest's, the libraries', the sanitizers')
// may not be forked to run code of its own: the child has a copy of every
// lock another thread held at the fork and waits on it for ever. A new
// process image starts with one thread and nothing held.
//
//   TS_CHILD_BODY(holdTheLock) {        // at namespace scope of a test file
//       LockFile lock(UFileSpecCore(arguments.at(0).c_str()));
//       return lock.acquire() ? 0 : 1;  // the child's exit code
//   }
//   ...
//   const int status = childbody::Run("holdTheLock", {path});  // wait status
//
// The body sees only its arguments, the environment the test had when it
// started the child, and the descriptors it was told to keep (see KeepOpen);
// it ends with exit() and its result, so exit hooks run. An exception that
// leaves it ends the child with 99. The test binary's main enters the body
// (EnterIfAsked); the one of tests/support/test_main.cpp does so, and a test
// binary with a main of its own calls EnterIfAsked first.
#pragma once

#include "utils/process/SpawnChild.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace childbody {

using Arguments = std::vector<std::string>;
using Body = int (*)(const Arguments& arguments);

// Registers a body under its name (a static object per body; two bodies of
// one name end the program at its start).
struct Registration {
    Registration(const char* name, Body body);
};

#define TS_CHILD_BODY(name)                                                                        \
    int name(const ::childbody::Arguments& arguments);                                             \
    const ::childbody::Registration name##ChildRegistration{#name, name};                          \
    int name([[maybe_unused]] const ::childbody::Arguments& arguments)

// When this process was started as a child (the command line Start gives
// it), runs the body and ends with its result; otherwise returns at once.
// The test binary's main calls it before anything else.
void EnterIfAsked(int argc, char** argv);

// How a child starts unless the caller says otherwise: standard input from
// /dev/null, standard output and error on the test's own, and killed with
// the test process (the test never leaves a child behind).
tsu::process::ChildSetup DefaultSetup();

// Adds the descriptor to those the child keeps under the same number and
// answers its number as an argument for the body.
std::string KeepOpen(tsu::process::ChildSetup& setup, int fd);

// The command line that runs the body (the test binary's path first), for
// a test that starts it through another program, as a wrapper that puts it
// in a namespace of its own; the caller runs it with spawn_child.
std::vector<std::string> CommandLine(const std::string& name, const Arguments& arguments = {});

// Starts the body in a new process; its id, or -1 (with errno) when it
// could not start.
pid_t Start(const std::string& name, const Arguments& arguments = {},
            const tsu::process::ChildSetup& setup = DefaultSetup());

// Waits for the child to end; its wait status, or -1 when it is no child.
int Wait(pid_t pid);

// Start and Wait; the wait status, or -1 when it could not start.
int Run(const std::string& name, const Arguments& arguments = {},
        const tsu::process::ChildSetup& setup = DefaultSetup());

// Reads the descriptor to its end (every writer closed it) and closes it:
// what the children reported on a pipe.
std::string ReadToEnd(int fd);

// The exit code of a wait status; -1 when the process did not exit.
int ExitCode(int status);

// Whether this process has one thread, as a fork without exec needs: for
// a body that forks itself, where the fork is what the test is about.
bool HasOneThread();

} // namespace childbody
