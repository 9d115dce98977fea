// The GUI library links and the test application runs.
#include "main/ui/UiVersion.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(UiLibrary, RunsUnderTheTestApplication) {
    ASSERT_NE(qApp, nullptr);
    EXPECT_STREQ(tsui::builtQtVersion(), QT_VERSION_STR);
}
