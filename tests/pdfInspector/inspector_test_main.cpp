// The inspector tests' entry: one QApplication for every test, offscreen.
#include "gui_test.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A test that leaves a widget alive fails (gui_test.h).
    testsupport::addWidgetLeakCheck();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
