// The document window's answers to the document's questions: its boxes, dialogs and alerts.
#include "documentWindow/TSDocumentQt.h"

#include "app/TSApplication.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/AMPageRangeDialog.h"
#include "documentWindow/TSDocumentQtInternal.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTable.h"
#include "widgets/AlertsOnce.h"
#include "widgets/CallLater.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/TSFileDialog.h"

#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace docwindow;

// ---- the document's questions ------------------------------------------------------

bool TSDocumentQt::askReplaceAccepted() {
    QMessageBox box(this);
    box.setText(text("File already exists"));
    box.setInformativeText(
        text("A file with that name already exists in the 'Accept' folder. Please use the "
             "'Accept As...' option to give the file another name."));
    QPushButton* replace = box.addButton(text("Replace"), QMessageBox::AcceptRole);
    replace->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    // Cancel is both the default and the escape button: neither Return nor Escape replaces the
    // file in the folder.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    setBoxMinimumWidth(box, 400);
    messagebox::run(box);
    return box.clickedButton() == replace;
}

// Gives one of three answers, told apart by the clicked button rather than by the box's result,
// since Export is a custom button.
int TSDocumentQt::askExportWrongSize() {
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setInformativeText(
        text("Your layout page or selection does not appear to be correctly sized for this export. "
             "If you proceed with the export you may get unexpected results.\n\nPlease click the "
             "\"Save\" button to return to your layout document then use the \"Adjust...\" menu "
             "item and make any layout adjustments before exporting again.\n\nClick the \"Export\" "
             "button if you want to proceed with the export anyway."));
    QPushButton* exportButton = box.addButton(text("Export"), QMessageBox::DestructiveRole);
    exportButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    QPushButton* saveButton = box.addButton(QMessageBox::Save);
    saveButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The box has no main text: its empty line would open the box with a
    // blank band.
    if (auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        headline->hide();
    messagebox::run(box);
    // Save and Export are asked for by name; whatever else closes the box, Escape included, falls
    // through to the cancelled export.
    if (box.clickedButton() == saveButton)
        return kSaveDetailsInstead;
    if (box.clickedButton() == exportButton)
        return kExportAnyway;
    return kCancelExport;
}

bool TSDocumentQt::askPageRange(BPageRangeList& labelRanges, BPageRangeAbsoluteList& absoluteRanges,
                                int currentPage, bool selectionBasedExport) {
    return AMPageRangeDialog::run(this, labelRanges, absoluteRanges, currentPage,
                                  selectionBasedExport);
}

bool TSDocumentQt::reportDestinationGroups(int groupCount) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    // The number goes in after text() has returned, so text() is given the same string for any
    // count. With a count of 3 the box reads "so 3 destination groups have been created".
    box.setText(text("The destinations selected do not allow Tessarin to check this job as one "
                     "PDF, so %0 destination groups have been created.")
                    .replace(QStringLiteral("%0"), QString::number(groupCount)));
    box.setInformativeText(
        text("Individual PDF files will be created and checked for each destination group."));
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
    messagebox::run(box);
    // Only a click on Save lets the job go on; Escape counts as Cancel and gives false.
    return box.clickedButton() == save;
}

// Returns as soon as the box is shown. The answer comes later through on_reportSendError_finished,
// which is why the box lives on the heap and deletes itself when closed.
void TSDocumentQt::askRetryUpload(const ustring& message, bool retryPossible) {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setObjectName(QStringLiteral("retryUploadBox"));
    box->setText(text("Could not upload file"));
    // The message is used as a key into the string table, not shown as it comes.
    box->setInformativeText(toQString(ustring_load(message, ustring(kTable))));
    // Stays null when no retry is offered. The handler tests for that first: a box closed without
    // a click has a null clicked button too, and the two would otherwise compare equal and count
    // as Retry.
    QPushButton* retry = nullptr;
    if (retryPossible) {
        retry = box->addButton(text("Retry"), QMessageBox::AcceptRole);
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    } else {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        box->setDefaultButton(ok);
    }
    setBoxMinimumWidth(*box, 400);
    // With the window as context the connection ends with it, so the handler cannot run on a
    // destroyed window.
    connect(box, &QMessageBox::finished, this, [this, box, retry](int result) {
        // A custom button's result is no standard button: the box says
        // which one was clicked.
        if (retry != nullptr && box->clickedButton() == retry)
            result = QMessageBox::Retry;
        else if (result != QMessageBox::Ok)
            result = QMessageBox::Cancel;
        on_reportSendError_finished(result);
    });
    // Raised before the box appears and lowered in on_reportSendError_finished, so it covers the
    // whole time the box is open.
    modalBoxOpen = true;
    box->show();
}

// Expects the result already reduced to Retry, Ok or Cancel; of these only Retry sends again. The
// flag is lowered before send(), so that a new retry box opened from there would keep its own
// flag.
void TSDocumentQt::on_reportSendError_finished(int result) {
    modalBoxOpen = false;
    if (result != QMessageBox::Cancel && result != QMessageBox::Ok && controller != nullptr)
        controller->send();
}

// Leaves an existing directory in folder only when the stored preference or the user's choice is
// one. After Cancel it still holds the stored path that failed the test, and after an unusable
// choice it is empty, so the caller has to test it before use.
void TSDocumentQt::chooseAcceptFolder(UFileSpecCore& folder) {
    folder = UFileSpecCore(TSPreferences::read(ustring("AcceptFolder")));
    if (folder.is_directory())
        return;
    QMessageBox box(this);
    box.setText(tableText("Accept Folder", "AMAcceptAsDialog"));
    box.setInformativeText(text("The location of the 'Accept' folder is not defined in your "
                                "local preferences, or that folder no longer exists."));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.addButton(tableText("Choose a folder...", "AMAcceptAsDialog"), QMessageBox::AcceptRole);
    box.setEscapeButton(cancel);
    setBoxMinimumWidth(box, 400);
    messagebox::run(box);
    // The clicked button is null when the box was closed without one; that counts as Cancel.
    if (box.clickedButton() == nullptr || box.clickedButton() == cancel)
        return;
    const UFileSpecCore chosen = TSFileDialog::getExistingDirectory(
        ustring("choose_accept_folder"), UFileSpecCore::kDocumentsFolder, this,
        toUstring(tableText("Accept Folder", "AMAcceptAsDialog")));
    // Only an existing directory reaches the preferences, so a dismissed folder dialog leaves the
    // stored value as it was.
    if (chosen.is_directory()) {
        folder = chosen;
        // The write lock is held to the end of this block, just long enough for the one value.
        TSPreferences::WriteLock lock;
        lock->setValue(ustring("AcceptFolder"), chosen.path_text());
    } else {
        folder = UFileSpecCore();
    }
}

// Any answer other than Ok gives false.
bool TSDocumentQt::warnPageSplit() {
    return showWarningAlertOnce(ustring("split_page_warning"), this, text("Multi-page file!"),
                                text("Please note that this PDF will be split into pages prior "
                                     "to sending.\nYou will be billed for transmission per "
                                     "page."),
                                QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

void TSDocumentQt::notifyFileSent() {
    showInformationAlertOnce(ustring("file_sent"), this, QString(), text("File has been sent"),
                             QMessageBox::Ok);
}

// Shares the key "file_sent" with notifyFileSent, so for the once-only alerts both notices are the
// same one.
void TSDocumentQt::notifyLeftOnHold() {
    showInformationAlertOnce(ustring("file_sent"), this, QString(),
                             text("File has been left on hold"), QMessageBox::Ok);
}

bool TSDocumentQt::askAcceptAs(ustring& outputName, UFileSpecCore& folder, bool sending,
                               bool askForFolder, bool forcedOnHold, bool* notOnHold,
                               int nameLengthLimit, bool anyCharacterAllowed) {
    return AMAcceptAsDialog::run(this, outputName, folder, sending, askForFolder, forcedOnHold,
                                 notOnHold, nameLengthLimit, anyCharacterAllowed);
}

void TSDocumentQt::askTestCaseName(ustring& name) {
    // Cleared first, so an empty name covers both a window outside QA mode and a cancelled dialog.
    // Accepting without typing gives the preset "TS-".
    name.clear();
    if (!isQAMode())
        return;
    QInputDialog dialog;
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QStringLiteral("Test Case"));
    dialog.setLabelText(QStringLiteral("Enter a Name"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QStringLiteral("TS-"));
    if (runModalDialog(dialog) == QDialog::Accepted)
        name = toUstring(dialog.textValue());
}

void TSDocumentQt::postDeferred() {
    QPointer<TSDocumentQt> self(this);
    // The window may be destroyed within the 1000 ms. The guarded pointer is then null and the
    // call does nothing.
    callLater(1000, [self] {
        if (self)
            self->validateLookupDeferred();
    });
}

void TSDocumentQt::validateLookupDeferred() {
    // A window closed while its job runs is only hidden until the job ends:
    // it asks the user nothing more.
    if (mCloseWhenJobEnds)
        return;
    // The state is tested when the delayed call arrives, not when it was posted, since the
    // document may have moved on meanwhile. The answer is dropped on purpose: nothing here depends
    // on it.
    if (controller != nullptr && controller->state() == 5 && jobInfo != nullptr)
        (void)jobInfo->confirmTicketUse();
}

// Without a controller the result is empty, which a caller cannot tell from a document that has no
// password set.
ustring TSDocumentQt::documentPassword() const {
    return controller != nullptr ? controller->documentPassword : ustring();
}

void TSDocumentQt::askDocumentPassword() {
    if (controller == nullptr)
        return;
    // The former password goes before the question is asked, so cancelling leaves the document
    // without one instead of with the old one.
    controller->documentPassword.clear();
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setLabelText(text("Please enter the password for this document."));
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<TSDocumentQt> self(this);
    // The dialog outlives this method, so the window is reached through a guarded pointer. On
    // acceptance the password must be stored before check() runs, as the check is started for its
    // sake.
    connect(dialog, &QDialog::finished, dialog, [self, dialog](int result) {
        if (result == QDialog::Accepted && self && self->controller != nullptr) {
            self->controller->documentPassword = toUstring(dialog->textValue());
            self->controller->check();
        }
        // Needed after acceptance and rejection alike, since nothing else deletes the dialog while
        // the window lives. It is deferred because the dialog is still emitting its signal.
        dialog->deleteLater();
    });
    dialog->show();
}
