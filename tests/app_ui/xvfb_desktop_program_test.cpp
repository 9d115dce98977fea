// The tessarin program on a virtual X display (run by app_ui_tests_xvfb
// under xvfb-run): it maps its main window "Tessarin" with its menus, opens
// the one existing file of "AD.pdf DIR missing.pdf" (a folder and a missing
// file are left out), and Ctrl+Q ends it with exit code 0.
#include "run_program.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    const pdfroundtrip::ProgramResult run =
        pdfroundtrip::RunProgram({"/bin/sh", TS_SOURCE_DIR "/tests/app_ui/desktop_program_xvfb.sh",
                                  TS_TESSARIN_PROGRAM, folder, ad, "DIR", "missing.pdf"},
                                 options);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << run.output;

    // The program's own log, for the failure messages.
    QFile log(scratch.path() + QStringLiteral("/program.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const std::string tail = text.right(4000).toStdString();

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

} // namespace xvfb_desktop_program_test
