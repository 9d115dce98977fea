// The files tools/run-desktop (`make desktop FILES=...`) hands the desktop
// program: the sample ad when none is named, else the named files alone, as
// absolute paths (a relative name from the caller's working folder, a name
// starting with '-' never taken for an option), and a name that is no
// readable file stops the road before anything starts. The road runs over a
// stand-in build folder whose programs only record what they were given, so
// no display, server or program of the build is needed.
#include "run_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktop_road_files_test {

// Writes text into path (made executable when asked); false on failure.
bool writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text) != text.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A build folder with what tools/run-desktop looks for: the program writes
// its arguments, one a line, into BUILD/arguments.txt; the sample server
// prints its four addresses and waits to be ended; make-sample-db copies.
class StandInBuild {
  public:
    StandInBuild() {
        const QString b = mFolder.path();
        mOk = mFolder.isValid() &&
              writeFile(
                  b + "/source/program/tessarin",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/../../arguments.txt\"\n",
                  true) &&
              writeFile(b + "/tests/hg-peer",
                        "#!/bin/sh\nfor key in SYNCURL IMAGEURL YKJSONSERVICEURL SOFTWAREUPDATE1; "
                        "do echo \"$key=http://127.0.0.1:9/$key\"; done\nexec sleep 30\n",
                        true) &&
              writeFile(b + "/samples/make-sample-db", "#!/bin/sh\ncp \"$1\" \"$2\"\n", true) &&
              writeFile(b + "/samples/sample-ad.pdf", "%PDF-1.4\n") &&
              writeFile(b + "/tests/data/hg-desktop/scenarios.json", "{}\n");
    }
    bool ok() const { return mOk; }
    std::string path() const { return mFolder.path().toStdString(); }
    std::string file(const char* name) const { return path() + "/" + name; }

    // Runs the road from the folder `from` with the files named; the
    // program's arguments, or a one-element list "(not started)".
    std::vector<std::string> road(const std::string& from, const std::vector<std::string>& files,
                                  pdfroundtrip::ProgramResult& run) const {
        QFile::remove(QString::fromStdString(file("arguments.txt")));
        QDir(QString::fromStdString(file("desktop"))).removeRecursively();
        // The road wants a display named; the stand-in program opens none,
        // so a Wayland name stands in, and no X display is waited for.
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "--chdir=" + from,
                                         "-u",
                                         "DISPLAY",
                                         "WAYLAND_DISPLAY=stand-in",
                                         "TS_DESKTOP_PROFILE=" + file("desktop"),
                                         "/bin/sh",
                                         TS_SOURCE_DIR "/tools/run-desktop",
                                         path()};
        argv.insert(argv.end(), files.begin(), files.end());
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::minutes(2); // a guard, not a measure
        options.endWithCaller = true;
        run = pdfroundtrip::RunProgram(argv, options);
        QFile recorded(QString::fromStdString(file("arguments.txt")));
        if (!recorded.open(QIODevice::ReadOnly))
            return {"(not started)"};
        std::vector<std::string> arguments;
        for (const QByteArray& line : recorded.readAll().split('\n'))
            if (!line.isEmpty())
                arguments.push_back(line.toStdString());
        return arguments;
    }

  private:
    QTemporaryDir mFolder;
    bool mOk = false;
};

TEST(DesktopRoadFiles, TheNamedFilesTakeThePlaceOfTheSampleAd) {
    StandInBuild build;
    ASSERT_TRUE(build.ok());
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const std::string folder = own.path().toStdString();
    for (const char* name : {"own ad.pdf", "-sync", "second.eps"})
        ASSERT_TRUE(writeFile(own.path() + "/" + name, "%!PS\n"));

    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> program;
    };
    const std::vector<Case> cases = {
        {"none named: the sample ad", {}, {build.file("samples/sample-ad.pdf")}},
        {"relative and absolute names, in their order",
         {"own ad.pdf", folder + "/second.eps"},
         {folder + "/own ad.pdf", folder + "/second.eps"}},
        {"a name starting with '-' is a file", {"-sync"}, {folder + "/-sync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdfroundtrip::ProgramResult run;
        EXPECT_EQ(build.road(folder, c.files, run), c.program) << run.output;
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

TEST(DesktopRoadFiles, ANameThatIsNoReadableFileStopsTheRoadBeforeItStarts) {
    StandInBuild build;
    ASSERT_TRUE(build.ok());
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const std::string folder = own.path().toStdString();
    ASSERT_TRUE(writeFile(own.path() + "/ad.pdf", "%PDF-1.4\n"));
    ASSERT_TRUE(QDir(own.path()).mkdir(QStringLiteral("folder.pdf")));

    for (const char* bad : {"missing.pdf", "folder.pdf"}) {
        SCOPED_TRACE(bad);
        pdfroundtrip::ProgramResult run;
        EXPECT_EQ(build.road(folder, {"ad.pdf", bad}, run),
                  std::vector<std::string>{"(not started)"});
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::string(bad) + " is not a readable file"), std::string::npos)
            << run.output;
        // Nothing was set up: no profile, no sample server.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(build.file("desktop/server.txt"))));
    }
}

} // namespace desktop_road_files_test
