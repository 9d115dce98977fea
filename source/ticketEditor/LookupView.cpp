// The lookup view itself: where it finds the database, the calls that hold
// back rebuilds while they run, construction and wiring of the form's
// widgets, the splitters' state, and the database and preference changes.
#include "ticketEditor/LookupView.h"

#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"

#include "app/TSApplication.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "widgets/CallLater.h"
#include "widgets/ScreenScale.h"
#include "widgets/ThreadRelay.h"
#include "widgets/WebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>

namespace {

using umessage_details::type_string;

// Both sources sit in function-local statics, so they exist from their first use on. Until
// setLookupViewDatabase fills them they are empty functions, which test false and select the
// application's database.
std::function<std::shared_ptr<TSDBReader>()>& readerSource() {
    static std::function<std::shared_ptr<TSDBReader>()> source;
    return source;
}

std::function<std::shared_ptr<TSDBAccess>()>& accessSource() {
    static std::function<std::shared_ptr<TSDBAccess>()> source;
    return source;
}

// A source that is set decides alone: when it returns null the application is not asked as well.
// Without an application object the result is null, and the constructor then makes no database
// connection.
std::shared_ptr<TSDBAccess> databaseAccessOfView() {
    if (accessSource())
        return accessSource()();
    return theApplication ? theApplication->databaseAccess() : nullptr;
}

} // namespace

// The access source is asked only while a view is constructed, so it must be set before the view
// is made for its change signal to be followed. The reader source is asked again on every use and
// also affects views that already exist.
void setLookupViewDatabase(std::function<std::shared_ptr<TSDBReader>()> reader,
                           std::function<std::shared_ptr<TSDBAccess>()> access) {
    readerSource() = std::move(reader);
    accessSource() = std::move(access);
}

// ---- view calls

LookupView::ViewCall::ViewCall(LookupView& view) : mView(view) {
    // Calls nest: removing the last destination calls the selection slot inside the removal, so
    // the depth goes 1, 2, 1, 0, and only the step to 0 looks for deferred work.
    ++mView.mCallDepth;
}

LookupView::ViewCall::~ViewCall() {
    if (--mView.mCallDepth > 0)
        return;
    if (!mView.mReloadAfterCall && !mView.mDatabaseChangeAfterCall)
        return;
    // After the call, from the event loop: the call may itself run inside a
    // field's slot.
    std::weak_ptr<bool> alive = mView.mAlive;
    // The plain pointer is used only after the token was found alive. The view's destructor drops
    // the token first, so a view deleted before the posted turn is not touched.
    LookupView* view = &mView;
    callLater(0, [alive, view] {
        if (alive.lock())
            view->runDeferredWork();
    });
}

// Does what was put off during a view call. A new call may have begun between posting and running,
// so the depth is tested again and the flags are left set for that call's end.
void LookupView::runDeferredWork() {
    if (mCallDepth > 0)
        return; // the call's own end posts again
    // Both flags are taken before the work starts, because db_is_changed opens a view call of its
    // own. Were its flag still set, the end of that call would post the same work again, and so on
    // without end.
    const bool database = std::exchange(mDatabaseChangeAfterCall, false);
    const bool reload = std::exchange(mReloadAfterCall, false);
    if (database)
        db_is_changed();
    // The database change goes first, so the form is built from the reloaded destinations. A form
    // reload that is no longer pending is dropped.
    if (reload && mReloadPending)
        editFormLoadCurrentSelectionDeferred();
}

// ---- construction

LookupView::LookupView(QWidget* parent)
    : QWidget(parent), mModel(std::make_unique<LookupTicketModel>()) {
    // Qt carries argument types through queued connections only when they are registered by name.
    qRegisterMetaType<QWidget*>("QWidget*");
    qRegisterMetaType<std::shared_ptr<BDestination>>("std::shared_ptr<BDestination>");
    mRelay = std::make_shared<ThreadRelay>(this);
    // The signal is already emitted on the view's thread by the relay; the queued connection puts
    // the reload into a later turn of the event loop.
    connect(this, &LookupView::db_is_changed_signal_from_thread, this, &LookupView::db_is_changed,
            Qt::QueuedConnection);
    // The handlers hold the relay weakly, so the connections do not keep it alive, while a
    // successful lock keeps it in existence for the length of the post.
    std::weak_ptr<ThreadRelay> relay = mRelay;
    if (auto access = databaseAccessOfView()) {
        mDatabaseConnection = access->changed.connect([relay, this] {
            if (auto target = relay.lock())
                target->post([this] { emit db_is_changed_signal_from_thread(); });
        });
    }
    TSPreferences& preferences = TSPreferences::instance();
    // The key is copied into the posted function, which runs after the handler has returned.
    mPreferenceConnection = preferences.prefChanged.connect([relay, this](ustring key) {
        if (auto target = relay.lock())
            target->post([this, key] { onPreferenceChanged(key); });
    });
    // This handler runs directly and not through the relay: the model reads the answer through the
    // pointer as soon as its signal returns.
    mUserFieldConnection = mModel->userFieldChanged.connect(
        [this](ustring code, bool* answer) { onUserFieldChanged(code, answer); });
    // While the current destination supports a booking lookup but has no booking state yet, the
    // navigator is sent to the booking number field. An empty code forces no target.
    mNavigator.forcedTargetCode = [this]() -> ustring {
        if (mModel->currentSupportsBookingLookup() && !mModel->currentHasBookingState())
            return "BkNo";
        return ustring();
    };
    connect(&mNavigator, &FormNavigator::editorTargeted, this, [this](QWidget* editor) {
        if (scrollArea && editor)
            scrollArea->ensureWidgetVisible(editor, 50, 50);
    });
    // The view's own signal tells observers of each Tab move; the navigator
    // makes the move through the event loop.
    connect(&mNavigator, &FormNavigator::selectNextFormFieldSignal, this,
            &LookupView::selectNextFormFieldSignal);
}

// The order matters. First the deferred work and the posts from other threads are cut off, then
// the focus tracking, and only then do the fields go, since deleting widgets can move the focus
// and would call back into a view half taken down.
LookupView::~LookupView() {
    *mAlive = false;
    mAlive.reset();
    mRelay->detach();
    disconnect(qApp, &QApplication::focusChanged, this, &LookupView::trackEditFormFocusChanged);
    mNavigator.clear();
    mRetiredFields.clear();
    mDatabaseConnection.disconnect();
    mPreferenceConnection.disconnect();
    mUserFieldConnection.disconnect();
    // The table is a child widget and is deleted only after this class's members are gone, so it
    // must let go of its model here.
    if (lookupTable)
        lookupTable->setModel(nullptr);
    // The web view serves the next window when views are kept ready.
    if (webView && returnInfoWebView(webView))
        webView.clear();
}

// Nothing is cached: each use asks for a reader again, and the result may be null.
std::shared_ptr<TSDBReader> LookupView::reader() const {
    if (readerSource())
        return readerSource()();
    return theApplication ? theApplication->openDatabaseReader() : nullptr;
}

// To be called once, because most of the connections made here are not unique and a second call
// would run their slots twice. The ticket is kept as a plain pointer, so it must outlive its use
// by the view.
void LookupView::setupForm(WTicketT* ticket) {
    mTicket = ticket;
    mModel->setTicket(ticket);
    setAcceptDrops(true);
    // Queued, so the drop slots, which may open boxes, run from the event loop after the code that
    // emitted the signal has returned.
    connect(this, &LookupView::dropUrlsSignal, this, &LookupView::deferredUrlsDrop,
            Qt::QueuedConnection);
    connect(this, &LookupView::dropTSTicketsSignal, this, &LookupView::deferredTSTicketsDrop,
            Qt::QueuedConnection);

    // The widgets are found by their object names in the form. One that is absent leaves its
    // pointer null, and the code using it tests for that.
    webView = findChild<QWidget*>("webView");
    if (webView) {
        scaleWebView(webView, this);
        webView->setFocusPolicy(Qt::NoFocus);
        webView->setContextMenuPolicy(Qt::NoContextMenu);
        // A drop over the page is left to the view around it, since Qt offers it to the parent
        // when the child accepts none.
        webView->setAcceptDrops(false);
    }
    scrollArea = findChild<QScrollArea*>("scrollArea");
    destinationListStatus = findChild<QLabel*>("destinationListStatus");
    destinationList = findChild<QTableView*>("destinationList");
    lookupTable = findChild<QTableView*>("lookupTable");
    form = findChild<QWidget*>("form");
    // Proportions until a saved state is loaded: the list over a third of
    // the height; below it the form beside the lookup table, the page under
    // the table (the splitters' own start would leave the form a sliver and
    // the page none).
    const std::pair<const char*, QList<int>> proportions[] = {{"mainSplitter", {300, 600}},
                                                              {"fieldSplitter", {400, 600}},
                                                              {"lookupSplitter", {200, 400}}};
    for (const auto& [name, sizes] : proportions)
        if (auto* splitter = findChild<QSplitter*>(name))
            splitter->setSizes(sizes);
    revealSecondPane();

    if (destinationList) {
        scaleTableRows(destinationList, this);
        mListModel = new DestinationModelQt(this, mModel.get(), destinationList->font());
        destinationList->setModel(mListModel);
        destinationList->setAlternatingRowColors(true);
        // The connection must follow setModel, which gives the list a new selection model. Setting
        // another model later would lose it, so resetListModel keeps the model and resets its
        // rows.
        connect(destinationList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &LookupView::on_destinationList_selectionChanged);
        connect(mListModel, &DestinationModelQt::exportedFlagToggled, this,
                &LookupView::on_exportedFlag_toggled);
        QHeaderView* header = destinationList->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Fixed);
        // Column 1 takes the width the fixed columns leave over, so a wider window lengthens that
        // column alone.
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        destinationList->setColumnWidth(0, 60);
        destinationList->setColumnWidth(2, 190);
        destinationList->setColumnWidth(3, 190);
        destinationList->setColumnWidth(4, 80);
        destinationList->setColumnWidth(5, 80);
        destinationList->setColumnHidden(4, true);
        // Columns 0 and 5 belong to the export mode: showExportedColumn reveals column 5, and
        // validateCurrentGroup column 0 once there is a group.
        destinationList->setColumnHidden(0, true);
        destinationList->setSelectionMode(QAbstractItemView::SingleSelection);
        destinationList->installEventFilter(this);
        destinationList->setColumnHidden(5, true);
    }
    if (lookupTable) {
        scaleTableRows(lookupTable, this);
        lookupTable->setFocusPolicy(Qt::NoFocus);
        lookupTable->setSelectionMode(QAbstractItemView::SingleSelection);
        lookupTable->setAlternatingRowColors(true);
        lookupTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        lookupTable->setSortingEnabled(true);
    }
    // A widget takes only one layout, so a grid is made only when the form brings none.
    if (form && !form->layout()) {
        auto* grid = new QGridLayout(form);
        grid->setSpacing(4);
    }

    auto button = [this](const char* name) { return findChild<QAbstractButton*>(name); };
    if (auto* b = button("addDestinationBtn"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_addDestinationButton_clicked);
    if (auto* b = button("removeDestinationBtn"))
        connect(b, &QAbstractButton::clicked, this,
                &LookupView::on_removeDestinationButton_clicked);
    if (auto* b = button("loadTicket"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_loadTicket_clicked);
    if (auto* b = button("saveTicket"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_saveTicket_clicked);
    // The application object of the desktop program shows the job list.
    if (auto* b = button("showJobList");
        b && qApp->metaObject()->indexOfSlot("showJobListWindow()") >= 0)
        connect(b, SIGNAL(clicked()), qApp, SLOT(showJobListWindow()));
    if (auto* b = button("groupCheckBox"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::toggleEnableGroup);

    // The signal comes from the application object, which outlives the view, so the destructor
    // disconnects it by hand.
    connect(qApp, &QApplication::focusChanged, this, &LookupView::trackEditFormFocusChanged,
            Qt::UniqueConnection);
    // Window context lets the shortcut work whichever widget of the window has the focus. The
    // slots themselves do nothing outside the export mode.
    auto* exported = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_E), this);
    exported->setContext(Qt::WindowShortcut);
    connect(exported, &QShortcut::activated, this, &LookupView::toggleExportedFlag);
    auto* exportedAll = new QShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_E), this);
    exportedAll->setContext(Qt::WindowShortcut);
    connect(exportedAll, &QShortcut::activated, this, &LookupView::toggleExportedFlagAlt);
}

int LookupView::currentGroup() const {
    return mModel->currentGroup();
}

// ---- splitters

namespace {
// Both arrays are read with the same index, so entries must stay paired. The keys are part of the
// saved state; renaming one makes earlier states unreadable for that splitter.
const char* const kSplitterKeys[] = {"splitter1", "splitter2", "splitter3"};
const char* const kSplitterNames[] = {"mainSplitter", "fieldSplitter", "lookupSplitter"};
} // namespace

// Replaces the whole content of the message. A splitter that is not found is written as an empty
// text, which loadExtraState skips.
void LookupView::saveExtraState(umessage& state) const {
    state.clear();
    for (int i = 0; i < 3; ++i) {
        const auto* splitter = findChild<QSplitter*>(kSplitterNames[i]);
        const QByteArray hex = splitter ? splitter->saveState().toHex() : QByteArray();
        state.append<ustring>(
            kSplitterKeys[i], type_string,
            ustring(hex.constData(), static_cast<ustring::size_type>(hex.size())));
    }
}

void LookupView::loadExtraState(const umessage& state) {
    for (int i = 2; i >= 0; --i) {
        ustring text;
        // A missing or empty entry leaves the splitter with the proportions setupForm gave it.
        if (!state.get_string(kSplitterKeys[i], 0, text) || text.empty())
            continue;
        if (auto* splitter = findChild<QSplitter*>(kSplitterNames[i]))
            splitter->restoreState(
                QByteArray::fromHex(QByteArray(text.c_str(), static_cast<int>(text.size()))));
    }
}

// Opens the lower pane of the main splitter when it is collapsed to exactly 0; any other size is
// the user's choice and stays.
void LookupView::revealSecondPane() {
    auto* splitter = findChild<QSplitter*>("mainSplitter");
    if (!splitter)
        return;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[1] != 0)
        return;
    if (sizes[0] == 0)
        sizes[0] = 15;
    // One pixel is enough, because the splitter raises it to the pane's minimum size. For example
    // {600, 0} is set as {600, 1}, and {0, 0} as {15, 1}, so the list keeps a share too.
    sizes[1] = 1;
    splitter->setSizes(sizes);
}

// ---- database and preferences

void LookupView::db_is_changed() {
    // A running call still holds destinations and rows of the old state, so the change is only
    // noted. The end of the outermost call posts it, and several changes during one call become
    // one reload.
    if (mCallDepth > 0) {
        mDatabaseChangeAfterCall = true;
        return;
    }
    ViewCall call(*this);
    // The reload asked by refreshDestinations keeps the pending focus code; clearing it stops a
    // database change from moving the user to a field.
    mPendingFocusCode.clear();
    reloadDestinationsFromDatabase();
    refreshDestinations(ustring());
}

// Of the preferences only the units concern the form. The empty code replaces a pending focus
// code, so no field is singled out.
void LookupView::onPreferenceChanged(const ustring& key) {
    if (key == "UserUnits")
        scheduleFormReload(ustring());
}
