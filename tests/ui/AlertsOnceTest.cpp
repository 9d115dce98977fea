// Do-not-show-again alerts: ticked and answered, remembered, reset.
#include "widgets/AlertsOnce.h"

#include "dialog_test_support.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

using SB = QMessageBox::StandardButton;

// Tests drive the real alert functions through alert() and then read the "annoying" setting to see
// what was stored. Markers stored by one call stay for the next within a test, so the order of the
// calls matters.
class AlertsOnce : public dialogtest::ScratchSettings {
  protected:
    // Shows the alert; the answerer ticks the box when asked and presses
    // `press`. Returns the result; `shown` tells whether a box came up.
    int alert(const char* key, bool tick, SB press, int buttons = SB::Ok | SB::Cancel,
              int defaultButton = SB::Cancel) {
        // The answerer runs only when a box opens. A remembered alert returns without it, so a
        // true left from the previous call would pass for a box.
        shown = false;
        // Held in a named local so that the answerer is still in place while the call in the
        // return statement runs.
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            shown = true;
            checkBoxText = box.checkBox() ? box.checkBox()->text() : QString();
            if (tick && box.checkBox())
                box.checkBox()->setChecked(true);
            return dialogtest::click(box, press);
        });
        return showWarningAlertOnce(key, nullptr, "Title", "Text", buttons, defaultButton);
    }

    bool shown = false;
    // Text of the last box that came up; a call that shows no box leaves it unchanged.
    QString checkBoxText;
};

TEST_F(AlertsOnce, TickedAndOkIsRememberedTickedAndCancelIsNot) {
    EXPECT_EQ(alert("file_sent", true, SB::Cancel), SB::Cancel);
    EXPECT_TRUE(shown);
    EXPECT_EQ(checkBoxText, "Do not show again.");
    // The tick alone stores nothing, so the next call with the same key must open a box again.
    EXPECT_EQ(setting("annoying"), "");

    EXPECT_EQ(alert("file_sent", false, SB::Ok), SB::Ok);
    EXPECT_TRUE(shown) << "unticked: shown again";

    EXPECT_EQ(alert("file_sent", true, SB::Ok), SB::Ok);
    EXPECT_TRUE(shown);
    EXPECT_EQ(setting("annoying"), "~file_sent");

    // Remembered: Ok at once, whatever the buttons.
    EXPECT_EQ(alert("file_sent", false, SB::Cancel, SB::Yes | SB::No, SB::No), SB::Ok);
    EXPECT_FALSE(shown);
}

TEST_F(AlertsOnce, MarkersMatchWholeAndAddUpInTheStoredFormat) {
    EXPECT_EQ(alert("file_sent", true, SB::Ok), SB::Ok);
    // "~file" is part of "~file_sent" but is another alert.
    EXPECT_EQ(alert("file", false, SB::Cancel), SB::Cancel);
    EXPECT_TRUE(shown);
    // The expected string below fixes the order: a new marker goes behind those already stored.
    EXPECT_EQ(alert("split_page_warning", true, SB::Ok, SB::Ok, 0), SB::Ok);
    EXPECT_EQ(setting("annoying"), "~file_sent~split_page_warning");
    EXPECT_EQ(alert("file", true, SB::Ok), SB::Ok);
    EXPECT_EQ(setting("annoying"), "~file_sent~split_page_warning~file");
    for (const char* key : {"file_sent", "split_page_warning", "file"}) {
        alert(key, false, SB::Cancel);
        EXPECT_FALSE(shown) << key;
    }
    // "~split_page" is only the start of the stored "~split_page_warning", so the box must still
    // come up.
    alert("split_page", false, SB::Cancel);
    EXPECT_TRUE(shown);
}

// A key is remembered only whole: a '~' inside a key starts no marker of
// its own, so dismissing "a~b" remembers neither "a" nor "b".
TEST_F(AlertsOnce, KeysHoldingTheMarkerSignAreRememberedWhole) {
    EXPECT_EQ(alert("a~b", true, SB::Ok), SB::Ok);
    for (const char* key : {"a", "b", "a~", "~b"}) {
        alert(key, false, SB::Cancel);
        EXPECT_TRUE(shown) << key;
    }
    alert("a~b", false, SB::Cancel);
    EXPECT_FALSE(shown);

    struct Case {
        const char* stored;
        const char* key;
        bool remembered;
    };
    // Inside a stored key '~' is written "%7E" and '%' is written "%25", which leaves a bare '~'
    // to mean the start of a marker. "~50%25~y" therefore holds two keys, "50%" and "y".
    const Case cases[] = {
        {"~a%7Eb", "a~b", true},       {"~a%7Eb", "a", false},    {"~a%7Eb", "b", false},
        {"~a%7Eb", "a%7Eb", false}, // written "~a%257Eb"
        {"~a~b", "a", true},        // two alerts
        {"~a~b", "b", true},           {"~a~b", "a~b", false},    {"~x~%7E", "~", true},
        {"~x~%7E", "", false},         {"~50%25~y", "50%", true}, {"~50%25~y", "50", false},
        {"~file_sent", "file", false}, {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alertKeyRemembered(c.stored, c.key), c.remembered)
            << "'" << c.key << "' in '" << c.stored << "'";
}

TEST_F(AlertsOnce, ResetShowsEveryAlertAgain) {
    // Stored directly as two markers, so both alerts count as dismissed without a box having been
    // ticked.
    setSetting("annoying", "~a~b");
    alert("a", false, SB::Ok);
    EXPECT_FALSE(shown);
    resetAlertsShownOnce();
    EXPECT_EQ(setting("annoying"), "");
    alert("a", false, SB::Ok);
    EXPECT_TRUE(shown);
    alert("b", false, SB::Ok);
    EXPECT_TRUE(shown);
}

// A marker must match from its '~' to the next '~' or the end. In "~file_sent~file" the first hit
// for "file" is partial, so the search has to go on to the second. The empty key matches only a
// '~' with nothing behind it, as at the end of "~a~".
TEST(AlertKeys, WholeMarkerTable) {
    struct Case {
        const char* stored;
        const char* key;
        bool remembered;
    } const cases[] = {
        {"", "file", false},
        {"~file", "file", true},
        {"~file_sent", "file", false},
        {"~file_sent~file", "file", true},
        {"~file~x", "file", true},
        {"~xfile", "file", false},
        {"~file_sent", "sent", false},
        {"~a~b~c", "b", true},
        {"~ab~b", "b", true},
        {"~a", "", false},
        {"~a~", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alertKeyRemembered(c.stored, c.key), c.remembered)
            << "\"" << c.stored << "\" key \"" << c.key << "\"";
}

TEST(AlertsWithoutSettings, AreShownAndNotRemembered) {
    // No settings identity: the store reads as empty, the write goes nowhere.
    UserSettings::clear_identity();
    // Counted rather than flagged, because both calls must open a box.
    int shownCount = 0;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        ++shownCount;
        // Ticked and answered with Ok is the combination that gets remembered when settings exist,
        // so the second box shows that nothing was kept.
        box.checkBox()->setChecked(true);
        return dialogtest::click(box, SB::Ok);
    });
    EXPECT_EQ(showInformationAlertOnce("k", nullptr, "T", "X", SB::Ok), SB::Ok);
    EXPECT_EQ(showInformationAlertOnce("k", nullptr, "T", "X", SB::Ok), SB::Ok);
    EXPECT_EQ(shownCount, 2);
}

} // namespace
