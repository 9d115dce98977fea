/*
 * Shows nine privilege check boxes that a password can lock, and keeps both the boxes and the
 * password in the preferences. setup() reads the stored mask and password into the widgets and
 * connects the signals; from then on passwordChanged() decides whether the boxes and Save are
 * enabled. Two parent boxes switch their dependents through dependentsFollow(), which remembers
 * what a dependent held while its parent is off. acceptDialog() writes both preferences back and
 * closes. A guarded static pointer tracks the open instance, and closing it schedules its
 * deletion.
 */
#include "preferences/UserPrivilegesDialog.h"

#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "utils/system/Scrambler.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/WindowState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <iterator>
#include <vector>

namespace {

// The index is the bit number: setup() and acceptDialog() both walk the boxes in this order, so
// moving an entry would tie a box to another bit of the stored mask.
constexpr const char* kBoxNames[9] = {"canChooseCheckSetting",
                                      "canEditCreateCheckSetting",
                                      "canDeleteCheckSetting",
                                      "canChooseCreateDatabase",
                                      "canSyncDB",
                                      "canChangeDBContent",
                                      "canChangeFilenamePrefs",
                                      "canChangeVMOLPrefs",
                                      "canExportDirectToPDF"};
// The dependent boxes of the two parent boxes.
constexpr int kChooseBit = 0;
constexpr int kEditBit = 1;
constexpr int kDeleteBit = 2;
// Parent of kContentBit alone; kChooseBit is the parent of both kEditBit and kDeleteBit.
constexpr int kSyncBit = 4;
constexpr int kContentBit = 5;

// QPointer turns null by itself when the dialog is destroyed, so a dialog deleted by its parent
// leaves no dangling pointer here.
QPointer<UserPrivilegesDialog>& openDialog() {
    static QPointer<UserPrivilegesDialog> dialog;
    return dialog;
}

QString lockText(const char* key) {
    return localised_qstring(key, "Preferences");
}

// setup() unscrambles and acceptDialog() scrambles with this same key; if the two differed, a
// saved password would no longer match what is typed.
ustring lockKey() {
    return ustring(kLockKey);
}

} // namespace

UserPrivilegesDialog::UserPrivilegesDialog(QWidget* parent) : QWidget(parent) {}

UserPrivilegesDialog::~UserPrivilegesDialog() {
    saveWindowState(this);
    if (openDialog() == this)
        openDialog() = nullptr;
}

UserPrivilegesDialog* UserPrivilegesDialog::current() {
    return openDialog();
}

UserPrivilegesDialog* UserPrivilegesDialog::showDialog() {
    UserPrivilegesDialog* dialog = openDialog();
    if (dialog == nullptr) {
        CustomWidgetLoader loader;
        // The form's root must come out as this class, or the cast below yields null and the form
        // counts as damaged.
        loader.registry["UserPrivileges"] = [](QWidget* parent, const QString& name) {
            auto* widget = new UserPrivilegesDialog(parent);
            widget->setObjectName(name);
            return widget;
        };
        QWidget* form = loadFormResource(loader, "UserPrivileges.ui");
        dialog = qobject_cast<UserPrivilegesDialog*>(form);
        // Both failures end here. A form that did not load is null, and deleting null does
        // nothing; one whose setup() failed is deleted with its children.
        if (dialog == nullptr || !dialog->setup()) {
            delete form;
            TS_LOG_ERROR("UserPrivileges") << "UserPrivileges.ui is missing or damaged";
            return nullptr;
        }
        // Registered only after setup() succeeded, so after a failure the next call builds the
        // form afresh.
        openDialog() = dialog;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

QAbstractButton* UserPrivilegesDialog::saveButton() const {
    return mButtons != nullptr ? mButtons->button(QDialogButtonBox::Save) : nullptr;
}

bool UserPrivilegesDialog::setup() {
    // The widgets are found by their object names in the form. They stay owned by the widget tree;
    // the members only point at them.
    mPassword = findChild<QLineEdit*>("password");
    mConfirm = findChild<QLineEdit*>("passwordConfirm");
    mConfirmLabel = findChild<QWidget*>("passwordConfirmLabel");
    mClear = findChild<QAbstractButton*>("clearButton");
    mGroup = findChild<QWidget*>("groupBox");
    mButtons = findChild<QDialogButtonBox*>("buttonBox");
    for (int bit = 0; bit < 9; ++bit)
        mBoxes[static_cast<std::size_t>(bit)] = findChild<QCheckBox*>(kBoxNames[bit]);
    // promptText is not required: it is looked up later, and each use tests it for null.
    bool complete = mPassword != nullptr && mConfirm != nullptr && mConfirmLabel != nullptr &&
                    mClear != nullptr && mGroup != nullptr && mButtons != nullptr &&
                    saveButton() != nullptr;
    // The short circuit matters: once a widget is missing, complete is false and mGroup, which may
    // be null, is not dereferenced.
    for (QCheckBox* box : mBoxes)
        complete = complete && box != nullptr && mGroup->isAncestorOf(box);
    // Locking disables the group: the password fields and Clear lie outside.
    complete = complete && !mGroup->isAncestorOf(mPassword) && !mGroup->isAncestorOf(mConfirm) &&
               !mGroup->isAncestorOf(mClear);
    if (!complete)
        return false;
    // Hidden explicitly before the size is fitted; passwordChanged() later takes this hidden state
    // to mean that no new password has been started.
    mConfirm->hide();
    mConfirmLabel->hide();
    mClear->setEnabled(false);

    long mask = -1;
    {
        // The lock covers just the copying of the two values and is given back before the widgets
        // are filled.
        TSPreferences::ReadLock preferences;
        const ustring letters = preferences->private2.value;
        // A text that is no letter form cannot be matched by any password:
        // the dialog stays locked rather than opening to anyone.
        mUnreadable = !privileges::isReadableLockText(letters);
        mStoredPassword = mUnreadable ? ustring() : unscramble_from_letters(lockKey(), letters);
        mask = preferences->private1.value;
    }
    if (!mStoredPassword.empty() || mUnreadable) {
        mPrompt = findChild<QLabel*>("promptText");
        if (mPrompt != nullptr)
            mPrompt->setText(lockText("These settings are locked. Please Enter the password to "
                                      "make changes to these settings."));
    }
    const privileges::Boxes shown = privileges::boxesOf(mask);
    for (int bit = 0; bit < 9; ++bit)
        mBoxes[static_cast<std::size_t>(bit)]->setChecked(shown[static_cast<std::size_t>(bit)]);
    // A dependent can be used only while its parent is checked. A stored mask with the edit bit
    // set and the choose bit clear shows the edit box checked but disabled.
    mBoxes[kEditBit]->setEnabled(shown[kChooseBit]);
    mBoxes[kDeleteBit]->setEnabled(shown[kChooseBit]);
    mBoxes[kContentBit]->setEnabled(shown[kSyncBit]);
    // Seeded from the stored mask because no parent has been unchecked yet; otherwise the first
    // checking of a parent would clear dependents that were stored as set.
    for (int bit : {kEditBit, kDeleteBit, kContentBit})
        mRemembered[static_cast<std::size_t>(bit)] = shown[static_cast<std::size_t>(bit)];

    // Connected once the boxes are set, so setting them ran no slot.
    connect(mPassword, &QLineEdit::textChanged, this, &UserPrivilegesDialog::passwordChanged);
    connect(mConfirm, &QLineEdit::textChanged, this, &UserPrivilegesDialog::passwordChanged);
    connect(mClear, &QAbstractButton::clicked, this, &UserPrivilegesDialog::on_clearButton_clicked);
    connect(mBoxes[kSyncBit], &QCheckBox::stateChanged, this,
            &UserPrivilegesDialog::canSyncDBChanged);
    connect(mBoxes[kChooseBit], &QCheckBox::stateChanged, this,
            &UserPrivilegesDialog::canChooseCheckSettingChanged);
    connect(mButtons, &QDialogButtonBox::accepted, this, &UserPrivilegesDialog::acceptDialog);
    connect(mButtons, &QDialogButtonBox::rejected, this, &UserPrivilegesDialog::closeWindow);
    // Run once by hand, as no text has changed yet. Without a stored password the empty field
    // matches at once and unlocks the dialog; with one, this call disables the boxes and Save.
    passwordChanged();

    fitToContents();
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    loadWindowState(this);
    return true;
}

// The fitted size also becomes the minimum, so the window cannot be made too small for its fields.
// It is called again when the confirmation field appears and needs room.
void UserPrivilegesDialog::fitToContents() {
    adjustSize();
    setMinimumSize(size());
}

// Unlocking is one-way: mUnlocked stays true while the text changes further. With "abc" stored,
// typing "abc" unlocks; going on to "abcd" brings up the confirmation field, and the boxes and
// Save are disabled until it also holds "abcd".
void UserPrivilegesDialog::passwordChanged() {
    const ustring typed = toUstring(mPassword->text());
    if (!mUnlocked && !mUnreadable && typed == mStoredPassword) {
        mUnlocked = true;
        if (!mStoredPassword.empty()) {
            if (mPrompt != nullptr)
                mPrompt->setText(lockText("Unlocked. Modify these settings or clicked 'Clear' to "
                                          "remove the password and restriction."));
            mClear->setEnabled(true);
        }
    } else if (mUnlocked && typed != mStoredPassword && mConfirmLabel->isHidden()) {
        // A new password is being typed: it must be given twice.
        mConfirm->show();
        mConfirmLabel->show();
        fitToContents();
    }
    // isHidden() reports the explicit hide, not whether the window is on screen, so this also
    // works during setup(), before the dialog is shown. Once the confirmation field has appeared
    // it stays, and even the old password must then be entered twice.
    const bool confirmed = mConfirmLabel->isHidden() || mConfirm->text() == mPassword->text();
    const bool open = mUnlocked && confirmed;
    mGroup->setEnabled(open);
    saveButton()->setEnabled(open);
}

// Unchecking the parent saves each dependent's state, then clears and disables it; checking the
// parent restores that state. With edit on and delete off, switching the parent off and on again
// gives edit on and delete off.
void UserPrivilegesDialog::dependentsFollow(int parentBit, int i_state) {
    static constexpr int kChooseDependents[] = {kEditBit, kDeleteBit};
    static constexpr int kSyncDependents[] = {kContentBit};
    const auto dependents =
        parentBit == kChooseBit
            ? std::vector<int>(std::begin(kChooseDependents), std::end(kChooseDependents))
            : std::vector<int>(std::begin(kSyncDependents), std::end(kSyncDependents));
    for (int bit : dependents) {
        QCheckBox* box = mBoxes[static_cast<std::size_t>(bit)];
        bool& remembered = mRemembered[static_cast<std::size_t>(bit)];
        if (i_state == Qt::Checked) {
            box->setChecked(remembered);
            box->setEnabled(true);
        } else {
            // Must be read before the box is cleared on the next line, or false would be
            // remembered every time.
            remembered = box->isChecked();
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
}

void UserPrivilegesDialog::canChooseCheckSettingChanged(int i_state) {
    dependentsFollow(kChooseBit, i_state);
}

void UserPrivilegesDialog::canSyncDBChanged(int i_state) {
    dependentsFollow(kSyncBit, i_state);
}

void UserPrivilegesDialog::on_clearButton_clicked() {
    // Emptying the field of an unlocked dialog counts as typing a new password, so the
    // confirmation field appears; it is emptied too, so that both match and Save stays available.
    // Nothing is stored until Save.
    mPassword->clear();
    mConfirm->clear();
    // Parents have lower bits than their dependents, so a parent's slot restores the remembered
    // states first and this loop then overrides them with checked.
    for (int bit = 0; bit < 8; ++bit)
        mBoxes[static_cast<std::size_t>(bit)]->setChecked(true);
    // The last box is the exception: Clear leaves it unchecked.
    mBoxes[8]->setChecked(false);
    for (int bit : {kEditBit, kDeleteBit, kContentBit})
        mRemembered[static_cast<std::size_t>(bit)] = true;
    passwordChanged();
}

void UserPrivilegesDialog::acceptDialog() {
    // Save is disabled until then; a stray accept stores nothing.
    if (!saveButton()->isEnabled())
        return;
    privileges::Boxes boxes{};
    for (int bit = 0; bit < 9; ++bit)
        boxes[static_cast<std::size_t>(bit)] = mBoxes[static_cast<std::size_t>(bit)]->isChecked();
    const ustring password = toUstring(mPassword->text());
    // One write lock spans both changes. An empty password is stored as an empty text, which
    // setup() reads as not locked.
    TSPreferences::WriteLock preferences;
    preferences->private2.setAndNotify(password.empty() ? ustring()
                                                        : scramble_to_letters(lockKey(), password));
    preferences->private1.setAndNotify(static_cast<int>(privileges::maskOf(boxes)));
    close();
}

void UserPrivilegesDialog::closeWindow() {
    close();
}

// Deletion waits for the event loop, because close() is called from the dialog's own slots, which
// still have to return.
void UserPrivilegesDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    deleteLater();
}
