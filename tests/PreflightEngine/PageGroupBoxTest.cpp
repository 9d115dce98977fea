// The page-box checks by page group: pages with the same boxes and rotation
// are checked once and their findings name exactly their pages; the group
// that sorts last in byte order leaves its rectangles in the checker; the
// two-page-spread rule.
#include "Analyse/BPageItem.h"
#include "CheckerOfPages.h"

#include <gtest/gtest.h>

using enginetest::CheckerOfPages;

namespace {

const umessage kDescriptions = enginetest::Record(R"({
    "ArtBoxDetected": {"type": "boolean", "singleText": "Art box."},
    "PDFRotated": {"type": "boolean", "singleText": "Rotated.", "alternateText1": "Turned."},
    "DoublePageSpread": {"type": "boolean", "singleText": "Not a spread."}})");
const char* kChecks =
    R"({"ArtBoxDetected":{"sev":"warn"},"PDFRotated":{"sev":"warn"},"DoublePageSpread":{"sev":"warn"}})";

PageBoxRecord Page(double inTrimWidth = 180, int32_t inRotate = 0, double inMediaWidth = 200) {
    PageBoxRecord page;
    page.MediaBox = Rect2D(0, 0, inMediaWidth, 100);
    page.TrimBox = Rect2D(10, 10, inTrimWidth, 80);
    page.ArtBox = Rect2D(20, 20, 50, 50);
    page.Rotate = inRotate;
    return page;
}

} // namespace

TEST(PageGroupBoxes, OneGroupSpeaksForTheWholeDocument) {
    CheckerOfPages run(kDescriptions, kChecks, {Page(180, 90), Page(180, 90)});
    run.checker->CheckSize(false);
    for (const char* key : {"ArtBoxDetected", "PDFRotated"}) {
        const ProblemRecord* record = run.Find(key);
        ASSERT_NE(record, nullptr) << key;
        EXPECT_EQ(CheckerOfPages::Pages(*record), std::vector<int32_t>{-2}) << key;
    }
    EXPECT_EQ(run.checker->TrimRect(), Rect2D(10, 10, 180, 80));
    EXPECT_EQ(run.checker->MediaRect(), Rect2D(0, 0, 200, 100));
}

TEST(PageGroupBoxes, FindingsNameThePagesOfTheirGroup) {
    // Page 3's trim is 180.001 wide, the others' 181: numerically 181 is the
    // larger, but the record of page 3 sorts last in byte order (its first
    // little-endian byte is not 0), so its rectangles stay in the checker.
    // Page 5 is turned a quarter and is a group of its own.
    std::vector<PageBoxRecord> pages(10, Page(181));
    pages[3] = Page(180.001);
    pages[5] = Page(181, 90);
    CheckerOfPages run(kDescriptions, R"({"ArtBoxDetected":{"sev":"warn"},
        "PDFRotated":{"sev":"warn","fix":1}})",
                       pages);
    run.checker->CheckSize(false);

    const ProblemRecord* art = run.Find("ArtBoxDetected");
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(CheckerOfPages::Pages(*art), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const ProblemRecord* rotated = run.Find("PDFRotated");
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(CheckerOfPages::Pages(*rotated), std::vector<int32_t>{5});
    EXPECT_EQ(rotated->details().alternateText, 1);
    EXPECT_NEAR(run.checker->TrimRect().width, 180.001, 1.0 / 1024);
}

TEST(PageGroupBoxes, TwoPageSpreads) {
    struct Case {
        const char* what;
        std::vector<PageBoxRecord> pages;
        bool doublePageSpread;
        double trimWidth; // of the checker's trim rectangle
    } cases[] = {
        {"one page", {Page()}, true, 180},
        {"equal sizes, different rotation", {Page(), Page(180, 90)}, true, 180},
        {"media 0.01 pt apart: one spread", {Page(), Page(180, 0, 200.01)}, false, 360},
        {"media 0.02 pt apart", {Page(), Page(180, 0, 200.02)}, true, 180},
        {"one group of two pages", {Page(), Page()}, false, 360},
        {"three pages", {Page(), Page(), Page()}, true, 180},
    };
    for (const Case& c : cases) {
        CheckerOfPages run(kDescriptions, kChecks, c.pages);
        run.checker->CheckSize(true);
        EXPECT_EQ(run.Find("DoublePageSpread") != nullptr, c.doublePageSpread) << c.what;
        EXPECT_NEAR(run.checker->TrimRect().width, c.trimWidth, 1.0 / 1024) << c.what;
        const ProblemRecord* art = run.Find("ArtBoxDetected");
        ASSERT_NE(art, nullptr) << c.what;
        // A spread's findings are the document's (one art box per page
        // group of the spread).
        if (!c.doublePageSpread)
            for (int32_t page : CheckerOfPages::Pages(*art))
                EXPECT_EQ(page, -2) << c.what;
    }
}
