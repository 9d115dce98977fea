// The screens tool's own tests: one QApplication, offscreen unless a
// platform is set.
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
    // The styles' metrics the tests size their widgets by.
    QApplication::setStyle(QStringLiteral("Fusion"));
    return RUN_ALL_TESTS();
}
