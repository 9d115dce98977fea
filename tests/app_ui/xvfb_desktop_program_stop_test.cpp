// One stop request (SIGTERM or SIGINT) ends the tessarin program as Quit
// does, whatever it is showing: within 5 s, with the exit code 128 + the
// signal number, no child process left, its temporary folder removed and
// the main window's place saved. The Xvfb* cases run under xvfb-run
// (app_ui_tests_xvfb): a document open with a modal dialog up, and the
// setup wizard of a first start. Without a display the program takes the
// toolkit's own options from its command line (-platform, -style).
#include "run_program.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>

namespace xvfb_desktop_program_stop_test {

namespace {

struct StopRun {
    std::map<std::string, std::string> lines; // first word -> the rest
    std::string output;                       // the script's
    std::string log;                          // the program's
};

StopRun runAndStop(const std::string& scenario, int signalNumber,
                   const std::vector<std::string>& files) {
    StopRun result;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        ADD_FAILURE() << "no scratch folder";
        return result;
    }
    std::vector<std::string> argv{"/bin/sh",
                                  TS_SOURCE_DIR "/tests/app_ui/desktop_program_stop.sh",
                                  TS_TESSARIN_PROGRAM,
                                  scratch.path().toStdString(),
                                  scenario,
                                  std::to_string(signalNumber)};
    argv.insert(argv.end(), files.begin(), files.end());
    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::minutes(5); // a guard, not a measure
    options.endWithCaller = true;
    const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram(argv, options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    result.output = run.output;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            result.lines[line.substr(0, space)] = line.substr(space + 1);
        else
            result.lines[line] = std::string();
    }
    // What the program wrote to its terminal, then its log file.
    for (const char* name : {"/program.log", "/.local/share/Corvalen/Tessarin.log"}) {
        QFile log(scratch.path() + QLatin1String(name));
        if (log.open(QIODevice::ReadOnly))
            result.log += log.readAll().toStdString();
    }
    return result;
}

void expectEndedAsByQuit(const StopRun& run, int signalNumber) {
    const std::string why = run.output + "\n--- program log (end) ---\n" +
                            run.log.substr(run.log.size() > 6000 ? run.log.size() - 6000 : 0);
    ASSERT_EQ(run.lines.count("ready"), 1u) << why;
    ASSERT_EQ(run.lines.at("ready"), "yes") << why;
    EXPECT_EQ(run.lines.at("exit"), std::to_string(128 + signalNumber)) << why;
    EXPECT_EQ(run.lines.at("left"), "") << "children outlived the program\n" << why;
    EXPECT_EQ(run.lines.at("tmp"), "") << "the temporary folder was left\n" << why;
}

} // namespace

TEST(XvfbDesktopProgramStop, OneRequestClosesADocumentUnderAModalDialog) {
    const std::string ad = TS_SAMPLES_DIR "/sample-ad.pdf";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(ad))) << ad << " is built by the samples";
    const StopRun run = runAndStop("document", SIGTERM, {ad});
    expectEndedAsByQuit(run, SIGTERM);
    EXPECT_EQ(run.lines.at("state"), "yes") << run.output;
}

TEST(XvfbDesktopProgramStop, OneRequestClosesTheFirstStartWizard) {
    const StopRun run = runAndStop("wizard", SIGINT, {});
    expectEndedAsByQuit(run, SIGINT);
    EXPECT_EQ(run.lines.at("state"), "yes") << run.output;
}

// No display at all: "-platform offscreen" alone lets the program start, and
// the style asked for reaches the toolkit (which names the unknown one).
TEST(DesktopProgramOffscreen, TakesTheToolkitsOptionsAndEndsOnOneStopRequest) {
    const StopRun run = runAndStop("offscreen", SIGTERM, {});
    expectEndedAsByQuit(run, SIGTERM);
    EXPECT_NE(run.log.find("nosuchstyle"), std::string::npos) << run.log;
}

} // namespace xvfb_desktop_program_stop_test
