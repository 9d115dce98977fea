// Saving and closing the preferences window: Save checks the file-name
// templates and copies the edits into the preferences, Cancel forgets them,
// and closing a window with edits asks whether to save them first. A window
// with one of its dialogs open does not close.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"
#include "utils/string/UstringQt.h"

#include "ticketHandling/Privileges.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "widgets/DesktopShell.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>

using namespace prefwindow;

// Takes the window from an edit to its end, with the controller's modified flag deciding how a
// close goes. savePrefs and on_cancelButton_clicked clear that flag through applyChanges or
// revertChanges before they call close(), while a close with the flag still set is ignored and
// replaced by a message box. The answer arrives later in on_saveOnClose_finished, which has to
// clear mChildDialogOpen before it closes again, because closeEvent ignores requests while that is
// set.
void TSPreferencesWindowQt::savePrefs() {
    // A QLineEdit emits editingFinished when it loses the focus, so a handler of that signal sees
    // text still being typed before the values are checked and copied.
    if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        if (isAncestorOf(focused))
            focused->clearFocus();
    if (controller == nullptr)
        return;
    if (allowed(privileges::kCanChangeFilenamePrefs)) {
        auto* exportField = child<QLineEdit>("filenameTemplate");
        auto* splitField = child<QLineEdit>("filenameMPTemplate");
        if (exportField == nullptr || splitField == nullptr) {
            // A form without the template fields: their values cannot be
            // known, so nothing is saved rather than something half.
            TS_LOG_ERROR("TSPreferencesWindowQt::savePrefs")
                << "the form has no file-name template fields";
            showCriticalMessage(
                this, ustring_load("Error", "Preferences"),
                ustring_load("The preferences cannot be saved: the window lacks the file-name "
                             "template fields. Please re-install Tessarin.",
                             "Preferences"),
                QMessageBox::Ok);
            return;
        }
        ustring error = validateFilenameTemplate(exportField, false);
        // The second template is checked only after the first has passed, so a save shows one
        // template message at most.
        if (error.empty())
            error = validateFilenameTemplate(splitField, true);
        if (!error.empty()) {
            showCriticalMessage(this, ustring_load("Error", "Preferences"), error, QMessageBox::Ok);
            exportField->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The fields are read after the checks, because validateFilenameTemplate may have handed a
        // changed text to the format setters.
        controller->edit("ExportNameFormat", toUstring(exportField->text()));
        controller->edit("PageSplitNameFormat", toUstring(splitField->text()));
    }
    // On failure the controller has already copied the other edits but marks itself modified
    // again, so the window stays open for another try.
    if (!controller->applyChanges()) {
        showCriticalMessage(this, ustring_load("Error", "Preferences"),
                            ustring_load("The language could not be stored.", "Preferences"),
                            QMessageBox::Ok);
        return;
    }
    close();
}

void TSPreferencesWindowQt::on_cancelButton_clicked() {
    if (controller != nullptr)
        controller->revertChanges();
    close();
}

void TSPreferencesWindowQt::closeWindow() {
    close();
}

// open() returns at once and the answer comes through finished, so the caller connects a slot that
// resets mChildDialogOpen; otherwise the window could not close.
bool TSPreferencesWindowQt::showingMessage(QMessageBox* box) {
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    mChildDialogOpen = true;
    if (auto* app = DesktopShell::instance())
        app->setDialogIsShowing(box);
    box->open();
    return true;
}

void TSPreferencesWindowQt::closeEvent(QCloseEvent* event) {
    if (mChildDialogOpen) {
        event->ignore();
        return;
    }
    if (controller != nullptr && controller->isModified()) {
        event->ignore();
        auto* box = new QMessageBox(this);
        box->setObjectName("saveOnClose");
        box->setText(prefText("Save Changes"));
        box->setInformativeText(prefText("Do you want to save changes to your Preferences?"));
        box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Save);
        connect(box, &QMessageBox::finished, this, &TSPreferencesWindowQt::on_saveOnClose_finished);
        showingMessage(box);
        return;
    }
    event->accept();
    if (auto* tabs = child<QTabWidget>("tabWidget"))
        lastTab() = tabs->currentIndex();
    // Deletion waits for the event loop, since this object is still handling its own close event.
    deleteLater();
}

void TSPreferencesWindowQt::on_saveOnClose_finished(int i_result) {
    mChildDialogOpen = false;
    if (i_result == QMessageBox::Cancel)
        return;
    if (i_result == QMessageBox::Save) {
        savePrefs();
        // A template error keeps the window and its edits open.
        if (controller != nullptr && controller->isModified())
            return;
    }
    // On Discard this clears the modified flag; without it close() would bring up the same
    // question again.
    if (controller != nullptr)
        controller->revertChanges();
    close();
}
