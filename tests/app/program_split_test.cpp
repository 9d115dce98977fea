// The program and the desktop program's module beside it: a command-line
// run loads none of the GUI toolkit's desktop libraries, the module exports
// its entry alone (its copies of the libraries never bind to the
// program's), and a program file without its module says so.
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_TESSARIN_PROGRAM
#define TS_TESSARIN_PROGRAM ""
#endif

namespace {

namespace fs = std::filesystem;

const std::string kProgram = TS_TESSARIN_PROGRAM;

std::string moduleBesideProgram() {
    return (fs::path(kProgram).parent_path() / "libtessarin-desktop.so").string();
}

class ProgramSplit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(kProgram.empty()) << "the build names no program";
        ASSERT_TRUE(apptest::exists(kProgram)) << kProgram;
    }
};

// What the dynamic loader maps for the program, as ldd lists it: the loader
// stops after loading, before the program runs.
TEST_F(ProgramSplit, CommandLineProgramLoadsNoDesktopLibrary) {
    const pdfroundtrip::ProgramResult listed =
        pdfroundtrip::RunProgram({"env", "LD_TRACE_LOADED_OBJECTS=1", kProgram});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    ASSERT_NE(listed.output.find("libc.so"), std::string::npos) << listed.output;
    for (const char* library :
         {"libQt5WebEngineCore", "libQt5WebEngineWidgets", "libQt5WebChannel", "libQt5Quick",
          "libQt5Qml", "libQt5Positioning", "libQt5Svg", "libQt5Xml"})
        EXPECT_EQ(listed.output.find(library), std::string::npos)
            << library << " is loaded by every run of the program";
}

TEST_F(ProgramSplit, DesktopModuleExportsItsEntryAlone) {
    const std::string module = moduleBesideProgram();
    ASSERT_TRUE(apptest::exists(module)) << module;
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("nm")) << "nm is missing (binutils)";
    const pdfroundtrip::ProgramResult symbols =
        pdfroundtrip::RunProgram({"nm", "-D", "--defined-only", module});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.output;
    std::set<std::string> names;
    for (const std::string& line : apptest::lines(symbols.output)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A small letter is a local symbol (nothing can bind to it), but
        // 'u', a unique global.
        if (fields >> address >> kind >> name &&
            (std::isupper(static_cast<unsigned char>(kind[0])) || kind == "u"))
            names.insert(name);
    }
    EXPECT_EQ(names, std::set<std::string>{"tessarin_desktop_main"}) << symbols.output;
}

// A copy of the program file alone: the command-line modes run, the
// desktop program ends at once with the module's path on the standard
// error.
TEST_F(ProgramSplit, ProgramWithoutItsModuleSaysSo) {
    apptest::Scratch scratch;
    const std::string copy = scratch.file("tessarin");
    fs::copy_file(kProgram, copy);
    std::vector<std::string> env = {"env",
                                    "LC_ALL=C",
                                    "QT_QPA_PLATFORM=offscreen",
                                    "HOME=" + scratch.folder("home"),
                                    "TMPDIR=" + scratch.folder("tmp"),
                                    "TS_COMMON_DATA_DIR=" + scratch.folder("common"),
                                    "TS_APPDATA_DIR=" + scratch.folder("appdata"),
                                    "XDG_CONFIG_HOME=" + scratch.folder("config"),
                                    "XDG_DATA_HOME=" + scratch.folder("data")};
    pdfroundtrip::RunOptions bounded;
    bounded.timeLimit = std::chrono::seconds(60);

    std::vector<std::string> desktop = env;
    desktop.push_back(copy);
    const pdfroundtrip::ProgramResult started = pdfroundtrip::RunProgram(desktop, bounded);
    EXPECT_FALSE(started.timedOut);
    EXPECT_EQ(started.exitCode, 1) << started.output;
    EXPECT_NE(started.output.find("desktop program's module is missing: " + scratch.path() +
                                  "/libtessarin-desktop.so"),
              std::string::npos)
        << started.output;

    std::vector<std::string> version = env;
    version.insert(version.end(), {copy, "-version"});
    const pdfroundtrip::ProgramResult printed = pdfroundtrip::RunProgram(version, bounded);
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_NE(printed.output.find("Tessarin version "), std::string::npos) << printed.output;
}

} // namespace
