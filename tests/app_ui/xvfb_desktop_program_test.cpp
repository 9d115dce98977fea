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

} // namespace xvfb_desktop_program_test
