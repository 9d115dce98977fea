// The option scan and the choice of mode of the program entry.
#include "../support/pipe_watchdog.h"
#include "app/CommandLine.h"
#include "app/ProgramEntry.h"
#include "app/ProgramLog.h"
#include "app_test_support.h"
#include "utils/net/UserAgent.h"
#include "utils/system/BuildInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <sstream>

namespace {

using apptest::Scratch;

// The members are initialised in the order declared, so scratch must stay first: the others call
// it. The folder is named sub.pdf so that the ending alone cannot make it pass for a document.
struct Files {
    Scratch scratch;
    std::string a = scratch.write("a.pdf", "%PDF-1.4\n");
    std::string b = scratch.write("b.pdf", "%PDF-1.4\n");
    std::string folder = scratch.folder("sub.pdf");
};

// Turns a table's words into real arguments and scans them with the scratch folder as the working
// folder. The marks exist because the paths are known only once Files is built. The first argument
// stands for the program's own path, which the help text prints back.
CommandLine parse(const Files& files, std::vector<std::string> words) {
    std::vector<ustring> args{"/opt/tessarin"};
    for (const std::string& word : words) {
        std::string text = word;
        // A mark is replaced only when it is the whole word; other words, such as a full path to a
        // pipe, pass through unchanged.
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"$A", files.a},
                                         {"$B", files.b},
                                         {"$DIR", files.folder}})
            if (text == mark)
                text = path;
        args.emplace_back(text.c_str());
    }
    return parseCommandLine(args, UFileSpecCore(files.scratch.path().c_str()));
}

struct OptionCase {
    const char* name;
    std::vector<std::string> words;
    ProgramMode mode;
    const char* input; // "$A", "$B" or "" (none)
    bool trace;
    // Marks again, in the order the files are expected.
    std::vector<std::string> filesToOpen;
};

// Each row is scanned on its own, and all four results are compared even where a row is about one
// of them, so side effects of an option show up too.
TEST(CommandLine, OptionScan) {
    Files files;
    // Rows worth knowing before changing the scan: -help sets the mode but keeps the input read
    // earlier; -sync still honours a later -trace but ignores a later -process and -i, and $A does
    // not become a file to open either. One or two leading dashes are accepted, three are not.
    const OptionCase cases[] = {
        {"help after a complete job",
         {"-process", "-i", "$A", "-o", "out.pdf", "-help"},
         ProgramMode::help,
         "$A",
         false,
         {}},
        {"the last -i wins",
         {"-i", "$A", "-i", "$B", "-process", "-o", "out.pdf"},
         ProgramMode::process,
         "$B",
         false,
         {}},
        {"-trace after -sync", {"-sync", "-trace"}, ProgramMode::sync, "", true, {}},
        {"-trace before -sync", {"--trace", "--sync"}, ProgramMode::sync, "", true, {}},
        {"-trace alone", {"-trace", "$A"}, ProgramMode::none, "", true, {"$A"}},
        {"-sync wins over a later -process",
         {"-sync", "-process", "-i", "$A"},
         ProgramMode::sync,
         "",
         false,
         {}},
        {"version ends the scan", {"--version", "-trace"}, ProgramMode::version, "", false, {}},
        {"plug-ins", {"-plugins"}, ProgramMode::plugins, "", false, {}},
        {"-i without -process", {"$B", "-i", "$A"}, ProgramMode::none, "$A", false, {"$B"}},
        {"folders and missing files are not opened",
         {"$DIR", "missing.pdf", "$A"},
         ProgramMode::none,
         "",
         false,
         {"$A"}},
        {"an option without its value is an argument",
         {"-process", "-i", "$A", "-o"},
         ProgramMode::process,
         "$A",
         false,
         {}},
        {"options are case-sensitive",
         {"-Help", "---help", "-PROCESS"},
         ProgramMode::none,
         "",
         false,
         {}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = parse(files, c.words);
        EXPECT_EQ(line.mode, c.mode);
        // Wrapping the mark in a std::string makes this a comparison of text; two char pointers
        // would be compared by address.
        const std::string input = c.input == std::string("$A")   ? files.a
                                  : c.input == std::string("$B") ? files.b
                                                                 : "";
        EXPECT_EQ(std::string(line.input.path().c_str()), input);
        EXPECT_EQ(line.trace, c.trace);
        std::vector<std::string> opened;
        for (const UFileSpecCore& file : line.filesToOpen)
            opened.push_back(file.path().c_str());
        std::vector<std::string> expected;
        // Anything other than "$A" counts as b.pdf here, so a new mark in the tables needs a
        // branch of its own.
        for (const std::string& f : c.filesToOpen)
            expected.push_back(f == "$A" ? files.a : files.b);
        EXPECT_EQ(opened, expected);
    }
}

// -c takes no value, so the -i behind it is still read as an option. Only a.pdf exists: the
// settings, report and ticket paths are resolved by name, and hasJobPaths does not ask for their
// files.
TEST(CommandLine, JobPathsResolveAgainstTheWorkingFolder) {
    Files files;
    const CommandLine line = parse(files, {"-process", "-c", "-i", "a.pdf", "-v", "s.mvs", "-r",
                                           "r.txt", "-t", "t.xml", "-o", "/abs/out.pdf"});
    const std::string base = files.scratch.path() + "/";
    EXPECT_EQ(std::string(line.input.path().c_str()), base + "a.pdf");
    EXPECT_EQ(std::string(line.checkSettings.path().c_str()), base + "s.mvs");
    EXPECT_EQ(std::string(line.report.path().c_str()), base + "r.txt");
    EXPECT_EQ(std::string(line.ticket.path().c_str()), base + "t.xml");
    EXPECT_EQ(std::string(line.output.path().c_str()), "/abs/out.pdf");
    EXPECT_TRUE(line.detailedReport);
    EXPECT_TRUE(hasJobPaths(line));
}

// The job mode needs an input that is a regular file, and an output text of
// more than two characters as typed: "-o ab" is a mistyped option, not a
// file "ab" in the working folder.
TEST(CommandLine, JobPathsAsTheUserTypedThem) {
    Files files;
    const std::string pipe = files.scratch.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The length rule must look at the typed text, since "ab" resolved against the working folder
    // is far longer than two characters. "/x/ab" passes with five, although nothing here creates
    // the folder /x.
    const struct {
        const char* name;
        std::vector<std::string> words;
        bool accepted;
    } cases[] = {
        {"relative output of two characters", {"-process", "-i", "$A", "-o", "ab"}, false},
        {"relative output of three characters", {"-process", "-i", "$A", "-o", "abc"}, true},
        {"absolute output", {"-process", "-i", "$A", "-o", "/x/ab"}, true},
        {"input that is a folder", {"-process", "-i", "$DIR", "-o", "out.pdf"}, false},
        {"input that is a named pipe", {"-process", "-i", pipe, "-o", "out.pdf"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasJobPaths(parse(files, c.words)), c.accepted);
    }
}

// Every text of the program's version comes from the one version of the
// build: 5.7.0 build 770.
TEST(CommandLine, EveryTextOfTheVersion) {
    std::ostringstream out, err;
    // Built by hand without a scan: the version mode needs nothing but its mode set.
    CommandLine line;
    line.mode = ProgramMode::version;
    EXPECT_EQ(runCommandLine(line, out, err), 0);
    EXPECT_EQ(out.str(), "Tessarin version 5.7.0.770 release build\n");
    EXPECT_EQ(formatVersion().str(), "5.7.0.770");
    EXPECT_EQ(applicationUserAgent().str(), "Tessarin/5.7.0.770");
    // The one text that puts the build number in brackets; the others join it with a dot. A new
    // version has to be entered in each expectation here.
    EXPECT_EQ(tsu::buildVersionWithBuild(), "5.7.0(770)");
    EXPECT_EQ(tsu::buildNumber(), 770u);
}

// The program's log lines go by their level: every one up to INFO into the
// file (DEBUG and TRACE only when verbose), warnings and worse also to the
// terminal; a line arriving in pieces is routed whole.
TEST(ProgramLog, LinesGoByTheirLevel) {
    std::ostringstream file, terminal;
    // The router is the stream's buffer, so it has to be declared before the stream and outlive
    // it.
    LogRouter router(&file, &terminal, false);
    std::ostream log(&router);
    log << "[T][INFO][1][a.cpp:f:1] info\n[T][WARN][1][a.cpp:f:2] warn\n"
        << "[T][DEBUG][1][a.cpp:f:3] debug\n[T][TRACE][1][a.cpp:f:4] trace\n";
    // The cut falls inside the level's name, so the level cannot be known from the first piece;
    // the router has to hold the text back until the line is complete.
    log << "[T][ERR"
        << "OR][1][a.cpp:f:5] er"
        << "ror\n";
    // Affects later lines only: the DEBUG line written above stays out of the file.
    router.setVerbose(true);
    log << "[T][DEBUG][1][a.cpp:f:6] verbose\n";
    log.flush();
    EXPECT_EQ(file.str(), "[T][INFO][1][a.cpp:f:1] info\n[T][WARN][1][a.cpp:f:2] warn\n"
                          "[T][ERROR][1][a.cpp:f:5] error\n[T][DEBUG][1][a.cpp:f:6] verbose\n");
    // Being verbose widens the file alone; the DEBUG line does not reach the terminal.
    EXPECT_EQ(terminal.str(), "[T][WARN][1][a.cpp:f:2] warn\n[T][ERROR][1][a.cpp:f:5] error\n");
}

// Runs a mode with the standard streams caught as well (the modes' own
// stand-ins write there).
struct ModeRun {
    int code;
    std::string out;
    std::string err;
};

// Collects what a mode writes to the streams it is given and to std::cout and std::cerr. The text
// of each pair is joined, given stream first, so the result does not show the order in which the
// two were written.
ModeRun runMode(const CommandLine& line) {
    std::ostringstream out, err, stdOut, stdErr;
    std::streambuf* oldOut = std::cout.rdbuf(stdOut.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(stdErr.rdbuf());
    const int code = runCommandLine(line, out, err);
    // The old buffers must be back before the function returns, since the local ones are destroyed
    // then and std::cout would be left pointing at a dead buffer.
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str() + stdOut.str(), err.str() + stdErr.str()};
}

struct ModeCase {
    const char* name;
    std::vector<std::string> words;
    int code;
    const char* outHas;
    const char* errHas;
};

// Sends each line through the same entry as the program. The usage text alone does not mean
// failure: with no mode it comes with code 0, for an incomplete job with -1. A job that lacks an
// output gets the usage text even when its input is a folder, so the missing output is reported
// first. The database message can only appear once the job's paths have been accepted.
TEST(CommandLine, ModeDispatch) {
    Files files;
    const ModeCase cases[] = {
        {"help", {"-help"}, 0, "", "/opt/tessarin {options}\n-help      print this and quit\n"},
        {"version", {"-version"}, 0, "Tessarin version ", ""},
        {"plug-ins", {"-plugins"}, 0, "No plugin host applications found.", ""},
        {"job without input", {"-process", "-o", "out.pdf"}, -1, "", "-process   this switch"},
        {"job without output", {"-process", "-i", "$A"}, -1, "", "{options}"},
        {"job with a folder as input and no output",
         {"-process", "-i", "$DIR"},
         -1,
         "",
         "{options}"},
        {"no mode", {"$A"}, 0, "", "{options}"},
        {"job without a database",
         {"-process", "-i", "$A", "-o", "out.pdf"},
         -1,
         "",
         "cannot open database, make sure a database is selected"},
        {"sync without a database",
         {"-sync", "-trace"},
         -1,
         "",
         "db error: cannot open database, make sure a database is selected."},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ModeRun run = runMode(parse(files, c.words));
        EXPECT_EQ(run.code, c.code);
        // Looks for a fragment, so further text around it does not fail the row.
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    }
}

// An input that names no regular file is said in one line on standard
// error, worded as the refusals of -t and -v are, instead of the usage text;
// the exit code is -1, as for any refused job.
TEST(CommandLine, AnInputThatIsNoFileIsSaidInOneLine) {
    Files files;
    const std::string pipe = files.scratch.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string base = files.scratch.path() + "/";
    const struct {
        const char* name;
        // As typed; a relative name such as no.pdf must appear in the message resolved against the
        // working folder.
        std::string input;
        std::string shown; // the path the line names
    } cases[] = {
        {"folder", "$DIR", files.folder},
        {"named pipe", pipe, pipe},
        {"device", "/dev/null", "/dev/null"},
        {"missing file", "no.pdf", base + "no.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the lambda, which fills it by reference, so the result can be checked
        // after the timed call.
        ModeRun run;
        // Opening a named pipe for reading waits for a writer, and none exists here. A program
        // that opened its input before checking its kind would hang; the limit of five seconds
        // turns that into a failed test.
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(5), pipe, [&] {
            run = runMode(parse(files, {"-process", "-i", c.input, "-o", "out.pdf"}));
        }));
        EXPECT_EQ(run.code, -1);
        // Compared as a whole, so usage text added before or after the line would fail the test.
        EXPECT_EQ(run.err, "cannot read the input file " + c.shown + "\n");
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
