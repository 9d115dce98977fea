// The details tree over the details records of make_panel_records.py: the
// lines and their nesting, dates near today in words, the history of
// earlier checks with bounded problem texts, and the two-column drawing.
#include "pdfInspector/DetailsTree.h"

#include "pdfInspector/ComposedTexts.h"
#include "pdfInspector/ResourceImages.h"

#include "gui_test.h"
#include "panel_records.h"
#include "utils/time/UDateTime.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace details_tree_test {

// Each line as its depth in blanks, then its text; "*" after an expanded item.
void outline(QTreeWidgetItem* item, int depth, std::vector<std::string>& out) {
    out.push_back(std::string(std::size_t(depth), ' ') + item->text(0).toStdString() +
                  (item->isExpanded() ? "*" : ""));
    for (int i = 0; i < item->childCount(); ++i)
        outline(item->child(i), depth + 1, out);
}

std::vector<std::string> outline(QTreeWidget& tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        outline(tree.topLevelItem(i), 0, out);
    return out;
}

// The instant of the history entry's date: its day is "today" and the
// creation date a day before it "yesterday" in every zone.
UDateTime march2() {
    UDateTime now(UDateTime::kLocal);
    EXPECT_TRUE(now.parse_iso8601("2024-03-02T12:00:00Z"));
    now.set_mode(UDateTime::kLocal);
    return now;
}

std::vector<std::string> filled(const char* label) {
    QTreeWidget tree;
    QAbstractItemModelTester tester(tree.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const UDateTime now = march2();
    fillDetailsTree(&tree, panel_records::labelled("details", label).get(), &now);
    return outline(tree);
}

TEST(DetailsTree, LinesOfEachRecord) {
    const struct {
        const char* label;
        std::vector<std::string> lines;
    } cases[] = {
        {"version-only", {"PDF Details*", " Version: 1.6", "Tessarin History"}},
        // A present empty title gives a line; empty intent values give none.
        {"intents",
         {"PDF Details*", " Version: 1.4", " Title: ", " Producer: Writer 2", " Output Intents",
          "  Info: Coated FOGRA39", "  Output Condition Identifier: FOGRA39",
          "  Registry Name: http://www.color.org", " Output Intents", "  SubType: GTS_PDFX",
          "  ICC Profile Name: ISO Coated v2", "Tessarin History"}},
        // Entries without a version are left out; an entry without a date
        // shows the creation date, one in a document without creation date
        // shows a dash.
        {"no-dates",
         {"PDF Details*", " Version: 1.7", "Tessarin History", " Date Tessarined: \u2013",
          "  Tessarin Version: 4.0", " Date Tessarined: \u2013", "  Tessarin Version: 4.1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.label), c.lines) << c.label;
}

TEST(DetailsTree, HistoryWithTicketDetailsAndShownWarnings) {
    const std::vector<std::string> lines = filled("history");
    ASSERT_EQ(lines.size(), 17u) << ::testing::PrintToString(lines);
    const std::vector<std::string> fixedLines = {"PDF Details*", " Version: 1.3",
                                                 " Title: Spring Ad", " Creator: Layout 9"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), fixedLines);
    // Days near "now" are named with the words of the "utils" table.
    EXPECT_EQ(lines[4].rfind(" Creation Date: Yesterday ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "Tessarin History");
    EXPECT_EQ(lines[6].rfind(" Date Tessarined: Today ", 0), 0u) << lines[6];
    const std::vector<std::string> entry = {
        "  Style: Full Page",      "  Operator: Ann Smith",
        "  Tessarin Version: 5.1", "  Checked with Settings: Magazine Ads",
        "  Shown Warnings",        "   Image resolution is low",
        "   Ink of \"Gold\""};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 14), entry);
    // Without a date of its own: the creation date's text.
    EXPECT_EQ(lines[14], " Date Tessarined: " + lines[4].substr(16)) << lines[14];
    EXPECT_EQ(lines[15], "  Tessarin Version: 5.2");
    EXPECT_EQ(lines[16], "  Shown Warnings");
}

TEST(DetailsTree, ProblemLinesCarryTheirSeverityImage) {
    QTreeWidget tree;
    const UDateTime now = march2();
    fillDetailsTree(&tree, panel_records::labelled("details", "history").get(), &now);
    QTreeWidgetItem* shown = tree.topLevelItem(1)->child(0)->child(4);
    ASSERT_EQ(shown->text(0).toStdString(), "Shown Warnings");
    ASSERT_EQ(shown->childCount(), 2);
    EXPECT_EQ(shown->child(0)->data(0, Qt::DecorationRole).value<QImage>(),
              warningSeverityImage(false));
    EXPECT_EQ(shown->child(1)->data(0, Qt::DecorationRole).value<QImage>(),
              noteSeverityImage(false));
    EXPECT_FALSE(shown->data(0, Qt::DecorationRole).isValid());
}

// Problem texts come from the file's metadata: nesting beyond sixteen
// levels reads empty and a text that multiplies stops at 64 KiB.
TEST(DetailsTree, ComposedProblemTextsAreBounded) {
    QTreeWidget tree;
    const UDateTime now = march2();
    fillDetailsTree(&tree, panel_records::labelled("details", "composed-bounds").get(), &now);
    QTreeWidgetItem* shown = tree.topLevelItem(1)->child(0)->child(1);
    ASSERT_EQ(shown->childCount(), 2);
    EXPECT_EQ(shown->child(0)->text(0), QString(kMaxComposedDepth, QLatin1Char('(')) +
                                            QString(kMaxComposedDepth, QLatin1Char(')')));
    const QString fanned = shown->child(1)->text(0);
    EXPECT_EQ(std::size_t(fanned.size()), kMaxComposedBytes);
    EXPECT_TRUE(fanned.startsWith(QLatin1String("abcdefghijabcdefghij")));
}

// A details record whose history holds, per entry, that many warnings, each
// the text given or, when empty, a composed text five levels deep that
// repeats its argument ten times a level (64 KiB once expanded).
std::shared_ptr<umessage> historyOf(const std::vector<std::pair<int, std::string>>& entries) {
    const std::string fanned = [] {
        std::string text = "{\"t\":\"abcdefghij\"}";
        for (int level = 0; level < 5; ++level)
            text = "{\"t\":\"%0%0%0%0%0%0%0%0%0%0\",\"p0\":" + text + "}";
        return text;
    }();
    std::string json = "{\"version\":\"1.6\",\"history\":[";
    for (std::size_t e = 0; e < entries.size(); ++e) {
        json += std::string(e ? "," : "") + "{\"TSVersion\":\"4.0\",\"problems\":[";
        for (int i = 0; i < entries[e].first; ++i) {
            const std::string desc =
                entries[e].second.empty() ? fanned : "\"" + entries[e].second + "\"";
            json += std::string(i ? "," : "") + "{\"sev\":\"warn\",\"desc\":" + desc + "}";
        }
        json += "]}";
    }
    json += "]}";
    auto record = std::make_shared<umessage>();
    std::istringstream in(json);
    EXPECT_TRUE(record->read(in));
    return record;
}

// The warnings of the whole history are bounded in lines and in text; the
// warnings of an entry left out are counted in a last line.
TEST(DetailsTree, HistoryWarningsAreBoundedAndTheRestCounted) {
    const std::size_t perFanned = kMaxComposedBytes;
    const int fannedThatFit = int(kMaxShownWarningBytes / perFanned);
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> entries;
        // Per entry: the warnings shown, then the last line ("" for none).
        std::vector<std::pair<int, std::string>> shown;
    } cases[] = {
        {"within both bounds", {{3, "#12"}, {2, "#12"}}, {{3, ""}, {2, ""}}},
        {"lines: the rest of the entry and every later entry counted",
         {{kMaxShownWarningLines + 5, "#12"}, {3, "#12"}},
         {{kMaxShownWarningLines, "5 more warnings not shown"}, {0, "3 more warnings not shown"}}},
        {"lines: exactly the bound",
         {{kMaxShownWarningLines, "#12"}},
         {{kMaxShownWarningLines, ""}}},
        {"text: 64 KiB texts up to the byte bound",
         {{fannedThatFit + 40, ""}, {1, "#12"}},
         {{fannedThatFit, "40 more warnings not shown"}, {0, "1 more warnings not shown"}}},
    };
    const UDateTime now = march2();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidget tree;
        fillDetailsTree(&tree, historyOf(c.entries).get(), &now);
        QTreeWidgetItem* history = tree.topLevelItem(1);
        ASSERT_EQ(history->childCount(), int(c.shown.size()));
        std::size_t bytes = 0;
        for (int e = 0; e < history->childCount(); ++e) {
            QTreeWidgetItem* entry = history->child(e);
            QTreeWidgetItem* shown = entry->child(entry->childCount() - 1);
            ASSERT_EQ(shown->text(0).toStdString(), "Shown Warnings");
            const auto& [lines, last] = c.shown[std::size_t(e)];
            int warnings = 0;
            for (int i = 0; i < shown->childCount(); ++i) {
                QTreeWidgetItem* line = shown->child(i);
                if (line->data(0, Qt::DecorationRole).isValid()) {
                    ++warnings;
                    bytes += std::size_t(line->text(0).toUtf8().size());
                } else {
                    EXPECT_EQ(i, shown->childCount() - 1) << "the count comes last";
                    EXPECT_EQ(line->text(0).toStdString(), last);
                }
            }
            EXPECT_EQ(warnings, lines) << "entry " << e;
            if (last.empty())
                EXPECT_EQ(shown->childCount(), lines) << "entry " << e;
        }
        EXPECT_LE(bytes, kMaxShownWarningBytes);
    }
}

TEST(DetailsTree, RefillCollapsesAllButPdfDetailsAndNoneAddsNothing) {
    QTreeWidget tree;
    const UDateTime now = march2();
    fillDetailsTree(&tree, panel_records::labelled("details", "history").get(), &now);
    tree.expandAll();
    tree.clear();
    fillDetailsTree(&tree, panel_records::labelled("details", "history").get(), &now);
    int expanded = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        expanded += (*it)->isExpanded();
    EXPECT_EQ(expanded, 1);
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    tree.clear();
    fillDetailsTree(&tree, nullptr, &now);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

QModelIndex indexOf(const QTreeWidget& tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return tree.model()->index(tree.indexOfTopLevelItem(item), 0);
    return tree.model()->index(parent->indexOfChild(item), 0, indexOf(tree, parent));
}

// Labels too wide to end at x = 150 after their line's indentation move
// the label column right for the whole tree: every bold label is drawn
// inside its line (not over the expand arrows or cut at the left), and the
// values still start in one column after it.
TEST(DetailsTree, EveryLabelFitsInFrontOfTheValueColumn) {
    for (const char* record : {"intents", "history", "version-only"}) {
        SCOPED_TRACE(record);
        QTreeWidget tree;
        tree.resize(600, 600);
        auto* delegate = new PDFDetailsDelegate(&tree);
        tree.setItemDelegate(delegate);
        const UDateTime now = march2();
        fillDetailsTree(&tree, panel_records::labelled("details", record).get(), &now);
        tree.expandAll();
        tree.show();
        ASSERT_TRUE(testsupport::waitUntilExposed(&tree));
        int valueStart = -1;
        int labelled = 0;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            const QString text = item->text(0);
            if (!text.contains(QLatin1Char(':')) || item->data(0, Qt::DecorationRole).isValid())
                continue;
            ++labelled;
            const QRect rect = tree.visualItemRect(item);
            QStyleOptionViewItem option;
            option.initFrom(tree.viewport());
            option.rect = QRect(rect.left(), 0, 600 - rect.left(), rect.height());
            option.font = tree.font();
            option.widget = &tree;
            QImage image(600, rect.height(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                delegate->paint(&painter, option, indexOf(tree, item));
            }
            std::vector<bool> ink(600, false);
            for (int x = 0; x < 600; ++x)
                for (int y = 0; y < rect.height(); ++y)
                    ink[std::size_t(x)] = ink[std::size_t(x)] || qGray(image.pixel(x, y)) < 160;
            const int firstInk = int(std::find(ink.begin(), ink.end(), true) - ink.begin());
            EXPECT_GE(firstInk, rect.left()) << text.toStdString();
            // The label's last ink, then a gap, then the value's first.
            const int colon = text.indexOf(QLatin1Char(':'));
            QFont bold = tree.font();
            bold.setBold(true);
            const int labelEnd =
                firstInk + QFontMetrics(bold).horizontalAdvance(text.left(colon + 1));
            int value = labelEnd;
            while (value < 600 && !ink[std::size_t(value)])
                ++value;
            if (text.mid(colon + 1).trimmed().isEmpty())
                continue;
            if (valueStart < 0)
                valueStart = value;
            EXPECT_NEAR(value, valueStart, 2) << "one value column: " << text.toStdString();
        }
        EXPECT_GT(labelled, 0);
    }
}

// A "Label: value" line: the bold label ends at x = 150, the value starts
// at x = 155; a line without a colon is drawn from the left as usual.
TEST(DetailsTree, DelegateDrawsLabelAndValueInTwoColumns) {
    QTreeWidget tree;
    tree.resize(400, 200);
    auto* delegate = new PDFDetailsDelegate(&tree);
    tree.setItemDelegate(delegate);
    auto* top = new QTreeWidgetItem(&tree);
    top->setText(0, QStringLiteral("Info: 1 May"));
    auto* plain = new QTreeWidgetItem(&tree);
    plain->setText(0, QStringLiteral("PDF Details"));

    auto inkColumns = [&](QTreeWidgetItem* item) {
        const QModelIndex index = tree.model()->index(tree.indexOfTopLevelItem(item), 0);
        QStyleOptionViewItem option;
        option.initFrom(tree.viewport());
        option.rect = QRect(0, 0, 400, 20);
        option.font = tree.font();
        option.widget = &tree;
        QImage image(400, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
        }
        std::vector<bool> ink(400, false);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 20; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    ink[std::size_t(x)] = true;
        return ink;
    };
    const std::vector<bool> line = inkColumns(top);
    int lastLabel = -1, firstValue = -1;
    for (int x = 0; x < 400; ++x)
        if (line[std::size_t(x)]) {
            if (x <= 152)
                lastLabel = x;
            else if (firstValue < 0)
                firstValue = x;
        }
    EXPECT_GE(lastLabel, 140);
    EXPECT_GE(firstValue, 155);
    EXPECT_LE(firstValue, 165);
    // Right-aligned: the label does not start at the left of the cell.
    int firstLabel = -1;
    for (int x = 3; x < 400 && firstLabel < 0; ++x)
        if (line[std::size_t(x)])
            firstLabel = x;
    EXPECT_GT(firstLabel, 20);

    const std::vector<bool> normal = inkColumns(plain);
    int first = -1;
    for (int x = 0; x < 400 && first < 0; ++x)
        if (normal[std::size_t(x)])
            first = x;
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 20);
}

} // namespace details_tree_test
