/*
 * Runs the dialog that lets the user tick publications of one country. The controls are looked up
 * first; then the records are fetched in a long operation, copied as the loaded state and put
 * behind a table model that edits the other copy in place. A model reset clears the view's
 * selection, so sorting, filtering and group ticking are each framed by a save of the selected
 * publication IDs and a search for them among the new rows. The count labels are worked out afresh
 * from the edited list after each of these changes.
 */
#include "setupWizard/TSSelectedPublicationsWindow.h"

#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/WizardDatabase.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>

namespace {

// Has to match the check box column of TSPublicationsTableModel.
constexpr int kIncludeColumn = 2;
// Adds rows to the selection. Without Current: a selection made with it
// would replace the range last selected instead of adding to it.
const QItemSelectionModel::SelectionFlags kAddRows =
    QItemSelectionModel::Select | QItemSelectionModel::Rows;
// How long the table reading may run before its progress window shows.
constexpr int kLoadGraceSeconds = 1;

QString wizardText(const char* text) {
    return localised_qstring(text, "Wizard");
}

} // namespace

// Leaving the selection alone on the check box column is what lets one tick apply to many rows: an
// ordinary click would first reduce the selection to the clicked row.
QItemSelectionModel::SelectionFlags
TSPublicationsTableView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    if (!index.isValid() || index.column() == kIncludeColumn)
        return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

TSSelectedPublicationsWindow::TSSelectedPublicationsWindow(QWidget* parent) : QDialog(parent) {}

// Has to run before loadPublications, which uses the controls found here. A control the form lacks
// stays null, and the later code tests for that.
void TSSelectedPublicationsWindow::findControls() {
    mTable = findChild<QTableView*>(QStringLiteral("tableView"));
    mTitle = findChild<QLabel*>(QStringLiteral("titleCountry"));
    mNumPubs = findChild<QLabel*>(QStringLiteral("numPubs"));
    mNumShown = findChild<QLabel*>(QStringLiteral("numShown"));
    mNumSelected = findChild<QLabel*>(QStringLiteral("numSelected"));
    mFilter = findChild<QLineEdit*>(QStringLiteral("filter"));
    mStack = findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    mButtons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (mStack != nullptr)
        mStack->setCurrentIndex(0);
    if (mButtons != nullptr) {
        connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    if (mFilter != nullptr)
        connect(mFilter, &QLineEdit::textChanged, this,
                &TSSelectedPublicationsWindow::on_filter_textChanged);
}

// The country code and the title change at once, but the edited list is replaced only after a
// complete and successful reading, so a cancel or a failure leaves the earlier table in place.
bool TSSelectedPublicationsWindow::loadPublications(WizardDatabase& database,
                                                    const DBCountry& country,
                                                    const ustring& countryName) {
    mCountryCode = country.code;
    if (mTitle != nullptr)
        mTitle->setText(wizardText("Publications for %0")
                            .replace(QStringLiteral("%0"), toQString(countryName)));
    // The server is asked off the GUI thread; the table is filled here once
    // the answer is complete.
    std::vector<DBPublisherPublication> fetched;
    ustring failure;
    // Two outcomes are told apart: a false result is a cancel and ends quietly, while a filled
    // failure text means that the reading ended with an error to show.
    const bool finished = runLongOperation(
        [&] { database.fetchCountryPublications(mCountryCode, fetched); },
        ustring_load("Reading the publications...", "Wizard"), true, kLoadGraceSeconds, &failure);
    if (!finished)
        return false;
    if (!failure.empty()) {
        showCriticalMessage(
            window(), ustring(),
            ustring_load("An error occurred trying to communicate with the Corvalen servers.",
                         "Wizard") +
                "\n" + failure,
            QMessageBox::Ok);
        return false;
    }
    mEdited = std::move(fetched);
    setUpTable();
    return true;
}

void TSSelectedPublicationsWindow::setUpTable() {
    // The copy is taken before the first sort and before any tick, so it keeps the order and the
    // flags as they were fetched.
    mLoaded = mEdited;
    delete mModel;
    // The model works directly on mEdited. Without a table the model still exists, but its rows
    // are neither filtered nor sorted here.
    mModel = new TSPublicationsTableModel(mEdited, this);
    if (mTable == nullptr)
        return;
    mTable->setModel(mModel);
    // Queued, so that the slot runs after the view has finished handling the click: the slot may
    // reset the model, which should not happen in the middle of setData.
    connect(mModel, &QAbstractItemModel::dataChanged, this,
            &TSSelectedPublicationsWindow::on_model_dataChanged, Qt::QueuedConnection);
    connect(mModel, &TSPublicationsTableModel::aboutToChange, this,
            &TSSelectedPublicationsWindow::on_model_aboutToChange);
    connect(mModel, &TSPublicationsTableModel::hasChanged, this,
            &TSSelectedPublicationsWindow::on_model_hasChanged);
    // setModel gives the view a new selection model, so this connection has to be made after it,
    // and again for each new model.
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSSelectedPublicationsWindow::on_tableView_selectionChanged);
    mTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);

    mModel->setFilterText(mFilter != nullptr ? mFilter->text() : QString());
    mModel->applyFilter();
    updateCounts();

    // The widths are measured on the filled rows, so this follows applyFilter. The two name
    // columns are then held between 150 and 300 pixels.
    for (int column = 0; column <= kIncludeColumn; ++column)
        mTable->resizeColumnToContents(column);
    for (int column = 0; column < kIncludeColumn; ++column)
        mTable->setColumnWidth(column, std::clamp(mTable->columnWidth(column), 150, 300));
    const int room = mTable->width() - mTable->columnWidth(kIncludeColumn);
    const int names = mTable->columnWidth(0) + mTable->columnWidth(1);
    // Shrinks both name columns by the same factor when they do not fit beside the check box
    // column. With 300 pixels of room and two columns of 300 the factor is 0.5, and each becomes
    // 300 * 0.5 - 4 = 146.
    if (names > 0 && room < names) {
        const double x = double(room) / double(names);
        mTable->setColumnWidth(0, int(mTable->columnWidth(0) * x - 4));
        mTable->setColumnWidth(1, int(mTable->columnWidth(1) * x - 4));
    }
    // Runs after the connections are made, so its hasChanged signal also reaches this window and
    // refreshes the counts.
    mModel->sort(0, Qt::AscendingOrder);
}

void TSSelectedPublicationsWindow::on_filter_textChanged(const QString& in_text) {
    if (mModel == nullptr)
        return;
    // applyFilter does not send these signals itself, so they are sent here around it to carry the
    // selection over the reset. Only displayed rows can be saved: a selected row that the new
    // filter hides is no longer selected when a later filter shows it again.
    emit mModel->aboutToChange();
    mModel->setFilterText(in_text);
    mModel->applyFilter();
    emit mModel->hasChanged();
}

// Runs after a check box was toggled. A tick on a selected row is copied to all selected rows; a
// tick on another row adds that row to the selection.
void TSSelectedPublicationsWindow::on_model_dataChanged(const QModelIndex& topLeft,
                                                        const QModelIndex&) {
    if (mModel == nullptr || mTable == nullptr || !topLeft.isValid())
        return;
    QItemSelectionModel* selection = mTable->selectionModel();
    const DBPublisherPublication* changed = mModel->recordAt(topLeft.row());
    if (changed == nullptr)
        return;
    if (selection->isRowSelected(topLeft.row(), QModelIndex())) {
        // The tick applies to the whole selection, which survives the reset.
        const bool include = changed->include;
        // The flags are written straight to the records instead of through setData, so no further
        // dataChanged signals are sent that would call this slot again.
        for (const QModelIndex& row : selection->selectedRows())
            if (DBPublisherPublication* record = mModel->recordAt(row.row()))
                record->include = include;
        // These are direct calls, because resetRows sends neither of the two signals. The order
        // matters: the selection has to be read before the reset drops it.
        on_model_aboutToChange();
        mModel->resetRows();
        on_model_hasChanged();
    } else {
        selection->select(mModel->index(topLeft.row(), 0), kAddRows);
    }
    updateCounts();
}

// Saves publication IDs and not row numbers, because a sort or a filter gives the same record
// another row.
void TSSelectedPublicationsWindow::on_model_aboutToChange() {
    mSavedSelection.clear();
    if (mTable == nullptr || mModel == nullptr)
        return;
    for (const QModelIndex& row : mTable->selectionModel()->selectedRows())
        if (const DBPublisherPublication* record = mModel->recordAt(row.row()))
            mSavedSelection.insert(record->publicationID);
}

void TSSelectedPublicationsWindow::on_model_hasChanged() {
    if (mTable == nullptr || mModel == nullptr)
        return;
    // Runs of consecutive saved rows become one range each.
    QItemSelection ranges;
    const int rows = mModel->rowCount();
    int runStart = -1;
    // The loop goes one step past the last row, where the record counts as not saved, so that a
    // run reaching the end is closed too. With 5 rows and 1, 2 and 4 saved, row 3 closes the range
    // 1 to 2 and step 5 closes the range 4 to 4.
    for (int row = 0; row <= rows; ++row) {
        const DBPublisherPublication* record = row < rows ? mModel->recordAt(row) : nullptr;
        const bool saved = record != nullptr && mSavedSelection.count(record->publicationID) > 0;
        if (saved && runStart < 0)
            runStart = row;
        if (!saved && runStart >= 0) {
            ranges.select(mModel->index(runStart, 0),
                          mModel->index(row - 1, mModel->columnCount() - 1));
            runStart = -1;
        }
    }
    if (!ranges.isEmpty())
        mTable->selectionModel()->select(ranges, kAddRows);
    updateCounts();
}

void TSSelectedPublicationsWindow::on_tableView_selectionChanged() {
    TS_LOG_INFO("TSSelectedPublicationsWindow::on_tableView_selectionChanged");
}

// The chosen count covers the whole edited list, including rows the filter hides. With 10
// publications, 4 displayed and 3 chosen, the labels read "10 publications", "4 displayed" and "3
// selected".
void TSSelectedPublicationsWindow::updateCounts() {
    const size_t total = mEdited.size();
    const size_t chosen = size_t(std::count_if(
        mEdited.begin(), mEdited.end(), [](const DBPublisherPublication& p) { return p.include; }));
    const size_t shown = mModel != nullptr ? size_t(mModel->rowCount()) : 0;
    QString selectionText;
    // Tested before the comparison with the total, so an empty list reads "None Selected" and not
    // "All selected".
    if (chosen == 0)
        selectionText = wizardText("None Selected");
    else if (chosen == total)
        selectionText = wizardText("All selected");
    else
        selectionText = wizardText("%1 selected").arg(qulonglong(chosen));
    if (mNumPubs != nullptr)
        mNumPubs->setText(wizardText("%1 publications").arg(qulonglong(total)));
    if (mNumShown == nullptr || mNumSelected == nullptr)
        return;
    // When nothing is hidden, the label for the displayed count carries the chosen count instead,
    // and the other label is emptied.
    if (shown == total) {
        mNumSelected->clear();
        mNumShown->setText(selectionText);
    } else {
        mNumShown->setText(wizardText("%1 displayed").arg(qulonglong(shown)));
        mNumSelected->setText(selectionText);
    }
}
