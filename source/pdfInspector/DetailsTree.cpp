/*
 * Fills a tree widget with two branches, the document's details and its earlier checks, and draws
 * their lines. fillDetailsTree reads the record, hands one warning budget through the calls of
 * addHistoryEntry and at the end lets PDFDetailsDelegate measure the labels. The delegate tells
 * lines apart by their content: a decoration marks a problem line, which wraps, and a colon splits
 * other text into a bold label and a value. Measuring has to follow filling, since paint aligns
 * labels at the position fitLabelColumn found.
 */
#include "pdfInspector/DetailsTree.h"

#include "pdfInspector/ComposedTexts.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"

#include "utils/record/umessage.h"
#include "utils/time/UDateTime.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

#include <memory>

namespace {

QString line(const char* key, const QString& value) {
    return inspectorText(key).replace(QLatin1String("%1"), value);
}

// A string field with at least one value (the empty text included).
bool stringField(const umessage& record, const char* key, QString& out) {
    ustring value;
    // On failure out is left untouched, which nonEmptyString relies on for its empty result.
    if (!record.get_string(ustring(key), 0, value))
        return false;
    out = toQString(value);
    return true;
}

// A missing field and an empty text come out the same, so callers can drop the line with one
// isEmpty test.
QString nonEmptyString(const umessage& record, const char* key) {
    QString value;
    stringField(record, key, value);
    return value;
}

constexpr int32_t kDateFlags =
    UDateTime::kLongDate | UDateTime::kWithTime | UDateTime::kRelativeWords;

QString dateText(const UDateTime& date, const UDateTime& now) {
    return toQString(date.relative_day_text(kDateFlags, now));
}

// What the warning lines of the whole history may still take: the file's
// own metadata decides how many there are and how long their texts grow.
struct WarningBudget {
    int lines = kMaxShownWarningLines;
    std::size_t bytes = kMaxShownWarningBytes;
};

// The history lines of one earlier check.
void addHistoryEntry(QTreeWidgetItem* history, const umessage& entry, const UDateTime& created,
                     const UDateTime& now, WarningBudget& budget) {
    std::shared_ptr<umessage> ticketPtr;
    const umessage emptyTicket;
    // Binds to the record that ticketPtr keeps alive, or to the local empty one, so for an entry
    // without a ticket the lookups below simply find nothing.
    const umessage& ticket =
        entry.get_message_ptr("ticket", 0, ticketPtr) && ticketPtr ? *ticketPtr : emptyTicket;

    // Without its own date an entry shows the document's creation date;
    // without either there is no date to show.
    UDateTime date;
    const ustring dateValue = entry.string_value("date");
    if (dateValue.empty())
        date = created;
    else
        date.parse_iso8601(dateValue);
    QString when = dateText(date, now);
    if (when.isEmpty())
        when = QStringLiteral("\u2013");
    QTreeWidgetItem* item = addDetailLine(history, line("Date Tessarined: %1", when));

    ustring style;
    const umessage* holder = nullptr;
    ustring lastName;
    uint64_t lastIndex = 0;
    bool query = false;
    // resolve_path hands back the record holding the last step of the path, with that step's name
    // and index, and the style is read from there. If the path does not resolve, style stays empty
    // and its line is left out.
    if (ticket.resolve_path(ustring("destinations[0]/style"), holder, lastName, lastIndex, query) &&
        holder)
        holder->get_string(lastName, lastIndex, style);
    const QString values[] = {toQString(style), nonEmptyString(ticket, "operator"),
                              nonEmptyString(entry, "TSVersion")};
    const char* const labels[] = {"Style: %1", "Operator: %1", "Tessarin Version: %1"};
    for (int i = 0; i < 3; ++i)
        if (!values[i].isEmpty())
            addDetailLine(item, line(labels[i], values[i]));
    const QString settings = nonEmptyString(ticket, "local");
    // This label has no "%1" to replace, so the value is appended by hand.
    if (!settings.isEmpty())
        addDetailLine(item, inspectorText("Checked with Settings:") + QLatin1Char(' ') + settings);

    if (!entry.has_field("problems"))
        return;
    // A "problems" field without usable records still gets this heading, with nothing under it.
    QTreeWidgetItem* shown = addDetailLine(item, inspectorText("Shown Warnings"));
    uint64_t count = 0;
    entry.value_count("problems", count);
    // Once the budget is spent the rest are only counted, not expanded.
    uint64_t leftOut = 0;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> problem;
        if (!entry.get_message_ptr("problems", i, problem) || !problem)
            continue;
        // Zero lines means the budget is spent, for this entry and for the later ones that share
        // it; leftOut counts for this entry alone.
        if (budget.lines == 0) {
            ++leftOut;
            continue;
        }
        const ustring text = problemDescription(*problem);
        // A text that does not fit ends the listing for good, even if a shorter one would still
        // fit. With 100 bytes left, a text of 100 is shown, while one of 101 sets lines to 0.
        if (text.size() > budget.bytes) {
            budget.lines = 0;
            ++leftOut;
            continue;
        }
        --budget.lines;
        budget.bytes -= text.size();
        QTreeWidgetItem* p = addDetailLine(shown, toQString(text));
        // The image is more than decoration: labelPart and the delegate take its presence as the
        // sign of a problem line, so a colon in the problem's text does not split it.
        const QImage image = problem->string_value("sev") == "warn" ? warningSeverityImage(false)
                                                                    : noteSeverityImage(false);
        p->setData(0, Qt::DecorationRole, image);
    }
    if (leftOut > 0)
        addDetailLine(shown, inspectorText("%1 more warnings not shown")
                                 .replace(QLatin1String("%1"), QString::number(leftOut)));
}

} // namespace

QTreeWidgetItem* addDetailLine(QTreeWidgetItem* parent, const QString& text) {
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, Qt::DisplayRole, text);
    return item;
}

// Adds its items to whatever the tree already holds; nothing is cleared here. Without a tree or
// details it does nothing.
void fillDetailsTree(QTreeWidget* tree, const umessage* details, const UDateTime* nowGiven) {
    if (!tree || !details)
        return;
    // One moment serves the whole fill, so relative day words agree between the lines.
    UDateTime now;
    if (nowGiven)
        now = *nowGiven;
    else
        now.set_now();
    const umessage& d = *details;

    auto* pdf = new QTreeWidgetItem(tree);
    pdf->setData(0, Qt::DisplayRole, inspectorText("PDF Details"));
    addDetailLine(pdf, line("Version: %1", nonEmptyString(d, "version")));
    const char* const info[][2] = {
        {"Title", "Title: %1"}, {"Producer", "Producer: %1"}, {"Creator", "Creator: %1"}};
    for (const auto& field : info) {
        QString value;
        // Here an empty value still gives a line; a missing field gives none.
        if (stringField(d, field[0], value))
            addDetailLine(pdf, line(field[1], value));
    }
    // Keeps its default value without a "CreationDate", and is passed on as the fallback date of
    // the history entries.
    UDateTime created;
    ustring creation;
    if (d.get_string("CreationDate", 0, creation)) {
        created.parse_iso8601(creation);
        addDetailLine(pdf, line("Creation Date: %1", dateText(created, now)));
    }
    uint64_t intents = 0;
    d.value_count("outputintents", intents);
    for (uint64_t i = 0; i < intents; ++i) {
        std::shared_ptr<umessage> intent;
        if (!d.get_message_ptr("outputintents", i, intent) || !intent)
            continue;
        QTreeWidgetItem* item = addDetailLine(pdf, inspectorText("Output Intents"));
        const char* const fields[][2] = {
            {"subType", "SubType: %1"},
            {"info", "Info: %1"},
            {"outputConditionIdentifier", "Output Condition Identifier: %1"},
            {"registryName", "Registry Name: %1"},
            {"profileName", "ICC Profile Name: %1"}};
        for (const auto& field : fields) {
            const QString value = nonEmptyString(*intent, field[0]);
            if (!value.isEmpty())
                addDetailLine(item, line(field[1], value));
        }
    }

    auto* history = new QTreeWidgetItem(tree);
    history->setData(0, Qt::DisplayRole, inspectorText("Tessarin History"));
    uint64_t entries = 0;
    d.value_count("history", entries);
    WarningBudget budget;
    for (uint64_t i = 0; i < entries; ++i) {
        std::shared_ptr<umessage> entry;
        if (!d.get_message_ptr("history", i, entry) || !entry ||
            !entry->contains("TSVersion", 4, 0))
            continue;
        addHistoryEntry(history, *entry, created, now, budget);
    }

    // reset and collapseAll both drop the expanded state, so the first branch is opened after
    // them; the history starts closed.
    tree->reset();
    tree->collapseAll();
    pdf->setExpanded(true);
    if (auto* delegate = qobject_cast<PDFDetailsDelegate*>(tree->itemDelegate()))
        delegate->fitLabelColumn(*tree);
}

// ------------------------------------------------------------ delegate

namespace {

// The label of a "Label: value" line, colon included; empty for other lines
// (none, or a problem line, which carries its severity image).
QString labelPart(const QTreeWidgetItem& item) {
    if (item.data(0, Qt::DecorationRole).isValid())
        return QString();
    const QVariant display = item.data(0, Qt::DisplayRole);
    const QString text = display.type() == QVariant::String ? display.toString() : QString();
    // The first colon decides: "Title: A: B" gives "Title:".
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon + 1);
}

} // namespace

// Measures with the bold font because paint draws the labels in bold; the plain font would give
// too narrow a column.
void PDFDetailsDelegate::fitLabelColumn(const QTreeWidget& inTree) {
    QFont bold = inTree.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int indentation = inTree.indentation();
    // A little room on either side of the text, as a drawn item keeps.
    const int margin =
        inTree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &inTree) + 1;
    int right = kLabelRight;
    // The iterator also visits items in collapsed branches, so the column does not shift when one
    // is opened. It wants a non-const tree, but nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&inTree)); *it; ++it) {
        const QString label = labelPart(**it);
        if (label.isEmpty())
            continue;
        // With a decorated root the top-level items are indented by one step too.
        int depth = inTree.rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        // At depth 2, with an indentation of 20, a margin of 3 and a label 90 wide, the label ends
        // at 2 * 20 + 3 + 90 = 133. kLabelRight is the least the column can be.
        right = std::max(right, depth * indentation + margin + metrics.horizontalAdvance(label));
    }
    mLabelRight = right;
}

void PDFDetailsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Problem lines wrap over the full text; sizeHint sets the same two options, so the reserved
    // height matches what is drawn here.
    if (opt.features & QStyleOptionViewItem::HasDecoration) {
        opt.features |= QStyleOptionViewItem::WrapText;
        opt.textElideMode = Qt::ElideNone;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    const QVariant display = index.data(Qt::DisplayRole);
    const QString text = display.type() == QVariant::String ? display.toString() : QString();
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // With its text emptied the style still draws the item's background and selection; the label
    // and the value are then painted on top.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The text bypasses the style here, so its colour has to follow the enabled, active and
    // selected states by hand.
    QPalette::ColorGroup group = QPalette::Disabled;
    if (opt.state & QStyle::State_Enabled)
        group = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    // The painter goes on to draw other cells, so the pen and font set here must be restored.
    painter->save();
    painter->setPen(opt.palette.color(group, role));
    QFont bold = opt.font;
    bold.setBold(true);
    painter->setFont(bold);
    QRect labelRect = opt.rect;
    // The right edge goes to the same x whatever the item's depth, which lines the colons up
    // across the levels.
    labelRect.moveRight(mLabelRight);
    painter->drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter, text.left(colon + 1));
    painter->setFont(opt.font);
    QRect valueRect = opt.rect;
    valueRect.moveLeft(valueLeft());
    // The value keeps the space after the colon: "Title: Report" is drawn as "Title:" and "
    // Report".
    painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, text.mid(colon + 1));
    painter->restore();
}

QSize PDFDetailsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Lines without an image are not wrapped, so the standard size will do.
    if (!index.data(Qt::DecorationRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.features |= QStyleOptionViewItem::WrapText;
    opt.textElideMode = Qt::ElideNone;
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    if (!view)
        view = qobject_cast<const QTreeView*>(parent());
    // The height of wrapped text depends on the width, so the column's width goes into the
    // rectangle; the height of 1 is a placeholder. Without a tree view, from the option or as the
    // delegate's parent, the option's own width is used.
    opt.rect = QRect(0, 0, view ? view->columnWidth(0) : option.rect.width(), 1);
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    size.rheight() += 2;
    return size;
}
