// The settings-lock dialog offscreen: locked, unlocked and confirming, the
// dependent boxes, the masks and passwords it stores, and a stored
// password text that cannot be read.
#include "preferences/UserPrivilegesDialog.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/system/Scrambler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace lockdialogtest {

// Shown from the table's English text (its key is the text as first written).
constexpr const char* kLockedPrompt =
    "These settings are locked. Please enter the password to make changes to these settings.";
// Expected once the stored password has been typed in. The test that starts without a password
// only checks that its prompt differs from the locked one and is the same again after the new
// password is confirmed.
constexpr const char* kUnlockedPrompt =
    "Unlocked. Modify these settings or clicked 'Clear' to remove the password and restriction.";

// The lock lives in two process-wide preferences: private1 holds the mask of allowed settings,
// private2 the password in scrambled letters. Each test overwrites both, so the fixture keeps the
// values it found and puts them back.
class LockDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        TSPreferences::ReadLock preferences;
        mMask = preferences->private1.value;
        mLetters = preferences->private2.value;
    }
    // A failed ASSERT can leave a dialog open, so it is deleted here. Deletions posted with
    // deleteLater() are then run by hand, as no event loop is running to do it. The old values go
    // back last, when no dialog is left that could save over them.
    void TearDown() override {
        if (UserPrivilegesDialog* dialog = UserPrivilegesDialog::current())
            delete dialog;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store(mMask, mLetters);
    }
    static void store(long mask, const ustring& letters) {
        TSPreferences::WriteLock preferences;
        preferences->private1.value = static_cast<int>(mask);
        preferences->private2.value = letters;
    }
    // Writes the password in the same form that Save is expected to produce, with the mask -1,
    // which has every bit set.
    static void storePassword(const std::string& password) {
        store(-1, scramble_to_letters(ustring(kLockKey), ustring(password)));
    }
    static long storedMask() {
        TSPreferences::ReadLock preferences;
        return preferences->private1.value;
    }
    // Gives the scrambled text, not the password, so tests compare it with another scrambled text.
    // The string is returned by value and stays usable after the lock is gone.
    static std::string storedLetters() {
        TSPreferences::ReadLock preferences;
        return preferences->private2.value.str();
    }
    // The check here does not stop the test, since ASSERT needs a function that returns void.
    // Callers therefore assert on the pointer themselves before using it.
    UserPrivilegesDialog* open() {
        UserPrivilegesDialog* dialog = UserPrivilegesDialog::showDialog();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static QLineEdit* field(UserPrivilegesDialog* dialog, const char* name) {
        return dialog->findChild<QLineEdit*>(name);
    }
    // Keys are added to what the field already holds, so typing "Secre" and then "t" gives
    // "Secret". The dialog sees each key as a separate change.
    static void type(UserPrivilegesDialog* dialog, const char* name, const char* text) {
        QTest::keyClicks(field(dialog, name), text);
    }
    static std::string prompt(UserPrivilegesDialog* dialog) {
        return dialog->findChild<QLabel*>("promptText")->text().toStdString();
    }
    // True only when the boxes and Save are both disabled. This is not the opposite of
    // isUnlocked(): after the right password, a new one still waiting for confirmation makes both
    // true.
    static bool locked(UserPrivilegesDialog* dialog) {
        return !dialog->findChild<QWidget*>("groupBox")->isEnabled() &&
               !dialog->saveButton()->isEnabled();
    }
    // isHidden() asks for the widget's own hidden flag, so the answer does not depend on whether
    // its parents are on screen.
    static bool confirming(UserPrivilegesDialog* dialog) {
        return !dialog->findChild<QWidget*>("passwordConfirm")->isHidden() &&
               !dialog->findChild<QWidget*>("passwordConfirmLabel")->isHidden();
    }
    // Saves with the boxes set as given (bit order).
    static void saveWith(UserPrivilegesDialog* dialog, const std::array<bool, 9>& boxes) {
        for (int bit : {0, 4}) // the parents first: they enable their dependents
            dialog->box(bit)->setChecked(boxes[static_cast<std::size_t>(bit)]);
        // Dependents of an unchecked parent are disabled by now and are skipped, whatever the
        // table asks for. With box 0 off, the values given for boxes 1 and 2 have no effect.
        for (int bit = 0; bit < 9; ++bit)
            if (dialog->box(bit)->isEnabled())
                dialog->box(bit)->setChecked(boxes[static_cast<std::size_t>(bit)]);
        // A real click, so nothing is saved if the dialog keeps Save disabled.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    }

  private:
    long mMask = -1;
    ustring mLetters;
};

} // namespace lockdialogtest

using namespace lockdialogtest;

// Follows a first password from an open dialog to a locked one: typing it asks for confirmation
// and blocks Save, repeating it frees Save, and the next dialog demands it.
TEST_F(LockDialog, WithoutAPasswordItOpensUnlocked) {
    store(-1, ustring());
    UserPrivilegesDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(UserPrivilegesDialog::showDialog(), dialog); // one dialog
    const std::string formPrompt = prompt(dialog);
    EXPECT_NE(formPrompt, kLockedPrompt);
    EXPECT_TRUE(dialog->isUnlocked());
    EXPECT_FALSE(locked(dialog));
    EXPECT_FALSE(confirming(dialog));
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("clearButton")->isEnabled());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // The default mask: the first eight boxes checked, direct export not.
    for (int bit = 0; bit < 9; ++bit)
        EXPECT_EQ(dialog->box(bit)->isChecked(), bit < 8) << bit;
    // A new password must be given twice.
    type(dialog, "password", "pw");
    EXPECT_TRUE(confirming(dialog));
    EXPECT_TRUE(locked(dialog));
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("clearButton")->isEnabled());
    type(dialog, "passwordConfirm", "pw");
    EXPECT_FALSE(locked(dialog));
    EXPECT_EQ(prompt(dialog), formPrompt);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The closed dialog is only gone after its deferred deletion has run; until then current()
    // could still return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UserPrivilegesDialog::current(), nullptr);
    EXPECT_EQ(storedLetters(), scramble_to_letters(ustring(kLockKey), "pw").str());
    // The mask went in as -1 and comes back without its sign bit. Box 8 counts in reverse: left
    // unchecked, it keeps bit 0x100 set.
    EXPECT_EQ(storedMask(), 0x7FFFFFFF);

    // The next dialog is locked by it.
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(locked(dialog));
    EXPECT_EQ(prompt(dialog), kLockedPrompt);
}

// Three states are told apart here: wrong text keeps the dialog locked, the exact password unlocks
// it, and any text typed beyond that is a new password that has to be repeated before Save works.
TEST_F(LockDialog, TheStoredPasswordUnlocksAndANewOneIsConfirmed) {
    storePassword("Secret");
    UserPrivilegesDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(locked(dialog));
    EXPECT_EQ(prompt(dialog), kLockedPrompt);
    auto* clear = dialog->findChild<QAbstractButton*>("clearButton");
    EXPECT_FALSE(clear->isEnabled());

    type(dialog, "password", "secret"); // letter case counts
    EXPECT_TRUE(locked(dialog));
    EXPECT_FALSE(confirming(dialog));
    field(dialog, "password")->clear();
    type(dialog, "password", "Secre");
    EXPECT_TRUE(locked(dialog));
    type(dialog, "password", "t");
    EXPECT_FALSE(locked(dialog));
    EXPECT_EQ(prompt(dialog), kUnlockedPrompt);
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_FALSE(confirming(dialog));

    // One more character: still unlocked, but a new password to confirm.
    type(dialog, "password", "2");
    EXPECT_TRUE(dialog->isUnlocked());
    EXPECT_TRUE(confirming(dialog));
    EXPECT_TRUE(locked(dialog));
    // "Secret" is the old password but not the new "Secret2", so it does not confirm it. The "2"
    // typed next makes both fields equal.
    type(dialog, "passwordConfirm", "Secret");
    EXPECT_TRUE(locked(dialog));
    type(dialog, "passwordConfirm", "2");
    EXPECT_FALSE(locked(dialog));

    // Cancel stores nothing.
    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UserPrivilegesDialog::current(), nullptr);
    // "Secret2" was typed and confirmed, yet the old password is still the stored one.
    EXPECT_EQ(storedLetters(), scramble_to_letters(ustring(kLockKey), "Secret").str());
}

// A stored text that is no letter form matches no password: the dialog
// stays locked (the values file has to be mended by hand).
TEST_F(LockDialog, AnUnreadablePasswordKeepsItLocked) {
    for (const char* letters : {"ABC", "ZZ", "ab", "A!"}) {
        SCOPED_TRACE(letters);
        store(-1, ustring(letters));
        UserPrivilegesDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(locked(dialog));
        EXPECT_EQ(prompt(dialog), kLockedPrompt);
        // The empty entry must fail too, or a text that cannot be read would pass for having no
        // password. "x" goes first so that setting "" is a real change of the field.
        for (const char* typed : {"x", ""}) {
            field(dialog, "password")->setText(typed);
            EXPECT_TRUE(locked(dialog));
            EXPECT_FALSE(dialog->isUnlocked());
        }
        EXPECT_FALSE(dialog->findChild<QAbstractButton*>("clearButton")->isEnabled());
        dialog->acceptDialog(); // not reachable through the disabled button either
        EXPECT_EQ(storedLetters(), letters);
        // showDialog() returns the open dialog while there is one, so this one must go before the
        // next text can be tried.
        delete dialog;
    }
}

// Switching a parent off unchecks and disables its dependents; switching it on again must bring
// back the state each had before, not simply check them all.
TEST_F(LockDialog, DependentBoxesFollowTheirParents) {
    store(-1, ustring());
    UserPrivilegesDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const struct {
        int parent;
        std::vector<int> dependents;
    } families[] = {{0, {1, 2}}, {4, {5}}};
    for (const auto& family : families) {
        SCOPED_TRACE(family.parent);
        // One dependent starts unchecked to make the restored states differ: box 1 must come back
        // unchecked and box 2 checked. Box 5 is the only dependent of box 4 and comes back
        // unchecked.
        dialog->box(family.dependents.front())->setChecked(false);
        QTest::mouseClick(dialog->box(family.parent), Qt::LeftButton); // unchecks
        for (int bit : family.dependents) {
            EXPECT_FALSE(dialog->box(bit)->isChecked()) << bit;
            EXPECT_FALSE(dialog->box(bit)->isEnabled()) << bit;
        }
        QTest::mouseClick(dialog->box(family.parent), Qt::LeftButton); // checks again
        for (int bit : family.dependents) {
            EXPECT_EQ(dialog->box(bit)->isChecked(), bit != family.dependents.front()) << bit;
            EXPECT_TRUE(dialog->box(bit)->isEnabled()) << bit;
        }
    }
}

TEST_F(LockDialog, TheMaskThatIsSaved) {
    // All 31 bits below the sign bit. Bits that belong to no box are saved as set, even when the
    // mask before was 0.
    const long all = 0x7FFFFFFF;
    const struct {
        const char* name;
        long before;
        std::array<bool, 9> boxes;
        // Boxes 0 to 7 clear their bit when unchecked, box 8 clears 0x100 when checked. "No sync"
        // switches off box 4 and with it box 5, so 0x10 and 0x20 are lost, together 0x30. "No box"
        // loses 0xFF but keeps 0x100.
        long stored;
    } cases[] = {
        {"every box", -1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, all & ~0x100L},
        {"no box", -1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, all & ~0xFFL},
        {"no profile choice", -1, {0, 1, 1, 1, 1, 1, 1, 1, 0}, all & ~0x7L},
        {"no sync", -1, {1, 1, 1, 1, 0, 1, 1, 1, 0}, all & ~0x30L},
        {"upload settings only", 0, {0, 0, 0, 0, 0, 0, 0, 1, 0}, all & ~0x7FL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.before, ustring());
        UserPrivilegesDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        saveWith(dialog, c.boxes);
        // Run in every pass, so that the next open() builds a new dialog from the next mask.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(UserPrivilegesDialog::current(), nullptr);
        EXPECT_EQ(storedMask(), c.stored);
        EXPECT_EQ(storedLetters(), "");
    }
    // A mask of 0 shows every box unchecked, direct export checked.
    store(0, ustring());
    UserPrivilegesDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    for (int bit = 0; bit < 9; ++bit)
        EXPECT_EQ(dialog->box(bit)->isChecked(), bit == 8) << bit;
    // Their parents, boxes 0 and 4, are unchecked in this mask, so the dependents are disabled
    // from the start.
    EXPECT_FALSE(dialog->box(1)->isEnabled());
    EXPECT_FALSE(dialog->box(5)->isEnabled());
}

TEST_F(LockDialog, ClearRemovesThePasswordAndGrantsEverything) {
    storePassword("Secret");
    // Keeps the password but sets the mask to 0, so that the boxes checked by Clear can be told
    // from those that were loaded. The letters are read before store() takes its own lock.
    store(0, ustring(storedLetters()));
    UserPrivilegesDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "password", "Secret");
    ASSERT_FALSE(locked(dialog));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("clearButton"), Qt::LeftButton);
    EXPECT_EQ(field(dialog, "password")->text(), "");
    for (int bit = 0; bit < 9; ++bit) {
        EXPECT_EQ(dialog->box(bit)->isChecked(), bit < 8) << bit;
        EXPECT_TRUE(dialog->box(bit)->isEnabled()) << bit;
    }
    EXPECT_EQ(storedMask(), 0); // nothing before Save
    // The emptied field no longer matches "Secret", but after Clear it stands for having no
    // password, so Save stays available.
    EXPECT_FALSE(locked(dialog));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(storedLetters(), "");
    EXPECT_EQ(storedMask(), 0x7FFFFFFF);
}
