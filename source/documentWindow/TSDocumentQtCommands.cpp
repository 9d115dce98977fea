// The document window's commands: its buttons, a PDF dropped on Use Ticket, the menu commands.
#include "documentWindow/TSDocumentQt.h"

#include "documentWindow/TSDocumentQtInternal.h"
#include "ticketEditor/LookupView.h"
#include "widgets/DesktopShell.h"
#include "widgets/TSFileDialog.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

using namespace docwindow;

// ---- the document window's commands -------------------------------------------------

bool TSDocumentQt::confirmTicket() {
    // A window without a ticket editor has nothing to confirm and passes. The command slots give
    // up, with nothing started, when this answers false.
    return jobInfo == nullptr || jobInfo->confirmTicketUse();
}

std::vector<WTicketT> TSDocumentQt::currentGroupTickets() {
    std::vector<WTicketT> tickets;
    // Without a document the list stays empty. Without an editor there is no current group to
    // name, and -1 is passed in its place.
    if (controller != nullptr)
        controller->buildTicketGroups(tickets, jobInfo != nullptr ? jobInfo->currentGroup() : -1);
    return tickets;
}

void TSDocumentQt::on_checkButton_clicked() {
    // The null test stands first so that a window without a document never asks the user to
    // confirm a ticket for nothing.
    if (controller != nullptr && confirmTicket())
        controller->check();
}

void TSDocumentQt::on_recheckButton_clicked() {
    on_checkButton_clicked();
}

void TSDocumentQt::checkWithPDF(const UFileSpecCore& path) {
    // A path that names no file stops here, before the document's input file or the title is
    // touched, so the previous input stays in place.
    if (controller == nullptr || !path.is_file())
        return;
    // check() takes no path, so the new one has to be stored in the document before the call.
    controller->inputFile = path;
    // The title is the file's name; when that comes back empty, the text of the whole path stands
    // in, so the window is never given an empty name while a path text exists.
    ustring title = path.name(false);
    if (title.empty())
        title = path.path_text();
    setTitle(title);
    controller->check();
}

void TSDocumentQt::on_useTicket_clicked() {
    // The ticket is confirmed before the file dialog opens, so a refusal spares the user choosing
    // a file that would not be used.
    if (controller == nullptr || !confirmTicket())
        return;
    const UFileSpecCore chosen = TSFileDialog::getOpenFileName(
        ustring("application_open_folder"), UFileSpecCore::kDocumentsFolder, this,
        toUstring(text("Choose a PDF document to check")), ustring("PDF files (*.pdf)"));
    checkWithPDF(chosen);
}

void TSDocumentQt::on_useTicket_dropped(QString i_path) {
    if (controller == nullptr || !confirmTicket())
        return;
    checkWithPDF(UFileSpecCore(toUstring(i_path)));
}

namespace {

// Delivery takes two steps: prepareAcceptOrSend() yields the folder and name, and postProcess()
// runs only with them. An empty answer ends the command without delivering. The two button slots
// differ only in withDialog.
void acceptOrSend(TSDocument* document, bool withDialog) {
    if (document == nullptr)
        return;
    const std::optional<TSDocument::DeliveryTarget> target =
        document->prepareAcceptOrSend(withDialog);
    if (target)
        document->postProcess(target->folder, target->name);
}

} // namespace

void TSDocumentQt::on_acceptOrSendButton_clicked() {
    acceptOrSend(controller, false);
}

void TSDocumentQt::on_acceptOrSendAsButton_clicked() {
    acceptOrSend(controller, true);
}

void TSDocumentQt::saveAs() {
    on_acceptOrSendAsButton_clicked();
}

void TSDocumentQt::check() {
    // Pressing the button instead of calling its slot sends the menu command down the same road as
    // a mouse click. While the button is disabled or not laid out the lookup gives null and
    // nothing happens.
    if (QPushButton* button = enabledButtonOfKind(kCheckButton))
        button->click();
}

void TSDocumentQt::updateCheck(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(enabledButtonOfKind(kCheckButton) != nullptr);
}

void TSDocumentQt::optimise() {
    if (QPushButton* button = enabledButtonOfKind(kOptimiseButton))
        button->click();
}

void TSDocumentQt::updateOptimise(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(enabledButtonOfKind(kOptimiseButton) != nullptr);
}

void TSDocumentQt::save() {
    if (controller == nullptr)
        return;
    // These cases have to match the captions set in updateSave(): state 1 reads "Create Layout",
    // state 2 "Save", and the rest "Send" or "Accept".
    if (controller->state() == 1)
        on_createLayout_clicked();
    else if (controller->state() == 2)
        on_save_clicked();
    else
        on_acceptOrSendButton_clicked();
}

void TSDocumentQt::on_softProofButton_clicked() {
    if (controller != nullptr)
        controller->startSoftProof();
}

void TSDocumentQt::on_optimiseButton_clicked() {
    if (controller != nullptr)
        controller->fix(UFileSpecCore());
}

void TSDocumentQt::on_cancelButton_clicked() {
    // runningJob is a weak pointer; the locked copy keeps the job alive until this slot returns.
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    // With no job left to stop, a press on Cancel just clears the progress display that may remain
    // in either inspector.
    if (!job || job->ended()) {
        if (fixedView != nullptr)
            fixedView->hideProgress();
        if (inputView != nullptr)
            inputView->hideProgress();
        return;
    }
    // A second press while the first request is pending changes nothing.
    if (job->cancelPending())
        return;
    // Never waits for the job: a running body is interrupted and the window
    // says "Cancelling" until its completion has come.
    if (job->requestCancel(true))
        return;
    // Reached only when requestCancel() answered false. One inspector carries the message: the
    // optimised one if it exists, otherwise the original; with neither, only the buttons change.
    if (PDFInspectorView* view = fixedView != nullptr ? fixedView : inputView)
        view->showProgress(text("Cancelling"));
    updateButtons();
}

void TSDocumentQt::on_showOptimisedButton_clicked() {
    selectTabKind(kOptimisedTab);
    updateButtons();
}

void TSDocumentQt::on_createLayout_clicked() {
    if (controller == nullptr || !confirmTicket())
        return;
    // The tickets are read from the editor and handed over before closeWindow(), which must stay
    // last: closing gives up the document, so neither it nor the editor may be used afterwards.
    controller->createLayout(currentGroupTickets());
    closeWindow();
}

void TSDocumentQt::on_save_clicked() {
    if (controller == nullptr || !confirmTicket())
        return;
    // Same order as for a layout: hand over the details first, close last.
    controller->saveDetails(currentGroupTickets());
    closeWindow();
}

void TSDocumentQt::on_export_clicked() {
    // Unlike Save, exporting leaves the window open. It runs in state 2 alone, and the box below
    // appears only when exportFile() answers false.
    if (controller == nullptr || controller->state() != 2 || !confirmTicket())
        return;
    if (controller->exportFile(currentGroupTickets()))
        return;
    // The box is shown with show(), so this slot returns while it is still open. That is why it
    // lives on the heap and deletes itself on closing.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setText(text("There are no jobs to be exported"));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    setBoxMinimumWidth(*box, 400);
    box->setObjectName(QStringLiteral("noJobsBox"));
    connect(box, &QMessageBox::finished, this, &TSDocumentQt::on_noJobsToBeExported_finished);
    // Set before the box appears and cleared by the finished slot, which Qt calls however the box
    // is closed, Escape included.
    modalBoxOpen = true;
    box->show();
}

void TSDocumentQt::on_noJobsToBeExported_finished(int) {
    modalBoxOpen = false;
}

// ---- a PDF dropped on Use Ticket ----------------------------------------------------

bool TSDocumentQt::eventFilter(QObject* watched, QEvent* event) {
    // Only the Use Ticket button's events are looked at. They are never swallowed: the base class
    // answers false, so the button still receives each of them.
    if (watched != nullptr && watched == useTicketButton) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                // Qt delivers a drop only to a widget that accepted the drag on entry; without
                // this the Drop branch would not be reached.
                drag->accept();
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() != nullptr && !drop->mimeData()->urls().isEmpty()) {
                // Only the first URL counts: dropping a.pdf and b.pdf together emits a.pdf alone.
                // For a URL that is not a local file, toLocalFile() gives an empty string.
                emit useTicketWithPDF(drop->mimeData()->urls().first().toLocalFile());
                drop->acceptProposedAction();
                drop->accept();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- menu commands and their updates --------------------------------------------------

bool TSDocumentQt::inspectorTabCurrent() const {
    if (topTabWidget == nullptr)
        return false;
    QWidget* current = topTabWidget->currentWidget();
    // The null test matters: with no current tab and a missing inspector, null would equal null
    // and the answer would wrongly be true.
    return current != nullptr && (current == inputView || current == fixedView);
}

bool TSDocumentQt::deliveryTabRule() const {
    if (topTabWidget == nullptr)
        return false;
    QWidget* current = topTabWidget->currentWidget();
    if (current == nullptr)
        return false;
    // The original's tab allows delivery only as long as there is no optimised file; once there is
    // one, its tab alone does. The early return on a null tab keeps a missing fixedView from
    // matching.
    return (current == inputView && fixedView == nullptr) || current == fixedView;
}

void TSDocumentQt::updateSave(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    const int state = controller->state();
    // In these two states the action is enabled whatever tab is current; the tab rule and the file
    // name count only for delivery below.
    if (state == 1 || state == 2) {
        // Menu captions come from the "main_ui" table; without the second argument the window's
        // own table would be searched.
        io_Action->setText(tableText(state == 1 ? "Create Layout" : "Save", "main_ui"));
        io_Action->setEnabled(true);
        return;
    }
    io_Action->setText(tableText(sendingUser() ? "Send" : "Accept", "main_ui"));
    // All three must hold: state 15, a tab that allows delivery, and a legal file name.
    // updateSaveAs() uses the first two only.
    io_Action->setEnabled(state == 15 && deliveryTabRule() && controller->filenameIsLegal());
}

void TSDocumentQt::updateSaveAs(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    io_Action->setText(tableText(sendingUser() ? "Send as..." : "Accept as...", "main_ui"));
    io_Action->setEnabled(controller->state() == 15 && deliveryTabRule());
}

void TSDocumentQt::showInspectorTab(int index) {
    // Both inspectors are switched, not just the visible one, so changing between original and
    // optimised keeps the same kind of information in view.
    for (PDFInspectorView* view : {inputView, fixedView}) {
        if (view == nullptr)
            continue;
        switch (index) {
        case 0:
            view->showOverviewTab();
            break;
        case 1:
            view->showColourTab();
            break;
        case 2:
            view->showFontTab();
            break;
        case 3:
            view->showImageTab();
            break;
        default:
            view->showDetailsTab();
            break;
        }
    }
}

void TSDocumentQt::updateInspectorTabAction(QAction* action, int index) const {
    if (action == nullptr)
        return;
    action->setEnabled(inspectorTabCurrent());
    // One inspector answers for the check mark, the original's if present. The mark is set apart
    // from enabling, so a disabled action can still be checked.
    PDFInspectorView* view = inputView != nullptr ? inputView : fixedView;
    bool checked = false;
    // The index compared here is the position in the inspector's own tab widget, so the numbers 0
    // to 4 used by the menu commands must follow that order. If no such widget is found the action
    // stays unchecked.
    if (view != nullptr)
        if (auto* tabs = view->findChild<QTabWidget*>(QStringLiteral("tabWidget")))
            checked = tabs->currentIndex() == index;
    action->setChecked(checked);
}

void TSDocumentQt::showOverview() {
    showInspectorTab(0);
}
void TSDocumentQt::updateShowOverview(QAction* io_Action) {
    updateInspectorTabAction(io_Action, 0);
}
void TSDocumentQt::showColourInformation() {
    showInspectorTab(1);
}
void TSDocumentQt::updateShowColourInformation(QAction* io_Action) {
    updateInspectorTabAction(io_Action, 1);
}
void TSDocumentQt::showFontInformation() {
    showInspectorTab(2);
}
void TSDocumentQt::updateShowFontInformation(QAction* io_Action) {
    updateInspectorTabAction(io_Action, 2);
}
void TSDocumentQt::showImageInformation() {
    showInspectorTab(3);
}
void TSDocumentQt::updateShowImageInformation(QAction* io_Action) {
    updateInspectorTabAction(io_Action, 3);
}
void TSDocumentQt::showMoreInformation() {
    showInspectorTab(4);
}
void TSDocumentQt::updateShowMoreInformation(QAction* io_Action) {
    updateInspectorTabAction(io_Action, 4);
}

void TSDocumentQt::expandAllLists() {
    // Applies to both inspectors, although the action is enabled only while one of them is the
    // current tab.
    for (PDFInspectorView* view : {inputView, fixedView})
        if (view != nullptr)
            view->expandAllLists();
}
void TSDocumentQt::updateExpandAllLists(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(inspectorTabCurrent());
}
void TSDocumentQt::collapseAllLists() {
    for (PDFInspectorView* view : {inputView, fixedView})
        if (view != nullptr)
            view->collapseAllLists();
}
void TSDocumentQt::updateCollapseAllLists(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(inspectorTabCurrent());
}

void TSDocumentQt::previousPage() {
    // This test also makes the cast below valid: it passes only when the current widget is one of
    // the two inspectors.
    if (!inspectorTabCurrent())
        return;
    static_cast<PDFInspectorView*>(topTabWidget->currentWidget())->previousPage();
}
void TSDocumentQt::updatePreviousPage(QAction* io_Action) {
    if (io_Action == nullptr)
        return;
    // The visible inspector sets the action itself; on any other tab it is simply disabled.
    if (inspectorTabCurrent())
        static_cast<PDFInspectorView*>(topTabWidget->currentWidget())
            ->updatePreviousPage(io_Action);
    else
        io_Action->setEnabled(false);
}
void TSDocumentQt::nextPage() {
    if (!inspectorTabCurrent())
        return;
    static_cast<PDFInspectorView*>(topTabWidget->currentWidget())->nextPage();
}
void TSDocumentQt::updateNextPage(QAction* io_Action) {
    if (io_Action == nullptr)
        return;
    if (inspectorTabCurrent())
        static_cast<PDFInspectorView*>(topTabWidget->currentWidget())->updateNextPage(io_Action);
    else
        io_Action->setEnabled(false);
}

void TSDocumentQt::showHelp() {
    DesktopShell* app = DesktopShell::instance();
    if (app == nullptr)
        return;
    // Stays empty when neither the ticket tab nor an inspector is current; help is then opened
    // without a context.
    QString context;
    if (currentTabKind() == kTicketTab)
        context = QStringLiteral("lookup");
    else if (inspectorTabCurrent())
        context = QStringLiteral("PDFInspector");
    app->showHelp(context);
}
