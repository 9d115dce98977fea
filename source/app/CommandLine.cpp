/*
 * Scans the arguments once from left to right into a CommandLine value, then answers questions
 * about it: whether a job has its paths, and what to print when its input cannot be used. Paths
 * are made absolute against the working folder during the scan, while the output text is also kept
 * as typed for the later length test. Later options overwrite earlier ones, and the order of the
 * tests in the loop decides which options still count after a mode is chosen.
 */
#include "app/CommandLine.h"

#include "utils/system/BuildInfo.h"

#include <ostream>
#include <string>

namespace {

// The word is passed with one dash already, so "-trace" matches both "-trace" and "--trace".
bool is(const ustring& arg, const char* word) {
    return arg == ustring(word) || arg == ustring("-") + ustring(word);
}

UFileSpecCore resolved(const ustring& text, const UFileSpecCore& workingFolder) {
    UFileSpecCore path;
    path.set_absolute(text, &workingFolder);
    return path;
}

// Returns the address of the member to fill, which lets the caller both store the path and
// recognise the output option. These short options match with one dash only.
UFileSpecCore* pathOption(CommandLine& line, const ustring& arg) {
    if (arg == "-i")
        return &line.input;
    if (arg == "-v")
        return &line.checkSettings;
    if (arg == "-r")
        return &line.report;
    if (arg == "-o")
        return &line.output;
    if (arg == "-t")
        return &line.ticket;
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(const std::vector<ustring>& args, const UFileSpecCore& workingFolder) {
    CommandLine line;
    line.arguments = args;
    if (!args.empty())
        line.programPath = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const ustring& arg = args[i];
        // Tested before the sync check so that it counts on either side of "-sync". It has no
        // effect after "-help", "-version" or "-plugins", because those end the loop.
        if (is(arg, "-trace")) {
            line.trace = true;
            continue;
        }
        if (line.mode == ProgramMode::sync)
            continue; // only -trace still counts after -sync
        // Replaces a mode set earlier: "-process -help" ends as help.
        if (is(arg, "-help") || is(arg, "-version") || is(arg, "-plugins")) {
            line.mode = is(arg, "-help")      ? ProgramMode::help
                        : is(arg, "-version") ? ProgramMode::version
                                              : ProgramMode::plugins;
            break;
        }
        if (is(arg, "-sync")) {
            line.mode = ProgramMode::sync;
            continue;
        }
        if (is(arg, "-process")) {
            line.mode = ProgramMode::process;
            continue;
        }
        if (arg == "-c") {
            line.detailedReport = true;
            continue;
        }
        // An option standing last has no value, so it falls through and is tried as a file name.
        // Otherwise the next argument is taken whatever it looks like: "-o -r x" makes "-r" the
        // output and then tries "x" as a file to open.
        UFileSpecCore* option = pathOption(line, arg);
        if (option != nullptr && i + 1 < args.size()) {
            // Must be read before the index moves on to the value in the next statement.
            if (option == &line.output)
                line.outputText = args[i + 1];
            *option = resolved(args[++i], workingFolder);
            continue;
        }
        // Arguments that name no existing file are dropped without a message, unknown options
        // among them.
        const UFileSpecCore file = resolved(arg, workingFolder);
        if (file.is_valid() && file.is_file())
            line.filesToOpen.push_back(file);
    }
    return line;
}

bool hasJobPaths(const CommandLine& line) {
    // The length is that of the text as typed, since the resolved path would be long even for
    // "-r". Two characters are refused, three are enough.
    return line.input.is_file() && line.outputText.size() > 2;
}

std::string refusedJobInput(const CommandLine& line) {
    // Stays empty when either path is missing or too short, so a message appears only if the input
    // itself is the obstacle.
    if (line.input.path_text().empty() || line.outputText.size() <= 2 || line.input.is_file())
        return std::string();
    return "cannot read the input file " + line.input.path_text().str();
}

void printUsage(std::ostream& err, const ustring& programPath) {
    err << programPath << " {options}\n"
        << "-help      print this and quit\n"
        << "-version   print the version and quit\n"
        << "-plugins   install plugins and quit\n"
        << "-sync      sync the database and quit\n"
        << "-trace     trace HG.DLL communication, used with -sync\n"
        << "-process   this switch is used to tell Tessarin to process a job.\n"
        << "              It requires -i, -o and -v.\n"
        << "-i         this parameter is used to pass Tessarin an input file.\n"
        << "-o         this parameter is used to pass Tessarin an output file.\n"
        << "              This file will be created if the input file is fixed\n"
        << "              and pass all the checks.\n"
        << "-v         this parameter is used to pass Tessarin a .mvs file\n"
        << "              containing the checksettings to use.\n"
        << "-r         this parameter is used to pass Tessarin a path to\n"
        << "              a report file. This file will be created.\n"
        << "              (default to stdout)\n"
        << "-t         this parameter is used to pass Tessarin a job ticket\n"
        << "              (.tic, .tsticket or .xml). (default to no destinations)\n"
        << "-c         this switch tells Tessarin to output a detailed report\n"
        << "              instead of the Tessarin 5 style one.\n";
    err.flush();
}

ustring formatVersion() {
    return ustring(tsu::buildVersion());
}
