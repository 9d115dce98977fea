/*
 * Turns the boxes of a page into a table of lengths, one row per box, in a chosen unit and either
 * absolute or relative to a reference box. fillBoxTable reads the boxes from the page message and
 * loads the model; views then pull texts through data, which takes a value from cellValue and
 * formats it with the column's decimals. Those decimals are cached: every change marks them stale
 * and the next request recomputes them. setUnit and setRelative signal nothing, so rows already on
 * show need reset afterwards. The delegate draws the box's name above the value in the first
 * column.
 */
#include "pdfInspector/BoxTableModel.h"

#include "pdfInspector/InspectorTexts.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/record/umessage.h"
#include "utils/string/UstringQt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The number as formatLength prints it, without unit and sign.
ustring numberText(double value, int decimals) {
    ustring text;
    text.assign_double(value, decimals);
    return text;
}

} // namespace

BoxTableModel::BoxTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // The order has to match the column constants cellValue switches on. The texts are looked up
    // once, when the model is made.
    static const char* const kHeaders[kColumnCount] = {"Left", "Right",  "Bottom",
                                                       "Top",  "Height", "Width"};
    for (int c = 0; c < kColumnCount; ++c)
        mHeaders[c] = inspectorText(kHeaders[c]);
}

void BoxTableModel::addBox(double x, double y, double width, double height, const QString& name) {
    // A new value may change the decimals of every row: views start over.
    beginResetModel();
    mRows.push_back(BoxRow{name, x, y, width, height});
    // Marked before endResetModel, because views may ask for texts as soon as that signals.
    mDecimalsStale = true;
    endResetModel();
}

void BoxTableModel::clearRows() {
    beginResetModel();
    mRows.clear();
    mDecimalsStale = true;
    endResetModel();
}

// Mind the argument order: top, left, bottom, right. The reference edges are in points like the
// rows, and no view is told of the change.
void BoxTableModel::setRelative(bool relative, double top, double left, double bottom,
                                double right) {
    mRelative = relative;
    mRefTop = top;
    mRefLeft = left;
    mRefBottom = bottom;
    mRefRight = right;
    mDecimalsStale = true;
}

void BoxTableModel::setUnit(int unitIndex) {
    mUnit = UUnits(int32_t(unitIndex)).unit();
    mDecimalsStale = true;
}

void BoxTableModel::reset() {
    beginResetModel();
    mDecimalsStale = true;
    endResetModel();
}

// The pointer goes into mRows, so it holds only until rows are next added or cleared. A row out of
// range gives null.
const BoxRow* BoxTableModel::boxAt(int row) const {
    return row >= 0 && row < mRows.size() ? &mRows[row] : nullptr;
}

// Relative edges are signed so that positive means outside the reference: with a reference left of
// 10 and a row left of 4 the result is 6, while a right edge of 590 against 600 gives -10. That is
// why left and bottom subtract the other way round from right and top. Height and width ignore the
// reference.
double BoxTableModel::cellValue(const BoxRow& row, int column) const {
    switch (column) {
    case kLeft:
        return mRelative ? mRefLeft - row.left() : row.left();
    case kRight:
        return mRelative ? row.right() - mRefRight : row.right();
    case kBottom:
        return mRelative ? mRefBottom - row.bottom() : row.bottom();
    case kTop:
        return mRelative ? row.top() - mRefTop : row.top();
    case kHeight:
        return row.height;
    case kWidth:
        return row.width;
    default:
        return 0;
    }
}

QString BoxTableModel::formatLength(int decimals, double points, bool edge) const {
    const UUnitsLocalised units{int32_t(mUnit)};
    const double value = units.from_points(points);
    // A value that is not finite shows as a dash with no unit; updateDecimals leaves such values
    // out as well.
    if (!std::isfinite(value))
        return QStringLiteral("\u2013");
    ustring number;
    const bool nonZero = number.assign_double(value, decimals);
    QString text = toQString(number) + toQString(units.short_name());
    // The plus marks an edge lying outside the reference. It also depends on what assign_double
    // returned, not on the value alone; sizes pass edge as false and never get it.
    if (mRelative && edge && nonZero && value > 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

// Finds, for each column on its own, the decimals at which different values also read differently,
// starting from the unit's usual number and going no further than kMaxDecimals. It is const
// because it runs on demand from decimals and writes only the cache.
void BoxTableModel::updateDecimals() const {
    const UUnits units{int32_t(mUnit)};
    std::vector<double> values;
    values.reserve(std::size_t(mRows.size()));
    for (int column = 0; column < kColumnCount; ++column) {
        int decimals = units.decimals();
        // The values as the column shows them, in the unit: two rows whose
        // point values differ but convert to one number need no more
        // decimals, and a non-finite value never reads like another.
        values.clear();
        for (const BoxRow& row : mRows) {
            const double value = units.from_points(cellValue(row, column));
            if (std::isfinite(value))
                values.push_back(value);
        }
        std::sort(values.begin(), values.end());
        // Printing rounds monotonically, so values that read the same stand
        // together once sorted: each pass counts the pairs of rows with
        // different values and one text, and adds one decimal per pair.
        while (values.size() >= 2 && values.front() != values.back() && decimals < kMaxDecimals) {
            // For example 10.001, 10.002 and 10.004 at two decimals all read 10.00: three rows
            // make 3 * 2 / 2 = 3 pairs, none equal, so the next pass tries five decimals, if the
            // maximum allows.
            uint64_t collisions = 0;
            std::size_t begin = 0;
            while (begin < values.size()) {
                const ustring text = numberText(values[begin], decimals);
                std::size_t end = begin + 1;
                while (end < values.size() && numberText(values[end], decimals) == text)
                    ++end;
                // Pairs within the run less the pairs of equal values.
                const uint64_t rows = end - begin;
                uint64_t equalPairs = 0;
                // Equal values are neighbours after the sort. A stretch of n gives n * (n - 1) / 2
                // pairs that no number of decimals could tell apart, so counting them would add
                // digits for nothing.
                for (std::size_t i = begin; i < end;) {
                    std::size_t j = i + 1;
                    while (j < end && values[j] == values[i])
                        ++j;
                    equalPairs += uint64_t(j - i) * (j - i - 1) / 2;
                    i = j;
                }
                collisions += rows * (rows - 1) / 2 - equalPairs;
                begin = end;
            }
            if (collisions == 0)
                break;
            // The limit is applied in 64 bits, before narrowing to int, since the pair count grows
            // with the square of the rows. A pass that gets here adds at least one decimal, so the
            // loop ends.
            decimals = int(std::min<uint64_t>(uint64_t(kMaxDecimals), decimals + collisions));
        }
        mDecimals[column] = decimals;
    }
    mDecimalsStale = false;
}

int BoxTableModel::decimals(int column) const {
    if (mDecimalsStale)
        updateDecimals();
    return column >= 0 && column < kColumnCount ? mDecimals[column] : 0;
}

int BoxTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : mRows.size();
}

int BoxTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant BoxTableModel::data(const QModelIndex& index, int role) const {
    const BoxRow* row = index.isValid() ? boxAt(index.row()) : nullptr;
    if (!row || index.column() < 0 || index.column() >= kColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole) {
        const int column = index.column();
        // The four edge columns come before height and width, so this comparison tells
        // formatLength which values may carry a plus.
        return formatLength(decimals(column), cellValue(*row, column), column <= kTop);
    }
    // The name is given for every column; the delegate is what limits it to the first.
    if (role == Qt::UserRole)
        return row->name;
    return QVariant();
}

QVariant BoxTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < kColumnCount)
        return mHeaders[section];
    return QVariant();
}

namespace {

// Where the delegate writes a box's name: the value's text rectangle less
// two pixels on either side.
QRect nameRect(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
        .adjusted(2, 0, -2, 0);
}

QFont boldFont(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

} // namespace

void TableBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The style puts the value at the bottom of the cell, which leaves the top free for the name
    // drawn below.
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignBottom;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QVariant name = index.data(Qt::UserRole);
    if (index.column() != 0 || name.type() != QVariant::String)
        return;
    QPalette::ColorGroup group = QPalette::Disabled;
    if (opt.state & QStyle::State_Enabled)
        group = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    const QRect text = nameRect(opt);
    // The painter is shared with the cells drawn next, so the bold font and the pen must not
    // outlast this one.
    painter->save();
    painter->setFont(boldFont(opt.font));
    painter->setPen(opt.palette.color(group, role));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, name.toString());
    painter->restore();
}

void setUpBoxTable(QTableView& view) {
    // Neither setter takes ownership, so the view is made the parent and deletes both objects with
    // itself.
    view.setItemDelegate(new TableBoxDelegate(&view));
    view.setModel(new BoxTableModel(&view));
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each row shows its box's name above the left value: room for two
    // lines of text (the bold name and the value) at least.
    QHeaderView* rows = view.verticalHeader();
    QFont bold = view.font();
    bold.setBold(true);
    // With a bold height of 17 and a normal one of 16 this gives 37, which replaces a smaller
    // default height. The fonts are measured at this call.
    const int twoLines = QFontMetrics(bold).height() + view.fontMetrics().height() + 4;
    rows->setDefaultSectionSize(std::max(rows->defaultSectionSize(), twoLines));
    // Each column as wide as its header and values (not a fixed default
    // that six times over is wider than the pane), the last one taking the
    // rest of the pane.
    QHeaderView* columns = view.horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::ResizeToContents);
    columns->setStretchLastSection(true);
}

QSize TableBoxDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant name = index.data(Qt::UserRole);
    if (index.column() != 0 || name.type() != QVariant::String)
        return size;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // nameRect measures inside opt.rect, so the rectangle must have the hinted size before the
    // margins can be taken from it.
    opt.rect = QRect(QPoint(0, 0), size);
    // What the cell's width leaves beside the name's rectangle, then the name.
    const int around = size.width() - nameRect(opt).width();
    const int named = QFontMetrics(boldFont(opt.font)).horizontalAdvance(name.toString());
    // The base hint knows only the value. If it is 50 wide and the name's rectangle 42, 8 lie
    // around it, and a name of 60 widens the cell to 68.
    size.setWidth(std::max(size.width(), around + named));
    return size;
}

// ------------------------------------------------------------ page boxes

const char* pageBoxKey(int box) {
    static const char* const kKeys[kPageBoxCount] = {"mediaBox", "cropBox", "artBox", "trimBox",
                                                     "bleedBox"};
    return box >= 0 && box < kPageBoxCount ? kKeys[box] : "";
}

QString pageBoxName(int box) {
    static const char* const kNames[kPageBoxCount] = {"Media Box", "Crop Box", "Art Box",
                                                      "Trim Box", "Bleed Box"};
    return box >= 0 && box < kPageBoxCount ? inspectorText(kNames[box]) : QString();
}

namespace {

// Four finite numbers x, y, width, height of the box; false otherwise.
bool readBox(const umessage& page, const char* key, std::array<double, 4>& out) {
    // Read into a local first, so a box that fails halfway leaves the caller's numbers untouched.
    std::array<double, 4> numbers{};
    for (uint64_t i = 0; i < 4; ++i)
        if (!page.get_double(ustring(key), i, numbers[i]) || !std::isfinite(numbers[i]))
            return false;
    out = numbers;
    return true;
}

} // namespace

// Without a readable media box the result stays invalid and nothing else is read. A missing crop
// box takes the media box's numbers and any other missing box the crop box's, so the crop box must
// be settled before the loop. The present flags still tell boxes that were read from those filled
// in.
PageBoxes readPageBoxes(const umessage& page) {
    PageBoxes boxes;
    if (!readBox(page, pageBoxKey(kMediaBox), boxes.numbers[kMediaBox]))
        return boxes;
    boxes.valid = true;
    boxes.present[kMediaBox] = true;
    boxes.present[kCropBox] = readBox(page, pageBoxKey(kCropBox), boxes.numbers[kCropBox]);
    if (!boxes.present[kCropBox])
        boxes.numbers[kCropBox] = boxes.numbers[kMediaBox];
    for (int box = kArtBox; box < kPageBoxCount; ++box) {
        boxes.present[box] = readBox(page, pageBoxKey(box), boxes.numbers[box]);
        if (!boxes.present[box])
            boxes.numbers[box] = boxes.numbers[kCropBox];
    }
    return boxes;
}

QVector<BoundsChoice> boundsChoices(const umessage* page) {
    QVector<BoundsChoice> choices;
    if (!page)
        return choices;
    std::array<double, 4> numbers{};
    if (!readBox(*page, pageBoxKey(kMediaBox), numbers))
        return choices;
    static const char* const kTexts[kPageBoxCount] = {
        "Relative to Media Box", "Relative to Crop Box", "Relative to Art Box",
        "Relative to Trim Box", "Relative to Bleed Box"};
    // The media box is known to be readable here; the others are offered only when the page has
    // them. The data value carries the box number, which fillBoxTable takes back out.
    for (int box = kMediaBox; box < kPageBoxCount; ++box)
        if (box == kMediaBox || readBox(*page, pageBoxKey(box), numbers))
            choices.push_back({inspectorText(kTexts[box]), kFirstBoundsChoiceData + box});
    return choices;
}

void fillBoxTable(BoxTableModel& model, const umessage* page, int reference, int unit) {
    model.clearRows();
    model.setUnit(unit);
    model.setRelative(false);
    if (!page)
        return;
    const PageBoxes boxes = readPageBoxes(*page);
    if (!boxes.valid) {
        model.reset();
        return;
    }
    // A reference outside the range of boxes is not an error: the table then stays absolute.
    const int refBox = reference - kFirstBoundsChoiceData;
    if (refBox >= 0 && refBox < kPageBoxCount) {
        // The numbers are usable even for a reference box the page lacks, thanks to the fallback
        // in readPageBoxes. The reference box's own row, when shown, reads zero on all four edges.
        const auto& n = boxes.numbers[refBox];
        const BoxRow ref{QString(), n[0], n[1], n[2], n[3]};
        model.setRelative(true, ref.top(), ref.left(), ref.bottom(), ref.right());
    }
    for (int box = kMediaBox; box < kPageBoxCount; ++box) {
        if (!boxes.present[box])
            continue;
        const auto& n = boxes.numbers[box];
        model.addBox(n[0], n[1], n[2], n[3], pageBoxName(box));
    }
    model.reset();
}

// Scales by the box's size and moves to its lower left corner. The sizes go in without sign, so a
// negative width or height does not mirror the placement.
tsu::Matrix2D boxPlacement(const BoxRow& row) {
    return tsu::Matrix2D(std::fabs(row.width), 0, 0, std::fabs(row.height), row.left(),
                         row.bottom());
}
