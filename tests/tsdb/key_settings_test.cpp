// The database keys come from the settings, each with its built-in default
// when missing or unusable.
#include "tsdb/source/DBKeySettings.h"
#include "tsdb_fixture.h"
#include "utils/file/UserSettings.h"

#include <gtest/gtest.h>

namespace {

// Stores a page key text, a constant and a mirror table through UserSettings, then compares what
// DBKeySettings::load() returns with the stored values or with DBKeySettings::defaults(). The
// fixture points the settings store at a scratch folder under a test identity before each test and
// undoes both afterwards, so the values stay out of the usual store.
class KeySettings : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::set_store_root(UFileSpecCore(scratch.file("config").c_str()));
        UserSettings::set_identity("corvalen", "tessarin-db-test");
    }
    void TearDown() override {
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
    }
    tsdbtest::ScratchFolder scratch;
};

TEST_F(KeySettings, DefaultsAreUsableAndStoredValuesReplaceThem) {
    const DBKeySettings defaults = DBKeySettings::defaults();
    EXPECT_TRUE(defaults.pageKeyUsable());
    EXPECT_EQ(defaults.pagePad().size(), 12u);
    EXPECT_EQ(defaults.mirrorKey[31], 0);
    // Nothing has been stored in the scratch folder yet, so this load() must arrive at the default
    // pad.
    EXPECT_EQ(DBKeySettings::load().pagePad(), defaults.pagePad());
    {
        UserSettings settings;
        settings.set_string(DBKeySettings::kPageKeyName, "another-key-text");
        settings.set_int(DBKeySettings::kPageConstantName, 0x3c);
        // 26 letters and 5 digits make 31 characters for a 32-byte table, which leaves byte 31 at
        // 0, as checked below.
        settings.set_string(DBKeySettings::kMirrorKeyName, "abcdefghijklmnopqrstuvwxyz01234");
    }
    const DBKeySettings loaded = DBKeySettings::load();
    EXPECT_EQ(loaded.pageKeyText, "another-key-text");
    EXPECT_EQ(loaded.pageKeyConstant, 0x3c);
    EXPECT_EQ(loaded.mirrorKey[0], 'a');
    EXPECT_EQ(loaded.mirrorKey[31], 0);
}

TEST_F(KeySettings, UnusableValuesFallBackToTheDefaults) {
    const DBKeySettings defaults = DBKeySettings::defaults();
    struct Case {
        const char* key;
        int constant;
        const char* table;
    };
    // too short; a byte equal to the constant (a zero pad byte); constant
    // out of range; a table of the wrong length or with a blank
    const Case cases[] = {{"short", 0x3c, "abcdefghijklmnopqrstuvwxyz0123"},
                          {"<<<<<<<<<<<<<<", 0x3c, "abcdefghijklmnopqrstuvwxyz 1234"},
                          {"another-key-text", 0, "abcdefghijklmnopqrstuvwxyz012345"}};
    for (const Case& c : cases) {
        {
            UserSettings settings;
            settings.set_string(DBKeySettings::kPageKeyName, c.key);
            settings.set_int(DBKeySettings::kPageConstantName, c.constant);
            settings.set_string(DBKeySettings::kMirrorKeyName, c.table);
        }
        const DBKeySettings loaded = DBKeySettings::load();
        // The third case pairs constant 0 with a key text that the test above accepts. Comparing
        // whole pads shows that the bad constant discards the text too.
        EXPECT_EQ(loaded.pagePad(), defaults.pagePad()) << c.key;
        EXPECT_EQ(loaded.mirrorKey, defaults.mirrorKey) << c.table;
    }
}

} // namespace
