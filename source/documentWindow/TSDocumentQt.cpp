// The document window's making and closing, its tabs and buttons by state, previews, saved state.
#include "documentWindow/TSDocumentQt.h"

#include "app/TSApplication.h"
#include "documentWindow/TSDocumentQtInternal.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketEditor/LookupView.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/DesktopShell.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ThreadRelay.h"
#include "widgets/UiResources.h"
#include "widgets/WindowState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>

#include <sstream>

using namespace docwindow;

namespace {

// Each button made by updateButtons carries its ButtonKind under this dynamic property, and
// buttonOfKind searches by it. Labels would not do for that, since they come from a string table
// and Cancel changes its text.
const char* const kButtonKindProperty = "buttonKind";

// What the Original tab says of a PostScript file that gave no PDF.
QString noPdfSentence(const ustring& reason) {
    const ustring table(kTable);
    return toQString(ustring_load(ustring("No PDF was made from the PostScript file: %0"), table)
                         .arg(reason.empty()
                                  ? ustring_load(ustring("the converter gave no reason"), table)
                                  : reason));
}

TSDocumentQt::SendingUserSource& sendingUserSource() {
    static TSDocumentQt::SendingUserSource source;
    return source;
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

// Qt does not hand a style set on a widget down to its children, so the tree is walked. Reaching
// except ends the walk of that branch, which leaves the excepted widget and all below it
// untouched. setStyle takes no ownership: the style has to outlive these widgets.
void applyStyle(QWidget* widget, QStyle* style, const QWidget* except) {
    if (widget == nullptr || widget == except)
        return;
    widget->setStyle(style);
    widget->setPalette(QApplication::palette());
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            applyStyle(w, style, except);
}

// The previews' profiles: the working spaces (RGB, CMYK, Gray) with the
// output profile of the file's kind in place of the working one, the Gray
// one for a mono file and the CMYK one otherwise.
std::array<UFileSpecCore, 3> withOutputProfile(std::array<UFileSpecCore, 3> profiles,
                                               const std::array<UFileSpecCore, 2>& output,
                                               bool mono) {
    // The array came by value, so the caller's working profiles stay as they are. With mono the
    // result is {RGB, CMYK, output[1]}, otherwise {RGB, output[0], Gray}.
    if (mono)
        profiles[2] = output[1];
    else
        profiles[1] = output[0];
    return profiles;
}

} // namespace

// ---- seams -------------------------------------------------------------------------

TSDocumentQt::SendingUserSource TSDocumentQt::setSendingUserSource(SendingUserSource source) {
    SendingUserSource previous = std::move(sendingUserSource());
    sendingUserSource() = std::move(source);
    return previous;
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
    : QWidget(parent), mProgressRelay(std::make_shared<ThreadRelay>(this)) {
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    DesktopShell* app = DesktopShell::instance();
    if (app == nullptr || app->documentArea() == nullptr)
        setAttribute(Qt::WA_DeleteOnClose);
    // A job's progress comes through the relay, which emits the signal on
    // this thread: it is followed at once, one hop from the job's thread.
    connect(this, &TSDocumentQt::job_progress_fromThread, this, &TSDocumentQt::jobProgress);
    // Queued, so the slot runs from the event loop after the code that emitted the signal has
    // returned, not in the middle of it.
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
    // The state is saved while jobInfo and inputView still exist, since saveExtraState reads both.
    // An exception leaving a destructor would end the program, so a std::exception is stopped here
    // and logged.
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

// Builds the window in a fixed order: the factories for the custom classes are registered, the
// form is read, its root and the three widgets the code depends on are verified, and only then is
// the document attached and setupForm run, which reads the ticket through it. Each failure goes
// through fail, which logs the reason, copies it to failure when that is given, and returns null.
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
    // A form that did not load (null) and one with another class at its root both end here: the
    // cast gives null for either, and deleting a null top does nothing.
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
            // The window owns the style, as the styled widgets do not. jobInfo is left out of the
            // walk and keeps the style it has.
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
    // The shortcut is bound to the command and not to the Export button, so it reaches
    // on_export_clicked also in states whose button box has no such button.
    auto* exportShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+\\")), this);
    connect(exportShortcut, &QShortcut::activated, this, &TSDocumentQt::on_export_clicked);
}

// Deletes the window at once, without the close event and its wait for a running job. The
// sub-window is noted first, because no member may be touched after delete this, and closed last,
// when it no longer holds a widget that could refuse. The QPointer turns null if the sub-window
// goes along with the window.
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

// Closing counts as pressing Cancel. Without a job, or once it has ended, the close is accepted;
// with one still running the event is ignored, the window or its sub-window is hidden and
// mCloseWhenJobEnds is set. While a modal box is open the event is ignored before anything is
// cancelled.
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
    // tabKinds runs parallel to the tabs. The position alone does not give the kind: with only the
    // fixed file's inspector the list is {1, 4}, and index 1 means kOptimisedTab rather than
    // kOriginalTab.
    if (static_cast<std::size_t>(index) < tabKinds.size())
        return tabKinds[static_cast<std::size_t>(index)];
    // Before the first rebuild the form's one tab is the ticket editor.
    return index == 0 ? kTicketTab : kNoTab;
}

// Rebuilds tabKinds and the pages together so that entry i describes tab i: the ticket at 0, then
// the views that exist. With both views tabKinds is {1, 2, 4} and the tab count has to be 3. The
// blocker holds back currentChanged, which would otherwise lay out buttons for a half-built row;
// whoever calls this updates the buttons afterwards.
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

// Makes the first tab of that kind current; a kind without a tab leaves the current one.
// currentChanged is blocked here, so the buttons do not follow until updateButtons is called.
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

// Makes an inspector that starts with the settings kept in inspectorState. Null is a result the
// callers have to expect: the window then goes on without that tab.
PDFInspectorView* TSDocumentQt::createInspector() {
    PDFInspectorView* view = PDFInspectorView::loadForm(this, topTabWidget);
    if (view == nullptr) {
        TS_LOG_ERROR("TSDocumentQt::createInspector") << "the inspector's form did not load";
        return nullptr;
    }
    PDFInspectorView::loadExtraState(view, inspectorState);
    // The two styles differ once setupForm has given the tab widget the fusion style. A view made
    // later does not inherit it, so it is styled here.
    if (QStyle* fusion = topTabWidget->style(); fusion != nullptr && fusion != style())
        applyStyle(view, fusion, nullptr);
    return view;
}

void TSDocumentQt::removeInputView() {
    if (inputView == nullptr)
        return;
    // The view's settings are taken over before it goes, so the next inspector starts with them.
    // removeFixedView does not do this: the original's inspector is the one whose settings are
    // kept.
    PDFInspectorView::saveExtraState(inputView, inspectorState);
    if (mSoftProofView == inputView)
        mSoftProofConnection.disconnect();
    delete inputView;
    inputView = nullptr;
}

void TSDocumentQt::removeFixedView() {
    if (fixedView == nullptr)
        return;
    // mSoftProofView keeps its old address after this. runSoftProof therefore tests the connection
    // as well, since a new view could be given the same address.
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

void TSDocumentQt::on_tabWidget_currentChanged() {
    updateButtons();
}

// ---- following the state -----------------------------------------------------------

void TSDocumentQt::stateChanged(int state) {
    // Every state the window shows goes to the log: a document's road (the
    // desktop road's test follows it there) shows where it stopped. The
    // controller itself logs only the changes it does not expect.
    if (controller != nullptr)
        TS_LOG_INFO("TSDocumentQt::stateChanged")
            << "state " << state << " " << controller->inputFile.path_text().str();
    // The signal goes out before tabs and buttons change; the watcher below is told when the
    // function is left, after whatever changes the state brings.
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
        // A new run over the input file makes the fixed file's inspector go. The input's inspector
        // is reused when there is one, so going from 7 to 9 changes the progress text from
        // "Distilling" to "Checking file" in the same view.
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
        // Saving here and loading in createInspector passes the input view's current settings on
        // to the new view, so that both start alike.
        if (inputView != nullptr)
            PDFInspectorView::saveExtraState(inputView, inspectorState);
        fixedView = createInspector();
        if (fixedView != nullptr && inputView != nullptr) {
            // Each view reports its changes to the other. Qt drops these connections when either
            // view is deleted, so nothing has to undo them.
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
        // A fixed view counts only together with a fix report. With both views but an empty
        // fixReport the fixed view is removed and the check report appears on the Original tab;
        // when there is no input view either, no tab is selected.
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
    const std::shared_ptr<TSAsyncJob> job = runningJob.lock();
    // The job is asked as well as the state: one that was cancelled but has not ended keeps its
    // progress on show, even in a state such as 15.
    if (!jobRunning(state) && (!job || job->ended())) {
        if (fixedView != nullptr)
            fixedView->hideProgress();
        if (inputView != nullptr)
            inputView->hideProgress();
    }
    // The order matters: updateButtons lays out for the current tab, and selectTabKind sends no
    // signal, so the buttons come last.
    if (select != kNoTab)
        selectTabKind(select);
    updateTabsEnabled();
    updateButtons();
}

// ---- buttons ---------------------------------------------------------------------------

bool TSDocumentQt::sendingUser() const {
    // A source that was set answers instead of the database. Otherwise a missing application, a
    // missing reader or a std::exception counts as not sending, so such a failure does not stop
    // the window from laying out its buttons. updateButtons asks this before it knows whether any
    // button changes.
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
        // The function holds the bare document pointer, so the facts are for use at once and must
        // not outlive the document.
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
        // Validity has to be tested first: an unset property reads as 0 through toInt, which is
        // kCancelButton.
        if (value.isValid() && value.toInt() == kind)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

QPushButton* TSDocumentQt::enabledButtonOfKind(int kind) const {
    QPushButton* button = buttonOfKind(kind);
    return button != nullptr && button->isEnabled() ? button : nullptr;
}

// Lays out the button box for the current tab and state. It stops early when the entries, the
// cancelling mark and the number of buttons in the box all match the last layout; otherwise every
// button is taken out and the row is built anew in the table's order.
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
        // removeButton leaves the button without a parent, so it is hidden at once and either
        // given to this window, which then owns it, or queued for deletion.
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
            // The standard button is made once, and its signal is connected only then: connecting
            // again at each layout would run the command several times for one click. Its own text
            // is kept in mCancelText, because "Cancelling" overwrites it while a job is stopping.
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
        // All buttons share the role of the standard Cancel button, because the box groups its
        // buttons by role and would otherwise break the table's order.
        buttonBox->addButton(button, QDialogButtonBox::RejectRole);
        button->setEnabled(entry.enabled);
        if (entry.kind == kUseTicketButton) {
            useTicketButton = button;
            button->setAcceptDrops(true);
            button->installEventFilter(this);
        }
        // A disabled button stays unconnected. When it becomes enabled, as in a change from
        // {kSendButton, false} to {kSendButton, true}, the entries differ and a new, connected
        // button replaces it.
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
        // Send and Accept share one command, as do Send As and Accept As, so the connection does
        // not tell which of the two was pressed.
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

// ---- previews -----------------------------------------------------------------------

void TSDocumentQt::setColourProfiles(const std::array<UFileSpecCore, 3>& working,
                                     const std::array<UFileSpecCore, 2>& output) {
    // Only stored here: a file already on show keeps its profiles until one of the show functions
    // is called again.
    workingProfiles = working;
    outputProfiles = output;
}

void TSDocumentQt::showInputFile(const UFileSpecCore& input, bool mono, bool applyOutputProfile) {
    if (inputView == nullptr)
        return;
    // With applyOutputProfile the input is previewed like the fixed file, through the output
    // profile of its kind; without it the three working profiles are used unchanged, as
    // showDistillingFile does.
    const std::array<UFileSpecCore, 3> profiles =
        applyOutputProfile ? withOutputProfile(workingProfiles, outputProfiles, mono)
                           : workingProfiles;
    inputView->setDocument(input, mono, profiles[0], profiles[1], profiles[2]);
}

void TSDocumentQt::showFixedFile(const UFileSpecCore& fixed, bool mono) {
    if (fixedView == nullptr)
        return;
    const std::array<UFileSpecCore, 3> profiles =
        withOutputProfile(workingProfiles, outputProfiles, mono);
    fixedView->setDocument(fixed, mono, profiles[0], profiles[1], profiles[2]);
}

void TSDocumentQt::showDistillingFile(const UFileSpecCore& file, bool mono) {
    if (inputView == nullptr)
        return;
    inputView->setDocument(file, mono, workingProfiles[0], workingProfiles[1], workingProfiles[2]);
}

void TSDocumentQt::setTitle(const ustring& title) {
    if (isVisible())
        setWindowTitle(toQString(title));
}

bool TSDocumentQt::runSoftProof(const std::shared_ptr<umessage>& information) {
    // The fixed file is proofed when it has an inspector, otherwise the input. Without either,
    // false tells the caller that no session began.
    PDFInspectorView* view = fixedView != nullptr ? fixedView : inputView;
    if (view == nullptr)
        return false;
    // One connection for every session of this view: a second session must
    // not report its result twice.
    if (!mSoftProofConnection.connected() || mSoftProofView != view) {
        mSoftProofConnection.disconnect();
        // The QPointer turns null when the window is destroyed, so a result that arrives late
        // finds nobody and is dropped.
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
    // Text that is empty or cannot be read gives an empty record, and whatever a failed read had
    // already filled in is thrown away. The inspector's part is only stored: createInspector
    // applies it to views made later, those already open keep theirs.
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
    // An open input view gives its current settings; without one inspectorState still holds what
    // was loaded or what the last removed view left, so saving without an inspector does not lose
    // it. The keys "lookup" and "mediaInspector" have to match those in loadExtraState.
    if (inputView != nullptr)
        PDFInspectorView::saveExtraState(inputView, inspectorState);
    record.add_message_copy(ustring("lookup"), lookup);
    record.add_message_copy(ustring("mediaInspector"), inspectorState);
    std::ostringstream out;
    record.write(out);
    return QString::fromStdString(out.str());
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
    // When null is returned here, loadForm has already logged the reason, so only the message to
    // the user is left to do.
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
