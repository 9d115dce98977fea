#include "documentWindow/TSDocumentQt.h"

#include "APDFLAPI/HardProof.h"
#include "documentWindow/ProofHeader.h"
#include "app/HtmlReport.h"
#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "app/TSDocumentStates.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/AMPageRangeDialog.h"
#include "widgets/AlertsOnce.h"
#include "widgets/CallLater.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"
#include "widgets/DesktopShell.h"
#include "widgets/TSFileDialog.h"
#include "widgets/UiResources.h"
#include "widgets/WindowState.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

using namespace docwindow;

namespace {

const char* const kTable = "TSDocument";
const char* const kButtonKindProperty = "buttonKind";

QString qs(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

ustring us(const QString& text) {
    return ustring(text.toUtf8().toStdString());
}

QString tableText(const char* key, const char* table = kTable) {
    return qs(ustring_load(ustring(key), ustring(table)));
}

// What the Original tab says of a PostScript file that gave no PDF.
QString noPdfSentence(const ustring& reason) {
    const ustring table(kTable);
    return qs(ustring_load(ustring("No PDF was made from the PostScript file: %0"), table)
                  .arg(reason.empty()
                           ? ustring_load(ustring("the converter gave no reason"), table)
                           : reason));
}

TSDocumentQt::SendingUserSource& sendingUserSource() {
    static TSDocumentQt::SendingUserSource source;
    return source;
}

TSDocumentQt::PrintDialogMaker& printDialogMaker() {
    static TSDocumentQt::PrintDialogMaker maker;
    return maker;
}

QString& proofOutputFolder() {
    static QString folder;
    return folder;
}

TSDocumentQt::StateWatcher& stateWatcher() {
    static TSDocumentQt::StateWatcher watcher;
    return watcher;
}

bool& realWebViews() {
    static bool real = true;
    return real;
}

// Whether the tab widget and the inspectors take the fusion style: over a
// light window colour, or when TS_FORCE_FUSION_STYLE is "1".
bool wantsFusionStyle() {
    if (QApplication::palette().color(QPalette::Window).lightness() >= 128)
        return true;
    return qgetenv("TS_FORCE_FUSION_STYLE") == "1";
}

void applyStyle(QWidget* widget, QStyle* style, const QWidget* except) {
    if (widget == nullptr || widget == except)
        return;
    widget->setStyle(style);
    widget->setPalette(QApplication::palette());
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            applyStyle(w, style, except);
}

// The boxes' width: a message box sizes itself from its main text when it
// is shown and ignores its minimum width, so a short headline squeezed the
// informative text into a narrow column. A spacer of that width under the
// texts holds the box open. Called once the texts, icon and check box are
// set (each of them lays the box out anew).
void setBoxMinimumWidth(QMessageBox& box, int width) {
    box.setMinimumWidth(width);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// A critical box with the headline and the reason beneath it.
void showFailure(QWidget* parent, const QString& headline, const QString& reason) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setText(headline);
    box.setInformativeText(reason);
    setBoxMinimumWidth(box, 400);
    messagebox::addButtons(box, QMessageBox::Ok, QMessageBox::Ok);
    messagebox::run(box);
}

} // namespace

// ---- progress from the job's thread ----------------------------------------------

struct TSDocumentQt::ProgressRelay {
    std::mutex mutex;
    TSDocumentQt* target = nullptr;

    void post(int done, int total) {
        std::lock_guard<std::mutex> lock(mutex);
        if (target != nullptr)
            emit target->job_progress_fromThread(done, total);
    }
    void detach() {
        std::lock_guard<std::mutex> lock(mutex);
        target = nullptr;
    }
};

// ---- seams -------------------------------------------------------------------------

TSDocumentQt::SendingUserSource TSDocumentQt::setSendingUserSource(SendingUserSource source) {
    SendingUserSource previous = std::move(sendingUserSource());
    sendingUserSource() = std::move(source);
    return previous;
}

TSDocumentQt::PrintDialogMaker TSDocumentQt::setPrintDialogMaker(PrintDialogMaker maker) {
    PrintDialogMaker previous = std::move(printDialogMaker());
    printDialogMaker() = std::move(maker);
    return previous;
}

void TSDocumentQt::setProofOutputFolder(const QString& folder) {
    proofOutputFolder() = folder;
}

TSDocumentQt::StateWatcher TSDocumentQt::setStateWatcher(StateWatcher watcher) {
    StateWatcher previous = std::move(stateWatcher());
    stateWatcher() = std::move(watcher);
    return previous;
}

void TSDocumentQt::setRealWebViews(bool real) {
    realWebViews() = real;
}

// ---- creation and destruction ---------------------------------------------------------

TSDocumentQt::TSDocumentQt(QWidget* parent)
    : QWidget(parent), mProgressRelay(std::make_shared<ProgressRelay>()) {
    mProgressRelay->target = this;
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    DesktopShell* app = DesktopShell::instance();
    if (app == nullptr || app->documentArea() == nullptr)
        setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &TSDocumentQt::job_progress_fromThread, this, &TSDocumentQt::jobProgress,
            Qt::QueuedConnection);
    connect(this, &TSDocumentQt::useTicketWithPDF, this, &TSDocumentQt::on_useTicket_dropped,
            Qt::QueuedConnection);
}

TSDocumentQt::~TSDocumentQt() {
    // Removing the inspectors below changes the current tab: the window
    // being destroyed (perhaps with its sub-window around it) must not lay
    // its buttons out again.
    if (topTabWidget != nullptr)
        disconnect(topTabWidget, nullptr, this, nullptr);
    // The job is asked to stop and left to end on its own: its completion
    // reaches no document once the document is gone, and its progress no
    // window once the relay is detached.
    stopRunningJob(true);
    mProgressRelay->detach();
    mSoftProofConnection.disconnect();
    try {
        saveWindowState(this);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSDocumentQt::~TSDocumentQt") << e.what();
    }
    runningJob.reset();
    // The ticket editor points into the document's ticket: it goes before
    // the document does.
    delete inputView;
    inputView = nullptr;
    delete fixedView;
    fixedView = nullptr;
    delete jobInfo;
    jobInfo = nullptr;
}

TSDocumentQt* TSDocumentQt::loadForm(TSDocument& document, std::string* failure) {
    const auto fail = [&](const std::string& why) -> TSDocumentQt* {
        if (failure != nullptr)
            *failure = why;
        TS_LOG_ERROR("TSDocumentQt::loadForm") << why;
        return nullptr;
    };
    CustomWidgetLoader loader;
    loader.registry["TSDocumentQt"] = [](QWidget* parent, const QString& name) {
        auto* window = new TSDocumentQt(parent);
        window->setObjectName(name);
        return static_cast<QWidget*>(window);
    };
    loader.registry["LookupView"] = [](QWidget* parent, const QString& name) {
        auto* view = new LookupView(parent);
        view->setObjectName(name);
        return static_cast<QWidget*>(view);
    };
    // The destination editor's web view: the one made ahead when one waits.
    if (realWebViews())
        loader.registry["QWebEngineView"] = takeInfoWebView;
    else
        loader.registry["QWebEngineView"] = [](QWidget* parent, const QString& name) {
            auto* widget = new QWidget(parent);
            widget->setObjectName(name);
            return widget;
        };
    const QString path = uiResourcePath(QStringLiteral("TSDocument.ui"));
    if (path.isEmpty())
        return fail("the document window's form TSDocument.ui was not found");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail("the document window's form " + path.toStdString() +
                    " cannot be read: " + file.errorString().toStdString());
    QWidget* top = loader.loadForm(&file);
    auto* window = qobject_cast<TSDocumentQt*>(top);
    if (window == nullptr) {
        delete top;
        return fail("the document window's form " + path.toStdString() +
                    " does not hold a document window");
    }
    if (window->findChild<LookupView*>(QStringLiteral("jobInfo")) == nullptr ||
        window->findChild<QTabWidget*>(QStringLiteral("topTabWidget")) == nullptr ||
        window->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) == nullptr) {
        delete window;
        return fail("the document window's form " + path.toStdString() +
                    " lacks the ticket editor, the tabs or the buttons");
    }
    window->controller = &document;
    window->setupForm();
    return window;
}

void TSDocumentQt::setupForm() {
    jobInfo = findChild<LookupView*>(QStringLiteral("jobInfo"));
    jobInfo->setupForm(&controller->ticket);
    topTabWidget = findChild<QTabWidget*>(QStringLiteral("topTabWidget"));
    if (wantsFusionStyle()) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("fusion"))) {
            fusion->setParent(this);
            applyStyle(topTabWidget, fusion, jobInfo);
        }
    }
    connect(topTabWidget, &QTabWidget::currentChanged, this,
            &TSDocumentQt::on_tabWidget_currentChanged);
    buttonBox = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    buttonBox->clear();
    if (auto* help = findChild<QAbstractButton*>(QStringLiteral("helpButton")))
        connect(help, &QAbstractButton::clicked, this, &TSDocumentQt::showHelp);
    DesktopShell* app = DesktopShell::instance();
    if (app != nullptr)
        app->addDocumentWindow(this);
    loadWindowState(this);
    if (app != nullptr)
        app->placeDocumentWindow(this);
    auto* exportShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+\\")), this);
    connect(exportShortcut, &QShortcut::activated, this, &TSDocumentQt::on_export_clicked);
}

void TSDocumentQt::destroyView() {
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    delete this;
    if (sub)
        sub->close();
}

void TSDocumentQt::showWindow() {
    show();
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

void TSDocumentQt::closeWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TSDocumentQt::closeEvent(QCloseEvent* event) {
    if (modalBoxOpen) {
        event->ignore();
        return;
    }
    on_cancelButton_clicked();
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    if (job && !job->ended()) {
        // The job ends on its own; until then the window is out of sight.
        mCloseWhenJobEnds = true;
        event->ignore();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->hide();
        else
            hide();
        return;
    }
    event->accept();
}

// ---- texts ---------------------------------------------------------------------------

QString TSDocumentQt::text(const char* key) const {
    return tableText(key);
}

// ---- tabs --------------------------------------------------------------------------

int TSDocumentQt::currentTabKind() const {
    if (topTabWidget == nullptr)
        return kNoTab;
    const int index = topTabWidget->currentIndex();
    if (index < 0)
        return kNoTab;
    if (static_cast<std::size_t>(index) < tabKinds.size())
        return tabKinds[static_cast<std::size_t>(index)];
    // Before the first rebuild the form's one tab is the ticket editor.
    return index == 0 ? kTicketTab : kNoTab;
}

void TSDocumentQt::rebuildTabs() {
    const QSignalBlocker blocker(topTabWidget);
    tabKinds.assign(1, kTicketTab);
    std::vector<QWidget*> pages;
    if (inputView != nullptr) {
        pages.push_back(inputView);
        tabKinds.push_back(kOriginalTab);
    }
    if (fixedView != nullptr) {
        pages.push_back(fixedView);
        tabKinds.push_back(kOptimisedTab);
    }
    // Taking a page out hides and shows its whole inspector: the tabs are
    // left alone when they already hold these views.
    // An inspector made inside the tab widget may already sit in it under a
    // name of the form's: the names are set either way.
    bool same = topTabWidget->count() == static_cast<int>(pages.size()) + 1;
    for (std::size_t i = 0; same && i < pages.size(); ++i)
        same = topTabWidget->widget(static_cast<int>(i) + 1) == pages[i];
    if (!same) {
        while (topTabWidget->count() > 1)
            topTabWidget->removeTab(1);
        for (QWidget* page : pages)
            topTabWidget->addTab(page, QString());
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
        topTabWidget->setTabText(static_cast<int>(i) + 1,
                                 text(tabKinds[i + 1] == kOriginalTab ? "Original" : "Optimised"));
}

void TSDocumentQt::selectTabKind(int kind) {
    for (std::size_t i = 0; i < tabKinds.size(); ++i) {
        if (tabKinds[i] == kind) {
            const QSignalBlocker blocker(topTabWidget);
            topTabWidget->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

void TSDocumentQt::updateTabsEnabled() {
    const int state = controller != nullptr ? controller->state() : 0;
    for (std::size_t i = 0; i < tabKinds.size(); ++i)
        topTabWidget->setTabEnabled(static_cast<int>(i),
                                    tabEnabled(tabKinds[i], state, fixedView != nullptr));
}

PDFInspectorView* TSDocumentQt::createInspector() {
    PDFInspectorView* view = PDFInspectorView::loadForm(this, topTabWidget);
    if (view == nullptr) {
        TS_LOG_ERROR("TSDocumentQt::createInspector") << "the inspector's form did not load";
        return nullptr;
    }
    PDFInspectorView::loadExtraState(view, inspectorState);
    if (QStyle* fusion = topTabWidget->style(); fusion != nullptr && fusion != style())
        applyStyle(view, fusion, nullptr);
    return view;
}

void TSDocumentQt::removeInputView() {
    if (inputView == nullptr)
        return;
    PDFInspectorView::saveExtraState(inputView, inspectorState);
    if (mSoftProofView == inputView)
        mSoftProofConnection.disconnect();
    delete inputView;
    inputView = nullptr;
}

void TSDocumentQt::removeFixedView() {
    if (fixedView == nullptr)
        return;
    if (mSoftProofView == fixedView)
        mSoftProofConnection.disconnect();
    delete fixedView;
    fixedView = nullptr;
}

void TSDocumentQt::showHeader(PDFInspectorView* view) {
    if (view == nullptr || controller == nullptr)
        return;
    std::vector<ustring> destinations;
    controller->destinationList(destinations);
    view->setProfileAndDestinations(controller->checkSettingsName(), destinations);
}

void TSDocumentQt::setAnalysisOn(PDFInspectorView* view, const umessage& report) {
    if (view != nullptr)
        view->setAnalysis(std::make_shared<const umessage>(report));
}

// ---- following the state -----------------------------------------------------------

void TSDocumentQt::stateChanged(int state) {
    // Every state the window shows goes to the log: a document's road (the
    // desktop road's test follows it there) shows where it stopped. The
    // controller itself logs only the changes it does not expect.
    if (controller != nullptr)
        TS_LOG_INFO("TSDocumentQt::stateChanged")
            << "state " << state << " " << controller->inputFile.path_text().str();
    emit stateShown(state);
    // The watcher hears of the state on every way out of here.
    struct Tell {
        TSDocumentQt* window;
        int state;
        ~Tell() {
            if (stateWatcher())
                stateWatcher()(*window, state);
        }
    } tell{this, state};
    if (controller == nullptr || topTabWidget == nullptr)
        return;
    int select = kNoTab;
    switch (state) {
    case 3:
    case 6:
    case 19:
        return;
    case 1:
    case 2:
        removeInputView();
        removeFixedView();
        jobInfo->showExportedColumn();
        jobInfo->reloadTicket();
        rebuildTabs();
        select = kTicketTab;
        break;
    case 4:
        removeInputView();
        inputView = createInspector();
        jobInfo->reloadTicket();
        rebuildTabs();
        select = kTicketTab;
        break;
    case 5:
        removeFixedView();
        removeInputView();
        jobInfo->reloadTicket();
        rebuildTabs();
        select = kTicketTab;
        break;
    case 7:
    case 9:
        jobInfo->reloadTicket();
        removeFixedView();
        if (inputView == nullptr)
            inputView = createInspector();
        showHeader(inputView);
        if (inputView != nullptr)
            inputView->showProgress(text(state == 7 ? "Distilling" : "Checking file"));
        rebuildTabs();
        select = kOriginalTab;
        break;
    case 8:
        if (inputView != nullptr) {
            setAnalysisOn(inputView, controller->checkReport);
            // There is no PDF to preview: the tool row says why.
            inputView->showFailure(noPdfSentence(controller->distilFailureReason()));
            select = kOriginalTab;
        }
        rebuildTabs();
        break;
    case 11: {
        removeFixedView();
        if (inputView != nullptr)
            PDFInspectorView::saveExtraState(inputView, inspectorState);
        fixedView = createInspector();
        if (fixedView != nullptr && inputView != nullptr) {
            connect(inputView, &PDFInspectorView::viewStateChange, fixedView,
                    &PDFInspectorView::otherViewStateChange);
            connect(fixedView, &PDFInspectorView::viewStateChange, inputView,
                    &PDFInspectorView::otherViewStateChange);
        }
        showHeader(fixedView);
        if (fixedView != nullptr)
            fixedView->showProgress(text("Optimising file"));
        rebuildTabs();
        select = kOptimisedTab;
        break;
    }
    case 12:
        if (fixedView != nullptr) {
            setAnalysisOn(fixedView, controller->fixReport);
            select = kOptimisedTab;
        } else if (inputView != nullptr) {
            setAnalysisOn(inputView, controller->checkReport);
            select = kOriginalTab;
        }
        rebuildTabs();
        break;
    case 16:
    case 17:
    case 18: {
        const char* label = state == 16   ? "Postprocessing file"
                            : state == 17 ? "Accepting file"
                                          : "Sending file";
        if (fixedView != nullptr) {
            fixedView->showProgress(text(label));
            select = kOptimisedTab;
        } else if (inputView != nullptr) {
            inputView->showProgress(text(label));
            select = kOriginalTab;
        }
        rebuildTabs();
        break;
    }
    case 10:
    case 13:
    case 14:
    case 15:
        if (fixedView != nullptr && !controller->fixReport.empty()) {
            setAnalysisOn(fixedView, controller->fixReport);
            select = kOptimisedTab;
        } else if (inputView != nullptr) {
            removeFixedView();
            setAnalysisOn(inputView, controller->checkReport);
            select = kOriginalTab;
        }
        rebuildTabs();
        break;
    default:
        rebuildTabs();
        break;
    }
    // A state without a job of its own shows no progress, also when it was
    // reached without a job's end (a soft proof, a state set directly).
    const bool jobState =
        state == 7 || state == 9 || state == 11 || state == 16 || state == 17 || state == 18;
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    if (!jobState && (!job || job->ended())) {
        if (fixedView != nullptr)
            fixedView->hideProgress();
        if (inputView != nullptr)
            inputView->hideProgress();
    }
    if (select != kNoTab)
        selectTabKind(select);
    updateTabsEnabled();
    updateButtons();
}

// ---- buttons ---------------------------------------------------------------------------

bool TSDocumentQt::sendingUser() const {
    if (sendingUserSource())
        return sendingUserSource()();
    if (theApplication == nullptr)
        return false;
    try {
        if (const std::shared_ptr<TSDBReader> reader = theApplication->openDatabaseReader())
            return reader->getUser().hasUserTypeFlag1();
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDocumentQt::sendingUser") << e.what();
    }
    return false;
}

DeliveryFacts TSDocumentQt::deliveryFacts() const {
    DeliveryFacts facts;
    facts.sending = sendingUser();
    if (controller != nullptr) {
        std::vector<ustring> destinations;
        controller->destinationList(destinations);
        facts.hasDestinations = !destinations.empty();
        const TSDocument* document = controller;
        facts.filenameIsLegal = [document] { return document->filenameIsLegal(); };
    }
    return facts;
}

bool TSDocumentQt::cancelling() const {
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    return job && job->cancelPending();
}

QPushButton* TSDocumentQt::buttonOfKind(int kind) const {
    if (buttonBox == nullptr)
        return nullptr;
    for (QAbstractButton* button : buttonBox->buttons()) {
        const QVariant value = button->property(kButtonKindProperty);
        if (value.isValid() && value.toInt() == kind)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

QPushButton* TSDocumentQt::enabledButtonOfKind(int kind) const {
    QPushButton* button = buttonOfKind(kind);
    return button != nullptr && button->isEnabled() ? button : nullptr;
}

void TSDocumentQt::updateButtons() {
    if (buttonBox == nullptr || controller == nullptr)
        return;
    std::vector<ButtonEntry> entries =
        buttonsFor(currentTabKind(), controller->state(), fixedView != nullptr, deliveryFacts());
    const bool stopping = cancelling();
    // The same buttons are kept: making them anew (the standard Cancel
    // button loads its icon) is most of the cost of a state change.
    if (entries == mButtonEntries && stopping == mButtonsStopping &&
        buttonBox->buttons().size() == static_cast<int>(entries.size()))
        return;
    mButtonEntries = std::move(entries);
    mButtonsStopping = stopping;
    // The old buttons go from the event loop: this may run inside the
    // clicked signal of one of them.
    for (QAbstractButton* old : buttonBox->buttons()) {
        buttonBox->removeButton(old);
        old->hide();
        // The standard Cancel button is kept for the next layout: making it
        // looks its icon up in the theme.
        if (old == mCancelButton)
            old->setParent(this);
        else
            old->deleteLater();
    }
    useTicketButton = nullptr;
    for (const ButtonEntry& entry : mButtonEntries) {
        QPushButton* button = nullptr;
        if (entry.kind == kCancelButton) {
            if (mCancelButton == nullptr) {
                button = buttonBox->addButton(QDialogButtonBox::Cancel);
                button->setProperty(kButtonKindProperty, entry.kind);
                mCancelText = button->text();
                connect(button, &QPushButton::clicked, this,
                        &TSDocumentQt::on_cancelButton_clicked);
                mCancelButton = button;
            } else {
                button = mCancelButton;
                buttonBox->addButton(button, QDialogButtonBox::RejectRole);
                button->show();
            }
            // A disabled button is never clicked.
            button->setText(stopping ? text("Cancelling") : mCancelText);
            button->setEnabled(!stopping);
            continue;
        }
        button = new QPushButton(text(buttonLabel(entry.kind)));
        button->setProperty(kButtonKindProperty, entry.kind);
        buttonBox->addButton(button, QDialogButtonBox::RejectRole);
        button->setEnabled(entry.enabled);
        if (entry.kind == kUseTicketButton) {
            useTicketButton = button;
            button->setAcceptDrops(true);
            button->installEventFilter(this);
        }
        if (!entry.enabled)
            continue;
        void (TSDocumentQt::*command)() = nullptr;
        switch (entry.kind) {
        case kCheckButton:
            command = &TSDocumentQt::on_checkButton_clicked;
            break;
        case kRecheckButton:
            command = &TSDocumentQt::on_recheckButton_clicked;
            break;
        case kUseTicketButton:
            command = &TSDocumentQt::on_useTicket_clicked;
            break;
        case kSendButton:
        case kAcceptButton:
            command = &TSDocumentQt::on_acceptOrSendButton_clicked;
            break;
        case kSendAsButton:
        case kAcceptAsButton:
            command = &TSDocumentQt::on_acceptOrSendAsButton_clicked;
            break;
        case kSoftProofButton:
            command = &TSDocumentQt::on_softProofButton_clicked;
            break;
        case kOptimiseButton:
            command = &TSDocumentQt::on_optimiseButton_clicked;
            break;
        case kShowOptimisedButton:
            command = &TSDocumentQt::on_showOptimisedButton_clicked;
            break;
        case kCreateLayoutButton:
            command = &TSDocumentQt::on_createLayout_clicked;
            break;
        case kExportButton:
            command = &TSDocumentQt::on_export_clicked;
            break;
        case kSaveButton:
            command = &TSDocumentQt::on_save_clicked;
            break;
        case kPrintProofButton:
            command = &TSDocumentQt::on_proofButton_clicked;
            break;
        default:
            break;
        }
        if (command != nullptr)
            connect(button, &QPushButton::clicked, this, command);
    }
}

// ---- jobs ------------------------------------------------------------------------------

void TSDocumentQt::stopRunningJob(bool dropCompletion) {
    if (const std::shared_ptr<TSAsyncJob> job = runningJob.lock()) {
        if (!job->ended())
            job->requestCancel(!dropCompletion);
    }
}

void TSDocumentQt::runJob(const std::shared_ptr<TSAsyncJob>& job) {
    if (!job)
        return;
    // A job replaced by a new one stops without its completion: the new
    // job's completion is the one the document hears of.
    stopRunningJob(true);
    runningJob = job;
    std::shared_ptr<ProgressRelay> relay = mProgressRelay;
    job->progress.connect([relay](int done, int total) { relay->post(done, total); });
    QPointer<TSDocumentQt> self(this);
    TSAsyncJob* raw = job.get();
    job->finished.connect([self, raw] {
        if (self)
            self->jobEnded(raw);
    });
    if (JobDispatcher* dispatcher = currentJobDispatcher()) {
        dispatcher->post(job);
    } else {
        TS_LOG_ERROR("TSDocumentQt::runJob") << "no job dispatcher: the job is cancelled";
        job->requestCancel(true);
    }
    updateButtons();
}

void TSDocumentQt::jobEnded(TSAsyncJob* job) {
    const std::shared_ptr<TSAsyncJob> current = runningJob.lock();
    if (current.get() != job)
        return;
    runningJob.reset();
    if (fixedView != nullptr)
        fixedView->hideProgress();
    if (inputView != nullptr)
        inputView->hideProgress();
    // The completion runs right after this and updates the window; the
    // buttons lose "Cancelling" now in case it changes no state.
    QPointer<TSDocumentQt> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->updateButtons();
    });
    if (mCloseWhenJobEnds) {
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->closeWindow();
        });
    }
}

void TSDocumentQt::jobProgress(int done, int total) {
    if (done != 0) {
        if (PDFInspectorView* view = fixedView != nullptr ? fixedView : inputView)
            view->setProgress(done, total);
        return;
    }
    // Inside the document area the window is its sub-window: that one is
    // restored and brought in front of the other documents; the main
    // window comes forward through the application.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* window = sub != nullptr ? static_cast<QWidget*>(sub) : this->window();
    if (window->isMinimized())
        window->showNormal();
    setFocus(Qt::OtherFocusReason);
    window->raise();
    if (sub != nullptr && sub->mdiArea() != nullptr)
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->activateWindow();
    if (DesktopShell* app = DesktopShell::instance())
        app->ActivateMain();
}

bool TSDocumentQt::event(QEvent* event) {
    // A window of its own is chosen when it is activated. Inside a document
    // area the activation of the main window reaches every document, and
    // choosing another sub-window reaches none: there the area's own
    // activation of the sub-window counts.
    if (event->type() == QEvent::WindowActivate && isWindow())
        prioritiseJob();
    else if (event->type() == QEvent::ParentChange)
        followSubWindowActivation();
    return QWidget::event(event);
}

void TSDocumentQt::prioritiseJob() {
    if (const std::shared_ptr<TSAsyncJob> job = runningJob.lock())
        job->move_to_front();
}

void TSDocumentQt::followSubWindowActivation() {
    disconnect(mAreaActivation);
    mAreaActive = nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub != nullptr ? sub->mdiArea() : nullptr;
    if (area == nullptr)
        return;
    mAreaActive = area->activeSubWindow();
    mAreaActivation =
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            // Null: the area lost its activation to another window; the
            // sub-window it had stays its choice.
            if (active == nullptr)
                return;
            const bool chosen = active != mAreaActive && active == parentWidget();
            mAreaActive = active;
            if (chosen)
                prioritiseJob();
        });
}

bool TSDocumentQt::eventFilter(QObject* watched, QEvent* event) {
    if (watched != nullptr && watched == useTicketButton) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() != nullptr && !drop->mimeData()->urls().isEmpty()) {
                emit useTicketWithPDF(drop->mimeData()->urls().first().toLocalFile());
                drop->acceptProposedAction();
                drop->accept();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- previews -----------------------------------------------------------------------

void TSDocumentQt::setColourProfiles(const std::array<UFileSpecCore, 3>& working,
                                     const std::array<UFileSpecCore, 2>& output) {
    workingProfiles = working;
    outputProfiles = output;
}

void TSDocumentQt::showInputFile(const UFileSpecCore& input, bool mono, bool applyOutputProfile) {
    if (inputView == nullptr)
        return;
    std::array<UFileSpecCore, 3> profiles = workingProfiles;
    if (applyOutputProfile) {
        if (mono)
            profiles[2] = outputProfiles[1];
        else
            profiles[1] = outputProfiles[0];
    }
    inputView->setDocument(input, mono, profiles[0], profiles[1], profiles[2]);
}

void TSDocumentQt::showFixedFile(const UFileSpecCore& fixed, bool mono) {
    if (fixedView == nullptr)
        return;
    std::array<UFileSpecCore, 3> profiles = workingProfiles;
    if (mono)
        profiles[2] = outputProfiles[1];
    else
        profiles[1] = outputProfiles[0];
    fixedView->setDocument(fixed, mono, profiles[0], profiles[1], profiles[2]);
}

void TSDocumentQt::showDistillingFile(const UFileSpecCore& file, bool mono) {
    if (inputView == nullptr)
        return;
    inputView->setDocument(file, mono, workingProfiles[0], workingProfiles[1], workingProfiles[2]);
}

void TSDocumentQt::setTitle(const ustring& title) {
    if (isVisible())
        setWindowTitle(qs(title));
}

bool TSDocumentQt::runSoftProof(const std::shared_ptr<umessage>& information) {
    PDFInspectorView* view = fixedView != nullptr ? fixedView : inputView;
    if (view == nullptr)
        return false;
    // One connection for every session of this view: a second session must
    // not report its result twice.
    if (!mSoftProofConnection.connected() || mSoftProofView != view) {
        mSoftProofConnection.disconnect();
        QPointer<TSDocumentQt> self(this);
        mSoftProofConnection = view->softProofFinished.connect([self](umessage& result) {
            if (self && self->controller != nullptr)
                self->controller->onSoftProofFinished(result);
        });
        mSoftProofView = view;
    }
    view->startSoftProof(information ? std::shared_ptr<const umessage>(information)
                                     : std::make_shared<const umessage>());
    return true;
}

// ---- extra state ----------------------------------------------------------------------

void TSDocumentQt::loadExtraState(QString i_extra) {
    umessage record;
    std::istringstream in(i_extra.toUtf8().toStdString());
    if (i_extra.isEmpty() || !record.read(in))
        record = umessage();
    if (jobInfo != nullptr)
        jobInfo->loadExtraState(record.get_message(ustring("lookup")));
    inspectorState = record.get_message(ustring("mediaInspector"));
}

QString TSDocumentQt::saveExtraState() {
    umessage record;
    umessage lookup;
    if (jobInfo != nullptr)
        jobInfo->saveExtraState(lookup);
    if (inputView != nullptr)
        PDFInspectorView::saveExtraState(inputView, inspectorState);
    record.add_message_copy(ustring("lookup"), lookup);
    record.add_message_copy(ustring("mediaInspector"), inspectorState);
    std::ostringstream out;
    record.write(out);
    return QString::fromStdString(out.str());
}

// ---- the document window's commands -------------------------------------------------

bool TSDocumentQt::confirmTicket() {
    return jobInfo == nullptr || jobInfo->confirmTicketUse();
}

std::vector<WTicketT> TSDocumentQt::currentGroupTickets() {
    std::vector<WTicketT> tickets;
    if (controller != nullptr)
        controller->buildTicketGroups(tickets, jobInfo != nullptr ? jobInfo->currentGroup() : -1);
    return tickets;
}

void TSDocumentQt::on_checkButton_clicked() {
    if (controller != nullptr && confirmTicket())
        controller->check();
}

void TSDocumentQt::on_recheckButton_clicked() {
    on_checkButton_clicked();
}

void TSDocumentQt::checkWithPDF(const UFileSpecCore& path) {
    if (controller == nullptr || !path.is_file())
        return;
    controller->inputFile = path;
    ustring title = path.name(false);
    if (title.empty())
        title = path.path_text();
    setTitle(title);
    controller->check();
}

void TSDocumentQt::on_useTicket_clicked() {
    if (controller == nullptr || !confirmTicket())
        return;
    const UFileSpecCore chosen = TSFileDialog::getOpenFileName(
        ustring("application_open_folder"), UFileSpecCore::kDocumentsFolder, this,
        us(text("Choose a PDF document to check")), ustring("PDF files (*.pdf)"));
    checkWithPDF(chosen);
}

void TSDocumentQt::on_useTicket_dropped(QString i_path) {
    if (controller == nullptr || !confirmTicket())
        return;
    checkWithPDF(UFileSpecCore(us(i_path)));
}

namespace {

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

void TSDocumentQt::on_tabWidget_currentChanged() {
    updateButtons();
}

void TSDocumentQt::on_cancelButton_clicked() {
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    if (!job || job->ended()) {
        if (fixedView != nullptr)
            fixedView->hideProgress();
        if (inputView != nullptr)
            inputView->hideProgress();
        return;
    }
    if (job->cancelPending())
        return;
    // Never waits for the job: a running body is interrupted and the window
    // says "Cancelling" until its completion has come.
    if (job->requestCancel(true))
        return;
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
    controller->createLayout(currentGroupTickets());
    closeWindow();
}

void TSDocumentQt::on_save_clicked() {
    if (controller == nullptr || !confirmTicket())
        return;
    controller->saveDetails(currentGroupTickets());
    closeWindow();
}

void TSDocumentQt::on_export_clicked() {
    if (controller == nullptr || controller->state() != 2 || !confirmTicket())
        return;
    if (controller->exportFile(currentGroupTickets()))
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setText(text("There are no jobs to be exported"));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    setBoxMinimumWidth(*box, 400);
    box->setObjectName(QStringLiteral("noJobsBox"));
    connect(box, &QMessageBox::finished, this, &TSDocumentQt::on_noJobsToBeExported_finished);
    modalBoxOpen = true;
    box->show();
}

void TSDocumentQt::on_noJobsToBeExported_finished(int) {
    modalBoxOpen = false;
}

// ---- hard proof ------------------------------------------------------------------------

void TSDocumentQt::on_proofButton_clicked() {
    if (controller == nullptr)
        return;
    mProofFailure.clear();
    UFileSpecCore header;
    if (!UFileSpecCore::temporary_folder(header) ||
        !header.make_unique_child(ustring("proof"), ustring("html"))) {
        TS_LOG_ERROR("TSDocumentQt::on_proofButton_clicked") << "no temporary folder";
        return;
    }
    const int lastPage =
        currentTabKind() == kOptimisedTab && fixedView != nullptr ? fixedView->pageCount() : 1;
    std::unique_ptr<printServiceUtils::PrintDialog> dialog =
        printDialogMaker() ? printDialogMaker()() : printServiceUtils::makeSystemPrintDialog();
    if (!dialog)
        return;
    std::string printer;
    std::string form;
    int copies = 1;
    bool landscape = false;
    if (!dialog->choose(lastPage, printer, form, copies, landscape))
        return;

    const std::string headerPath = header.path().str();
    ustring failure;
    try {
        // The header page: the template with the document's values, each
        // escaped as HTML text. A template that cannot be read gives an
        // empty page.
        std::string templ;
        const UFileSpecCore resource = find_localised_resource(ustring("TSProofHeader.html"));
        if (std::ifstream in(resource.path().str(), std::ios::binary); in)
            templ.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        TSDocument* document = controller;
        const std::string page = expandProofHeader(templ, [document](const std::string& key) {
            return document->proofData(ustring(key)).str();
        });
        writeProofHeaderPage(headerPath, page);
        printServiceUtils::ProofRequest request;
        request.document = controller->mediaFile.path().str();
        request.password = controller->documentPassword.str();
        request.headerTemplate = headerPath;
        request.landscape = landscape;
        request.copies = copies;
        std::string outputPdf;
        if (!proofOutputFolder().isEmpty()) {
            static int proofNumber = 0;
            outputPdf = QString(QStringLiteral("%1/proof%2.pdf"))
                            .arg(proofOutputFolder())
                            .arg(++proofNumber)
                            .toStdString();
        }
        const bool toFile = !outputPdf.empty();
        runLongOperation(
            [&request, printer, form, outputPdf, toFile] {
                request.paper = toFile
                                    ? printServiceUtils::paperFormatFromName(form, 0, 0, 0, 0, 18)
                                    : printServiceUtils::getPaperFormat(printer, form);
                printServiceUtils::hardProof(request, printer, outputPdf);
            },
            ustring(), false, 3, &failure);
    } catch (const std::exception& e) {
        failure = ustring(e.what());
        TS_LOG_ERROR("TSDocumentQt::on_proofButton_clicked") << e.what();
    } catch (...) {
        failure = ustring("Unknown exception");
    }
    std::remove(headerPath.c_str());
    if (!failure.empty()) {
        mProofFailure = qs(failure);
        showFailure(this, text("The proof could not be printed."), mProofFailure);
    }
}

// ---- report ---------------------------------------------------------------------------

void TSDocumentQt::saveReport() {
    if (controller == nullptr)
        return;
    const int state = controller->state();
    if (state != 10 && state != 12 && state != 15)
        return;
    auto* dialog = new TSFileDialog(ustring("save_report_file"), UFileSpecCore::kDocumentsFolder,
                                    this, ustring(), ustring(kHtmlReportFilter));
    dialog->setAcceptMode(1);
    QString name = windowTitle();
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
    modalBoxOpen = true;
    dialog->open();
}

void TSDocumentQt::on_chooseSaveReport_finished(int i_result) {
    modalBoxOpen = false;
    auto* dialog = qobject_cast<TSFileDialog*>(sender());
    if (dialog == nullptr)
        return;
    dialog->deleteLater();
    if (i_result != 1 || controller == nullptr)
        return;
    dialog->storeFolder();
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        return;
    ustring error;
    const umessage* ticket =
        controller->ticket.message() ? controller->ticket.message().get() : nullptr;
    if (!writeHtmlReport(UFileSpecCore(us(files.first())), ticket, controller->checkReport,
                         controller->fixReport, controller->documentTitle(), error))
        showFailure(this, text("The report could not be saved."), qs(error));
}

// ---- menu commands and their updates --------------------------------------------------

bool TSDocumentQt::inspectorTabCurrent() const {
    if (topTabWidget == nullptr)
        return false;
    QWidget* current = topTabWidget->currentWidget();
    return current != nullptr && (current == inputView || current == fixedView);
}

bool TSDocumentQt::deliveryTabRule() const {
    if (topTabWidget == nullptr)
        return false;
    QWidget* current = topTabWidget->currentWidget();
    if (current == nullptr)
        return false;
    return (current == inputView && fixedView == nullptr) || current == fixedView;
}

void TSDocumentQt::updateSave(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    const int state = controller->state();
    if (state == 1 || state == 2) {
        io_Action->setText(tableText(state == 1 ? "Create Layout" : "Save", "main_ui"));
        io_Action->setEnabled(true);
        return;
    }
    io_Action->setText(tableText(sendingUser() ? "Send" : "Accept", "main_ui"));
    io_Action->setEnabled(state == 15 && deliveryTabRule() && controller->filenameIsLegal());
}

void TSDocumentQt::updateSaveAs(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    io_Action->setText(tableText(sendingUser() ? "Send as..." : "Accept as...", "main_ui"));
    io_Action->setEnabled(controller->state() == 15 && deliveryTabRule());
}

void TSDocumentQt::updateSaveReport(QAction* io_Action) {
    if (io_Action == nullptr || controller == nullptr)
        return;
    const int state = controller->state();
    io_Action->setEnabled(state == 10 || state == 12 || state == 15);
}

void TSDocumentQt::showInspectorTab(int index) {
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
    PDFInspectorView* view = inputView != nullptr ? inputView : fixedView;
    bool checked = false;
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
    if (!inspectorTabCurrent())
        return;
    static_cast<PDFInspectorView*>(topTabWidget->currentWidget())->previousPage();
}
void TSDocumentQt::updatePreviousPage(QAction* io_Action) {
    if (io_Action == nullptr)
        return;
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
    QString context;
    if (currentTabKind() == kTicketTab)
        context = QStringLiteral("lookup");
    else if (inspectorTabCurrent())
        context = QStringLiteral("PDFInspector");
    app->showHelp(context);
}

void TSDocumentQt::validateLookupDeferred() {
    // A window closed while its job runs is only hidden until the job ends:
    // it asks the user nothing more.
    if (mCloseWhenJobEnds)
        return;
    if (controller != nullptr && controller->state() == 5 && jobInfo != nullptr)
        (void)jobInfo->confirmTicketUse();
}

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
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    setBoxMinimumWidth(box, 400);
    messagebox::run(box);
    return box.clickedButton() == replace;
}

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
    box.setText(text("The destinations selected do not allow Tessarin to check this job as one "
                     "PDF, so %0 destination groups have been created.")
                    .replace(QStringLiteral("%0"), QString::number(groupCount)));
    box.setInformativeText(
        text("Individual PDF files will be created and checked for each destination group."));
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
    messagebox::run(box);
    return box.clickedButton() == save;
}

void TSDocumentQt::askRetryUpload(const ustring& message, bool retryPossible) {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setObjectName(QStringLiteral("retryUploadBox"));
    box->setText(text("Could not upload file"));
    box->setInformativeText(qs(ustring_load(message, ustring(kTable))));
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
    connect(box, &QMessageBox::finished, this, [this, box, retry](int result) {
        // A custom button's result is no standard button: the box says
        // which one was clicked.
        if (retry != nullptr && box->clickedButton() == retry)
            result = QMessageBox::Retry;
        else if (result != QMessageBox::Ok)
            result = QMessageBox::Cancel;
        on_reportSendError_finished(result);
    });
    modalBoxOpen = true;
    box->show();
}

void TSDocumentQt::on_reportSendError_finished(int result) {
    modalBoxOpen = false;
    if (result != QMessageBox::Cancel && result != QMessageBox::Ok && controller != nullptr)
        controller->send();
}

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
    if (box.clickedButton() == nullptr || box.clickedButton() == cancel)
        return;
    const UFileSpecCore chosen = TSFileDialog::getExistingDirectory(
        ustring("choose_accept_folder"), UFileSpecCore::kDocumentsFolder, this,
        us(tableText("Accept Folder", "AMAcceptAsDialog")));
    if (chosen.is_directory()) {
        folder = chosen;
        TSPreferences::WriteLock lock;
        lock->setValue(ustring("AcceptFolder"), chosen.path_text());
    } else {
        folder = UFileSpecCore();
    }
}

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
        name = us(dialog.textValue());
}

void TSDocumentQt::postDeferred() {
    QPointer<TSDocumentQt> self(this);
    callLater(1000, [self] {
        if (self)
            self->validateLookupDeferred();
    });
}

ustring TSDocumentQt::documentPassword() const {
    return controller != nullptr ? controller->documentPassword : ustring();
}

void TSDocumentQt::askDocumentPassword() {
    if (controller == nullptr)
        return;
    controller->documentPassword.clear();
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setLabelText(text("Please enter the password for this document."));
    dialog->setWindowModality(Qt::ApplicationModal);
    QPointer<TSDocumentQt> self(this);
    connect(dialog, &QDialog::finished, dialog, [self, dialog](int result) {
        if (result == QDialog::Accepted && self && self->controller != nullptr) {
            self->controller->documentPassword = us(dialog->textValue());
            self->controller->check();
        }
        dialog->deleteLater();
    });
    dialog->show();
}

// ---- the desktop program's factory -------------------------------------------------------

void installDocumentWindows() {
    // Each window's web view is made ahead, in a turn of its own once the
    // web engine has started, and a closed window's view serves the next;
    // the waiting view goes before the web engine stops, and the windows'
    // views then go with their windows.
    DesktopShell::afterWebEngineStart([] { keepInfoWebViewReady(true); });
    static bool stopHooked = false;
    if (!stopHooked) {
        stopHooked = true;
        DesktopShell::beforeWebEngineStops([] { keepInfoWebViewReady(false); });
    }
    setDocumentViewFactory([](TSDocument& document) -> TSDocumentInterface* {
        std::string failure;
        if (TSDocumentQt* window = TSDocumentQt::loadForm(document, &failure))
            return window;
        // Without its window the document cannot be used: the user is told
        // why the file did not open.
        showCriticalMessageLater(nullptr, nullptr, tableText("The document cannot be opened."),
                                 QString::fromStdString(failure));
        return nullptr;
    });
}
