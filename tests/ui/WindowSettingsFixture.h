// Keeps the main window's Qt settings in a folder of the test's own.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the user scope of QSettings, in both the native and the INI format, at a temporary folder
// before each test and back at the standard configuration folder afterwards.
class WindowSettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
    void TearDown() override {
        // QSettings offers no way to read back a path given to setPath, so the place to return to
        // is worked out from the standard locations.
        const QString home =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
    }

    QTemporaryDir dir;
};
