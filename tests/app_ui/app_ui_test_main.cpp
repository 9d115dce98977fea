// The application object's tests. Each test makes its own TSApplicationQt
// (a QApplication) and destroys it at its end, so that the construction
// (theme, style sheet) and the destruction (its order) can be tested as the
// program does them; ui_tests' one QApplication for the whole run would not
// allow a second one, hence a binary of its own. No application object
// exists between tests.
//
// The process gets a scratch HOME and runtime folder first, so that the
// preferences, window places and the local server's socket never touch the
// user's own, and removes it at its exit; offscreen unless the Xvfb* cases
// run under xvfb-run.
#include "gui_test.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scratch folder, removed at exit after everything the tests made
// during the run has gone.
char gScratch[64];
pid_t gOwner = 0; // a forked child that exits leaves it

void removeScratch() {
    if (::getpid() != gOwner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(gScratch, ignored);
}

} // namespace

int main(int argc, char** argv) {
    std::string root = "/tmp/ts-appui-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr)
        return 2;
    std::snprintf(gScratch, sizeof gScratch, "%s", root.c_str());
    gOwner = ::getpid();
    std::atexit(removeScratch);
    const std::string runtime = root + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TS_COMMON_DATA_DIR", "TS_APPDATA_DIR",
          "TS_COLOR_DIR", "TS_DOCUMENTS_DIR", "TS_APPS_USE_LIGHT_THEME", "TS_ALLOW_QSS_DARK"})
        ::unsetenv(name);
    ::setenv("TS_COLOR_DIR", (root + "/icc").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("TS_UI_XVFB") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    ::testing::InitGoogleTest(&argc, argv);
    // A test that leaves a widget alive fails (gui_test.h).
    testsupport::addWidgetLeakCheck();
    if (qEnvironmentVariableIsEmpty("TS_UI_XVFB")) {
        std::string filter = ::testing::GTEST_FLAG(filter);
        if (filter.find("Xvfb") == std::string::npos)
            ::testing::GTEST_FLAG(filter) =
                filter + (filter.find('-') == std::string::npos ? "-" : ":") + "Xvfb*";
    }
    return RUN_ALL_TESTS();
}
