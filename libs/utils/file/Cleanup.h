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
#pragma once

using CleanupCallback = void (*)(int reason);

// Appends the callback (duplicates allowed, never removed). The first
// registration installs the signal handlers and the atexit hook.
void cleanup_register(CleanupCallback callback);

// Calls every callback in registration order with 1.
void cleanup_run_at_exit();

// Calls every callback in registration order with 0, then sets the signal's
// handling back to the default.
void cleanup_on_signal(int signal_number);
