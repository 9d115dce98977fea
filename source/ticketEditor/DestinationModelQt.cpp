/*
 * Shows the destinations of a LookupTicketModel as table rows, with a heading row for each group
 * when there are several, and formats their sizes. Nothing is cached per cell: data asks
 * destinationAtRow for the row's record, then finds the matching BDestination by the record's
 * identifier. Edits arrive in setData as check states and either write the exported flag or switch
 * the current group. The free functions at the end build localised size texts and split strings.
 */
#include "ticketEditor/DestinationModelQt.h"

#include "ticketEditor/InfoPages.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/ModifierKeys.h"

#include <QBrush>
#include <QColor>

namespace {

ustring lookupTemplate(const char* key) {
    return ustring_load(ustring(key), "lookup");
}

// The preference is asked for on each call, so a size text follows the setting as it is when the
// text is made.
UUnitsLocalised userUnits() {
    return UUnitsLocalised(TSPreferences::read("UserUnits"));
}

// Returning the static by reference lets setAltKeyQuery and altKeyHeld share one query, which is
// constructed at first use.
std::function<bool()>& altKeyQuery() {
    static std::function<bool()> query;
    return query;
}

// Without a query set, the real keyboard is asked.
bool altKeyHeld() {
    return altKeyQuery() ? altKeyQuery()() : isAltKeyDown();
}

} // namespace

void DestinationModelQt::setAltKeyQuery(std::function<bool()> query) {
    altKeyQuery() = std::move(query);
}

DestinationModelQt::DestinationModelQt(QObject* parent, LookupTicketModel* model,
                                       const QFont& listFont)
    : QAbstractTableModel(parent), mModel(model), mBoldFont(listFont) {
    // The order must match the column constants, because headerData picks a title by its section
    // number.
    static const char* const titles[kColumnCount] = {"Active", "Destination", "Height",
                                                     "Width",  "Group",       "Exported"};
    for (int i = 0; i < kColumnCount; ++i)
        mTitles[i] = localised_qstring(titles[i], "lookup");
    // mBoldFont began as a copy of the list's font, so group headings differ from the other rows
    // in weight only.
    mBoldFont.setWeight(QFont::Bold);
}

int DestinationModelQt::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

int DestinationModelQt::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() || mModel == nullptr ? 0 : mModel->rowCount();
}

QVariant DestinationModelQt::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return mTitles[section];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignJustify | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags DestinationModelQt::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags; // the root is no cell
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Both columns are checkable in every row, but data returns a check state for Active only in
    // heading rows and for Exported only in destination rows, so no other cell shows a box.
    if (index.column() == kActive || index.column() == kExported)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant DestinationModelQt::data(const QModelIndex& index, int role) const {
    // Views ask for many roles per cell; those not served here leave before the row is looked up.
    if (mModel == nullptr || !index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::FontRole && role != Qt::BackgroundRole &&
         role != Qt::CheckStateRole))
        return QVariant();
    bool header = false;
    int group = -1;
    // Fills in header and group as well. Groups count from 0 and are shown from 1, so group 0
    // reads "GROUP 1".
    const std::shared_ptr<umessage> record = mModel->destinationAtRow(index.row(), header, group);
    const int column = index.column();
    if (header) {
        if (column == kDestination && role == Qt::DisplayRole)
            return QStringLiteral("GROUP %1").arg(group + 1);
        if (column == kDestination && role == Qt::FontRole)
            return mBoldFont;
        // The ticks act like radio buttons: only the heading of the current group is checked.
        if (column == kActive && role == Qt::CheckStateRole)
            return group == mModel->currentGroup() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (!record)
        return QVariant();
    const ustring identifier = ticketvalues::stringAt(*record, "identifier");
    // Answered before the BDestination is looked up and without regard to the column, so a
    // duplicate is tinted across its whole row even when no BDestination is found for it.
    if (role == Qt::BackgroundRole) {
        if (mModel->isDuplicateDestination(identifier))
            return QBrush(QColor(255, 190, 190));
        return QVariant();
    }
    const std::shared_ptr<BDestination> destination = mModel->findDestination(identifier);
    if (!destination)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case kDestination: {
            // The blanks indent the name below its group heading. A publication "Daily" of the
            // publisher "North" gives "   Daily, North".
            ustring name("   ");
            if (destination->publication())
                name += destination->publication()->name + ", " +
                        (destination->publisher() ? destination->publisher()->name : ustring());
            else if (destination->publisher())
                name += destination->publisher()->name;
            else
                name += lookupTemplate("Unspecified");
            return toQString(name);
        }
        case kHeight:
        case kWidth: {
            double smallestWidth = 0, smallestDepth = 0, xFloat = 0, yFloat = 0;
            // Supplies both dimensions at once. Height then takes the depth, the y float and the
            // top and bottom bleeds; width takes the x float and the left and right ones. Without
            // a result the cell stays empty.
            if (!mModel->groupSizeAndOffset(destination->message().get(), smallestWidth,
                                            smallestDepth, xFloat, yFloat))
                return QString();
            if (column == kHeight)
                return sizeText(smallestDepth, yFloat, destination->bleedTop(),
                                destination->bleedBottom());
            return sizeText(smallestWidth, xFloat, destination->bleedLeft(),
                            destination->bleedRight());
        }
        case kGroup:
            return QStringLiteral("%1").arg(group + 1);
        default:
            return QVariant();
        }
    }
    if (role == Qt::CheckStateRole && column == kExported)
        return destination->isExported() ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool DestinationModelQt::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || mModel == nullptr || !index.isValid())
        return true;
    const bool checked = value.toInt() == Qt::Checked;
    if (index.column() == kExported) {
        // A plain click changes the clicked row; with Alt held, the new state goes to every
        // destination.
        if (!altKeyHeld()) {
            bool header = false;
            int group = -1;
            setExported(index.row(), mModel->destinationAtRow(index.row(), header, group), checked);
            return true;
        }
        // Every destination, walked through the groups in row order.
        const TicketModel::Groups& groups = mModel->groups();
        // A single group has no heading row, so the count must skip headings only from two groups
        // on. Groups {4, 7} and {2} put headings at rows 0 and 3 and destinations at 1, 2 and 4;
        // {4, 7} alone uses rows 0 and 1.
        const bool headers = groups.size() >= 2;
        int row = 0;
        for (const std::vector<int>& members : groups) {
            if (headers)
                ++row;
            for (int member : members) {
                std::shared_ptr<umessage> destination;
                if (mModel->ticket() != nullptr && member >= 0)
                    destination = mModel->ticket()->destination(uint64_t(member));
                // The row advances even when the member has no record, which setExported ignores,
                // so that the following rows keep their numbers.
                setExported(row++, destination, checked);
            }
            if (!headers)
                break;
        }
    } else if (index.column() == kActive && checked) {
        bool header = false;
        int group = -1;
        mModel->destinationAtRow(index.row(), header, group);
        if (group >= 0) {
            // The switch alters more than the clicked cell: the old heading must lose its tick
            // too. The reset makes the view read everything again.
            beginResetModel();
            mModel->setCurrentGroup(group);
            endResetModel();
        }
    }
    return true;
}

void DestinationModelQt::setExported(int row, const std::shared_ptr<umessage>& record,
                                     bool exported) {
    if (!record)
        return;
    const std::shared_ptr<BDestination> destination =
        mModel->findDestination(ticketvalues::stringAt(*record, "identifier"));
    // Erased first, so that the new value replaces the old one instead of joining it.
    record->erase("exported");
    record->append<bool>("exported", umessage_details::type_bool, exported);
    notifyRowChanged(row);
    // Sent after the record is written, so listeners find the new flag there. A record without a
    // BDestination is still changed, but unannounced.
    if (destination)
        emit exportedFlagToggled(destination);
}

void DestinationModelQt::notifyRowChanged(int row) {
    // The empty role list tells views that any role may have changed.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1), {});
}

QString sizeText(double value, double floatValue, double bleedA, double bleedB) {
    // Written as a negation so that NaN gives an empty text as well as zero and negative values.
    if (!(value > 0))
        return QString();
    const UUnitsLocalised units = userUnits();
    ustring floatText;
    // A float takes precedence: when there is one to show, the bleeds are left out of the text.
    if (units.formatWithShortName(floatText, floatValue))
        return toQString(
            fillTemplate(lookupTemplate("%1 with %2 float"), {units.to_text(value), floatText}));
    // Bleeds of 3 and 5 are both named, 3 and 3 are named once by the next case, and 0 and 0 fall
    // through to the plain size.
    if (bleedA != bleedB)
        return toQString(
            fillTemplate(lookupTemplate("%1 + %2/%3 bleed"),
                         {units.to_text(value), units.to_text(bleedA), units.to_text(bleedB)}));
    if (bleedA > 0)
        return toQString(fillTemplate(lookupTemplate("%1 + %2 bleed"),
                                      {units.to_text(value), units.to_text(bleedA)}));
    return toQString(units.to_text(value));
}

QString sizeLimitText(bool fixed, double value, double bleedA, double bleedB, bool hasLimit,
                      double limit) {
    const UUnitsLocalised units = userUnits();
    ustring base;
    // A fixed size wins over a limit, and without either the text is "Any".
    if (fixed)
        base = units.to_text(value);
    else if (hasLimit)
        base = fillTemplate(lookupTemplate("Up to %1"), {units.to_text(limit)});
    else
        base = lookupTemplate("Any");
    // The finished base becomes %1 of the bleed text, so a limit of 200 with bleeds of 3 and 3
    // reads like "Up to 200 + 3 bleed", with the units added by the formatter.
    if (bleedA != 0 || bleedB != 0) {
        ustring a, b;
        units.formatWithShortName(a, bleedA);
        units.formatWithShortName(b, bleedB);
        if (bleedA != bleedB)
            base = fillTemplate(lookupTemplate("%1 + %2/%3 bleed"), {base, a, b});
        else
            base = fillTemplate(lookupTemplate("%1 + %2 bleed"), {base, a});
    }
    return toQString(base);
}

std::vector<std::u16string> splitWords(const std::u16string& text,
                                       bool (*isSeparator)(char16_t unit)) {
    std::vector<std::u16string> words;
    std::size_t start = 0;
    // Runs one step past the last unit so that the end of the text closes the last word; the size
    // test comes first and keeps isSeparator from being asked there. With a comma as separator,
    // "ab,,c" gives "ab" at i = 2, nothing at 3 and "c" at 5. Empty text gives no words.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            if (i > start)
                words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}
