// The problem list's model over the analysis records of
// make_panel_records.py: sub-problems by sort key, texts and QA-only
// tooltips with bounded expansion, severity images, what a selection
// concerns and Copy All. (The order by severity, ink limits, zoom and the
// locked and damaged lists: problem_marks_test.cpp.)
#include "pdfInspector/ComposedTexts.h"
#include "pdfInspector/ProblemModel.h"
#include "pdfInspector/ResourceImages.h"

#include "app/TSApplication.h"
#include "panel_records.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QTreeView>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace problem_list_test {

// Reads the first column's display text of the direct children of parent, without descending
// further; the default, invalid index stands for the top level.
std::vector<std::string> texts(const ProblemModel& model, const QModelIndex& parent = {}) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out.push_back(model.index(r, 0, parent).data().toString().toStdString());
    return out;
}

// The pointer handed out carries no ownership, so the record has to stay alive in panel_records
// for as long as the caller's model uses it.
const umessage* analysis(const char* label) {
    return panel_records::labelled("analyses", label).get();
}

// QA mode is process-wide state, so a test that turns it on declares one of these first: the
// destructor also runs when an ASSERT leaves the test early. It sets the mode to off and does not
// bring back an earlier value.
struct QAModeOff {
    ~QAModeOff() { setQAMode(false); }
};

TEST(ProblemList, SubProblemsBySortKeyElseBySeverity) {
    ProblemModel model;
    // Declared after the model, so it is destroyed before it. With Fatal reporting, an
    // inconsistent index or signal aborts the run instead of failing one expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.showProblems(analysis("subs"));
    ASSERT_EQ(texts(model), (std::vector<std::string>{"By severity", "Sorted"}));
    // Without a key, with a key too short or not finite: 0, in record order.
    EXPECT_EQ(
        texts(model, model.index(1, 0)),
        (std::vector<std::string>{"unkeyed", "infinite", "short key", "one", "two", "three"}));
    // A sub-problem marked "ignore" stays, as a note.
    EXPECT_EQ(texts(model, model.index(0, 0)),
              (std::vector<std::string>{"f1", "f2", "w1", "n1", "i1", "n2"}));
    // Each child has to lead back to its parent and know its own row; a mismatch would make a tree
    // view select or expand the wrong entry.
    for (int r = 0; r < 6; ++r) {
        const QModelIndex child = model.index(r, 0, model.index(0, 0));
        EXPECT_EQ(model.parent(child), model.index(0, 0));
        EXPECT_EQ(model.itemAt(child)->row, r);
    }
    EXPECT_EQ(model.rowCount(model.index(0, 0, model.index(0, 0))), 0);
}

// A NaN key has no place in an order; it counts as 0 like a missing one.
TEST(ProblemList, NotANumberSortKeyCountsAsZero) {
    // Declared before the model that shows it, so it outlives that model.
    umessage record;
    auto entry = std::make_shared<umessage>();
    entry->add_string("desc", "Entry");
    entry->add_string("sev", "warn");
    // Traced through: s0 has 2, s1 NaN taken as 0, s2 1 and s3 -1, which gives s3, s1, s2, s0.
    // Left as it is, NaN would compare false with everything, and a sort needs a consistent order.
    const double keys[] = {2, std::numeric_limits<double>::quiet_NaN(), 1, -1};
    for (int i = 0; i < 4; ++i) {
        auto sub = std::make_shared<umessage>();
        sub->add_string("desc", ustring("s%0").arg_int(i));
        // The first number is 0 for every sub-problem, so the expected order can come only from
        // the second.
        sub->append<double>("sort", umessage_details::type_double, 0, true);
        sub->append<double>("sort", umessage_details::type_double, keys[i], true);
        entry->append<umessage>("sub", umessage_details::type_message, sub, true);
    }
    record.append<umessage>("problems", umessage_details::type_message, entry, true);
    ProblemModel model;
    model.showProblems(&record);
    EXPECT_EQ(texts(model, model.index(0, 0)), (std::vector<std::string>{"s3", "s1", "s2", "s0"}));
}

TEST(ProblemList, SeverityImagesShowTheFix) {
    ProblemModel model;
    model.showProblems(analysis("fixed"));
    ASSERT_EQ(texts(model),
              (std::vector<std::string>{"Fixed warning", "Open warning", "Fixed note"}));
    const QImage expected[] = {warningSeverityImage(true), warningSeverityImage(false),
                               noteSeverityImage(true)};
    // QImage compares by content, so the model need not return the very same image object.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(model.index(r, 0).data(Qt::DecorationRole).value<QImage>(), expected[r]) << r;
    // Replaces the whole list, so row 0 below is the password entry and no longer "Fixed warning".
    model.showPasswordProtected();
    EXPECT_EQ(model.index(0, 0).data(Qt::DecorationRole).value<QImage>(), faultSeverityImage());
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
}

TEST(ProblemList, TextsAndTooltipsOnlyInQAMode) {
    QAModeOff restore;
    ProblemModel model;
    model.showProblems(analysis("texts"));
    const std::vector<std::string> shown = texts(model);
    // Stops here on a shorter list, because the lines below index up to row 5 and build a range
    // from the second element.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "Font \"Gill Sans\" is not embedded");
    // Unchanged: empty, "%0 %1", a numbered check; no "desc" reads empty.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()),
              (std::vector<std::string>{"", "%0 %1", "#42",
                                        std::string(kMaxComposedDepth, '(') +
                                            std::string(kMaxComposedDepth, ')'),
                                        shown[5], ""}));
    // Row 5 is compared with itself above, just to keep the lists aligned; what counts is its
    // length, cut at exactly the byte limit.
    EXPECT_EQ(shown[5].size(), kMaxComposedBytes);

    setQAMode(false);
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_FALSE(model.index(r, 0).data(Qt::ToolTipRole).isValid()) << r;
    // The problems are not loaded again after the switch: the mode is looked up when a tooltip is
    // asked for, not when the list is filled.
    setQAMode(true);
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString().toStdString(),
              "checked by FontEmbedding at 12.5");
    EXPECT_EQ(model.index(4, 0).data(Qt::ToolTipRole).toString(),
              QString(kMaxComposedDepth, QLatin1Char('(')) +
                  QString(kMaxComposedDepth, QLatin1Char(')')));
    // QString counts UTF-16 units, which equal the byte count only while the text is plain ASCII.
    EXPECT_EQ(std::size_t(model.index(5, 0).data(Qt::ToolTipRole).toString().size()),
              kMaxComposedBytes);
    // Row 1 has an empty text and gets no tooltip even in QA mode.
    EXPECT_FALSE(model.index(1, 0).data(Qt::ToolTipRole).isValid());
}

// Only a readable, non-negative "id" adds an association (a missing one
// used to read 0 and outline the first page item); an item with children
// adds those of its children, not its own.
TEST(ProblemList, AssociationsOfTheSelection) {
    ProblemModel model;
    model.showProblems(analysis("assoc"));
    using A = ProblemAssociation;
    ASSERT_EQ(texts(model), (std::vector<std::string>{"Everything", "Parent"}));
    // The id 4294967296 is 2 to the power 32: kept in 32 bits it would turn into 0, which is a
    // valid id here, as the page item 0 shows.
    EXPECT_EQ(problemAssociations(*model.itemAt(model.index(0, 0))),
              (std::vector<A>{{A::kFont, 2},
                              {A::kColourSpace, 3},
                              {A::kColour, 4294967296u},
                              {A::kPageItem, 0},
                              {A::kPageItem, 5}}));
    EXPECT_EQ(problemAssociations(*model.itemAt(model.index(1, 0))),
              (std::vector<A>{{A::kPageItem, 1}, {A::kPageItem, 2}, {A::kColour, 0}}));
    model.showPasswordProtected();
    EXPECT_TRUE(problemAssociations(*model.itemAt(model.index(0, 0))).empty());
}

TEST(ProblemList, CopyAllTakesTopLevelTextsOnePerLine) {
    ProblemModel model;
    model.showProblems(analysis("severities"));
    // Every line ends in a newline, the last one too, while an empty list gives an empty string
    // and not a lone newline.
    EXPECT_EQ(problemListText(model).toStdString(), "A fault\nA warning\nA note\n");
    model.showProblems(analysis("subs"));
    // The sub-problems under both rows are left out.
    EXPECT_EQ(problemListText(model).toStdString(), "By severity\nSorted\n");
    model.showProblems(analysis("empty"));
    EXPECT_EQ(problemListText(model).toStdString(), "");
}

TEST(ProblemList, TesterOverEveryRecordThroughClearAndReload) {
    ProblemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Each record is loaded over a filled list, after a clear and over the damaged entry, so the
    // tester sees the model replaced from each of these states.
    for (const auto& record : panel_records::every("analyses")) {
        model.showProblems(record.get());
        model.clear();
        model.showProblems(record.get());
        model.showDamaged(QStringLiteral("damaged"));
        model.showProblems(record.get());
    }
    // A null record is accepted and empties the list filled by the loop.
    model.showProblems(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace problem_list_test

namespace problem_list_test {

// A long description wraps to the first column's width: a narrow column
// makes a taller row.
TEST(ProblemList, DelegateWrapsToTheColumnWidth) {
    umessage record;
    auto entry = std::make_shared<umessage>();
    entry->add_string("desc", "A description long enough to need several lines in a narrow "
                              "column of the problem list, and one line in a wide one");
    entry->add_string("sev", "warn");
    record.append<umessage>("problems", umessage_details::type_message, entry, true);
    QTreeView view;
    // The view is the parent of model and delegate and deletes them; setModel and setItemDelegate
    // alone would not take ownership.
    auto* model = new ProblemModel(&view);
    auto* delegate = new ProblemItemDelegate(&view);
    view.setModel(model);
    view.setItemDelegate(delegate);
    model->showProblems(&record);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // initFrom leaves this member unset. The option stays the same for both measurements, so only
    // the column width can change the height.
    option.widget = &view;
    view.setColumnWidth(0, 1600);
    const int wide = delegate->sizeHint(option, model->index(0, 0)).height();
    view.setColumnWidth(0, 160);
    const int narrow = delegate->sizeHint(option, model->index(0, 0)).height();
    // Being slightly taller is not enough: with a wide height of 20, the narrow one must exceed
    // 36.
    EXPECT_GT(narrow, 2 * (wide - 2));
}

} // namespace problem_list_test
