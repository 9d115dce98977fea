/*
 * Lets a line edit act as the table model of its own choices, shown through a sorting proxy in a
 * lookup table that fields take turns using. bindLookupTable() must run first: it loads and ranks
 * the choices and attaches the proxy. After that, typing filters the rows, arrow keys move the
 * current row, and a commit passes that row to applyChoice(). Another field may take the table at
 * any time, so code that reads or moves its selection asks tableIsOurs() first. Ranks are kept per
 * record rather than per row, so they still hold while a filter changes the rows.
 */
#include "ticketEditor/FFWithLookup.h"

#include "utils/string/StringTableQt.h"
#include "widgets/NaturalCompare.h"
#include "widgets/NaturalSort.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

namespace {

// Registering the type lets the arguments of selectionChanged pass through queued connections and
// QVariant. The constructor mentions the constant so that it counts as used.
const int kSelectionType = qRegisterMetaType<QItemSelection>("QItemSelection");

// Tests six ASCII characters without the C locale. Bytes from 0x80 up do not match, so a
// multi-byte UTF-8 character is not split.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

void NumericSortFilterProxyModel::setSourceModel(QAbstractItemModel* source) {
    // Null when the source is not an FFWithLookup; lessThan() then compares texts. It is set
    // before the base call so that sorting started there already finds the field.
    mField = qobject_cast<FFWithLookup*>(source);
    QSortFilterProxyModel::setSourceModel(source);
}

// Compares by precomputed rank where it can, which spares a text comparison per pair. Other
// columns and rows without a rank fall back to natural text order, and values that are not strings
// to Qt's own order.
bool NumericSortFilterProxyModel::lessThan(const QModelIndex& left,
                                           const QModelIndex& right) const {
    if (mField && left.column() == 0 && right.column() == 0) {
        const int l = mField->sortRank(left.row());
        const int r = mField->sortRank(right.row());
        // A rank of -1 means none, so both sides need one before the numbers can be compared.
        if (l >= 0 && r >= 0)
            return l < r;
    }
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    if (l.type() == QVariant::String && r.type() == QVariant::String)
        return naturalCompare(l.toString(), r.toString()) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

ustring filterLower(const ustring& text) {
    return text.lower();
}

// Lowers the text and cuts it at white space: "  Red  7A " gives "red" and "7a". Blank text gives
// no words, which containsFilterWords() takes as a match.
std::vector<ustring> filterWords(const ustring& filter) {
    const ustring lowered = filterLower(filter);
    std::vector<ustring> words;
    // The view points into lowered, which has to stay unchanged while the loop runs.
    const std::string_view view = lowered.view();
    std::size_t i = 0;
    while (i < view.size()) {
        while (i < view.size() && isAsciiSpace(view[i]))
            ++i;
        const std::size_t start = i;
        while (i < view.size() && !isAsciiSpace(view[i]))
            ++i;
        if (i > start)
            words.emplace_back(view.data() + start, static_cast<ustring::size_type>(i - start));
    }
    return words;
}

bool matchesFilterWords(const ustring& name, const std::vector<ustring>& words) {
    return containsFilterWords(filterLower(name), words);
}

// The words must already be lowered, as filterWords() returns them. Each may occur anywhere and in
// any order: "paris nord" matches "nord" with "par".
bool containsFilterWords(const ustring& lowered, const std::vector<ustring>& words) {
    for (const ustring& word : words)
        if (lowered.find(word, 0) == ustring::npos)
            return false;
    return true;
}

FFWithLookup::FFWithLookup(LookupTicketModel* model, const ustring& name,
                           QAbstractItemView* lookupTable)
    : FFLineEdit(model, name, lookupTable) {
    (void)kSelectionType;
}

FFWithLookup::~FFWithLookup() = default;

// The choices form a flat list, so a valid parent has no children.
int FFWithLookup::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : choiceCount();
}

int FFWithLookup::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers.size());
}

QVariant FFWithLookup::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= choiceCount())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        if (column != 0)
            return toQString(choiceText(row, column));
        const auto r = static_cast<std::size_t>(row);
        // An empty entry means not fetched yet, so a choice whose text really is empty is asked
        // for again each time. The cache goes by row and fits just the current set of choices.
        if (r < displayCache.size() && !displayCache[r].isEmpty())
            return displayCache[r];
        if (r >= displayCache.size())
            displayCache.resize(
                std::max<std::size_t>(static_cast<std::size_t>(choiceCount()), r + 1));
        displayCache[r] = toQString(choiceText(row, 0));
        return displayCache[r];
    }
    if (role == Qt::DecorationRole)
        return choiceDecoration(row, column);
    return QVariant();
}

QVariant FFWithLookup::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        static_cast<std::size_t>(section) < headers.size())
        return headers[static_cast<std::size_t>(section)];
    return QVariant();
}

// Both parts are needed: the first locks the line edit, the flag stops applyTableChoice() and
// double-clicks in the table.
void FFWithLookup::setReadOnly(bool value) {
    setEditorReadOnly(value);
    readOnly = value;
}

bool FFWithLookup::requiresListChoice() const {
    return true;
}

QString FFWithLookup::infoHtmlForRow(int) {
    return QString();
}

QVariant FFWithLookup::choiceDecoration(int, int) const {
    return QVariant();
}

// The table counts as this field's while it shows this field's proxy; once another model is set,
// the answer is false.
bool FFWithLookup::tableIsOurs() const {
    return lookupTable && mProxy && lookupTable->model() == mProxy && mProxy->sourceModel() == this;
}

// Returns a row of this model, as applyChoice() expects, not the row seen in the sorted table; -1
// when there is none.
int FFWithLookup::currentTableRow() const {
    if (!tableIsOurs() || !lookupTable->selectionModel())
        return -1;
    const QModelIndex current = lookupTable->selectionModel()->currentIndex();
    if (!current.isValid())
        return -1;
    return mProxy->mapToSource(current).row();
}

// Goes from row to record to rank, and gives -1 for a row without a record or a record that was
// not ranked.
int FFWithLookup::sortRank(int row) const {
    const int64_t record = recordIndexOfRow(row);
    if (record < 0 || static_cast<uint64_t>(record) >= mRanks.size())
        return -1;
    return mRanks[static_cast<std::size_t>(record)];
}

// Has to run on the unfiltered choices, since a record that is not among the rows gets no rank.
void FFWithLookup::rankChoices() {
    const int count = choiceCount();
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        texts.push_back(toQString(choiceText(row, 0)));
    // One sort key per text, made once; naturalCompare only where two keys
    // cannot tell their texts apart.
    const std::vector<int> order = naturalOrder(texts);
    mRanks.assign(static_cast<std::size_t>(count), -1);
    // order lists rows by place. For "A10", "A2", "A1" it is 2, 1, 0, so "A1" gets rank 0, "A2"
    // rank 1 and "A10" rank 2.
    for (int place = 0; place < count; ++place) {
        const int64_t record = recordIndexOfRow(order[static_cast<std::size_t>(place)]);
        if (record >= 0 && static_cast<uint64_t>(record) < mRanks.size())
            mRanks[static_cast<std::size_t>(record)] = place;
    }
    // The texts made here are the column-0 display texts of these rows.
    displayCache = std::move(texts);
}

// Takes a row as shown, after sorting. A row out of range, such as -1 from a failed mapping, gives
// an invalid index and leaves the selection alone.
void FFWithLookup::selectTableRow(int tableRow) {
    if (!tableIsOurs() || !lookupTable->selectionModel())
        return;
    const QModelIndex index = mProxy->index(tableRow, 0);
    if (!index.isValid())
        return;
    lookupTable->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    lookupTable->scrollTo(index);
}

void FFWithLookup::bindLookupTable() {
    if (!lookupTable)
        return;
    const int64_t current = findCurrentChoice();
    QItemSelectionModel* oldSelection = lookupTable->selectionModel();
    if (oldSelection)
        QObject::disconnect(oldSelection, &QItemSelectionModel::selectionChanged, nullptr, nullptr);
    // Null receivers drop all connections of this signal, so the field that had the table before
    // no longer reacts, and binding the same field again does not connect twice.
    QObject::disconnect(lookupTable, &QAbstractItemView::doubleClicked, nullptr, nullptr);
    // The empty filter brings back the full list, which rankChoices() needs next.
    rebuildChoices(ustring());
    rankChoices();
    prepareFilter();
    // One proxy per field, reused by every attachment.
    if (!mProxy) {
        auto* proxy = new NumericSortFilterProxyModel(this);
        proxy->setSourceModel(this);
        // Re-sorts by itself when typing changes the rows of the source.
        proxy->setDynamicSortFilter(true);
        proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
        mProxy = proxy;
    }
    lookupTable->setModel(mProxy);
    // The view does not free the selection model of its previous model.
    if (oldSelection && oldSelection != lookupTable->selectionModel())
        oldSelection->deleteLater();
    mProxy->sort(0, Qt::AscendingOrder);
    auto* table = qobject_cast<QTableView*>(lookupTable);
    if (table)
        table->sortByColumn(0, Qt::AscendingOrder);
    lookupTable->reset();
    // Must follow setModel(), which gives the view a new selection model when the model changes.
    connect(lookupTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FFWithLookup::on_table_selectionChanged);
    connect(lookupTable, &QAbstractItemView::doubleClicked, this,
            &FFWithLookup::on_table_doubleClicked);
    // Comes after reset(), which would clear the selection. The choice is a source row and has to
    // be mapped to its place in the sorted table.
    if (current >= 0 && current < choiceCount()) {
        const QModelIndex index = mProxy->mapFromSource(this->index(static_cast<int>(current), 0));
        selectTableRow(index.row());
    }
    if (table)
        for (int i = 0;
             i < static_cast<int>(headers.size()) && i < table->horizontalHeader()->count(); ++i)
            table->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Stretch);
}

void FFWithLookup::applyTableChoice() {
    // A table that another field has taken says nothing about this field's
    // choice: nothing is written then.
    if (readOnly || !tableIsOurs())
        return;
    // Passes -1 when no row is current; applyChoice() has to cope with that, as FFUserWithLookup
    // does by storing the typed text.
    applyChoice(currentTableRow());
}

// The choice is read before the table is given up, because applyTableChoice() does nothing once
// the table is no longer this field's. The qualified call avoids the override here, which would
// attach the choices again.
void FFWithLookup::commitEdit() {
    applyTableChoice();
    if (tableIsOurs())
        FormField::bindLookupTable();
    showValidity();
}

// Fails in just one case: a list choice is required, the text is not blank and no row is current.
// Blank text passes here.
bool FFWithLookup::isInputValid() {
    const bool valid = !requiresListChoice() || currentTableRow() >= 0 || !edit ||
                       edit->text().trimmed().isEmpty();
    if (!valid)
        message = localised_qstring("Please choose one of the listed values.", "lookup");
    return valid;
}

// Unlike commitEdit(), this leaves the table attached and does not refresh the validity display.
bool FFWithLookup::commitAndAccept() {
    applyTableChoice();
    return true;
}

void FFWithLookup::activate() {
    bindLookupTable();
}

bool FFWithLookup::handleKeyPress(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return FFLineEdit::handleKeyPress(event);
    // True marks the key as handled, so the arrows do not reach the line edit even when there is
    // no table to move in.
    if (!tableIsOurs() || !lookupTable->selectionModel())
        return true;
    const int count = mProxy->rowCount();
    const QModelIndex current = lookupTable->selectionModel()->currentIndex();
    if (current.isValid()) {
        // Movement stops at the first and last row instead of wrapping round.
        const int row = current.row() + (key == Qt::Key_Up ? -1 : 1);
        if (row >= 0 && row < count)
            selectTableRow(row);
    } else if (count > 0) {
        // With no current row, Down starts at the top and Up at the bottom: row 2 of three.
        selectTableRow(key == Qt::Key_Up ? count - 1 : 0);
    }
    return true;
}

void FFWithLookup::on_editField_textEdited(QString in_text) {
    const ustring filter = toUstring(in_text.trimmed());
    rebuildChoices(filter);
    if (!tableIsOurs() || !lookupTable->selectionModel())
        return;
    // A filter that leaves one choice selects it, so a commit takes it without an arrow key. An
    // emptied filter clears the current row too, so a commit does not store the earlier choice.
    if (!filter.empty() && choiceCount() == 1)
        selectTableRow(0);
    else if (filter.empty())
        lookupTable->selectionModel()->clear();
}

// Writes nothing itself; the clicked row stays current for applyTableChoice() to read.
void FFWithLookup::on_table_doubleClicked(QModelIndex) {
    if (!readOnly)
        emit tabKeyPressed(this, false);
}
