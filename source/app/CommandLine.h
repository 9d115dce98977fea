// The program's command line: the options gathered into one value, the
// usage text and the version text.
//
// Options are compared exactly (one or two leading dashes). "-help",
// "-version" and "-plugins" end the scan with their mode. "-sync" chooses
// the database update; after it only "-trace" is still read. "-trace"
// turns tracing on wherever it stands. "-process" chooses the job mode and
// the scan goes on; "-i", "-v", "-r", "-o", "-t" take the next argument as
// a path (the last one wins), "-c" asks for the detailed report. An option
// without its value, and any other argument, is a file to open when it
// names an existing file.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <iosfwd>
#include <string>
#include <vector>

enum class ProgramMode { none, help, version, plugins, sync, process };

struct CommandLine {
    ProgramMode mode = ProgramMode::none;
    ustring programPath;
    // Resolved against the working folder when relative.
    UFileSpecCore input;         // -i
    UFileSpecCore checkSettings; // -v
    UFileSpecCore report;        // -r
    UFileSpecCore output;        // -o
    UFileSpecCore ticket;        // -t
    ustring outputText;          // -o as given, before it was resolved
    bool detailedReport = false; // -c
    bool trace = false;          // -trace
    std::vector<UFileSpecCore> filesToOpen;
    // Every argument as given, the program path first: the desktop
    // program hands them on to the GUI toolkit, which takes its own options
    // (-platform, -style, ...) from them.
    std::vector<ustring> arguments;
};

// args[0] is the program path.
CommandLine parseCommandLine(const std::vector<ustring>& args, const UFileSpecCore& workingFolder);

// The job mode has what it needs: an input that is a regular file and an
// output path of more than two characters as given (a short text is taken
// for a mistyped option, whatever folder it resolves against).
bool hasJobPaths(const CommandLine& commandLine);

// Why the job mode cannot start when both paths are given but the input
// names no regular file (missing, a folder, a named pipe, a device): the
// one line the program prints instead of the usage text. Empty when the
// input is a regular file or a path is missing (the usage text says then
// what the job needs).
std::string refusedJobInput(const CommandLine& commandLine);

void printUsage(std::ostream& err, const ustring& programPath);

// "5.7.0.770": the four numbers of this build's version.
ustring formatVersion();
