// The preferences window's file and folder choices: the accept folder, the
// operator table, the job-ticket hot folder and the local database, each
// chosen in a file dialog of its own that remembers its folder.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"
#include "utils/string/UstringQt.h"

#include "utils/string/StringTable.h"
#include "widgets/TSFileDialog.h"

#include <QStandardPaths>

using namespace prefwindow;

// Shared first half of each choice: it opens the dialog and returns at once, and the answer
// arrives later in the slot named by finishedSlot. The slot has to call finishedChoice to end what
// is begun here. The folder choices pass 2 as the mode, the file choices 1.
void TSPreferencesWindowQt::openFileDialog(const char* settingsKey, const ustring& caption,
                                           const ustring& filter, int fileMode,
                                           const char* finishedSlot) {
    const UFileSpecCore documents = UFileSpecCore::from_absolute(
        toUstring(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    auto* dialog = new TSFileDialog(settingsKey, documents, this, caption, filter);
    dialog->setFileMode(fileMode);
    // The string form of connect is needed because the slot arrives as text made by SLOT(); a
    // wrong name would show only at run time.
    connect(dialog, SIGNAL(finished(int)), this, finishedSlot);
    mFileDialog = dialog;
    mChildDialogOpen = true;
    dialog->open();
}

// Second half of each choice: resets the dialog state and returns the chosen path, or a
// default-constructed one after a cancel or an empty selection.
UFileSpecCore TSPreferencesWindowQt::finishedChoice(int result) {
    mChildDialogOpen = false;
    TSFileDialog* dialog = mFileDialog;
    mFileDialog = nullptr;
    UFileSpecCore chosen;
    if (dialog == nullptr)
        return chosen;
    // QDialog reports 1 for an accepted dialog. Only then is the folder remembered, so cancelling
    // leaves the stored one as it was.
    if (result == 1) {
        dialog->storeFolder();
        if (!dialog->selectedFiles().isEmpty())
            chosen = UFileSpecCore::from_absolute(toUstring(dialog->selectedFiles().first()));
    }
    // The dialog is still sending its finished signal at this point, so its deletion has to wait
    // for the event loop.
    dialog->deleteLater();
    return chosen;
}

void TSPreferencesWindowQt::on_chooseAcceptFolder_clicked() {
    openFileDialog("choose_accept_folder", ustring(), ustring(), 2,
                   SLOT(on_chooseAcceptFolder_finished(int)));
}

void TSPreferencesWindowQt::on_chooseAcceptFolder_finished(int i_result) {
    // Called before the controller is tested, so the dialog is released and the open flag cleared
    // even when there is nothing to store.
    const UFileSpecCore path = finishedChoice(i_result);
    if (path.is_valid() && controller != nullptr) {
        controller->setPath("AcceptFolder", path);
        setAcceptFolder(path);
    }
}

void TSPreferencesWindowQt::on_chooseOperatorTable_clicked() {
    openFileDialog("choose_operator_file",
                   ustring_load("Choose Operator Table File", "Preferences"),
                   ustring_load("Text files (*.txt)", "Preferences"), 1,
                   SLOT(on_chooseOperatorTable_finished(int)));
}

void TSPreferencesWindowQt::on_chooseOperatorTable_finished(int i_result) {
    const UFileSpecCore path = finishedChoice(i_result);
    if (path.is_valid() && controller != nullptr) {
        controller->setPath("OperatorTable", path);
        setOperatorTable(path);
    }
}

// Clearing stores an empty path under the same key that choosing writes, and the display is
// emptied even without a controller.
void TSPreferencesWindowQt::on_operatorTableClear_clicked() {
    if (controller != nullptr)
        controller->setPath("OperatorTable", UFileSpecCore());
    setOperatorTable(UFileSpecCore());
}

void TSPreferencesWindowQt::on_chooseTicketHotFolder_clicked() {
    openFileDialog("choose_ticket_hot_folder", ustring(), ustring(), 2,
                   SLOT(on_chooseTicketHotFolder_finished(int)));
}

void TSPreferencesWindowQt::on_chooseTicketHotFolder_finished(int i_result) {
    const UFileSpecCore path = finishedChoice(i_result);
    if (path.is_valid() && controller != nullptr) {
        controller->setPath("JobTicketHotFolder", path);
        setPathLabel("ticketHotFolderPath", path);
    }
}

void TSPreferencesWindowQt::on_ticketHotFolderClear_clicked() {
    if (controller != nullptr)
        controller->setPath("JobTicketHotFolder", UFileSpecCore());
    setPathLabel("ticketHotFolderPath", UFileSpecCore());
}

void TSPreferencesWindowQt::on_chooseDatabase_clicked() {
    openFileDialog("database_open_folder",
                   ustring_load("Choose a Local Database File", "Preferences"),
                   "Tessarin Database (*.tsdb)", 1, SLOT(on_chooseDatabase_finished(int)));
}

void TSPreferencesWindowQt::on_chooseDatabase_finished(int i_result) {
    const UFileSpecCore path = finishedChoice(i_result);
    if (path.is_valid() && controller != nullptr) {
        controller->setPath("DatabaseSpec", path);
        setPathLabel("databasePath", path);
        // The user is asked for after the new path has been set, so the window shows the
        // controller's answer following the change.
        applyDatabaseUser(controller->databaseUser());
    }
}
