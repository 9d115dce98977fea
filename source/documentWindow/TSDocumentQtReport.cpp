// The document window's HTML report: File > Save Report's dialog and the report it writes.
#include "documentWindow/TSDocumentQt.h"

#include "app/HtmlReport.h"
#include "documentWindow/TSDocumentQtInternal.h"
#include "widgets/TSFileDialog.h"

#include <QAction>

using namespace docwindow;

// ---- report ---------------------------------------------------------------------------

void TSDocumentQt::saveReport() {
    if (controller == nullptr)
        return;
    const int state = controller->state();
    // The same three states enable the menu action in updateSaveReport; change both together.
    // Testing again here stops a call that comes after the state has changed.
    if (state != 10 && state != 12 && state != 15)
        return;
    auto* dialog = new TSFileDialog(ustring("save_report_file"), UFileSpecCore::kDocumentsFolder,
                                    this, ustring(), ustring(kHtmlReportFilter));
    dialog->setAcceptMode(1);
    QString name = windowTitle();
    // The title is cut at its first dot, not its last: "ad.v2.pdf" suggests "ad.html". A title
    // such as ".pdf" leaves nothing and gets the fallback name.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.left(dot);
    if (name.isEmpty())
        name = QStringLiteral("Tessarin_report");
    // The name the dialog's filter lists, so that the dialog shows it
    // beside the other reports.
    dialog->setSuggestedName(name + QStringLiteral(".html"));
    dialog->setObjectName(QStringLiteral("saveReportDialog"));
    connect(dialog, &TSFileDialog::finished, this, &TSDocumentQt::on_chooseSaveReport_finished);
    // Stays raised until on_chooseSaveReport_finished, as open() does not wait for the answer.
    modalBoxOpen = true;
    dialog->open();
}

void TSDocumentQt::on_chooseSaveReport_finished(int i_result) {
    modalBoxOpen = false;
    // The sender is known only while the dialog's signal is being delivered; a direct call just
    // lowers the flag.
    auto* dialog = qobject_cast<TSFileDialog*>(sender());
    if (dialog == nullptr)
        return;
    // Deletion waits for the event loop, so the dialog can still be read below and every early
    // return is covered.
    dialog->deleteLater();
    if (i_result != 1 || controller == nullptr)
        return;
    dialog->storeFolder();
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        return;
    ustring error;
    // A borrowed pointer, null when the ticket has no message; the controller's ticket keeps the
    // message alive during the call.
    const umessage* ticket =
        controller->ticket.message() ? controller->ticket.message().get() : nullptr;
    if (!writeHtmlReport(UFileSpecCore(toUstring(files.first())), ticket, controller->checkReport,
                         controller->fixReport, controller->documentTitle(), error))
        showFailure(this, text("The report could not be saved."), toQString(error));
}

void TSDocumentQt::updateSaveReport(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    const int state = controller->state();
    io_Action->setEnabled(state == 10 || state == 12 || state == 15);
}
