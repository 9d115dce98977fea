/*
 * Lists the images of a structure record as a flat table and defines how its columns sort.
 * setStructure computes a row per image item up front, while data() only formats the stored values
 * and produces the icons, for which it still needs the structure. The proxy compares the display
 * texts or, for the resolution, the number that data() hands out under SortRole.
 */
#include "pdfInspector/ImageTableModel.h"

#include "app/ColourSpaceName.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"
#include "widgets/NaturalCompare.h"

#include <algorithm>

using namespace umessage_details;

ImageTableModel::ImageTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // The order fixes the meaning of the column numbers in data() and lessThan().
    static const char* const headers[] = {"Image", "DPI", "Weight", "Comp", "Colour Space"};
    for (int i = 0; i < 5; ++i)
        mHeaders[i] = inspectorText(headers[i]);
}

// Rows and structure change together inside the reset, so a view never pairs old rows with a new
// structure.
void ImageTableModel::setStructure(std::shared_ptr<const umessage> structure) {
    beginResetModel();
    mRows.clear();
    mStructure = std::move(structure);
    if (mStructure) {
        const umessage& root = *mStructure;
        forEachPageItem(root, [&](uint64_t, const AnalysisPageItem& item) {
            if (!item.isImage())
                return;
            ImageTableRow row;
            row.item = item;
            row.name = toQString(item.displayName());
            const uint64_t placements = item.placementCount();
            // An image placed three times keeps one row, with " (x3)" after its name.
            if (placements > 1)
                row.name += QStringLiteral(" (x%1)").arg(placements);
            // An absent resolution is INT_MAX, so the minimum of 300 and absent is 300; the result
            // is absent only when both are.
            row.resolution = std::min(item.verticalResolution(), item.horizontalResolution());
            row.mask = item.isMask();
            row.inkWeight = item.inkWeight();
            ustring filter;
            const umessage* record = item.record();
            if (record->contains("filters", type_string, 0) &&
                record->get_string("filters", 0, filter))
                row.compression = toQString(filterShortName(filter));
            else
                row.compression = QStringLiteral("-");
            row.colourSpace = item.colourSpace(root);
            row.colourSpaceName = toQString(colourSpaceName(root, row.colourSpace));
            mRows.push_back(std::move(row));
        });
    }
    endResetModel();
}

// Copies the row out and leaves out untouched when it returns false. The number is a row of this
// model, so one from a sorted view must be mapped through the proxy first.
bool ImageTableModel::rowAt(int row, ImageTableRow& out) const {
    if (row < 0 || row >= static_cast<int>(mRows.size()))
        return false;
    out = mRows[static_cast<std::size_t>(row)];
    return true;
}

int ImageTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || parent.column() > 0)
        return 0;
    return static_cast<int>(mRows.size());
}

int ImageTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant ImageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 4)
        return QVariant();
    return mHeaders[section];
}

QVariant ImageTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(mRows.size()) ||
        !mStructure)
        return QVariant();
    const ImageTableRow& row = mRows[static_cast<std::size_t>(index.row())];
    if (role == SortRole && index.column() == 1)
        return row.resolution; // absent: INT_MAX, after every number
    if (role == Qt::DecorationRole && index.column() == 0) {
        // A mask has its icon made from the item's fill colour instead of an image colour space.
        if (row.mask)
            return maskColourImage(*mStructure, row.item.fill(*mStructure));
        return row.colourSpace.empty() ? transparentResourceImage()
                                       : colourSpaceImage(*mStructure, row.colourSpace);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return row.name;
    case 1:
        // This column yields a text when the resolution is absent and a number otherwise, which is
        // why sorting uses SortRole instead.
        if (row.resolution == AnalysisPageItem::kNoResolution)
            return resolutionText(row.resolution);
        return row.resolution;
    case 2:
        // Covers zero as well as the default of -1.
        if (row.inkWeight < 1)
            return QStringLiteral("-");
        // Only %1 is replaced and the last percent sign stays, so 45 becomes "45%".
        return QStringLiteral("%1%").arg(row.inkWeight);
    case 3:
        return row.compression;
    case 4:
        return row.colourSpaceName;
    default:
        return QVariant();
    }
}

bool ImageTableSortFilterProxyModel::lessThan(const QModelIndex& left,
                                              const QModelIndex& right) const {
    const int column = left.column();
    // Weights are compared as texts too; natural order puts "9%" before "10%", where a plain text
    // comparison would reverse them.
    if (column == 0 || column == 2)
        return naturalCompare(left.data(Qt::DisplayRole).toString(),
                              right.data(Qt::DisplayRole).toString()) < 0;
    if (column == 1)
        return left.data(ImageTableModel::SortRole).toInt() <
               right.data(ImageTableModel::SortRole).toInt();
    return QSortFilterProxyModel::lessThan(left, right);
}
