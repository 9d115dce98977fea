// The overview, colour, font and image tabs inside the inspector view: a
// selected row outlines exactly its items' placements, a page of its own
// is jumped to, repeated clicks into the preview step through the rows
// under the point, and the image details read as the image is.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/ColourTableModel.h"
#include "pdfInspector/FontTableModel.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/OverviewModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"

#include "blank_pages.h"
#include "gui_test.h"
#include "tab_records.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace inspector_tabs_view_test {

using tab_records::labelOf;

// The smallest document window that loadForm() accepts in these tests. The fixture keeps it as a
// member declared before the view, so it is still alive when the view goes.
struct Window : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

// Lies inside the placements at 40,20 (x 40 to 60, y 20 to 30), 45,20 and 0,0 100x50 that the
// tests expect, and outside the ones at 200,200. That is what decides which rows a click can
// reach.
const tsu::Point2D kPoint(50, 25);

// Writes a placement as origin and size, for example "40,20 20x10" for a = 20, d = 10, tx = 40, ty
// = 20. The b and c terms are left out, so a rotated or skewed placement can't be told from an
// upright one by this text.
std::string boxText(const tsu::Matrix2D& m) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g %gx%g", m.tx, m.ty, m.a, m.d);
    return text;
}

class InspectorTabs : public ::testing::Test {
  protected:
    void SetUp() override {
        // No parent widget is passed, so the unique_ptr is the sole owner and TearDown() decides
        // when the view dies.
        view.reset(PDFInspectorView::loadForm(&window, nullptr));
        ASSERT_TRUE(view) << "the form PDFInspector.ui did not load";
        view->resize(1000, 800);
        view->show();
        ASSERT_TRUE(testsupport::waitUntilExposed(view.get()));
        // The page images come from BlankPages, so the tests depend on the analysis records and
        // not on what the PDF draws.
        view->setDocument(UFileSpecCore(TS_PREVIEW_FIXTURES "/patches.pdf"), false, {}, {}, {},
                          std::make_shared<BlankPages>());
        overview = view->findChild<QTreeView*>("overviewTreeView");
        colours = view->findChild<QTreeView*>("colourTreeView");
        fonts = view->findChild<QTreeView*>("fontsTreeView");
        images = view->findChild<QTreeView*>("imageTableView");
        ASSERT_TRUE(overview && colours && fonts && images);
        // The testers watch whichever model each tree has now and abort on the first broken model
        // rule. They stay attached across later analyse() calls, so a tree that was given a new
        // model afterwards would no longer be watched.
        for (QTreeView* tree : {overview, colours, fonts, images})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    // The order matters: the testers refer to models that belong to the view, and the view may
    // still have work with the render worker, so the worker is stopped last.
    void TearDown() override {
        testers.clear();
        view.reset();
        APDFLRenderer::shutdownWorker();
    }

    // Replaces the record in the view. The fixture keeps its own reference as well, so the record
    // lives until the next call even if the view lets go of it.
    void analyse(const char* label) {
        analysis = tab_records::analysis(label);
        view->setAnalysis(analysis);
    }
    // Clicks into the preview and answers the describe() of the current row.
    std::string click(QTreeView* tree,
                      const std::function<std::string(const QModelIndex&)>& describe) {
        // Emits the preview's own signal instead of sending a mouse event, so neither zoom nor
        // widget geometry affects the point. The current row is read straight afterwards, so the
        // view has to answer within the emit.
        emit view->preview()->selectMouseDown(kPoint);
        const QModelIndex current = tree->currentIndex();
        return current.isValid() ? describe(current) : "(none)";
    }
    // Keeps the order and the repeats of the preview's selection, so the expected lists check
    // both.
    std::vector<std::string> outlines() const {
        std::vector<std::string> out;
        for (const auto& m : view->preview()->selection())
            out.push_back(boxText(m));
        return out;
    }
    // Selects the first row (depth first) that describe() names so.
    void select(QTreeView* tree, const std::function<std::string(const QModelIndex&)>& describe,
                const std::string& name) {
        // A std::function because the lambda calls itself. A row is tested before its children,
        // and the first match ends the whole walk, so a later row of the same name is not reached.
        std::function<bool(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex index = tree->model()->index(r, 0, parent);
                if (describe(index) == name) {
                    // This changes the selection but not the tree's current index, which is what
                    // click() reads. The outlines therefore have to follow the selection.
                    tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
                    return true;
                }
                if (walk(index))
                    return true;
            }
            return false;
        };
        // A failed assertion here returns from select() alone. The calling test goes on, and its
        // own expectations then run against the old selection.
        ASSERT_TRUE(walk(QModelIndex())) << "no row " << name;
    }

    Window window;
    std::unique_ptr<PDFInspectorView> view;
    std::shared_ptr<const umessage> analysis;
    QTreeView* overview = nullptr;
    QTreeView* colours = nullptr;
    QTreeView* fonts = nullptr;
    QTreeView* images = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// The font type is added because two rows share the display text "Minion"; "Minion (Type1)" and
// "Minion (TrueType)" can then be picked apart. The tree's index is mapped to the source model
// before the node is looked up.
std::string overviewRow(const QModelIndex& index) {
    std::string out = index.data().toString().toStdString();
    if (auto* font = dynamic_cast<OverviewFontNode*>(OverviewModel::nodeOf(sourceIndexOf(index))))
        out += " (" + font->type.str() + ")";
    return out;
}

// Prefers the label the test record gave the colour, such as "cmyk-1". A row without a node, or
// whose colour has no label, goes by its display text.
std::string colourRow(const QModelIndex& index) {
    ColourTableNode* node = ColourTableModel::nodeOf(sourceIndexOf(index));
    const std::string label = node ? labelOf(node->as<AnalysisColour>()) : "";
    return label.empty() ? index.data().toString().toStdString() : label;
}

// A size row is told by its colour too, as in "14 pts [red]", since the same size can occur in
// several colours. Other rows, such as "Arial", keep their plain text.
std::string fontRow(const QModelIndex& index) {
    auto* size = dynamic_cast<FontTable::SizeNode*>(FontTableModel::nodeOf(sourceIndexOf(index)));
    std::string out = index.data().toString().toStdString();
    if (size && !size->colour.empty())
        out += " [" + labelOf(size->colour) + "]";
    return out;
}

// Reads column 0 whichever column the index is in, so the name is right after a click or sort on
// another column.
std::string imageRow(const QModelIndex& index) {
    return index.sibling(index.row(), 0).data().toString().toStdString();
}

TEST_F(InspectorTabs, OverviewClicksStepThroughTheRowsUnderThePoint) {
    analyse("overview");
    view->showOverviewTab();
    std::vector<std::string> seen;
    // Six clicks for five rows: the sixth has to come round to "CMYK" again.
    for (int i = 0; i < 6; ++i)
        seen.push_back(click(overview, overviewRow));
    // "Minion (TrueType)" is absent because its one placement, at 200,200, does not hold the
    // point. "RGB" is there through the last of its three placements, 0,0 100x50.
    const std::vector<std::string> expected = {
        "CMYK", "RGB", "Minion (Type1)", "img1", "img10. RGB. 300 DPI", "CMYK"};
    EXPECT_EQ(seen, expected);
}

TEST_F(InspectorTabs, OverviewSelectionOutlinesItsItems) {
    analyse("overview");
    view->showOverviewTab();
    // "RGB" lists the box at 200,200 twice: equal placements are not folded into one outline.
    const struct {
        const char* row;
        std::vector<std::string> outlines;
    } cases[] = {
        {"CMYK", {"40,20 20x10"}},
        {"RGB", {"200,200 10x10", "200,200 10x10", "0,0 100x50"}},
        {"Minion (Type1)", {"40,20 20x10"}},
        {"Minion (TrueType)", {"200,200 10x10"}},
        {"img1", {"45,20 10x10"}},
        {"img10. RGB. 300 DPI", {"0,0 100x50"}},
    };
    for (const auto& c : cases) {
        select(overview, overviewRow, c.row);
        EXPECT_EQ(outlines(), c.outlines) << c.row;
        // These placements are on the page already shown, so selecting their rows must not turn
        // the page.
        EXPECT_EQ(view->currentPage(), 0) << c.row;
    }
}

TEST_F(InspectorTabs, ColourClicksAndSelection) {
    analyse("colours");
    view->showColourTab();
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
        seen.push_back(click(colours, colourRow));
    // Two rows lie under the point, so the third click is back at the first, and the outline
    // checked next is that of "cmyk-1".
    EXPECT_EQ(seen, (std::vector<std::string>{"cmyk-1", "cmyk-2", "cmyk-1"}));
    EXPECT_EQ(outlines(), std::vector<std::string>{"40,20 20x10"});
    select(colours, colourRow, "cmyk-axial"); // Shading #1
    EXPECT_EQ(outlines(), std::vector<std::string>{"200,200 10x10"});
}

// With jump on, a colour used only on page 5 moves the preview there.
TEST_F(InspectorTabs, ColourOnAnotherPageMovesThePreview) {
    analyse("finder");
    view->showColourTab();
    // Pages count from 0, so the label "page-5" means the sixth page. The start page is asserted
    // first, as the jump would otherwise prove nothing.
    ASSERT_EQ(view->currentPage(), 0);
    select(colours, colourRow, "page-5");
    EXPECT_EQ(view->currentPage(), 5);
    // The page set has to follow the jump and hold the new page alone, without page 0.
    EXPECT_EQ(view->pageSet(), std::set<int>{5});
}

// Text that clips and fills selects its filled row.
TEST_F(InspectorTabs, FontClickOnClippingTextSelectsItsFilledRow) {
    analyse("fonts");
    view->showFontTab();
    EXPECT_EQ(click(fonts, fontRow), "14 pts [red]");
    EXPECT_EQ(outlines(), std::vector<std::string>{"40,20 20x10"});
    EXPECT_EQ(click(fonts, fontRow), "14 pts [red]") << "the only row under the point";
    select(fonts, fontRow, "Arial");
    EXPECT_EQ(outlines().size(), 5u) << "the text of the first Arial record only";
}

// Two images under the point alternate in "pageItems" order, whatever the
// table's sort.
TEST_F(InspectorTabs, ImageClicksFollowTheItemsOrder) {
    analyse("images");
    view->showImageTab();
    // The table is sorted by two different columns, and the same click order is expected both
    // times.
    for (int column : {0, 1}) {
        images->sortByColumn(column, Qt::AscendingOrder);
        // The first round ends on "zeta", so with that row still selected the next click would be
        // due to give "alpha". Clearing the selection starts the stepping afresh.
        images->selectionModel()->clearSelection();
        std::vector<std::string> seen;
        for (int i = 0; i < 3; ++i)
            seen.push_back(click(images, imageRow));
        // An ascending sort by name would put "alpha" first; "zeta" comes first here because it
        // precedes it in the record.
        EXPECT_EQ(seen, (std::vector<std::string>{"zeta", "alpha", "zeta"})) << column;
    }
    EXPECT_EQ(outlines(), std::vector<std::string>{"40,20 20x10"});
}

TEST_F(InspectorTabs, ImageDetails) {
    analyse("images");
    view->showImageTab();
    // The texts of each case below stand in this same order, so a name added or moved here needs
    // the same change in every case.
    const char* const labelNames[] = {
        "dpiLabel",          "colourspaceLabel",   "bitsPerComponentsLabel", "overprintLabel",
        "angleLabel",        "sizeLabel",          "filtersLabel",           "interpolateLabel",
        "customScreenLabel", "customTransferLabel"};
    std::vector<QLabel*> labels;
    for (const char* name : labelNames) {
        labels.push_back(view->findChild<QLabel*>(name));
        ASSERT_TRUE(labels.back()) << name;
    }
    // The colour count follows from depth times components: 4 x 1 gives 16 colours, 8 x 1 gives
    // 256, 12 x 1 is put as thousands and 8 x 3 as millions. Equal resolutions read as one number
    // and unequal ones as "x:300  y:150"; a missing resolution reads as a dash.
    const struct {
        const char* image;
        std::vector<std::string> texts;
    } cases[] = {
        {"photo (x3)",
         {"x:300  y:150", "RGB", "8 x 3 components (millions of colours)", "Yes", "0 deg.",
          "x:1200  y:600", "JPEG", "Yes", "No", "No"}},
        {"#10",
         {"72", "RGB Indexed", "8 x 1 components (256 colours)", "No", "0 deg.", "x:0  y:0", "",
          "No", "No", "No"}},
        {"#2",
         {"96", "Grey", "4 x 1 components (16 colours)", "No", "0 deg.", "x:0  y:0", "", "No", "No",
          "No"}},
        {"deep",
         {"600", "Grey", "12 x 1 components (thousands of colours)", "No", "0 deg.", "x:0  y:0",
          "ZIP, ASCII85", "No", "Yes", "Yes"}},
        {"mask",
         {"1200", "Grey", "1 (imagemask)", "No", "0 deg.", "x:0  y:0", "", "No", "No", "No"}},
        {"no-resolution",
         {"\u2013", "RGB", "8 x 3 components (millions of colours)", "No", "90 deg.", "x:0  y:0",
          "", "No", "No", "No"}},
        {"skewed",
         {"50", "RGB", "8 x 3 components (millions of colours)", "No", "0 deg.   Skew:11.3 deg.",
          "x:0  y:0", "", "No", "No", "No"}},
        // Depth times components below 1 names no colours.
        {"uncounted",
         {"10", "RGB", "8 x 0 components", "No", "0 deg.", "x:0  y:0", "", "No", "No", "No"}},
        {"negative",
         {"20", "RGB", "8 x -2 components", "No", "0 deg.", "x:0  y:0", "", "No", "No", "No"}},
        {"no-space", {"30", "", "", "No", "0 deg.", "x:0  y:0", "", "No", "No", "No"}},
        {"identity",
         {"40", "RGB", "8 x 3 components (millions of colours)", "No", "?", "x:0  y:0", "", "No",
          "No", "No"}},
    };
    for (const auto& c : cases) {
        // The labels are read with no event loop in between, so the details must be filled while
        // the selection changes.
        select(images, imageRow, c.image);
        std::vector<std::string> texts;
        for (QLabel* label : labels)
            texts.push_back(label->text().toStdString());
        EXPECT_EQ(texts, c.texts) << c.image;
    }
    // A new record clears the details.
    analyse("bare");
    for (QLabel* label : labels)
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
}

// Every record in every tab, twice, under the model testers, with every row
// selected in turn.
TEST_F(InspectorTabs, EveryRecordInEveryTab) {
    for (const std::string& label : tab_records::labels()) {
        // The second pass sets a record over one with the same label, so the models are also
        // refilled when they are already full.
        for (int pass = 0; pass < 2; ++pass) {
            analyse(label.c_str());
            for (QTreeView* tree : {overview, colours, fonts, images}) {
                QList<QModelIndex> all;
                std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                    for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                        all.push_back(tree->model()->index(r, 0, parent));
                        walk(all.back());
                    }
                };
                walk(QModelIndex());
                // Nothing is compared here. A failure shows as an abort by a model tester or a
                // crash while the selection is handled.
                for (const QModelIndex& index : all)
                    tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
            }
        }
    }
    // A null record is a valid argument and has to empty the four trees.
    view->setAnalysis(nullptr);
    for (QTreeView* tree : {overview, colours, fonts, images})
        EXPECT_EQ(tree->model()->rowCount(), 0);
}

} // namespace inspector_tabs_view_test
