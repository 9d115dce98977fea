/*
 * Presents a list of publication records, held by reference, as a three-column table that can be
 * filtered, sorted and ticked. A displayed row is an index into mDisplayed, which gives a position
 * in the list and in the two name caches, so all of these have to agree. A sort reorders the list,
 * then refreshes the caches, then runs the filter again. The aboutToChange and hasChanged signals
 * frame a sort, so that a listener can save and restore what the model reset loses.
 */
#include "setupWizard/TSPublicationsTableModel.h"

#include "utils/string/CollationKey.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cwchar>
#include <numeric>

namespace {

constexpr int kColumns = 3;
constexpr int kIncludeColumn = 2;

} // namespace

// The list is kept by reference and has to outlive the model. Records must not be added or removed
// behind its back, since mDisplayed and the name caches are built for the list's present size and
// order.
TSPublicationsTableModel::TSPublicationsTableModel(
    std::vector<DBPublisherPublication>& publications, QObject* parent)
    : QAbstractTableModel(parent), mPublications(publications) {
    cacheNames();
    mDisplayed.resize(mPublications.size());
    std::iota(mDisplayed.begin(), mDisplayed.end(), 0);
}

void TSPublicationsTableModel::cacheNames() {
    mPublicationNames.clear();
    mPublisherNames.clear();
    mPublicationNames.reserve(mPublications.size());
    mPublisherNames.reserve(mPublications.size());
    for (const DBPublisherPublication& record : mPublications) {
        mPublicationNames.push_back(toQString(record.publicationName));
        mPublisherNames.push_back(toQString(record.publisherName));
    }
}

int TSPublicationsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mDisplayed.size());
}

int TSPublicationsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// The pointer leads into the caller's list and goes stale when a sort replaces the records. With
// mDisplayed holding 2 and 5, row 1 gives the record at position 5.
DBPublisherPublication* TSPublicationsTableModel::recordAt(int row) {
    if (row < 0 || size_t(row) >= mDisplayed.size())
        return nullptr;
    return &mPublications[size_t(mDisplayed[size_t(row)])];
}

QVariant TSPublicationsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(mDisplayed.size()))
        return QVariant();
    const size_t at = size_t(mDisplayed[size_t(index.row())]);
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return mPublicationNames[at];
        if (index.column() == 1)
            return mPublisherNames[at];
    }
    // Column 2 answers only the check state; its display text stays empty, so the cell shows just
    // the box.
    if (role == Qt::CheckStateRole && index.column() == kIncludeColumn)
        return mPublications[at].include ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant TSPublicationsTableModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QVariant();
    if (role == Qt::DisplayRole) {
        static const char* const kHeaders[kColumns] = {"Publication", "Publisher", "Include?"};
        return localised_qstring(kHeaders[section], "Wizard");
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignJustify | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TSPublicationsTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == kIncludeColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TSPublicationsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::CheckStateRole && index.column() == kIncludeColumn) {
        if (DBPublisherPublication* record = recordAt(index.row())) {
            // A partly checked value counts as not included.
            record->include = value.toInt() == Qt::Checked;
            // The empty role list means that all roles may have changed.
            emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kIncludeColumn),
                             {});
        }
    }
    return true;
}

void TSPublicationsTableModel::applyFilter() {
    // Blanks around the words give empty words, which match every record.
    const QStringList words = mFilter.split(QRegularExpression(QStringLiteral("\\s+")));
    beginResetModel();
    mDisplayed.clear();
    for (size_t i = 0; i < mPublications.size(); ++i) {
        // Each word may match either name: "herald north" finds the publication "Herald" of the
        // publisher "Northern Press". An empty filter gives one empty word and so shows the whole
        // list.
        const bool shown = std::all_of(words.begin(), words.end(), [&](const QString& word) {
            return mPublisherNames[i].contains(word, Qt::CaseInsensitive) ||
                   mPublicationNames[i].contains(word, Qt::CaseInsensitive);
        });
        if (shown)
            mDisplayed.push_back(int(i));
    }
    endResetModel();
}

void TSPublicationsTableModel::resetRows() {
    beginResetModel();
    endResetModel();
}

// A column outside 0 to 2 leaves the order alone, but the rows are still rebuilt and both signals
// sent.
void TSPublicationsTableModel::sort(int column, Qt::SortOrder order) {
    emit aboutToChange();
    const bool ascending = order == Qt::AscendingOrder;
    if (column == 0 || column == 1) {
        // The case-folded keys once per record, then collation compares.
        std::vector<std::wstring> keys;
        keys.reserve(mPublications.size());
        for (const DBPublisherPublication& record : mPublications)
            keys.push_back(column == 0 ? nocase_collation_key(record.publicationName)
                                       : nocase_collation_key(record.publisherName));
        // Positions are sorted instead of records, so that keys[a] keeps belonging to record a.
        // Keys "c", "a", "b" give the positions 1, 2, 0 in ascending order.
        std::vector<size_t> positions(mPublications.size());
        std::iota(positions.begin(), positions.end(), size_t(0));
        std::sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            const int r = std::wcscoll(keys[a].c_str(), keys[b].c_str());
            // Both directions compare strictly, as std::sort requires; records with equal keys may
            // end up in any order.
            return ascending ? r < 0 : r > 0;
        });
        std::vector<DBPublisherPublication> sorted;
        sorted.reserve(mPublications.size());
        for (size_t at : positions)
            sorted.push_back(std::move(mPublications[at]));
        mPublications = std::move(sorted);
    } else if (column == kIncludeColumn) {
        std::sort(mPublications.begin(), mPublications.end(),
                  [ascending](const DBPublisherPublication& a, const DBPublisherPublication& b) {
                      return ascending ? (a.include && !b.include) : (!a.include && b.include);
                  });
    }
    // The caches come first, because applyFilter tests the names by position and would otherwise
    // match the old order.
    cacheNames();
    applyFilter();
    emit hasChanged();
}
