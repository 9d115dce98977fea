// Per-user settings in a temporary folder for the GUI tests that save and
// read window state, restored to no settings afterwards.
#pragma once

#include "utils/file/UserSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class UiSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserSettings::set_store_root(UFileSpecCore(ustring(folder.path().toUtf8().constData())));
        UserSettings::set_identity("Tests", "UiTests");
    }
    void TearDown() override {
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
    }
    static ustring value(const char* name) { return UserSettings().get_string(name, ustring()); }
    static void setValue(const char* name, const char* text) {
        UserSettings().set_string(name, ustring(text));
    }

    QTemporaryDir folder;
};
