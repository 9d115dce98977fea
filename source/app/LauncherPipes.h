// The console launcher starts the program with its standard streams relayed
// over three FIFOs named "<pid>cin", "<pid>cout" and "<pid>cerr" (pid: this
// process) in its runtime folder: "$XDG_RUNTIME_DIR/tessarin", else
// "$TMPDIR/tessarin-<uid>" ("/tmp" without TMPDIR).
//
// The FIFOs are opened without blocking, and only when the launcher is
// there: a FIFO left over from an ended launcher (nobody reads its "cout")
// is skipped, so start-up never waits on it; a launcher whose program gets
// that process id later makes the three afresh under the same names. Either
// all three streams are reconnected or none.
#pragma once

#include <string>

struct LauncherPipes {
    int in = -1;
    int out = -1;
    int err = -1;
};

std::string launcherPipeFolder();

// The three pipes of that process in the folder, opened in blocking mode
// again once open; false (nothing left open) when any is missing, is no
// FIFO of this user, or has no launcher at the other end.
bool openLauncherPipes(const std::string& folder, long pid, LauncherPipes& pipes);
void closeLauncherPipes(LauncherPipes& pipes);

// Reconnects standard input, output and error to the launcher's pipes when
// they are there; false and silent otherwise. A standard descriptor that is
// closed stays closed (its pipe is opened and closed again).
bool reopenStdioOnLauncherPipes();
