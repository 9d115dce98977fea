/*
 * Feeds a Qt table from the controller's visible jobs. A view's request goes from the table model
 * to the controller's entityAt(row), and the job found there is turned into text by columnText or
 * into an icon, tool tip or font by data. The proxy's lessThan gets indexes of the table model, so
 * their rows are the controller's rows too and it can ask the controller directly. The column
 * numbers tie kTitles, columnText, data and lessThan together, so a column that is added or moved
 * must change in all of them. After the controller's visible rows change, resetRows has to run
 * before the views can be relied on.
 */
#include "jobListWindow/DTEntityModels.h"

#include "jobListClient/DTEntity.h"
#include "jobListWindow/TSDovetrackController.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/record/umessage.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/Icons.h"

#include <QFont>
#include <QMimeData>

#include <map>
#include <sstream>

namespace {

// Indexed by column number, so the order must match the cases of columnText. Each word is a key of
// the "dovetrack" string table, not the final title. Entry 0 is a placeholder for the icon column
// and is not looked up.
const char* const kTitles[DTEntityTableModel::kColumns] = {"",
                                                           "Booking#/Name",
                                                           "Advertiser",
                                                           "Destination",
                                                           "Agency Key#/Ref",
                                                           "Pub Date",
                                                           "Section",
                                                           "Style",
                                                           "Size",
                                                           "Height",
                                                           "Width",
                                                           "Brand",
                                                           "Material Deadline",
                                                           "Insertion/Issue #",
                                                           "Output Profile"};

// A null date gives an empty cell, so it never reaches the formatter.
QString dateText(const UDateTime& date) {
    return date.is_null() ? QString() : toQString(date.relative_day_text(UDateTime::kShortDate));
}

// Points in the unit of the preference UserUnits, with its short name.
QString lengthText(double points) {
    ustring unit;
    {
        // The lock is held only to copy the unit's name; the conversion below runs without it.
        TSPreferences::ReadLock prefs;
        unit = prefs->value("UserUnits");
    }
    return toQString(UUnitsLocalised(unit).to_text(points));
}

// Earlier first; a job without a date before every dated one.
bool dateLess(const UDateTime& left, const UDateTime& right) {
    // Two missing dates compare false both ways, so they count as equal. Sorting needs that: if
    // each came before the other, the order would be inconsistent.
    if (left.is_null() || right.is_null())
        return left.is_null() && !right.is_null();
    return left.seconds_between(right) < 0;
}

bool overridable(const DTEntity& job) {
    return job.profileOverridable();
}

} // namespace

// ---- table model ----------------------------------------------------------------------

DTEntityTableModel::DTEntityTableModel(QObject* parent, TSDovetrackController* controller)
    : QAbstractTableModel(parent), mController(controller),
      mWorking(loadIcon(QStringLiteral("working"), 16)),
      mWaiting(loadIcon(QStringLiteral("waiting"), 16)),
      mSent(loadIcon(QStringLiteral("sent"), 16)),
      mReturned(loadIcon(QStringLiteral("returned"), 16)) {}

// In a flat table only the invisible root has rows. A valid parent is a cell, and it must report
// no children.
int DTEntityTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || mController == nullptr ? 0 : mController->visibleRowCount();
}

int DTEntityTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Column 0 shows only an icon and has no title, and a column outside the table gives an empty
// string instead of a read past kTitles.
QString DTEntityTableModel::columnTitle(int column) {
    if (column < 1 || column >= kColumns)
        return QString();
    return localised_qstring(kTitles[column], "dovetrack");
}

// Static, so that the proxy can sort the style column by the very text shown here. Column 0 and
// unknown columns fall to the default and give an empty string.
QString DTEntityTableModel::columnText(const DTEntity& job, int column) {
    switch (column) {
    case 1:
        return toQString(job.bookingName());
    case 2:
        return toQString(job.advertiser());
    case 3:
        return toQString(job.destinationName());
    case 4:
        return toQString(job.agencyKey());
    case 5:
        return dateText(job.pubDate());
    case 6:
        return toQString(job.sectionName());
    case 7:
        // The style's name as the rest of the program shows it.
        return job.style().empty() ? QString() : localised_qstring(job.style(), "styleNames");
    case 8:
        return toQString(job.sizeName());
    case 9:
        // Height and width are kept in points and converted at each request, so a changed unit
        // preference shows as soon as the view asks again.
        return lengthText(job.height());
    case 10:
        return lengthText(job.width());
    case 11:
        return toQString(job.brand());
    case 12:
        return dateText(job.materialDeadline());
    case 13:
        return toQString(job.insertion());
    case 14:
        return toQString(job.outputProfile());
    default:
        return QString();
    }
}

QVariant DTEntityTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || mController == nullptr || index.parent().isValid())
        return QVariant();
    // The controller may have fewer rows than when the view got its index; entityAt then returns
    // null and the cell stays empty.
    const DTEntity* job = mController->entityAt(index.row());
    if (job == nullptr || index.column() < 0 || index.column() >= kColumns)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return column == 0 ? QVariant() : QVariant(columnText(*job, column));
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        // The order decides: a job in progress shows as working even if another test would hold
        // too, and a job that passes none of the three tests counts as sent. The tool tip below
        // must test in the same order, or icon and words would disagree.
        if (job->isInProgress())
            return mWorking;
        if (job->isWaiting())
            return mWaiting;
        if (job->isReturned())
            return mReturned;
        return mSent;
    case Qt::ToolTipRole:
        if (column == 0) {
            const char* status = job->isInProgress() ? "Working"
                                 : job->isWaiting()  ? "Waiting"
                                 : job->isReturned() ? "Returned"
                                                     : "Sent";
            return localised_qstring(status, "dovetrack");
        }
        // Column 14 is the output profile. This tip and the italic font below depend on the same
        // test, so the slanted text always has its explanation.
        if (column == 14 && overridable(*job))
            return localised_qstring("Can be overriden by local check settings", "dovetrack");
        return QVariant();
    case Qt::FontRole:
        if (column == 14 && overridable(*job)) {
            // Only the italic property is set; Qt's standard delegate takes family and size from
            // the view's own font.
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DTEntityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return 0x88;
    return QVariant();
}

// An invalid index, such as the empty area below the rows, stays undraggable.
Qt::ItemFlags DTEntityTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList DTEntityTableModel::mimeTypes() const {
    return {QString::fromLatin1(kTicketMimeType)};
}

QMimeData* DTEntityTableModel::mimeData(const QModelIndexList& indexes) const {
    // Each job once, in the order of the controller's list (the visible
    // rows keep that order).
    std::map<int, const DTEntity*> jobs;
    // A selection holds one index per cell, so two fully selected rows arrive as 30 indexes.
    // emplace ignores a row already in the map, which leaves two jobs, sorted by row number.
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || mController == nullptr)
            continue;
        if (const DTEntity* job = mController->entityAt(index.row()))
            jobs.emplace(index.row(), job);
    }
    umessage record;
    for (const auto& entry : jobs) {
        // A job whose ticket copy holds no message is left out, so the list may be shorter than
        // the selection.
        const WTicketT copy = entry.second->ticketCopy();
        if (copy.message())
            record.append<umessage>("list", umessage_details::type_message, copy.message(), false);
    }
    std::ostringstream out;
    record.write_binary(out);
    const std::string bytes = out.str();
    // The caller takes ownership, as with Qt's own models. The object is returned even when no job
    // was found, with an empty record in it.
    auto* mime = new QMimeData;
    // The length is given explicitly because a binary record may contain zero bytes, at which a
    // plain C string would end.
    mime->setData(QString::fromLatin1(kTicketMimeType),
                  QByteArray(bytes.data(), int(bytes.size())));
    return mime;
}

// The rows live in the controller and have already changed when this is called, so nothing stands
// between the two calls. The pair tells the views and the proxy to drop their state, which
// includes a view's selection.
void DTEntityTableModel::resetRows() {
    beginResetModel();
    endResetModel();
}

// ---- proxy model ----------------------------------------------------------------------

DTEntityProxyModel::DTEntityProxyModel(QObject* parent, TSDovetrackController* controller)
    : QSortFilterProxyModel(parent), mController(controller) {
    // Key column -1 makes the search text match against every column's displayed text, not just
    // one column.
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Affects only the fallback to Qt's own lessThan; the comparisons written out below choose
    // their own case rules.
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

bool DTEntityProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const DTEntity* a = mController != nullptr ? mController->entityAt(left.row()) : nullptr;
    const DTEntity* b = mController != nullptr ? mController->entityAt(right.row()) : nullptr;
    const int column = left.column();
    // Without a controller, or for a row it no longer has, Qt's comparison of the displayed text
    // takes over.
    if (a == nullptr || b == nullptr || column < 0 || column >= DTEntityTableModel::kColumns)
        return QSortFilterProxyModel::lessThan(left, right);
    switch (column) {
    case 0:
        // The icon column has no text to compare, so the job's own rank orders it.
        return a->sortRank() < b->sortRank();
    case 1:
        return a->bookingName().collate_nocase(b->bookingName()) < 0;
    case 2:
        return a->advertiser().collate_nocase(b->advertiser()) < 0;
    case 3:
        return a->destinationName().collate_nocase(b->destinationName()) < 0;
    case 4:
        return a->agencyKey().compare_natural(b->agencyKey()) < 0;
    case 5:
        // The dates come from the controller's store, read once per fetched list, because a sort
        // compares the same rows many times.
        return dateLess(mController->pubDateAt(left.row()), mController->pubDateAt(right.row()));
    case 6:
        return a->sectionName().collate_nocase(b->sectionName()) < 0;
    case 7: {
        // By the style's name as the column shows it, not by its stored word.
        const QByteArray left = DTEntityTableModel::columnText(*a, 7).toUtf8();
        // Inside this block left and right are the texts and hide the index parameters. They pass
        // through UTF-8 because the collation belongs to ustring, not QString.
        const QByteArray right = DTEntityTableModel::columnText(*b, 7).toUtf8();
        return ustring(left.constData(), ustring::size_type(left.size()))
                   .collate_nocase(ustring(right.constData(), ustring::size_type(right.size()))) <
               0;
    }
    case 8:
        return a->sizeName().compare_natural(b->sizeName()) < 0;
    case 9:
        // Compared as numbers in points. As text, "10" would sort before "9".
        return a->height() < b->height();
    case 10:
        return a->width() < b->width();
    case 11:
        return a->brand().collate_nocase(b->brand()) < 0;
    case 12:
        return dateLess(mController->deadlineAt(left.row()), mController->deadlineAt(right.row()));
    case 13:
        return a->insertion().collate_nocase(b->insertion()) < 0;
    case 14:
        return a->outputProfile().collate_nocase(b->outputProfile()) < 0;
    default:
        return QSortFilterProxyModel::lessThan(left, right);
    }
}
