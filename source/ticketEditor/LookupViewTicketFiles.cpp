// The lookup view's ticket files: opening and reading them (each at most
// 16 MiB, every file that does not read named to the user), the question
// whether read tickets replace or join the destinations, and saving.
#include "ticketEditor/LookupView.h"

#include "ticketEditor/LookupViewSupport.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include "liveSync/SyncMissingPublications.h"
#include "tsdb/source/TSDBReader.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TSFileDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

using namespace lookupview;

// Shows the lines in one critical box; an empty string in the list becomes a blank line. An empty
// list shows nothing, so a caller may pass its collected problems without checking them first.
void LookupView::showProblems(const QStringList& problems) {
    if (problems.isEmpty())
        return;
    showCriticalMessage(this, ustring(), toUstring(problems.join(QLatin1Char('\n'))),
                        QMessageBox::Ok);
}

void LookupView::on_loadTicket_clicked() {
    // The dialog runs an event loop of its own. A form rebuild that comes due during a view call
    // is put off until the call is over, so the fields are not replaced under this slot.
    ViewCall call(*this);
    std::vector<UFileSpecCore> files;
    try {
        files =
            TSFileDialog::getOpenFileNames("ticket_folder", UFileSpecCore::kDocumentsFolder, this,
                                           ustring(), "Ticket Files (*.tsticket *.xml *.tic)");
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    // A dialog closed without a choice ends here silently. An empty list passed on to
    // loadTicketFiles would bring up the message that no ticket was found.
    if (files.empty())
        return;
    QStringList paths;
    for (const auto& file : files)
        paths << toQString(file.path());
    loadTicketFiles(paths);
}

// Reads the files one by one and hands tickets and problems together to askReplaceOrAppend, whose
// result it returns: true only after a merge. Dropped files come this way too; if none of them had
// a ticket extension, the list is empty and the user gets the "no ticket" message.
bool LookupView::loadTicketFiles(const QStringList& paths) {
    ViewCall call(*this);
    std::vector<WTicketT> tickets;
    QStringList problems;
    for (const QString& path : paths) {
        try {
            // The file is opened once: what is checked (a regular file, not
            // over the bound) is what is read. Only a ticket the reader
            // accepts as well formed is merged: a record of any other shape
            // would change the ticket's keys or lose its destinations.
            WTicketT ticket;
            // Each outcome adds either a ticket or a problem line. Of three files, one good, one
            // too large and one that cannot be opened, one ticket and two lines remain, and the
            // good one is still merged.
            switch (readTicketFileAt(UFileSpecCore(toUstring(path)), ticket, false)) {
            case TicketFileRead::read:
                tickets.push_back(ticket);
                break;
            case TicketFileRead::notTicket:
                problems << lookupQ("%1: the file is not a ticket.").replace("%1", path);
                break;
            case TicketFileRead::tooLarge:
                problems << lookupQ("%1: the file is larger than %2.")
                                .replace("%1", path)
                                .replace("%2", bytesLimitText());
                break;
            case TicketFileRead::cannotOpen:
                problems << lookupQ("%1: the file cannot be opened.").replace("%1", path);
                break;
            }
        } catch (const std::exception& error) {
            // Caught inside the loop, so an exception costs only the file that raised it and the
            // rest are still read.
            problems << path + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    return askReplaceOrAppend(tickets, problems);
}

bool LookupView::askReplaceOrAppend(const std::vector<WTicketT>& tickets,
                                    const QStringList& problems) {
    ViewCall call(*this);
    setFocus(Qt::TabFocusReason);
    if (destinationList && destinationList->selectionModel())
        destinationList->selectionModel()->clearSelection();
    const QString failure = notTicketDataText();
    if (tickets.empty()) {
        // The general message comes first, then a blank line and the single problems: two problems
        // make four lines.
        QStringList lines{failure};
        if (!problems.isEmpty())
            lines << QString() << problems;
        showProblems(lines);
        return false;
    }
    bool replace = false;
    // The question is put only when at least one destination has a publisher. Otherwise replace
    // stays false and the tickets are merged without asking.
    if (mModel->countDestinationsWithPublisher() >= 1) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        lookupQ("There are existing details. Do you want to replace these or "
                                "append the new details?"),
                        QMessageBox::NoButton, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        QPushButton* append = box.addButton(lookupQ("Append"), QMessageBox::AcceptRole);
        append->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
        QPushButton* replaceButton =
            box.addButton(lookupQ("Replace"), QMessageBox::DestructiveRole);
        replaceButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
        QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
        box.setEscapeButton(cancel);
        messagebox::run(box);
        // Whatever is neither Replace nor Append, Cancel and Escape included, returns before the
        // merge.
        QAbstractButton* clicked = box.clickedButton();
        if (clicked == replaceButton)
            replace = true;
        else if (clicked != append)
            return false;
    }
    try {
        // The sync comes before the merge, so an exception from it leaves the merge undone.
        if (TSPreferences::isSet("LiveSync"))
            syncMissingPublicationsForTickets(tickets);
        ustring identifier;
        mModel->mergeTickets(reader(), tickets, replace, identifier);
        refreshDestinations(identifier);
    } catch (const std::exception& error) {
        // An exception with exactly this text means that the user cancelled, and ends the load
        // without a message. The comparison depends on the wording, so the two must change
        // together.
        if (ustring(error.what()) == "user cancel")
            return false;
        showProblems({failure, QString(), QString::fromUtf8(error.what())});
        return false;
    }
    // Files that failed beside good ones are named only now, after the merge; the result is still
    // true.
    showProblems(problems);
    return true;
}

void LookupView::on_saveTicket_clicked() {
    ViewCall call(*this);
    // Done before the dialog opens and before the model writes the ticket.
    acceptActiveField();
    UFileSpecCore file;
    try {
        file = TSFileDialog::getSaveFileName("ticket_folder", UFileSpecCore::kDocumentsFolder, this,
                                             ustring(), "Ticket Files (*.tsticket)");
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    if (file.path().empty())
        return;
    // The file written always ends in ".tsticket": a name without it gets
    // it, and a file of that name the dialog never asked about is only
    // replaced when the user agrees.
    const QString chosen = toQString(file.path());
    // A copy, so that the chosen name can be compared with the one to be written: "job" becomes
    // "job.tsticket", differs, and is checked for an existing file.
    UFileSpecCore target = file;
    target.set_extension("tsticket");
    const QString written = toQString(target.path());
    if (written != chosen && target.exists()) {
        const int answer = showInformationMessage(
            this, ustring(),
            toUstring(
                lookupQ("%1 already exists.\nDo you want to replace it?").replace("%1", written)),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
    }
    saveTicketTo(written);
}

bool LookupView::saveTicketTo(const QString& path) {
    ViewCall call(*this);
    if (mModel->saveTicketFile(toUstring(path)))
        return true;
    // The message names the path with the ticket extension, even when the caller passed one
    // without it.
    UFileSpecCore target(toUstring(path));
    target.set_extension("tsticket");
    showProblems(
        {lookupQ("The ticket could not be saved to %1.").replace("%1", toQString(target.path()))});
    return false;
}
