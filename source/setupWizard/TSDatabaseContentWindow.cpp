/*
 * Lets the user choose per country what the database holds, and keeps the choices in a list that
 * the table model reads directly. A fetch runs on a worker thread, which fills a separate buffer
 * and announces it by a queued signal; the GUI thread then takes the buffer over, resets the model
 * and selects the first row. Selecting a row records the country's code, and the radio buttons act
 * on that code. "Nothing" and "all" change only the list, while a selection goes through a dialog
 * and is stored in the database on acceptance. The page must be attached before the first fetch,
 * since it supplies the database.
 */
#include "setupWizard/TSDatabaseContentWindow.h"

#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardDatabase.h"
#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/CallLater.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"
#include "widgets/QtBusyLabelPair.h"
#include "widgets/QtBusyWidget.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>

#include <exception>

namespace {

QString wizardText(const char* text) {
    return localised_qstring(text, "Wizard");
}

// The stored forms of a country's choice. An empty choice is the third state and means that
// nothing is included.
const char* const kAll = "ALL";
const char* const kSelected = "SELECTED";

} // namespace

// ---- the country model ----------------------------------------------------------

TSCountryTableModel::TSCountryTableModel(TSDatabaseContentWindow* window)
    : QAbstractTableModel(window), mWindow(window) {}

int TSCountryTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent answers 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(mWindow->mCountries.size());
}

int TSCountryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TSCountryTableModel::data(const QModelIndex& index, int role) const {
    // The cast turns a negative row into a huge number, so one comparison rejects rows on both
    // sides of the range.
    if (role != Qt::DisplayRole || !index.isValid() ||
        size_t(index.row()) >= mWindow->mCountries.size())
        return QVariant();
    const DBCountry& country = mWindow->mCountries[size_t(index.row())];
    if (index.column() == 0)
        return toQString(country.name);
    if (country.choice.empty())
        return QStringLiteral("-");
    // Any choice that is neither empty nor "ALL" is shown as a selection; showCurrentChoice sorts
    // the values the same way.
    return country.choice == kAll ? wizardText("All publications")
                                  : wizardText("Selected publications");
}

QVariant TSCountryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 1)
        return QVariant();
    if (role == Qt::DisplayRole)
        return wizardText(section == 0 ? "Country" : "Include?");
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignJustify | Qt::AlignVCenter);
    return QVariant();
}

// Makes the views read every row again. The rows live in the window's list, so the model has
// nothing of its own to change between the two calls.
void TSCountryTableModel::resetRows() {
    beginResetModel();
    endResetModel();
}

// ---- the window -------------------------------------------------------------------

TSDatabaseContentWindow::TSDatabaseContentWindow(QWidget* parent) : QWidget(parent) {
    // The signal is emitted on the reading thread, so the slot must be queued to the GUI thread.
    // Run directly, it would wait for a flag that its own thread clears only after the emit, and
    // never return.
    connect(this, &TSDatabaseContentWindow::hasList, this,
            &TSDatabaseContentWindow::on_fetchCountriesThread_hasList, Qt::QueuedConnection);
}

TSDatabaseContentWindow::~TSDatabaseContentWindow() {
    // Waiting for the flag is not enough: the thread still touches mFetchDone after clearing it.
    // The join makes sure it is gone before the members are destroyed, and a std::thread destroyed
    // while joinable would end the program.
    waitForFetch();
    if (mFetchThread.joinable())
        mFetchThread.join();
}

void TSDatabaseContentWindow::attachToPage(DatabaseContentPage* page) {
    // The window keeps a plain pointer and does not own the page.
    mPage = page;
    // Failures of the reading thread reach the page on the GUI thread.
    connect(
        this, &TSDatabaseContentWindow::show_exception, this,
        [this](const QString& text, const QString& detail) {
            if (mPage != nullptr)
                mPage->on_show_exception(text, detail);
        },
        Qt::QueuedConnection);
    mNone = findChild<QRadioButton*>(QStringLiteral("noneRadioButton"));
    mAll = findChild<QRadioButton*>(QStringLiteral("allRadioButton"));
    mSelected = findChild<QRadioButton*>(QStringLiteral("selectedRadioButton"));
    mDatabasePath = findChild<QLabel*>(QStringLiteral("databasePath"));
    mLastSync = findChild<QLabel*>(QStringLiteral("lastSync"));
    mStack = findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    mBusy = new QtBusyLabelPair(this, wizardText("Loading..."));
    if (mStack != nullptr)
        mStack->addWidget(mBusy);
    mModel = new TSCountryTableModel(this);
    // The proxy sorts only what is shown; mCountries keeps its order. With Norway and Austria in
    // the list, Austria is shown in row 0 but is source row 1, so rows must be mapped before they
    // index mCountries.
    mProxy = new QSortFilterProxyModel(mModel);
    mProxy->setSourceModel(mModel);
    mProxy->setDynamicSortFilter(true);
    mProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    mTable = findChild<QTableView*>(QStringLiteral("tableView"));
    if (mTable != nullptr) {
        mTable->setModel(mProxy);
        mTable->setSelectionMode(QAbstractItemView::SingleSelection);
        mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Country names take the room; the choice column fits its texts.
        mTable->horizontalHeader()->setStretchLastSection(false);
        mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        // Must follow setModel, which gives the view a new selection model; a connection made
        // earlier would stay with the old one.
        connect(mTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TSDatabaseContentWindow::on_currentselection_changed);
    }
}

void TSDatabaseContentWindow::startFetch(const QString& lastSync) {
    ustring spec, host;
    {
        // Both values are read under one lock, so they belong to the same state of the
        // preferences.
        TSPreferences::ReadLock prefs;
        spec = prefs->value("DatabaseSpec");
        host = prefs->value("mysql_host");
    }
    // A spec that names an existing file is shown as the path; otherwise the server's host name is
    // shown.
    if (mDatabasePath != nullptr)
        mDatabasePath->setText(!spec.empty() && QFileInfo(toQString(spec)).isFile()
                                   ? toQString(spec)
                                   : toQString(host));
    if (mLastSync != nullptr)
        mLastSync->setText(lastSync);
    if (mStack != nullptr)
        mStack->setCurrentIndex(1);
    if (mBusy != nullptr)
        mBusy->busy->start();
    // Only one reading may run at a time, because all of them fill mFetched. This blocks the GUI
    // thread until an earlier one ends, and the join is needed because assigning to a joinable
    // std::thread ends the program.
    waitForFetch();
    if (mFetchThread.joinable())
        mFetchThread.join();
    // Asked for here, on the GUI thread and after the earlier reading has ended; the new thread
    // only receives the pointer. Null is passed on and reported by the thread as an error.
    WizardDatabase* database = mPage != nullptr ? mPage->databaseUpdater() : nullptr;
    {
        std::lock_guard<std::mutex> lock(mFetchMutex);
        // Set before the thread starts, so that waitForFetch cannot slip through between its
        // creation and its first step. Clearing the ready flag voids a list that was read but not
        // yet taken over.
        mFetching = true;
        mFetchedReady = false;
    }
    mFetched.clear();
    try {
        mFetchThread = std::thread([this, database] { fetchCountries(database); });
    } catch (const std::exception& error) {
        // A thread that never ran must not be waited for.
        {
            std::lock_guard<std::mutex> lock(mFetchMutex);
            mFetching = false;
        }
        mFetchDone.notify_all();
        emit show_exception(QString::fromUtf8(error.what()), QString());
    }
}

// Runs on the reading thread and touches no widget; results and failures leave it as signals. Both
// paths end by clearing mFetching, without which waitForFetch would block for good.
void TSDatabaseContentWindow::fetchCountries(WizardDatabase* database) {
    try {
        if (database == nullptr)
            throw std::runtime_error(ustring_load("No database is open.", "Wizard").c_str());
        // Written without the mutex: the GUI thread touches mFetched only before this thread
        // starts or after mFetching has been cleared under the mutex, which also makes the
        // finished list visible to it.
        database->readCountries(mFetched);
        {
            std::lock_guard<std::mutex> lock(mFetchMutex);
            mFetchedReady = true;
        }
        emit hasList();
    } catch (const std::exception& error) {
        emit show_exception(QString::fromUtf8(error.what()), QString());
    }
    {
        std::lock_guard<std::mutex> lock(mFetchMutex);
        mFetching = false;
    }
    mFetchDone.notify_all();
}

void TSDatabaseContentWindow::waitForFetch() {
    std::unique_lock<std::mutex> lock(mFetchMutex);
    // The predicate is checked before sleeping, so the call returns at once when nothing runs, and
    // a spurious wake-up does no harm.
    mFetchDone.wait(lock, [this] { return !mFetching; });
}

void TSDatabaseContentWindow::on_fetchCountriesThread_hasList() {
    // The signal is emitted shortly before the thread clears mFetching, so the list may be
    // announced while the thread is still finishing.
    waitForFetch();
    // A later reading that started before this announcement arrived has
    // already been taken over by an earlier one.
    {
        std::lock_guard<std::mutex> lock(mFetchMutex);
        // Suppose a second fetch starts while the first announcement is still queued. That
        // announcement waits for the second reading and takes its list; the second announcement
        // then finds the flag false and returns, so the list is not replaced by the emptied
        // buffer.
        if (!mFetchedReady)
            return;
        mFetchedReady = false;
    }
    mCountries = mFetched;
    mFetched.clear();
    if (mModel != nullptr)
        mModel->resetRows();
    if (mProxy != nullptr && mTable != nullptr) {
        mProxy->sort(0, Qt::AscendingOrder);
        // Making row 0 current runs on_currentselection_changed, which sets the country code and
        // the radio buttons. It follows the sort, so the row is the first one by name.
        mTable->selectRow(0);
    }
    if (mStack != nullptr)
        mStack->setCurrentIndex(0);
    if (mBusy != nullptr)
        mBusy->busy->stop();
    if (mPage != nullptr)
        mPage->enableNextButton(true);
}

// Searches by code instead of keeping a row number, so the answer holds after the list has been
// replaced; a code that is no longer in it gives -1.
int TSDatabaseContentWindow::currentCountryIndex() const {
    if (mCurrentCode.empty())
        return -1;
    for (size_t i = 0; i < mCountries.size(); ++i)
        if (mCountries[i].code == mCurrentCode)
            return int(i);
    return -1;
}

void TSDatabaseContentWindow::on_currentselection_changed(const QModelIndex& in_current,
                                                          const QModelIndex&) {
    // The view hands over a proxy index, while mCountries is in source order. An invalid index
    // maps to row -1 and clears the current country.
    const int row = mProxy != nullptr ? mProxy->mapToSource(in_current).row() : -1;
    if (row < 0 || size_t(row) >= mCountries.size()) {
        mCurrentCode.clear();
        return;
    }
    mCurrentCode = mCountries[size_t(row)].code;
    showCurrentChoice();
}

// Brings the buttons in line with the list, which is also how a click that led to no change is
// undone on screen.
void TSDatabaseContentWindow::showCurrentChoice() {
    const int at = currentCountryIndex();
    if (at < 0 || mNone == nullptr || mAll == nullptr || mSelected == nullptr)
        return;
    const DBCountry& country = mCountries[size_t(at)];
    const QString name = toQString(country.name);
    mNone->setText(wizardText("Nothing from %1").arg(name));
    mAll->setText(wizardText("All publications from %1").arg(name));
    mSelected->setText(wizardText("Selected publications from %1").arg(name));
    if (country.choice.empty())
        mNone->setChecked(true);
    else if (country.choice == kAll)
        mAll->setChecked(true);
    else
        mSelected->setChecked(true);
}

void TSDatabaseContentWindow::on_radiobutton_clicked() {
    // The slot tells the buttons apart by sender, so it has to be reached through a signal; called
    // directly it finds no sender and does nothing.
    QObject* button = sender();
    if (button == nullptr || (button != mNone && button != mAll && button != mSelected))
        return;
    const ustring choice = button == mNone ? ustring() : ustring(button == mAll ? kAll : kSelected);
    const int at = currentCountryIndex();
    if (button == mSelected) {
        // The choice follows the stored selection when its window closes;
        // a cancelled window leaves the country as it was.
        if (at >= 0) {
            // Opening the window is put off until this click has been handled. The window may be
            // destroyed in the meantime, and the QPointer then turns null.
            QPointer<TSDatabaseContentWindow> self(this);
            callLater(0, [self] {
                if (self)
                    self->on_selectPublicationsPushButton_clicked();
            });
        }
        return;
    }
    // Clicking the choice already in force is ignored, which spares a model reset.
    if (at >= 0 && mCountries[size_t(at)].choice != choice) {
        mCountries[size_t(at)].choice = choice;
        refresh();
    }
}

void TSDatabaseContentWindow::refresh() {
    if (mModel != nullptr)
        mModel->resetRows();
    // The reset drops the view's selection but leaves mCurrentCode alone, because a selection
    // model resets without emitting signals. The row can therefore be found again by code.
    selectCurrentRow();
    showCurrentChoice();
}

void TSDatabaseContentWindow::selectCurrentRow() {
    const int at = currentCountryIndex();
    if (at < 0 || mProxy == nullptr || mTable == nullptr)
        return;
    // The reverse of the mapping made on selection: from the list's order to the row shown after
    // sorting.
    const QModelIndex shown = mProxy->mapFromSource(mModel->index(at, 0));
    mTable->selectRow(shown.row());
}

void TSDatabaseContentWindow::on_selectPublicationsPushButton_clicked() {
    const int at = currentCountryIndex();
    WizardDatabase* database = mPage != nullptr ? mPage->databaseUpdater() : nullptr;
    if (at < 0 || database == nullptr)
        return;
    TSSelectedPublicationsWindow* dialog = loadSelectedPublicationsForm(window());
    if (dialog == nullptr) {
        showCriticalMessage(window(), ustring(),
                            ustring_load("The publication list cannot be shown.", "Wizard"),
                            QMessageBox::Ok);
        return;
    }
    // The dialog is shown without blocking and outlives this method, so it deletes itself on
    // closing; the outcome arrives through the finished signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->findControls();
    connect(dialog, &QDialog::finished, this,
            &TSDatabaseContentWindow::on_selectPublication_finished);
    // A copy, so the dialog is loaded from a record that does not depend on mCountries staying
    // unchanged.
    const DBCountry country = mCountries[size_t(at)];
    if (dialog->loadPublications(*database, country, country.name)) {
        dialog->show();
    } else {
        // A dialog that was never shown is never closed either, so delete-on-close would not take
        // effect. The buttons go back to the stored choice, since "selected" may already be
        // checked.
        dialog->deleteLater();
        showCurrentChoice();
    }
}

void TSDatabaseContentWindow::on_selectPublication_finished(int result) {
    // Still valid here, because delete-on-close defers the deletion to the event loop; the edited
    // list and the country code can be read from it.
    auto* dialog = qobject_cast<TSSelectedPublicationsWindow*>(sender());
    WizardDatabase* database = mPage != nullptr ? mPage->databaseUpdater() : nullptr;
    if (dialog == nullptr || database == nullptr)
        return;
    // Only an accepted window changes what is stored; a cancelled or closed
    // one leaves the selection and the country's choice as they were.
    if (result == 0) {
        showCurrentChoice();
        return;
    }
    std::vector<DBPublisherPublication> list = dialog->editedList();
    ustring choice;
    try {
        // The new choice is the database's answer, not an assumed "SELECTED", so the table shows
        // what was stored.
        choice = database->saveSelectedPublications(dialog->countryCode(), list);
    } catch (const std::exception& error) {
        showCriticalMessage(window(), ustring(),
                            ustring_load("The selection could not be stored.", "Wizard") + "\n" +
                                ustring(error.what()),
                            QMessageBox::Ok);
        // mCountries has not been touched yet, so this puts the table and the buttons back to the
        // earlier choice.
        refresh();
        return;
    }
    // The country is looked up by the dialog's own code, not the current row, so the result
    // reaches the right entry even if the current country has changed. If the code is no longer in
    // the list, no entry changes.
    for (DBCountry& country : mCountries)
        if (country.code == dialog->countryCode()) {
            if (country.choice != choice) {
                country.choice = choice;
                refresh();
            }
            break;
        }
}
