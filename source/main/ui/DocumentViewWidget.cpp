/*
 * Shows a document as a title and a state line, and takes the calls that the document makes on its
 * window. State and title changes go straight into the two labels, file changes into the tool tip,
 * and jobs to the process-wide dispatcher. Questions are answered at once without a dialog. The
 * factory installed at the end gives each new document such a widget, which enters the
 * application's document area when it is first shown.
 */
#include "main/ui/DocumentViewWidget.h"

#include "main/JobDispatcher.h"
#include "main/TSDocumentStates.h"
#include "main/ui/TSApplicationQt.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

QString documentStateText(int state) {
    // The state number is the index into this table, so its order must follow the numbering of the
    // states. An entry too many does not compile, but one too few leaves a null pointer at the
    // end, which would show as an empty text.
    static const char* const kTexts[kDocumentStateCount] = {"New",
                                                            "Plug-in details",
                                                            "Layout details",
                                                            "Handed back",
                                                            "Opened",
                                                            "Ticket only",
                                                            "Needs distilling",
                                                            "Distilling",
                                                            "Distilling failed",
                                                            "Checking",
                                                            "Needs fixing",
                                                            "Fixing",
                                                            "Faults",
                                                            "Engine error",
                                                            "Needs soft proof",
                                                            "Ready",
                                                            "Post-processing",
                                                            "Copying",
                                                            "Uploading",
                                                            "Done"};
    // Covers numbers outside the table, including the -1 that a new widget starts with: it gives
    // "State -1" instead of a read outside the array.
    if (state < 0 || state >= kDocumentStateCount)
        return QStringLiteral("State %1").arg(state);
    return QString::fromLatin1(kTexts[state]);
}

DocumentViewWidget::DocumentViewWidget() : mTitle(new QLabel(this)), mStateLabel(new QLabel(this)) {
    // The widget is deleted when it closes, so it must be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    mTitle->setObjectName(QStringLiteral("title"));
    mStateLabel->setObjectName(QStringLiteral("state"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTitle);
    layout->addWidget(mStateLabel);
    layout->addStretch(1);
    resize(480, 320);
}

DocumentViewWidget::~DocumentViewWidget() = default;

// Inside the document area the parent is the sub-window, and closing that takes the frame away
// together with its content. A free-standing window closes itself.
void DocumentViewWidget::destroyView() {
    // The document is already unbound; closing deletes the window (and its
    // sub-window) from the event loop.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void DocumentViewWidget::showWindow() {
    if (!mAdded) {
        // The flag is set before the call, so the window is added only once, even if adding it
        // leads back here. Without an application object it stays a top-level window.
        mAdded = true;
        if (TSApplicationQt* app = TSApplicationQt::instance())
            app->addDocumentWindow(this);
    }
    show();
    // The parent is looked up after the window was added, because only then can it be a
    // sub-window. Raising and activating must act on that frame; for a top-level window they act
    // on the widget itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->show();
        sub->raise();
        if (sub->mdiArea() != nullptr)
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        raise();
        activateWindow();
    }
}

void DocumentViewWidget::stateChanged(int state) {
    // The number is kept as it came, even if it has no text of its own, and state() returns it
    // unchanged.
    mState = state;
    mStateLabel->setText(documentStateText(state));
}

void DocumentViewWidget::runJob(const std::shared_ptr<TSAsyncJob>& job) {
    // The pointer is read once into a local variable, so the test and the call use the same value.
    // When no dispatcher exists the job is not posted.
    if (JobDispatcher* dispatcher = currentJobDispatcher())
        dispatcher->post(job);
}

void DocumentViewWidget::setColourProfiles(const std::array<UFileSpecCore, 3>&,
                                           const std::array<UFileSpecCore, 2>&) {}

void DocumentViewWidget::showInputFile(const UFileSpecCore& input, bool, bool) {
    // The tool tip holds one path at a time: the distilling file, the input file and the fixed
    // file each replace the one shown before.
    setToolTip(QString::fromStdString(input.path().str()));
}

void DocumentViewWidget::showFixedFile(const UFileSpecCore& fixed, bool) {
    setToolTip(QString::fromStdString(fixed.path().str()));
}

void DocumentViewWidget::setTitle(const ustring& title) {
    const QString text = QString::fromStdString(title.str());
    // Qt passes the window title on to the frame of a sub-window, so the frame and the label show
    // the same text.
    setWindowTitle(text);
    mTitle->setText(text);
}

void DocumentViewWidget::showDistillingFile(const UFileSpecCore& file, bool) {
    setToolTip(QString::fromStdString(file.path().str()));
}

// Until the full window exists, every question is answered with the choice
// that changes nothing outside the program.
bool DocumentViewWidget::askReplaceAccepted() {
    return false;
}
int DocumentViewWidget::askExportWrongSize() {
    return kCancelExport;
}
// The answer is no, and both range lists stay as the caller passed them.
bool DocumentViewWidget::askPageRange(BPageRangeList&, BPageRangeAbsoluteList&, int, bool) {
    return false;
}
bool DocumentViewWidget::reportDestinationGroups(int) {
    return false;
}
void DocumentViewWidget::askRetryUpload(const ustring&, bool) {}
bool DocumentViewWidget::runSoftProof(const std::shared_ptr<umessage>&) {
    return false;
}
void DocumentViewWidget::closeWindow() {
    destroyView();
}
void DocumentViewWidget::chooseAcceptFolder(UFileSpecCore& folder) {
    // The folder is emptied, so a suggestion passed in by the caller is not mistaken for a choice.
    folder = UFileSpecCore();
}
bool DocumentViewWidget::warnPageSplit() {
    return false;
}
void DocumentViewWidget::notifyFileSent() {}
void DocumentViewWidget::notifyLeftOnHold() {}
// Declines without touching the name, the folder or the on-hold flag, so the caller's values
// survive.
bool DocumentViewWidget::askAcceptAs(ustring&, UFileSpecCore&, bool, bool, bool, bool*, int, bool) {
    return false;
}
void DocumentViewWidget::askTestCaseName(ustring& name) {
    // An empty name stands for no answer here, whatever name was passed in.
    name.clear();
}
void DocumentViewWidget::postDeferred() {}

void installDocumentViewWidgets() {
    // The factory creates the widget without a parent. It is therefore a window of its own until
    // showWindow adds it, and closing it is what deletes it.
    setDocumentViewFactory(
        [](TSDocument&) -> TSDocumentInterface* { return new DocumentViewWidget; });
}
