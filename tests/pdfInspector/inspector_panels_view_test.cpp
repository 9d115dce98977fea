// The box table, details tree and problem list inside the inspector view:
// the reference choice and the rows as the page, unit and reference change;
// the details after a check; the outlines and page of a selected problem
// and Copy / Copy All. (The list's order, the ink view, the float zoom and
// the locked entry: problem_marks_test.cpp.)
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/BoxTableModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"
#include "pdfInspector/ProblemModel.h"

#include "blank_pages.h"
#include "gui_test.h"
#include "panel_records.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace inspector_panels_view_test {

// Stands in for the document window that loadForm takes. The one override answers every request
// for a password with an empty string.
struct Window : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

// Each test gets its own freshly loaded view with a document already set but no analysis, so a
// test starts by calling analyse or setAnalysis. The widgets are then driven and read directly,
// and the view's reactions are checked through its own accessors.
class InspectorPanels : public ::testing::Test {
  protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown. The bodies
    // can therefore use the view and the widget pointers without checking them.
    void SetUp() override {
        view.reset(PDFInspectorView::loadForm(&window, nullptr));
        ASSERT_TRUE(view) << "the form PDFInspector.ui did not load";
        view->resize(1000, 800);
        view->show();
        ASSERT_TRUE(testsupport::waitUntilExposed(view.get()));
        view->setDocument(UFileSpecCore(TS_PREVIEW_FIXTURES "/patches.pdf"), false, {}, {}, {},
                          std::make_shared<BlankPages>());
        // findChild matches both object name and class and gives null otherwise, so the one ASSERT
        // after these lookups catches a renamed widget as well as one of another type.
        boxes = view->findChild<QTableView*>("boxTableView");
        units = view->findChild<QComboBox*>("pageMarginsChoice");
        bounds = view->findChild<QComboBox*>("showBoundsChoice");
        problems = view->findChild<QTreeView*>("problemList");
        details = view->findChild<QTreeWidget*>("pdfDetailsTreeWidget");
        ASSERT_TRUE(boxes && units && bounds && problems && details);
        // Chosen explicitly because the expected cell texts are in millimetres until a test picks
        // another unit.
        units->setCurrentIndex(2); // mm
    }
    // The chooser goes first because a test may have installed a lambda that refers to its own
    // locals, which are gone by now. The view is destroyed before the worker is shut down, so no
    // view is left when the worker stops. After a failed load the view is null and the reset does
    // nothing.
    void TearDown() override {
        setItemMenuChooser(nullptr);
        view.reset();
        APDFLRenderer::shutdownWorker();
    }

    void analyse(const char* label) {
        view->setAnalysis(panel_records::labelled("analyses", label));
    }

    std::vector<std::string> boundsTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < bounds->count(); ++i)
            out.push_back(bounds->itemText(i).toStdString());
        return out;
    }
    // The box name comes from the user role of column 0 and the displayed cells follow, so the
    // text of column c is at position c + 1.
    std::vector<std::string> boxCells(int row) const {
        std::vector<std::string> out{
            boxes->model()->index(row, 0).data(Qt::UserRole).toString().toStdString()};
        for (int c = 0; c < boxes->model()->columnCount(); ++c)
            out.push_back(boxes->model()->index(row, c).data().toString().toStdString());
        return out;
    }
    std::vector<std::string> problemTexts() const {
        std::vector<std::string> out;
        for (int r = 0; r < problems->model()->rowCount(); ++r)
            out.push_back(problems->model()->index(r, 0).data().toString().toStdString());
        return out;
    }
    // Goes through the selection model, as a click would, and replaces any earlier selection. The
    // current index is left alone.
    void selectProblem(int row) {
        problems->selectionModel()->select(problems->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    }

    // Declared before the view so that it is destroyed after it; the view was loaded with a
    // pointer to it.
    Window window;
    std::unique_ptr<PDFInspectorView> view;
    // This and the pointers below refer to children of the view and dangle once TearDown has reset
    // it.
    QTableView* boxes = nullptr;
    QComboBox* units = nullptr;
    QComboBox* bounds = nullptr;
    QTreeView* problems = nullptr;
    QTreeWidget* details = nullptr;
};

TEST_F(InspectorPanels, BoxTableFollowsReferenceUnitAndPage) {
    QAbstractItemModelTester tester(boxes->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    analyse("ad");
    EXPECT_EQ(boundsTexts(),
              (std::vector<std::string>{"Absolute", "", "Relative to Media Box",
                                        "Relative to Trim Box", "Relative to Bleed Box"}));
    ASSERT_EQ(boxes->model()->rowCount(), 3);
    // The last two cells are height and width: 310 - 7 = 303 and 223 - 7 = 216.
    EXPECT_EQ(boxCells(2), (std::vector<std::string>{"Bleed Box", "7mm", "223mm", "7mm", "310mm",
                                                     "303mm", "216mm"}));
    // The empty entry counts as index 1, so 3 is the trim box. The bleed box lies 3 mm outside it
    // on every side, shown as +3mm, while the size stays the same: 216 is the trim width of 210
    // plus 3 on both sides.
    bounds->setCurrentIndex(3);
    EXPECT_EQ(boxCells(2), (std::vector<std::string>{"Bleed Box", "+3mm", "+3mm", "+3mm", "+3mm",
                                                     "303mm", "216mm"}));
    // Index 4 is points. Measured against itself the trim box has zero distances, and its 297 by
    // 210 mm become 841.89 by 595.28 pt.
    units->setCurrentIndex(4);
    EXPECT_EQ(boxCells(1), (std::vector<std::string>{"Trim Box", "0pt", "0pt", "0pt", "0pt",
                                                     "841.89pt", "595.28pt"}));
    // A new page keeps the choice; its missing trim box falls back to the
    // media box.
    view->nextPage();
    EXPECT_EQ(bounds->count(), 5);
    ASSERT_EQ(boxes->model()->rowCount(), 1);
    EXPECT_EQ(boxCells(0), (std::vector<std::string>{"Media Box", "0pt", "0pt", "0pt", "0pt",
                                                     "841.89pt", "595.28pt"}));
    view->nextPage();
    EXPECT_EQ(boxes->model()->rowCount(), 5);
    // A damaged file's record shows no boxes and offers no reference.
    analyse("damaged");
    EXPECT_EQ(boxes->model()->rowCount(), 0);
    EXPECT_EQ(bounds->count(), 1);
}

TEST_F(InspectorPanels, SelectedBoxIsOutlinedInThePreview) {
    analyse("ad");
    view->nextPage();
    view->nextPage();
    ASSERT_EQ(boxes->model()->rowCount(), 5);
    boxes->selectRow(3);
    // The outline is a placement matrix: a and d are the extent, tx and ty the origin, so this box
    // spans 30 to 670 across and 30 to 870 up.
    const std::vector<tsu::Matrix2D>& outline = view->preview()->selection();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].a, 640);
    EXPECT_EQ(outline[0].d, 840);
    EXPECT_EQ(outline[0].tx, 30);
    EXPECT_EQ(outline[0].ty, 30);
    // Selecting a box leaves the page set empty, unlike selecting a problem that lies on a page.
    EXPECT_TRUE(view->pageSet().empty());
}

TEST_F(InspectorPanels, DetailsAfterACheck) {
    analyse("ad");
    ASSERT_EQ(details->topLevelItemCount(), 2);
    EXPECT_TRUE(details->topLevelItem(0)->isExpanded());
    EXPECT_EQ(details->topLevelItem(0)->child(0)->text(0).toStdString(), "Version: 1.3");
    EXPECT_FALSE(details->topLevelItem(1)->isExpanded());
    EXPECT_EQ(details->topLevelItem(1)->childCount(), 2);
    // Loaded over the earlier record, so this also shows that the old lines are removed.
    analyse("locked");
    EXPECT_EQ(details->topLevelItemCount(), 0);
}

// A problem outlines the page items it names, directly or through their
// font; an association without an index outlines nothing (it used to read
// index 0, the first page item).
TEST_F(InspectorPanels, ProblemOutlinesItsPageItems) {
    analyse("ad");
    const struct {
        int row;
        // Row 5 comes right after a row with an outline, so its empty list also proves that the
        // previous outline is cleared.
        std::vector<double> outline; // a, d, tx, ty of each placement
    } cases[] = {{3, {100, 50, 10, 20}}, {4, {30, 10, 200, 300}}, {5, {}}, {0, {}}};
    for (const auto& c : cases) {
        selectProblem(c.row);
        std::vector<double> outline;
        // Four numbers per matrix go into one flat list, so a surplus or missing placement fails
        // the comparison too.
        for (const tsu::Matrix2D& m : view->preview()->selection())
            outline.insert(outline.end(), {m.a, m.d, m.tx, m.ty});
        EXPECT_EQ(outline, c.outline) << problemTexts()[std::size_t(c.row)];
    }
}

// A problem whose items lie on another page shows that page; selecting one
// on the first page goes back.
TEST_F(InspectorPanels, ProblemOnAnotherPageMovesThePreviewThere) {
    analyse("ad");
    ASSERT_EQ(view->currentPage(), 0);
    selectProblem(6);
    // Pages count from 0, so the problem on page three gives 2.
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(view->pageSet(), (std::set<int>{2}));
    selectProblem(3);
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(view->pageSet(), (std::set<int>{0}));
}

TEST_F(InspectorPanels, CopyAndCopyAllPutTextsOnTheClipboard) {
    analyse("ad");
    int chosen = 0;
    std::vector<std::string> offered;
    // Both locals are captured by reference: changing chosen picks another action on the next
    // request, and offered shows whether a menu came up at all.
    setItemMenuChooser([&](QMenu& menu, const QPoint&) -> QAction* {
        offered.clear();
        for (QAction* action : menu.actions())
            offered.push_back(action->text().toStdString());
        return menu.actions().value(chosen);
    });
    const QPoint second = problems->visualRect(problems->model()->index(1, 0)).center();
    QApplication::clipboard()->clear();
    // The signal is handled before emit returns, so the clipboard can be read at once. The test
    // selects no row, so Copy has to take the one under the given point.
    emit problems->customContextMenuRequested(second);
    EXPECT_EQ(offered, (std::vector<std::string>{"Copy", "Copy All"}));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Total ink above the limit");
    chosen = 1;
    emit problems->customContextMenuRequested(second);
    // Copy All follows the list order and ends every text, the last included, with a line break;
    // Copy adds none.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Object close to the trim\nTotal ink above the limit\nImage resolution\n"
              "Overprinting white\nFont not embedded\nIndex missing\nImage on page three\n");
    // Away from any row no menu is offered.
    offered.clear();
    emit problems->customContextMenuRequested(QPoint(5, problems->viewport()->height() - 2));
    EXPECT_TRUE(offered.empty());
}

TEST_F(InspectorPanels, TesterOverEveryRecordThroughClearAndReload) {
    QAbstractItemModelTester problemTester(problems->model(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester boxTester(boxes->model(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const auto& record : panel_records::every("analyses")) {
        view->setAnalysis(record);
        // Clearing between two loads of the same record takes the models from filled to empty and
        // back, and the testers abort on any inconsistent change.
        view->setAnalysis(nullptr);
        EXPECT_EQ(problems->model()->rowCount(), 0);
        view->setAnalysis(record);
        selectProblem(0);
    }
}

} // namespace inspector_panels_view_test
