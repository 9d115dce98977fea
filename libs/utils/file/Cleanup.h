// Process-wide clean-up list: callbacks that remove what the process leaves
// behind, run at normal exit (argument 1) and when one of the clean-up
// signals arrives (argument 0).
//
// Clean-up signals: SIGINT (interrupt), SIGTERM (termination request),
// SIGSEGV (invalid memory access), SIGABRT (abort) and SIGQUIT (break).
// After the callbacks have run for a signal, that signal's handling goes back
// to the default and the handler returns: an interrupt, termination request
// or break does not end the process, the same signal arriving again does; a
// fault or an abort ends the process as the default handling decides.
//
// A callback called with 0 runs inside a signal handler, possibly after a
// memory fault: it may only use async-signal-safe calls (no heap, no locks,
// no logging). Every callback must be harmless to run twice, since it may
// run once on a signal and again at exit.
//
// Programs that run one job to its end (the command-line job, the walking
// tools) make a stop request end the process instead:
// cleanup_end_process_on_stop_signals. Then SIGINT and SIGTERM kill the
// held child process groups, run the callbacks, remove the held pending
// files and end the process with the exit status 128 + the signal number.
//
// The desktop program closes its windows first: with
// cleanup_forward_stop_signals the first SIGINT or SIGTERM only writes its
// number to a pipe that the event loop watches (nothing else happens in the
// handler), and the program closes and exits on its own. A second one ends
// the process as above, so a program that cannot close still goes.
#pragma once

#include <sys/types.h>

using CleanupCallback = void (*)(int reason);

// Appends the callback (duplicates allowed, never removed). The first
// registration installs the signal handlers and the atexit hook.
void cleanup_register(CleanupCallback callback);

// Calls every callback in registration order with 1.
void cleanup_run_at_exit();

// Calls every callback in registration order with 0, then sets the signal's
// handling back to the default.
void cleanup_on_signal(int signal_number);

// True once a signal has begun to end the process (a stop request that ends
// it, a fault, an abort): set before the held child groups are killed, so a
// thread that sees its child end from that kill finds it set. Nothing new
// is made then that the clean-up would have to remove (RunFolder refuses).
bool cleanup_process_ending();

// From now on SIGINT and SIGTERM end the process (see above). Installs the
// handlers when they are not installed yet; harmless to call twice.
void cleanup_end_process_on_stop_signals();

// From now on the first SIGINT or SIGTERM writes its number as one byte to
// fd (the write end of a non-blocking pipe, kept open for the rest of the
// process) and does nothing else; a later one ends the process as
// cleanup_end_process_on_stop_signals does. Installs the handlers when they
// are not installed yet.
void cleanup_forward_stop_signals(int fd);

// A child process group (a child started as the leader of a group of its
// own) that must not outlive the process: it is killed with SIGKILL when
// the process ends on a signal (a stop request that ends it, a fault, an
// abort), before the callbacks run. Answers the slot to release once the
// child is reaped, or -1 when every slot is taken (the child is then not
// held). Release before reaping, so that a reused process id is never hit.
int cleanup_hold_child_group(pid_t group);
void cleanup_release_child_group(int slot);

// A file being written under a name of its own, beside where it goes: it is
// removed when the process ends on a signal, so that no half-written file
// is left behind. The path is copied (at most 4095 bytes; a longer one is
// not held). Answers the slot to release once the file has its final name
// or is removed, or -1 when it is not held.
int cleanup_hold_pending_file(const char* path);
void cleanup_release_pending_file(int slot);
