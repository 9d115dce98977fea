// The program's start-up and its choice of mode, apart from main so that
// tests can run them.
#pragma once

#include "app/CommandLine.h"

#include <iosfwd>
#include <vector>

// Removes what runs of this user that were killed left behind: their
// temporary folders and their plate folders on the memory file system.
// Only folders that a run of this program made go, and only once that run
// has ended: named as ours, holding the run's lock file, and with that lock
// free (tsu::file::remove_folders_of_ended_runs). Cheap (one listing of
// each folder), so every start does it, -version included.
void removeWhatKilledRunsLeft();

// What every run needs before the options are read: what killed runs left
// removed (removeWhatKilledRunsLeft), the HTTP user agent, the per-user
// settings key, the data folder's default, the configuration values and
// the user-interface language.
void prepareProcess();

// Runs the mode of the command line and answers the exit code: 0 for help,
// version and plug-ins; -1 for a job mode without an existing input file
// or an output path (after the usage); the mode's code for -process and
// -sync, which first start the logger's writer and the preflight engine;
// without a mode the desktop program registered with setGuiModeRunner
// (ProgramModes.h), or the usage and 0 when none is.
// Never throws: an escaping exception is a line on err and -1.
int runCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

// main's work: start-up, options, mode.
int runProgram(const std::vector<ustring>& args);

// Whether the arguments ask for no mode, that is for the desktop program
// (read before anything starts, to load the desktop program's module);
// false for arguments the parser refuses, which runProgram then reports.
bool choosesDesktopProgram(const std::vector<ustring>& args);
