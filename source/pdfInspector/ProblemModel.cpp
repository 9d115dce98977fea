/*
 * Turns an analysis record into a tree of problems, serves it to Qt's item views, and reads from a
 * problem's record what it refers to. Each show call builds a complete new tree under a hidden
 * root and swaps it in through replaceRoot(), so views see one model reset rather than single
 * insertions. Model indexes carry raw item pointers, and the way back up the tree relies on the
 * parent and row fields, which append() and the sorting keep correct. The delegate wraps the text
 * of the rows, and its painting and measuring must use the same text settings. Items keep their
 * records, from which the functions at the end take associations, ink limits and the zoom choice.
 */
#include "pdfInspector/ProblemModel.h"

#include "pdfInspector/ComposedTexts.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"

#include "app/TSApplication.h"
#include "utils/record/umessage.h"
#include "utils/string/StringTableQt.h"

#include <QApplication>
#include <QTreeView>

#include <algorithm>
#include <cmath>

// ------------------------------------------------------------ items

ProblemItem* ProblemItem::append(std::unique_ptr<ProblemItem> child) {
    // The child's row is the size of the list before it is added. The returned pointer stays good
    // when the list grows, because growing moves the owning pointers and not the items themselves.
    child->parent = this;
    child->row = int(children.size());
    children.push_back(std::move(child));
    return children.back().get();
}

namespace {

// Any other value, an empty one included, counts as a note. sortChildren() compares the numbers
// returned here, so their order decides the order of the list.
int severityOf(const ustring& sev) {
    if (sev == "fault")
        return ProblemItem::kFault;
    if (sev == "warn")
        return ProblemItem::kWarning;
    return ProblemItem::kNote;
}

// Stable, so equal severities and keys keep the record's order (and with it
// the order of clicks and of copied text from one run to the next).
void sortChildren(ProblemItem& item, bool byKey) {
    // Keys sort upwards and severities downwards, the highest first.
    auto& c = item.children;
    if (byKey)
        std::stable_sort(c.begin(), c.end(),
                         [](const auto& a, const auto& b) { return a->sortKey < b->sortKey; });
    else
        std::stable_sort(c.begin(), c.end(),
                         [](const auto& a, const auto& b) { return a->severity > b->severity; });
    // append() recorded the positions before sorting. Without renumbering, ProblemModel::parent()
    // would build indexes for the wrong rows.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i]->row = int(i);
}

// Builds the tree of an analysis record's "problems" under the root.
void buildProblems(ProblemItem& root, const umessage& analysis) {
    uint64_t count = 0;
    analysis.value_count("problems", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> record;
        if (!analysis.get_message_ptr("problems", i, record) || !record)
            continue;
        // An ignored problem is dropped together with its sub-problems, which are not read at all.
        if (record->string_value("sev") == "ignore")
            continue;
        ProblemItem* entry = root.append(ProblemItem::fromRecord(record));
        bool sorted = false;
        uint64_t subs = 0;
        record->value_count("sub", subs);
        for (uint64_t s = 0; s < subs; ++s) {
            std::shared_ptr<umessage> subRecord;
            if (!record->get_message_ptr("sub", s, subRecord) || !subRecord)
                continue;
            ProblemItem* sub = entry->append(ProblemItem::fromRecord(subRecord));
            uint64_t keys = 0;
            // The key is the second "sort" value, at index 1, so at least two are needed. One
            // sub-problem with such values is enough to switch the whole entry from severity order
            // to key order, even when its key turns out to be unusable.
            if (subRecord->value_count("sort", keys) && keys >= 2) {
                double key = 0;
                // A key that is not a finite number counts as 0: NaN has no
                // place in an order.
                if (subRecord->get_double("sort", 1, key) && std::isfinite(key))
                    sub->sortKey = key;
                sorted = true;
            }
        }
        // Sorting waits until every sub-problem is appended and its key is set.
        sortChildren(*entry, sorted);
    }
    sortChildren(root, false);
}

} // namespace

// Makes one item without children from a record; buildProblems() uses it for problems and
// sub-problems alike. The record must not be null, as it is dereferenced at once.
std::unique_ptr<ProblemItem> ProblemItem::fromRecord(std::shared_ptr<const umessage> record) {
    auto item = std::make_unique<ProblemItem>();
    item->text = toQString(problemDescription(*record));
    std::shared_ptr<umessage> tooltip;
    if (record->get_message_ptr("tooltip", 0, tooltip) && tooltip)
        item->tooltip = toQString(expandComposedText(*tooltip));
    item->severity = severityOf(record->string_value("sev"));
    bool fixed = false;
    record->get_bool("fix", 0, fixed);
    item->fixed = fixed;
    // Moved last, because the lines above still read from the record.
    item->record = std::move(record);
    return item;
}

// ------------------------------------------------------------ model

ProblemModel::ProblemModel(QObject* parent) : QAbstractItemModel(parent) {}

ProblemModel::~ProblemModel() = default;

// The old tree is destroyed here, between the two reset calls that make views drop their indexes.
// Item pointers obtained earlier from itemAt() must not be used after this.
void ProblemModel::replaceRoot(std::unique_ptr<ProblemItem> root) {
    beginResetModel();
    mRoot = std::move(root);
    endResetModel();
}

void ProblemModel::clear() {
    replaceRoot(nullptr);
}

// A null analysis gives an empty list. The tree is finished before the reset begins, so views are
// never shown a half-built one.
void ProblemModel::showProblems(const umessage* analysis) {
    auto root = std::make_unique<ProblemItem>();
    if (analysis)
        buildProblems(*root, *analysis);
    replaceRoot(std::move(root));
}

// Shows one fault with the exception's text as its only child. Neither item has a record, so the
// functions that look for associations, limits or zoom find nothing in them.
void ProblemModel::showDamaged(const QString& exceptionText) {
    auto root = std::make_unique<ProblemItem>();
    auto entry = std::make_unique<ProblemItem>();
    entry->severity = ProblemItem::kFault;
    entry->text = localised_qstring(ustring("TSPDFErrDamagedBeyondRepair"), ustring("Folmarin"));
    auto detail = std::make_unique<ProblemItem>();
    detail->severity = ProblemItem::kFault;
    detail->text = exceptionText;
    entry->append(std::move(detail));
    root->append(std::move(entry));
    replaceRoot(std::move(root));
}

void ProblemModel::showPasswordProtected() {
    auto root = std::make_unique<ProblemItem>();
    auto entry = std::make_unique<ProblemItem>();
    entry->severity = ProblemItem::kFault;
    // Sets this entry apart from ordinary faults without anyone having to compare its translated
    // text.
    entry->asksPassword = true;
    entry->text = localised_qstring(
        ustring("This PDF is password protected. Click this fault to enter a password."),
        ustring("Folmarin"));
    root->append(std::move(entry));
    replaceRoot(std::move(root));
}

// The model check matters because the internal pointer is cast blindly: an index from a proxy
// model, for example, would carry a pointer to something else.
const ProblemItem* ProblemModel::itemAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const ProblemItem*>(index.internalPointer());
}

// An invalid parent stands for the hidden root, whose children are the top-level rows. Rows
// outside the list give an invalid index.
QModelIndex ProblemModel::index(int row, int column, const QModelIndex& parent) const {
    if (!mRoot || column != 0 || row < 0)
        return QModelIndex();
    const ProblemItem* item = parent.isValid() ? itemAt(parent) : mRoot.get();
    if (!item || std::size_t(row) >= item->children.size())
        return QModelIndex();
    return createIndex(row, column, item->children[std::size_t(row)].get());
}

QModelIndex ProblemModel::parent(const QModelIndex& child) const {
    const ProblemItem* item = itemAt(child);
    // The root itself never gets an index, so items directly below it report an invalid parent,
    // which is how Qt marks the top level.
    if (!item || !item->parent || item->parent == mRoot.get())
        return QModelIndex();
    return createIndex(item->parent->row, 0, item->parent);
}

int ProblemModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children. An invalid parent has column -1 and so passes this test and
    // reaches the root.
    if (!mRoot || parent.column() > 0)
        return 0;
    const ProblemItem* item = parent.isValid() ? itemAt(parent) : mRoot.get();
    return item ? int(item->children.size()) : 0;
}

int ProblemModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant ProblemModel::data(const QModelIndex& index, int role) const {
    const ProblemItem* item = itemAt(index);
    if (!item || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return item->text;
    case Qt::DecorationRole:
        switch (item->severity) {
        case ProblemItem::kNote:
            return noteSeverityImage(item->fixed);
        case ProblemItem::kWarning:
            return warningSeverityImage(item->fixed);
        case ProblemItem::kFault:
            // Faults have a single image, whereas notes and warnings have one that depends on
            // whether the problem was fixed.
            return faultSeverityImage();
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // Tooltips are shown in QA mode only.
        if (isQAMode() && !item->tooltip.isEmpty())
            return item->tooltip;
        return QVariant();
    default:
        return QVariant();
    }
}

// ------------------------------------------------------------ delegate

void ProblemItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The option is const, so a copy is changed; initStyleOption() fills it with the item's text
    // and icon before the settings below are added. Wrapping without elision has to match
    // sizeHint(), or the text would not fit the height measured for it.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.decorationAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    opt.features |= QStyleOptionViewItem::WrapText;
    opt.textElideMode = Qt::ElideNone;
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
}

QSize ProblemItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.features |= QStyleOptionViewItem::WrapText;
    opt.textElideMode = Qt::ElideNone;
    // The tree view is looked for as the delegate's parent first, then as the widget being drawn
    // on; without either, the width of the option's rectangle is used.
    const auto* view = qobject_cast<const QTreeView*>(parent());
    if (!view)
        view = qobject_cast<const QTreeView*>(option.widget);
    const int width = view ? view->columnWidth(0) : option.rect.width();
    // The wrapping width is the column less 42, so 300 gives 258. A column of 30 would give -12,
    // which is raised to 1 to keep the rectangle valid.
    opt.rect = QRect(0, 0, std::max(1, width - 42), 1);
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    size.rheight() += 2;
    return size;
}

// ------------------------------------------------------------ selection

namespace {

// The "id" of an association: a whole number, not negative, of the full
// 64-bit range (the lists' positions); nothing when it is missing,
// unreadable or negative.
std::optional<uint64_t> associationIndex(const umessage& assoc) {
    static const ustring kId("id");
    const std::optional<int64_t> id = wholeNumberIn(assoc, kId, 0, INT64_MAX);
    return id ? std::optional<uint64_t>(uint64_t(*id)) : std::nullopt;
}

// Only items without children contribute their own associations; for an entry with sub-problems,
// those of the sub-problems are gathered, depth first in displayed order. Duplicates are kept.
void collectAssociations(const ProblemItem& item, std::vector<ProblemAssociation>& out) {
    if (item.record && item.children.empty()) {
        uint64_t count = 0;
        item.record->value_count("assoc", count);
        for (uint64_t i = 0; i < count; ++i) {
            std::shared_ptr<umessage> assoc;
            if (!item.record->get_message_ptr("assoc", i, assoc) || !assoc)
                continue;
            // An association without a usable index is skipped, as is one whose "what" is none of
            // the four below, and the rest are still collected.
            const std::optional<uint64_t> index = associationIndex(*assoc);
            if (!index)
                continue;
            const ustring what = assoc->string_value("what");
            if (what == "font")
                out.push_back({ProblemAssociation::kFont, *index});
            else if (what == "colourspace")
                out.push_back({ProblemAssociation::kColourSpace, *index});
            else if (what == "colour")
                out.push_back({ProblemAssociation::kColour, *index});
            else if (what == "pageItem")
                out.push_back({ProblemAssociation::kPageItem, *index});
        }
    }
    for (const auto& child : item.children)
        collectAssociations(*child, out);
}

} // namespace

std::vector<ProblemAssociation> problemAssociations(const ProblemItem& item) {
    std::vector<ProblemAssociation> out;
    collectAssociations(item, out);
    return out;
}

// Gives the three ink limits of an ink weight problem, and nothing for other kinds or for items
// without a record.
std::optional<std::array<int, 3>> problemInkLimits(const ProblemItem& item) {
    if (!item.record)
        return std::nullopt;
    const ustring what = item.record->string_value("what");
    if (what != "InkWeightTAC" && what != "InkWeightShadow")
        return std::nullopt;
    // -1 marks a limit that is missing. One present limit is enough for a result, so {-1, 300, -1}
    // is returned as it is, while three times -1 gives nothing.
    std::array<int, 3> limits{-1, -1, -1};
    std::shared_ptr<umessage> extra;
    if (item.record->get_message_ptr("extra", 0, extra) && extra) {
        const char* const keys[] = {"inklimit[0]", "inklimit[1]", "inklimit[2]"};
        for (int i = 0; i < 3; ++i)
            limits[i] = extra->int_at_path_or(ustring(keys[i]), -1);
    }
    if (limits[0] == -1 && limits[1] == -1 && limits[2] == -1)
        return std::nullopt;
    return limits;
}

// True only for the two kinds named below; an item without a record never zooms.
bool problemZoomsToSelection(const ProblemItem& item) {
    if (!item.record)
        return false;
    const ustring what = item.record->string_value("what");
    return what == "FloatTB" || what == "FloatLR";
}

// Lists the top-level rows only, in the model's order and without their sub-problems. Each line
// ends with a newline, the last one too, and rows with empty text are left out.
QString problemListText(const QAbstractItemModel& model) {
    QString text;
    const int rows = model.rowCount();
    for (int r = 0; r < rows; ++r) {
        const QString line = model.index(r, 0).data(Qt::DisplayRole).toString();
        if (!line.isEmpty())
            text += line + QLatin1Char('\n');
    }
    return text;
}
