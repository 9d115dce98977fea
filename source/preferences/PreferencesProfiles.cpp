// The preferences window's check-settings profile buttons: a new profile
// and the chosen one opened in the profile editor (built-in profiles read
// only), and the chosen user profile deleted after a confirmation.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"
#include "utils/string/UstringQt.h"

#include "utils/string/StringTable.h"

#include <QComboBox>
#include <QMessageBox>

using namespace prefwindow;

void TSPreferencesWindowQt::on_newProfile_clicked() {
    if (controller != nullptr)
        controller->newProfile();
}

// Does nothing when no entry is selected, which Qt reports as index -1. The entry's data, not its
// visible text, tells the controller which profile is meant.
void TSPreferencesWindowQt::on_editProfile_clicked() {
    auto* list = child<QComboBox>("profileList");
    if (list == nullptr || controller == nullptr || list->currentIndex() < 0)
        return;
    // The second argument is true only for an index above the built-in count: with a count of 5,
    // index 6 gives true and index 5 false.
    controller->editProfile(toUstring(list->currentData().toString()),
                            list->currentIndex() > mBuiltInProfileCount);
}

void TSPreferencesWindowQt::on_deleteProfile_clicked() {
    auto* list = child<QComboBox>("profileList");
    if (list == nullptr || list->currentIndex() < 0)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName("deleteProfileBox");
    box->setText(prefText("Delete check settings"));
    box->setInformativeText(toQString(
        ustring_load("Are you sure you want to delete the check settings \"%0\"?", "Preferences")
            .arg(toUstring(list->currentText()))));
    box->addButton(prefText("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default button, so pressing Enter straight away deletes nothing.
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, &TSPreferencesWindowQt::on_deleteProfile_finished);
    showingMessage(box);
}

// Runs once the confirmation closes and clears the open flag before any early return. Testing for
// Cancel is the dependable way round, since Delete is a custom button without a standard result
// code.
void TSPreferencesWindowQt::on_deleteProfile_finished(int i_result) {
    mChildDialogOpen = false;
    auto* list = child<QComboBox>("profileList");
    if (i_result == QMessageBox::Cancel || list == nullptr || controller == nullptr)
        return;
    controller->deleteProfile(toUstring(list->currentData().toString()));
}
