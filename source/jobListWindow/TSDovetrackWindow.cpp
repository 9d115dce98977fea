/*
 * Shows the controller's job list in a sortable, searchable table and turns toolbar and menu
 * choices into controller calls. The window holds no jobs itself: a view row is mapped through the
 * proxy to a source row, the controller is asked for the job there, and its job key is what the
 * actions pass on. In the other direction the controller's news enters through showState, which
 * resets the rows, the status bar and the enabled actions. setController has to run before the
 * window is useful, because it creates the toolbar, the models and the connections. Column layout
 * and search text are read from the user settings there and written back by the destructor.
 */
#include "jobListWindow/TSDovetrackWindow.h"

#include "jobListWindow/DTEntityModels.h"
#include "jobListWindow/TSDovetrackController.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/DesktopShell.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TSFileDialog.h"
#include "widgets/WindowState.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegExp>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

QString text(const char* key) {
    return localised_qstring(key, "dovetrack");
}

// Holds the one runner shared by all windows. While it is empty, menus run through QMenu::exec.
TSDovetrackWindow::MenuRunner& menuRunner() {
    static TSDovetrackWindow::MenuRunner runner;
    return runner;
}

// Returns the chosen action, or null when the menu was dismissed, so callers must allow for null.
QAction* runMenu(QMenu& menu, const QPoint& globalPos) {
    if (menuRunner())
        return menuRunner()(menu, globalPos);
    return menu.exec(globalPos);
}

// The day-filter entries and their days ahead (-1: every date).
struct DayEntry {
    const char* text;
    int days;
};
// The combo box is filled in this order and its index is used directly to look up the days, so
// entry and position belong together. "All" stays first because index 0 is the preselection when
// no entry matches.
const DayEntry kDayEntries[] = {
    {"All", -1},          {"Next 7 days", 7},     {"Next 14 days", 14},   {"Next 30 days", 30},
    {"Next 60 days", 60}, {"Next 120 days", 120}, {"Next 6 months", 180}, {"Next 12 months", 365},
};

// Only 1 takes the singular text; 0 gives "0 tickets available". The number is put in after
// localisation, so a translation may place %0 anywhere.
QString countText(int count) {
    if (count == 1)
        return text("1 ticket available");
    return text("%0 tickets available").replace(QStringLiteral("%0"), QString::number(count));
}

} // namespace

// Hands back the previous runner so that a caller can restore it afterwards.
TSDovetrackWindow::MenuRunner TSDovetrackWindow::setMenuRunner(MenuRunner runner) {
    return std::exchange(menuRunner(), std::move(runner));
}

TSDovetrackWindow::TSDovetrackWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    DesktopShell* app = DesktopShell::instance();
    // Without a shell or its document area, closing deletes the window. Otherwise Qt only hides it
    // on close, and it lives on until something deletes it.
    if (app == nullptr || app->documentArea() == nullptr)
        setAttribute(Qt::WA_DeleteOnClose);
    TSPreferences::WriteLock prefs;
    // The callback captures this, so the connection must not outlive the window; the destructor
    // cuts it.
    mPrefConnection = prefs->prefChanged.connect([this](ustring key) { preferenceChanged(key); });
}

TSDovetrackWindow::~TSDovetrackWindow() {
    // Saving has to happen in the destructor body: the table and search field are child widgets,
    // and the base class destroys them only after this body has ended.
    saveSettings();
    mPrefConnection.disconnect();
}

// Finds an action by its current localised text or by its untranslated key. The second match
// matters for "Hide Sent", whose text changes to "Show Sent" while checked but whose object name
// stays the same. Returns null when nothing matches.
QAction* TSDovetrackWindow::action(const char* key) const {
    const QString wanted = text(key);
    for (QAction* a :
         {mUserJobs, mAllJobs, mHideSent, mCreateLayout, mUpdateLayout, mUseTicket, mViewTicket})
        if (a != nullptr && (a->text() == wanted || a->objectName() == QLatin1String(key)))
            return a;
    return nullptr;
}

// Meant to be called once per window, since each call creates a new toolbar, error label and pair
// of models. The order matters: the toolbar comes first because the later steps set its actions
// and search field, and the models must exist before the saved search text is applied.
void TSDovetrackWindow::setController(TSDovetrackController* controller) {
    mController = controller;
    mTable = findChild<QTreeView*>(QStringLiteral("tableView"));
    mErrorLabel = new QLabel;
    statusBar()->addPermanentWidget(mErrorLabel, 0);
    buildToolBar();
    mModel = new DTEntityTableModel(this, controller);
    mProxy = new DTEntityProxyModel(this, controller);
    // Column -1 is Qt's value for matching the filter against all columns instead of a single one.
    mProxy->setFilterKeyColumn(-1);
    mProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    mProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    mProxy->setSourceModel(mModel);
    if (mTable != nullptr) {
        mTable->setSortingEnabled(true);
        mTable->setModel(mProxy);
        mTable->setIconSize(QSize(16, 16));
        // This is the starting sort order; a header state restored below carries its own sort
        // column and direction and can replace it.
        mTable->sortByColumn(5, Qt::DescendingOrder);
        mTable->setContextMenuPolicy(Qt::CustomContextMenu);
        mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        connect(mTable, &QWidget::customContextMenuRequested, this,
                &TSDovetrackWindow::on_contextMenuOnTable);
        QHeaderView* header = mTable->header();
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this,
                &TSDovetrackWindow::on_contextMenuOnTableHeader);
        ustring saved;
        // A settings failure leaves the text empty, which is then handled like a first run. The
        // state is binary and therefore stored as base64; if restoreState rejects it, the default
        // widths apply too.
        try {
            UserSettings settings;
            saved = settings.get_string("DovetrackColumns", ustring());
        } catch (const std::exception&) {
        }
        if (saved.empty() ||
            !header->restoreState(QByteArray::fromBase64(QByteArray(saved.c_str())))) {
            // First run: the status column is narrow; every other column
            // is at least as wide as its title (with room for the sort
            // indicator), the agency key and date columns at least 100 px.
            header->resizeSection(0, 50);
            for (int column = 1; column < DTEntityTableModel::kColumns; ++column) {
                // For example, column 4 with a title needing 80 px gets 100, and with one needing
                // 130 px gets 130. Other columns start from their present width instead of 100.
                const int least = column == 4 || column == 5 ? 100 : header->sectionSize(column);
                header->resizeSection(column, std::max(least, header->sectionSizeHint(column)));
            }
        }
        // setModel creates the selection model, so this connection must come after it and would
        // have to be made again if the model were replaced.
        connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TSDovetrackWindow::on_tableView_selectionChanged);
        mTable->setDragDropMode(QAbstractItemView::DragDrop);
        mTable->setDragEnabled(true);
    }
    updateActions();
    // setChecked does not emit triggered, so showing the controller's scope here does not call
    // setUsersJobsOnly.
    if (controller->usersJobsOnly())
        mUserJobs->setChecked(true);
    else
        mAllJobs->setChecked(true);
    // Unlike the scope actions, this one is connected through toggled, so checking it runs
    // on_showHideSent_toggled, which also switches the text to "Show Sent".
    if (controller->hideSent())
        mHideSent->setChecked(true);
    ustring filter;
    try {
        UserSettings settings;
        filter = settings.get_string("DovetrackFilter", ustring());
    } catch (const std::exception&) {
    }
    // A non-empty text emits textChanged, and that slot installs the filter in the proxy; no
    // separate call is needed.
    mSearch->setText(toQString(filter));
    if (DesktopShell* app = DesktopShell::instance())
        app->addDocumentWindow(this);
    loadWindowState(this);
}

// The key serves both as the lookup for the localised text and as the object name, which gives
// action() a name that does not depend on the language.
QAction* TSDovetrackWindow::makeAction(const char* key, const char* icon, bool checkable) {
    auto* a = new QAction(loadIcon(QString::fromLatin1(icon), 20), text(key), this);
    a->setObjectName(QString::fromLatin1(key));
    a->setCheckable(checkable);
    return a;
}

void TSDovetrackWindow::buildToolBar() {
    mUserJobs = makeAction("User Jobs", "thisUser", true);
    mAllJobs = makeAction("All Jobs", "allUsers", true);
    mHideSent = makeAction("Hide Sent", "hideSent", true);
    mCreateLayout = makeAction("Create Layout", "create", false);
    mUpdateLayout = makeAction("Update Layout", "update", false);
    mUseTicket = makeAction("Use Ticket", "use", false);
    mViewTicket = makeAction("View Ticket", "ticket", false);
    // Exclusive grouping keeps one scope checked: clicking the checked action again leaves it
    // checked.
    auto* scope = new QActionGroup(this);
    scope->setExclusive(true);
    scope->addAction(mUserJobs);
    scope->addAction(mAllJobs);

    mDays = new QComboBox(this);
    mDays->setObjectName(QStringLiteral("dayFilter"));
    int current = 0;
    for (int i = 0; i < int(std::size(kDayEntries)); ++i) {
        mDays->addItem(text(kDayEntries[i].text));
        if (mController != nullptr && kDayEntries[i].days == mController->filterDays())
            current = i;
    }
    // Set before currentIndexChanged is connected below, so the preselection does not call back
    // into the controller. With filterDays() at 30, for instance, index 3 is selected.
    mDays->setCurrentIndex(current);

    auto* searchBox = new QWidget(this);
    auto* layout = new QVBoxLayout(searchBox);
    layout->setContentsMargins(0, 0, 0, 0);
    mSearch = new QLineEdit(searchBox);
    mSearch->setObjectName(QStringLiteral("filter"));
    mSearch->setMinimumSize(250, 25);
    auto* label = new QLabel(text("Search"), searchBox);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    layout->addWidget(mSearch);
    layout->addWidget(label);

    connect(mUserJobs, &QAction::triggered, this, &TSDovetrackWindow::on_getUserJobs_triggered);
    connect(mAllJobs, &QAction::triggered, this, &TSDovetrackWindow::on_getAllJobs_triggered);
    connect(mHideSent, &QAction::toggled, this, &TSDovetrackWindow::on_showHideSent_toggled);
    connect(mCreateLayout, &QAction::triggered, this,
            &TSDovetrackWindow::on_createLayout_triggered);
    connect(mUpdateLayout, &QAction::triggered, this,
            &TSDovetrackWindow::on_updateLayout_triggered);
    connect(mUseTicket, &QAction::triggered, this, &TSDovetrackWindow::on_useTicket_triggered);
    connect(mViewTicket, &QAction::triggered, this, &TSDovetrackWindow::on_viewTicket_triggered);
    connect(mSearch, &QLineEdit::textChanged, this, &TSDovetrackWindow::on_filter_textChanged);
    connect(mDays, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TSDovetrackWindow::dateFilterChanged);

    mToolBar = addToolBar(QString());
    mToolBar->setObjectName(QStringLiteral("jobListToolBar"));
    mToolBar->setFloatable(false);
    mToolBar->setMovable(false);
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mToolBar->setIconSize(QSize(20, 20));
    mToolBar->addAction(mUserJobs);
    mToolBar->addAction(mAllJobs);
    mToolBar->addAction(mHideSent);
    mToolBar->addWidget(mDays);
    mToolBar->addSeparator();
    mToolBar->addAction(mCreateLayout);
    mToolBar->addAction(mUpdateLayout);
    mToolBar->addAction(mUseTicket);
    mToolBar->addAction(mViewTicket);
    mToolBar->addSeparator();
    mToolBar->addWidget(searchBox);
    setUnifiedTitleAndToolBarOnMac(true);
}

// The rows are refreshed first because showStatus counts the rows the proxy has at that moment.
void TSDovetrackWindow::showState(const ustring& errorText) {
    refreshView();
    showStatus(errorText);
    updateActions();
}

void TSDovetrackWindow::refreshView() {
    if (mFirstRefresh && mToolBar != nullptr && mHideSent != nullptr) {
        if (auto* button = qobject_cast<QToolButton*>(mToolBar->widgetForAction(mHideSent))) {
            const QFontMetrics metrics(button->font());
            // The button's text alternates between two words of different width. Reserving the
            // difference once keeps the toolbar from shifting: with 52 and 58 px, 6 px are added.
            // mFirstRefresh prevents a repeat, which would add the difference to an already
            // widened button.
            const int extra = std::abs(metrics.horizontalAdvance(text("Hide Sent")) -
                                       metrics.horizontalAdvance(text("Show Sent")));
            button->setMinimumWidth(button->sizeHint().width() + extra);
        }
        mToolBar->adjustSize();
        mFirstRefresh = false;
    }
    updateTitle();
    if (mModel != nullptr)
        mModel->resetRows();
    // A selection refers to rows, not to job keys. Kept across a new list, it could point the
    // ticket actions at different jobs.
    if (mTable != nullptr && mTable->selectionModel() != nullptr)
        mTable->clearSelection();
    updateActions();
}

// The count is that of the rows left by the proxy, so it follows the search text. An empty
// errorText removes a displayed error, which is why the filter slots also clear it.
void TSDovetrackWindow::showStatus(const ustring& errorText) {
    const int count = mProxy != nullptr ? mProxy->rowCount() : 0;
    statusBar()->showMessage(countText(count));
    if (mErrorLabel == nullptr)
        return;
    if (errorText.empty()) {
        mErrorLabel->clear();
        return;
    }
    // The text says in words what failed (the service's address and why).
    const QString message = toQString(errorText);
    // The label renders rich text, so the message is escaped; otherwise a "<" in it would be read
    // as markup.
    mErrorLabel->setText(QStringLiteral("<font color=\"#DF0101\">%0</font>")
                             .replace(QStringLiteral("%0"), message.toHtmlEscaped()));
}

void TSDovetrackWindow::updateTitle() {
    const bool mine = mController == nullptr || mController->usersJobsOnly();
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the first text
    // would not be substituted.
    setWindowTitle(QStringLiteral("%1 - %2").arg(text("Job List Window"),
                                                 text(mine ? "User Jobs" : "All Jobs")));
}

void TSDovetrackWindow::updateActions() {
    const bool any = mTable != nullptr && mTable->selectionModel() != nullptr &&
                     !mTable->selectionModel()->selectedRows(0).isEmpty();
    for (QAction* a : {mCreateLayout, mUpdateLayout, mUseTicket, mViewTicket})
        if (a != nullptr)
            a->setEnabled(any);
    for (QAction* a : {mUserJobs, mAllJobs})
        if (a != nullptr)
            a->setEnabled(true);
}

// Rows are mapped back to the source because sorting and searching change their positions: view
// row 0 may be source row 7. Rows without a job are skipped, and the set yields the keys in order
// and without duplicates. An empty result means there is nothing to act on.
std::set<ustring> TSDovetrackWindow::selectedJobKeys() const {
    std::set<ustring> keys;
    if (mTable == nullptr || mTable->selectionModel() == nullptr || mController == nullptr)
        return keys;
    for (const QModelIndex& index : mTable->selectionModel()->selectedRows(0)) {
        const QModelIndex source = mProxy->mapToSource(index);
        if (const DTEntity* job = mController->entityAt(source.row()))
            keys.insert(job->jobKey());
    }
    return keys;
}

UFileSpecCore TSDovetrackWindow::askForPdf() {
    return TSFileDialog::getOpenFileName("application_open_folder",
                                         UFileSpecCore::kDocumentsFolder2, this, ustring(),
                                         "PDF Files (*.pdf)");
}

// ---- slots ----------------------------------------------------------------------------

void TSDovetrackWindow::closeWindow() {
    close();
}

// The text is a case-insensitive wildcard pattern without its outer spaces: " ab*9 " becomes
// "ab*9", which fits "AB129". An empty pattern lets every row through the search.
void TSDovetrackWindow::on_filter_textChanged(const QString& in_text) {
    if (mProxy != nullptr)
        mProxy->setFilterRegExp(
            QRegExp(in_text.trimmed(), Qt::CaseInsensitive, QRegExp::WildcardUnix));
    showStatus(ustring());
}

void TSDovetrackWindow::on_tableView_selectionChanged(const QItemSelection&,
                                                      const QItemSelection&) {
    updateActions();
}

void TSDovetrackWindow::on_getAllJobs_triggered(bool) {
    if (mAllJobs->isChecked() && mController != nullptr)
        mController->setUsersJobsOnly(false);
}

void TSDovetrackWindow::on_getUserJobs_triggered(bool) {
    if (mUserJobs->isChecked() && mController != nullptr)
        mController->setUsersJobsOnly(true);
}

void TSDovetrackWindow::on_createLayout_triggered(bool) {
    runLayoutCommand(true);
}

void TSDovetrackWindow::on_updateLayout_triggered(bool) {
    runLayoutCommand(false);
}

void TSDovetrackWindow::on_useTicket_triggered(bool) {
    const std::set<ustring> keys = selectedJobKeys();
    if (!keys.empty() && mController != nullptr)
        mController->openTickets(keys, true);
}

void TSDovetrackWindow::on_viewTicket_triggered(bool) {
    const std::set<ustring> keys = selectedJobKeys();
    if (!keys.empty() && mController != nullptr)
        mController->openTickets(keys, false);
}

void TSDovetrackWindow::on_showHideSent_toggled(bool checked) {
    if (mController != nullptr)
        mController->setHideSent(checked);
    // The text names what the next click will do, so it reads "Show Sent" while sent jobs are
    // hidden.
    mHideSent->setText(text(checked ? "Show Sent" : "Hide Sent"));
    showStatus(ustring());
}

void TSDovetrackWindow::dateFilterChanged(int index) {
    // An index outside the table, such as the -1 of a combo box without a current entry, means
    // every date. Index 1 gives 7 days.
    const int days =
        index >= 0 && index < int(std::size(kDayEntries)) ? kDayEntries[index].days : -1;
    if (mController != nullptr)
        mController->setFilterDays(days);
    showStatus(ustring());
}

// Runs the layout command on the selected jobs and keeps its exceptions from leaving the slot.
// Only a missing layout application is reported in an alert; other failures go to the log.
void TSDovetrackWindow::runLayoutCommand(bool create) {
    const std::set<ustring> keys = selectedJobKeys();
    if (keys.empty() || mController == nullptr)
        return;
    try {
        if (create)
            mController->createLayout(keys);
        else
            mController->updateLayout(keys);
    } catch (const std::exception& error) {
        // The exact message is the only mark of this case, so it must stay identical to the one
        // the layout services throw.
        if (std::string(error.what()) != "no layout process") {
            TS_LOG_INFO("TSDovetrackWindow::runLayoutCommand") << error.what();
            return;
        }
        // Set before the alert appears, since it is shown later; until on_dismiss_alert resets it,
        // closeEvent refuses to close the window.
        mAlertShown = true;
        // The answer arrives after this method has returned, and the window may be gone by then;
        // the guarded pointer turns null in that case.
        QPointer<TSDovetrackWindow> self(this);
        showCriticalMessageLater(
            this,
            [self](int result) {
                if (self)
                    self->on_dismiss_alert(result);
            },
            text(create ? "Cannot create layout." : "Cannot update layout."),
            text("Launch Quark or InDesign before using this button."));
    }
}

void TSDovetrackWindow::on_contextMenuOnTable(const QPoint& point) {
    if (mTable == nullptr || mController == nullptr)
        return;
    const QModelIndex index = mTable->indexAt(point);
    if (!index.isValid())
        return;
    const DTEntity* job = mController->entityAt(mProxy->mapToSource(index).row());
    if (job == nullptr || !job->isInProgress())
        return;
    // The key is copied before the menu opens. The menu runs its own event loop, in which a
    // finished fetch can replace the controller's jobs and leave the job pointer dangling.
    const ustring key = job->jobKey();
    QMenu menu(this);
    QAction* reset = menu.addAction(text("Reset Status"));
    QAction* chosen = runMenu(menu, mTable->viewport()->mapToGlobal(point));
    if (chosen == reset && mController != nullptr)
        mController->resetJobStatus(key);
}

void TSDovetrackWindow::on_contextMenuOnTableHeader(const QPoint& point) {
    if (mTable == nullptr)
        return;
    QHeaderView* header = mTable->header();
    QMenu menu(this);
    // Starts at 1, so the status column is not offered and cannot be hidden here. Each entry
    // carries its column number as data, which is read back after the choice.
    for (int column = 1; column < DTEntityTableModel::kColumns; ++column) {
        QAction* entry = menu.addAction(DTEntityTableModel::columnTitle(column));
        entry->setCheckable(true);
        entry->setChecked(!header->isSectionHidden(column));
        entry->setData(column);
    }
    QAction* chosen = runMenu(menu, header->viewport()->mapToGlobal(point));
    if (chosen == nullptr)
        return;
    const int column = chosen->data().toInt();
    if (column >= 1 && column < DTEntityTableModel::kColumns)
        header->setSectionHidden(column, !header->isSectionHidden(column));
}

void TSDovetrackWindow::on_dismiss_alert(int) {
    mAlertShown = false;
}

void TSDovetrackWindow::closeEvent(QCloseEvent* event) {
    if (mAlertShown)
        event->ignore();
    else
        event->accept();
}

// Also called from the destructor, so settings errors are caught and logged instead of passed on.
// Without a table or search field the stored columns and search text are left as they were.
void TSDovetrackWindow::saveSettings() {
    saveWindowState(this);
    if (mTable == nullptr || mSearch == nullptr)
        return;
    try {
        UserSettings settings;
        const QByteArray state = mTable->header()->saveState().toBase64();
        settings.set_string("DovetrackColumns",
                            ustring(std::string(state.constData(), size_t(state.size()))));
        settings.set_string("DovetrackFilter", toUstring(mSearch->text()));
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSDovetrackWindow::saveSettings") << "settings not written: " << error.what();
    }
}

void TSDovetrackWindow::preferenceChanged(const ustring& key) {
    // The jobs themselves do not change with the units, so resetting the model to have the cells
    // read again is enough and no fetch is started.
    if (key == ustring("UserUnits") && mModel != nullptr)
        mModel->resetRows();
}
