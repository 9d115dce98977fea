// The page-range dialog over a layout labelled i, ii, 1, 2, 3: the texts,
// the ranges typed, the refusals and their alert, the choice remembered and
// the exports that need no dialog.
#include "dialog_test_support.h"

#include "Output/PageRanges.h"
#include "documentWindow/AMPageRangeDialog.h"
#include "widgets/ModalDialogRunner.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include <utility>
#include <vector>

namespace page_range_dialog_test {

using Ranges = std::vector<std::pair<int, int>>; // {first page, count}

// Each entry is a style, a first label number and a count. Pages 1 and 2 therefore read i and ii,
// and pages 3 to 5 read 1 to 3, so label "2" is page 4. The expected numbers in the tests below
// rest on this mapping.
BPageRangeList romanThenDecimal() {
    BPageRangeList labels;
    labels.ranges.emplace_back(kLabelLowerRoman, 1, 2);
    labels.ranges.emplace_back(kLabelDecimal, 1, 3);
    return labels;
}

// Reduces the list to plain pairs that compare in one step. A range still carrying a label style
// fails the test here, because its start would then be a label number and not a page position.
Ranges pages(const BPageRangeAbsoluteList& list) {
    Ranges out;
    for (const BPageRange& range : list.ranges) {
        EXPECT_EQ(range.style, kLabelAbsolute);
        out.emplace_back(range.start, range.count);
    }
    return out;
}

// Searches the dialog's descendants, so the alert has to be parented to it. Hidden boxes are
// skipped, and null means no alert is showing.
QMessageBox* openAlert(QWidget& dialog) {
    for (QMessageBox* box : dialog.findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

class PageRangeDialogTest : public ::testing::Test {
  protected:
    // The choice outlives each dialog: 0 is all pages, 1 the current page, 2 the typed range. It
    // is reset before and after each test, so neither an earlier test nor a later one sees a
    // leftover choice.
    void SetUp() override { AMPageRangeDialog::lastPageChoice() = 0; }
    void TearDown() override {
        AMPageRangeDialog::lastPageChoice() = 0;
        setModalDialogRunner(nullptr);
    }
    BPageRangeList labels = romanThenDecimal();
    // Shared by all runs within one test, so each run has to replace what the previous one left.
    BPageRangeAbsoluteList result;
};

TEST_F(PageRangeDialogTest, ShowsTheLabelsOfTheLayout) {
    AMPageRangeDialog dialog(nullptr, labels, result, 4);
    EXPECT_EQ(dialog.allPagesRadio()->text(), "All Pages (i-3)");
    ASSERT_NE(dialog.currentPageRadio(), nullptr);
    EXPECT_EQ(dialog.currentPageRadio()->text(), "Current Page (2)");
    EXPECT_EQ(dialog.rangeEdit()->text(), "i-ii, 1-3");
    EXPECT_TRUE(dialog.allPagesRadio()->isChecked());
    // Typing selects the range choice.
    dialog.rangeEdit()->setText("2");
    EXPECT_TRUE(dialog.rangeRadio()->isChecked());
    // No current-page choice for none, or for a page the layout lacks.
    for (int page : {0, 6, -1}) {
        AMPageRangeDialog without(nullptr, labels, result, page);
        EXPECT_EQ(without.currentPageRadio(), nullptr) << page;
    }
}

TEST_F(PageRangeDialogTest, TypedRangesBecomeAbsoluteRangesOrAreRefusedWithTheTextQuoted) {
    struct Case {
        const char* typed;
        Ranges ranges;       // when accepted
        const char* refused; // the quoted text, or null when accepted
    };
    // "ii-2" runs from page 2 to page 4, giving {2, 3}. A plus sign gives a page position instead
    // of a label, valid from 1 to 5 here. An open end reaches the last or first page, so "2-" is
    // pages 4 and 5. Adjacent ranges stay separate, and in "1, x" only the bad piece is quoted.
    const Case cases[] = {
        {"ii-2", {{2, 3}}, nullptr},
        {"+4", {{4, 1}}, nullptr},
        {"2-", {{4, 2}}, nullptr},
        {"-ii", {{1, 2}}, nullptr},
        {"i-ii, 1-3", {{1, 2}, {3, 3}}, nullptr},
        {"+0", {}, "+0"},
        {"+6", {}, "+6"},
        {"3-1", {}, "3-1"},
        {"1, x", {}, "x"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AMPageRangeDialog dialog(nullptr, labels, result, 0);
        dialog.show();
        dialog.rangeEdit()->setText(c.typed);
        // Setting text equal to what the edit already shows emits no change signal, as with "i-ii,
        // 1-3", so the range choice is also made directly.
        dialog.rangeRadio()->setChecked(true);
        dialog.accept();
        // The choice is remembered even when the range is then refused.
        EXPECT_EQ(AMPageRangeDialog::lastPageChoice(), 2);
        // Tested against null and not for emptiness, since "" is itself a refused text.
        if (c.refused == nullptr) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(pages(result), c.ranges);
            EXPECT_EQ(openAlert(dialog), nullptr);
            continue;
        }
        // accept() has returned while the alert is still open, so the alert must not block in an
        // event loop of its own.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.alertOpen());
        EXPECT_EQ(dialog.rangeEdit()->selectedText(), c.refused);
        QMessageBox* alert = openAlert(dialog);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QString("Invalid page range \"%1\".").arg(c.refused));
        // The dialog stays while the alert is open.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        alert->button(QMessageBox::Ok)->click();
        EXPECT_FALSE(dialog.alertOpen());
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(PageRangeDialogTest, TheNextDialogOpensWithTheChoiceMadeLast) {
    // Replaces the modal loop with a function that makes the choice and accepts at once. The cast
    // relies on run() handing its own dialog to the runner.
    auto runWith = [this](int currentPage, auto pick) {
        setModalDialogRunner([pick](QDialog& shown) {
            auto& dialog = static_cast<AMPageRangeDialog&>(shown);
            pick(dialog);
            dialog.accept();
            return dialog.result();
        });
        return AMPageRangeDialog::run(nullptr, labels, result, currentPage, false);
    };
    EXPECT_TRUE(runWith(3, [](AMPageRangeDialog& d) { d.currentPageRadio()->setChecked(true); }));
    EXPECT_EQ(pages(result), Ranges({{3, 1}}));
    bool checkedCurrent = false;
    EXPECT_TRUE(runWith(3, [&](AMPageRangeDialog& d) {
        // Read before the text is set, because typing moves the choice to the range.
        checkedCurrent = d.currentPageRadio()->isChecked();
        d.rangeEdit()->setText("1");
    }));
    EXPECT_TRUE(checkedCurrent);
    // Label "1" is page 3, so the typed range gives the same pair as the current page did above.
    EXPECT_EQ(pages(result), Ranges({{3, 1}}));
    bool checkedRange = false;
    EXPECT_TRUE(runWith(0, [&](AMPageRangeDialog& d) {
        checkedRange = d.rangeRadio()->isChecked();
        d.currentPageRadio() == nullptr ? d.allPagesRadio()->setChecked(true) : void();
    }));
    EXPECT_TRUE(checkedRange);
    // All pages come out as one range per label run, not as a single {1, 5}.
    EXPECT_EQ(pages(result), Ranges({{1, 2}, {3, 3}}));
    // A current-page choice falls back to all pages without a current page.
    AMPageRangeDialog::lastPageChoice() = 1;
    AMPageRangeDialog noCurrent(nullptr, labels, result, 0);
    EXPECT_TRUE(noCurrent.allPagesRadio()->isChecked());
    // Cancel leaves the export.
    setModalDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(AMPageRangeDialog::run(nullptr, labels, result, 1, false));
}

TEST_F(PageRangeDialogTest, OnePageOrASelectionExportsWithoutADialog) {
    setModalDialogRunner([](QDialog&) -> int {
        ADD_FAILURE() << "no dialog expected";
        return QDialog::Rejected;
    });
    BPageRangeList onePage;
    // The only page is labelled 7, yet the result is {1, 1}: its position in the layout counts,
    // not its label.
    onePage.ranges.emplace_back(kLabelDecimal, 7, 1);
    EXPECT_TRUE(AMPageRangeDialog::run(nullptr, onePage, result, 0, false));
    EXPECT_EQ(pages(result), Ranges({{1, 1}}));
    // A selection exports the current page; a page the layout lacks gives page 1.
    const std::pair<int, int> selections[] = {{3, 3}, {0, 1}, {6, 1}, {-2, 1}};
    // The layout has five pages, so here it is the final true argument that keeps the dialog away.
    for (const auto& [current, exported] : selections) {
        EXPECT_TRUE(AMPageRangeDialog::run(nullptr, labels, result, current, true));
        EXPECT_EQ(pages(result), Ranges({{exported, 1}})) << current;
    }
}

} // namespace page_range_dialog_test
