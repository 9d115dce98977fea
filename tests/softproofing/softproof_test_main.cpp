// The soft-proof tests' entry: one QApplication for every test, offscreen
// unless a platform is set (the Xvfb* cases run under xvfb-run with
// TS_UI_XVFB=1 and are left out of the offscreen run).
#include "gui_test.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TS_UI_XVFB") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A test that leaves a widget alive fails (gui_test.h).
    testsupport::addWidgetLeakCheck();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TS_UI_XVFB")) {
        std::string filter = ::testing::GTEST_FLAG(filter);
        if (filter.find("Xvfb") == std::string::npos)
            ::testing::GTEST_FLAG(filter) =
                filter + (filter.find('-') == std::string::npos ? "-" : ":") + "Xvfb*";
    }
    return RUN_ALL_TESTS();
}
