// The tessarin program on a virtual X display (run by app_ui_tests_xvfb
// under xvfb-run): it maps its main window "Tessarin" with its menus, opens
// the one existing file of "AD.pdf DIR missing.pdf" (a folder and a missing
// file are left out), and Ctrl+Q ends it with exit code 0. Its terminal shows
// warnings and errors only. The desktop road (XvfbDesktopRoad, below) runs
// as app_ui_road_xvfb.
#include "run_program.h"
#include "utils/process/SpawnChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace xvfb_desktop_program_test {

TEST(XvfbDesktopProgram, MapsWithMenusOpensTheOneFileAndQuitsOnControlQ) {
    const std::string ad = TS_SAMPLES_DIR "/sample-ad.pdf";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(ad))) << ad << " is built by the samples";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("DIR")));
    const std::string folder = scratch.path().toStdString();

    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::minutes(5); // a guard, not a measure
    options.endWithCaller = true;
    const pdfroundtrip::ProgramResult run =
        pdfroundtrip::RunProgram({"/bin/sh", TS_SOURCE_DIR "/tests/app_ui/desktop_program_xvfb.sh",
                                  TS_TESSARIN_PROGRAM, folder, ad, "DIR", "missing.pdf"},
                                 options);
    ASSERT_TRUE(run.started);

    // What the program wrote to its terminal, and its log file; shown with
    // a road that did not end.
    QFile terminal(scratch.path() + QStringLiteral("/program.log"));
    const bool haveTerminal = terminal.open(QIODevice::ReadOnly);
    const QString shown = QString::fromUtf8(terminal.readAll());
    QFile log(scratch.path() + QStringLiteral("/.local/share/Corvalen/Tessarin.log"));
    const bool haveLog = log.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(log.readAll());
    const std::string tail = text.right(4000).toStdString();
    ASSERT_FALSE(run.timedOut) << run.output << "\nterminal:\n"
                               << shown.right(4000).toStdString() << "\nlog:\n"
                               << tail;
    ASSERT_TRUE(haveTerminal);
    ASSERT_TRUE(haveLog) << shown.right(4000).toStdString();

    std::istringstream lines(run.output);
    std::string line, mapped, exitCode;
    int before = -1, after = -1;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "mapped")
            words >> mapped;
        else if (key == "menu")
            words >> before >> after;
        else if (key == "exit")
            words >> exitCode;
    }
    EXPECT_FALSE(mapped.empty());
    EXPECT_NE(mapped, "none") << run.output << tail;
    EXPECT_GT(after, before) << "Alt+F opens the File menu";
    EXPECT_EQ(exitCode, "0") << run.output << tail;
    EXPECT_EQ(text.count(QStringLiteral(" opened ")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" opened ") + QString::fromStdString(ad)));
    EXPECT_EQ(text.count(QStringLiteral(" refused ")), 0);
    // Started from a terminal, the program shows its warnings and errors
    // there and nothing else; the rest went to the log file.
    for (const char* level : {"][DEBUG][", "][INFO][", "][TRACE]["})
        EXPECT_FALSE(shown.contains(QLatin1String(level))) << level << "\n" << shown.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("][INFO][")));
}

// File > Open as a user takes it (Ctrl+O, the path typed into the open
// dialog, Enter) on a PDF that a named pipe takes the place of at the moment
// the program opens it (the tests' shim, preloaded into the program as
// built): the program opens the path, is not left waiting on the pipe (its
// File menu opens with Alt+F afterwards) and Ctrl+Q ends it with exit code
// 0. A failure shows the program's terminal and log.
TEST(XvfbDesktopProgram, FileOpenOfAFileSwappedForAPipeLeavesTheWindowAnswering) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::string folder = scratch.path().toStdString();
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("home")));
    const std::string ad = folder + "/ad.pdf";
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TS_SAMPLES_DIR "/sample-ad.pdf"), QString::fromStdString(ad)))
        << "the samples build sample-ad.pdf";

    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::minutes(6); // a guard, not a measure
    options.endWithCaller = true;
    const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram(
        {"/bin/sh", TS_SOURCE_DIR "/tests/app_ui/desktop_open_pipe_xvfb.sh", TS_TESSARIN_PROGRAM,
         TS_PIPE_AT_OPEN_SHIM, folder + "/home", TS_SAMPLES_DIR, ad},
        options);
    ASSERT_TRUE(run.started);
    QFile terminal(scratch.path() + QStringLiteral("/home/program.log"));
    terminal.open(QIODevice::ReadOnly);
    QFile log(scratch.path() + QStringLiteral("/home/.local/share/Corvalen/Tessarin.log"));
    log.open(QIODevice::ReadOnly);
    const std::string shown =
        "\nterminal:\n" + QString::fromUtf8(terminal.readAll()).right(4000).toStdString() +
        "\nlog:\n" + QString::fromUtf8(log.readAll()).right(4000).toStdString();
    ASSERT_FALSE(run.timedOut) << run.output << shown;

    std::map<std::string, std::string> said;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            said[line.substr(0, space)] = line.substr(space + 1);
    }
    EXPECT_NE(said["mapped"], "none") << run.output << shown;
    EXPECT_EQ(said["dialog"], "yes") << run.output << shown;
    EXPECT_EQ(said["pipe"], "yes") << "the program did not open the file\n" << run.output << shown;
    EXPECT_EQ(said["answers"], "yes") << "the window waited on the pipe\n" << run.output << shown;
    EXPECT_EQ(said["exit"], "0") << run.output << shown;
}

// No display needed: the program ends before it makes its window. (With
// the switch at 1 it starts: the Xvfb case above runs it so as root.)
TEST(DesktopProgramAsRoot, RefusesToStartWithTheWebEngineSandboxAndSaysWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    // Unset, empty, or starting with the digit zero: the switch is off.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "0yes"}) {
        SCOPED_TRACE(value ? std::string("TS_WEBENGINE_DISABLE_SANDBOX='") + value + "'"
                           : std::string("TS_WEBENGINE_DISABLE_SANDBOX unset"));
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::minutes(2); // a guard, not a measure
        // The engine's start-up log would fill the kept output.
        options.discardStandardOutput = true;
        const pdfroundtrip::ProgramResult run =
            pdfroundtrip::RunProgram({"/usr/bin/env",
                                      value ? std::string("TS_WEBENGINE_DISABLE_SANDBOX=") + value
                                            : std::string("--unset=TS_WEBENGINE_DISABLE_SANDBOX"),
                                      TS_TESSARIN_PROGRAM},
                                     options);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("TS_WEBENGINE_DISABLE_SANDBOX=1"), std::string::npos)
            << run.output;
    }
}

// `make desktop`'s road as a newcomer takes it: tools/run-desktop starts the
// sample server and the program with a profile of its own; the main window
// maps at three quarters of the screen, the start-up synchronisation reaches
// the sample server and ends, the sample ad opens and is checked with the
// sample ticket; File > Optimise and File > Accept, as keys pressed on the
// main window (Ctrl+Shift+O, Ctrl+S) or as pointer clicks on the document
// window's Optimise and Accept buttons, put a sound PDF/X-1a file with the
// sample ad's trim box into the accept folder; the terminal shows no chatter
// and no errors, and one SIGTERM to the script ends the program and the
// servers, which the script finds as the processes of the road's own
// session: another copy of the program running beside it is neither waited
// for nor ended. A failure shows the program's terminal and log.
class XvfbDesktopRoad : public ::testing::Test {
  protected:
    // Runs the road (keys or clicks) and checks what every road must give;
    // what it printed, line by line.
    std::string takeRoad(const std::string& mode) {
        QTemporaryDir scratch;
        EXPECT_TRUE(scratch.isValid());
        std::vector<std::string> command = {"/bin/sh",
                                            TS_SOURCE_DIR "/tests/app_ui/desktop_road_xvfb.sh",
                                            TS_SOURCE_DIR,
                                            TS_SAMPLES_DIR "/..",
                                            scratch.path().toStdString(),
                                            mode};
        if (mode == "clicks")
            command.push_back(TS_ATSPI_FIND);
        // Another copy of the program, as another test running beside this
        // one has: its command line names the program the road starts. The
        // road must neither wait for it nor end it. It ends with this test,
        // however the test ends (the spawn's parent-death signal), as the
        // road does.
        const std::string program = TS_SAMPLES_DIR "/../source/program/tessarin";
        const pid_t decoy =
            tsu::process::spawn_child({"/bin/sh", "-c", "while :; do sleep 1; done", program}, {});
        EXPECT_GT(decoy, 0);
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::minutes(8); // a guard, not a measure
        options.endWithCaller = true;
        const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram(command, options);
        if (decoy > 0) {
            EXPECT_EQ(::waitpid(decoy, nullptr, WNOHANG), 0) << "the other copy was ended";
            ::kill(decoy, SIGKILL);
            ::waitpid(decoy, nullptr, 0);
        }
        const auto tailOf = [](const QString& path, qint64 bytes) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::string("(no ") + path.toStdString() + ")";
            if (file.size() > bytes)
                file.seek(file.size() - bytes);
            return file.readAll().toStdString();
        };
        const std::string shown = tailOf(scratch.path() + QStringLiteral("/desktop.log"), 6000);
        const std::string log = tailOf(
            scratch.path() + QStringLiteral("/desktop/home/.local/share/Corvalen/Tessarin.log"),
            20000);
        // Shown once, after the failures, whatever stopped the test.
        struct ShowOnFailure {
            const std::string& terminal;
            const std::string& log;
            ~ShowOnFailure() {
                if (::testing::Test::HasFailure())
                    std::cerr << "== the road's terminal:\n"
                              << terminal << "\n== the program's log (its end):\n"
                              << log << "\n";
            }
        } showOnFailure{shown, log};
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << run.output;

        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t space = line.find(' ');
            if (space != std::string::npos)
                said[line.substr(0, space)] = line.substr(space + 1);
        }
        EXPECT_EQ(said["session"], "yes") << run.output;
        EXPECT_EQ(said["synchronised"], "yes") << run.output;
        EXPECT_EQ(said["opened"], "yes") << run.output;
        EXPECT_EQ(said["joblist"], "yes") << run.output;
        // Checked with the sample ticket: the ad needs the fixer (state 10),
        // which leaves it ready to accept (state 15).
        EXPECT_EQ(said["checked"], "10") << run.output;
        EXPECT_EQ(said["optimised"], "15") << run.output;
        EXPECT_NE(said["accepted"], "none") << run.output;
        EXPECT_EQ(said["qpdf"], "0") << run.output;
        // A PDF/X-1a:2001 file names version PDF/X-1:2001 (ISO 15930-1) and
        // conformance level PDF/X-1a:2001.
        EXPECT_EQ(said["pdfx"], "PDF/X-1:2001") << run.output;
        EXPECT_EQ(said["gts"], "PDF/X-1:2001") << run.output;
        EXPECT_EQ(said["conformance"], "PDF/X-1a:2001") << run.output;
        EXPECT_FALSE(said["sampletrim"].empty()) << run.output;
        EXPECT_EQ(said["trim"], said["sampletrim"]) << run.output;
        EXPECT_EQ(said["chatter"], "0");
        // Nothing that is not a fault shows as an error (no plug-in
        // catalogue configured, the job list's service on loopback), and the
        // profile's runtime folder stands in for a session's.
        EXPECT_EQ(said["errors"], "0");
        EXPECT_EQ(said["runtime"], "0");
        EXPECT_EQ(said["alive"], "yes") << run.output;
        EXPECT_EQ(said["ended"], "yes") << run.output;
        // Three quarters of the 1280 x 1024 virtual screen (no window
        // manager).
        EXPECT_EQ(said["window"], "960 768") << run.output;
        return run.output;
    }

    // The buttons clicked, in their order.
    static std::vector<std::string> clicked(const std::string& output) {
        std::vector<std::string> buttons;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key, button;
            if (words >> key >> button && key == "clicked")
                buttons.push_back(button);
        }
        return buttons;
    }

    std::map<std::string, std::string> said;
};

TEST_F(XvfbDesktopRoad, StartsSynchronisesOpensTheSampleAdAndEndsOnOneSignal) {
    const std::string output = takeRoad("keys");
    EXPECT_TRUE(clicked(output).empty()) << output;
}

// The same road with the pointer: each button is clicked where the
// accessibility bus says it is shown.
TEST_F(XvfbDesktopRoad, ClickingOptimiseAndAcceptPutsTheAdIntoTheAcceptFolder) {
    const std::string output = takeRoad("clicks");
    EXPECT_EQ(said["bus"], "yes") << output;
    const std::vector<std::string> buttons = clicked(output);
    ASSERT_FALSE(buttons.empty()) << output;
    EXPECT_EQ(buttons.front(), "Optimise") << output;
    EXPECT_EQ(buttons.back(), "Accept") << output;
}

} // namespace xvfb_desktop_program_test
