// The boxes the page-box analyser reads from a file: inheritance through the
// page tree, normalised and rounded boxes, and damaged entries that are kept
// as missing boxes, never as boxes.
#include "../Folmarin/document_fixture.h"
#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "page_box_fixture.h"
#include "pdf_file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using boxtest::Reports;
using boxtest::Settings;
using boxtest::Text;

// Each file-based test writes a small PDF with one page through Open, builds an FBI from the
// opened document and a Settings, and looks at the outcome. The outcome is either the record of
// page 0 or what the analyser's checks hand to Reports and to the boxes passed in. Two tests need
// no file: one calls SoundPageBox with plain doubles, the other builds an FBI from an empty
// argument and reads its log. The fixture's folder lasts for the whole test, so the file's place
// outlives the document that a test body holds.
class PageBoxRead : public boxtest::QuietTest {
  protected:
    // One page under a page-tree node that carries inParent; the page has
    // inPage besides Type, Parent and Contents.
    std::shared_ptr<LPdfPDFDoc> Open(const std::string& inParent, const std::string& inPage,
                                     int inCount = 1) {
        InitPdfLibrary();
        // The references in the strings rely on the list order: the catalog is object 1, the
        // page-tree node 2, the content stream 3 and the page 4. Inserting or moving an entry
        // means renumbering them.
        const std::string file = analysetest::BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R] /Count " + std::to_string(inCount) + " " + inParent +
                " >>",
            analysetest::StreamObject("", ""),
            "<< /Type /Page /Parent 2 0 R /Contents 3 0 R " + inPage + " >>",
        });
        return doctest::Open(mFolder.Write("boxes.pdf", file));
    }

  private:
    doctest::TempFolder mFolder;
};

// Trim, bleed and art are 1 by 1 decoys here: if a page wrongly took one over, it would read "1 1
// 1 1" instead of "unset".
const std::string kParent = "/MediaBox [0 0 600 800] /CropBox [10 10 590 790] /Rotate 90"
                            " /TrimBox [1 1 2 2] /BleedBox [1 1 2 2] /ArtBox [1 1 2 2]";

TEST_F(PageBoxRead, BoxesOfThePage) {
    // The input arrays hold two corners, the expected strings hold origin and size: [10 10 590
    // 790] becomes "10 10 580 780".
    struct Case {
        const char* name;
        std::string page;
        std::string media, crop, bleed, trim, art;
        int32_t rotate;
        uint32_t damaged;
    };
    // Rounding by example: 100.0004 * 1024 is 102400.41, which goes to 102400 and so to 100, while
    // 0.0001 * 1024 is 0.1 and goes to 0. That is why the sliver loses its width and counts as
    // damaged. A page's own bad entry still blocks the parent's: the crop and media boxes become
    // unset, and a Rotate that is a name gives 0, not 90.
    const std::vector<Case> cases = {
        {"media, crop and rotation are inherited; trim, bleed and art are not", "", "0 0 600 800",
         "10 10 580 780", "unset", "unset", "unset", 90, 0},
        {"the page's own boxes, corners in any order",
         "/TrimBox [590 790 10 10] /BleedBox [0 800 600 0] /ArtBox [20 20 30 30] /Rotate 180",
         "0 0 600 800", "10 10 580 780", "0 0 600 800", "10 10 580 780", "20 20 10 10", 180, 0},
        {"rounded to 1/1024 point", "/TrimBox [0.0001 0 100.0004 50.5]", "0 0 600 800",
         "10 10 580 780", "unset", "0 0 100 50.5", "unset", 90, 0},
        {"boxes without area, short or with names are damaged",
         "/TrimBox [5 5 5 100] /BleedBox [0 0 10] /ArtBox [0 0 /x 4]", "0 0 600 800",
         "10 10 580 780", "unset", "unset", "unset", 90,
         PageBoxRecord::kTrimBoxDamaged | PageBoxRecord::kBleedBoxDamaged |
             PageBoxRecord::kArtBoxDamaged},
        {"a sliver thinner than the rounding is no box", "/ArtBox [0 0 0.0001 50]", "0 0 600 800",
         "10 10 580 780", "unset", "unset", "unset", 90, PageBoxRecord::kArtBoxDamaged},
        {"a crop box that is no array hides the inherited one", "/CropBox 7 /Rotate /R",
         "0 0 600 800", "unset", "unset", "unset", "unset", 0, PageBoxRecord::kCropBoxDamaged},
        {"a media box without area", "/MediaBox [0 0 0 800] /TrimBox [0 0 100 100]", "unset",
         "10 10 580 780", "unset", "0 0 100 100", "unset", 90, PageBoxRecord::kMediaBoxDamaged},
        {"extra items after the four numbers are ignored", "/TrimBox [0 0 100 100 /x]",
         "0 0 600 800", "10 10 580 780", "unset", "0 0 100 100", "unset", 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LPdfPDFDoc> doc = Open(kParent, c.page);
        ASSERT_TRUE(doc);
        Settings settings;
        const FBI boxes(*doc, settings);
        // Stops the test here on a wrong count, because the next line needs a page 0.
        ASSERT_EQ(boxes.PageCount(), 1);
        const PageBoxRecord& page = boxes.Record(0);
        EXPECT_EQ(Text(page.MediaBox), c.media);
        EXPECT_EQ(Text(page.CropBox), c.crop);
        EXPECT_EQ(Text(page.BleedBox), c.bleed);
        EXPECT_EQ(Text(page.TrimBox), c.trim);
        EXPECT_EQ(Text(page.ArtBox), c.art);
        EXPECT_EQ(page.Rotate, c.rotate);
        // Compares the whole mask, so a flag set for a sound box fails as well as one that is
        // missing.
        EXPECT_EQ(page.DamagedBoxes, c.damaged);
    }
}

TEST_F(PageBoxRead, DamagedBoxesAreNeverReported) {
    std::shared_ptr<LPdfPDFDoc> doc =
        Open("/MediaBox [0 0 600 800]", "/TrimBox [5 5 5 100] /BleedBox [0 0 10] /ArtBox [1 1 1 1]"
                                        " /CropBox [0 0 600 /x]");
    ASSERT_TRUE(doc);
    Settings settings;
    // Fixes are requested for the art and crop boxes too, so a damaged one taken for a real box
    // would add a line to the reports and break the comparison of the full list.
    settings.Fix({"MissingTrimBox", "MissingBleedBox", "ArtBoxDetected", "CropBoxDetected"});
    const FBI boxes(*doc, settings);
    Reports reports(settings);
    Rect2D art, trim, bleed, media, crop;
    boxes.CheckArtBox(true, 0, art, reports);
    boxes.CheckTrimAndBleedBoxes(true, 0, trim, bleed, media, reports);
    boxes.CheckCropBox(true, 0, media, crop, reports);
    // The damaged trim and bleed boxes are missing ones, and the fix writes
    // sound boxes in their place.
    EXPECT_EQ(reports.lines, (std::vector<std::string>{"MissingTrimBox 0 0 600 800 fixed",
                                                       "MissingBleedBox 0 0 600 800 fixed"}));
    // The page has no usable trim or bleed box, so both fixes take the extent of the media box.
    EXPECT_EQ(Text(trim), "0 0 600 800");
    EXPECT_EQ(Text(bleed), "0 0 600 800");
    EXPECT_TRUE(art.is_unset());
    EXPECT_TRUE(crop.is_unset());
}

// Calls the function directly because PDF number syntax has no way to write infinity or NaN.
TEST_F(PageBoxRead, NumbersThatAreNoBoxCoordinates) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x1, y1, x2, y2;
        std::string box;
    };
    // Being finite is not enough: 1e300 is refused, while corners at -1e9 and 1e9 pass with a
    // width of 2e9. In the last case 0.0002 * 1024 is about 0.2, so the height rounds to 0 and no
    // box is left.
    const std::vector<Case> cases = {
        {0, 0, 100, 50, "0 0 100 50"},
        {100, 50, 0, 0, "0 0 100 50"},
        {0, 0, inf, 50, "unset"},
        {-inf, 0, 10, 50, "unset"},
        {0, nan, 100, 50, "unset"},
        {0, 0, 1e300, 50, "unset"},
        {-1e9, 0, 1e9, 50, "-1e+09 0 2e+09 50"},
        {0, 0, 0, 50, "unset"},
        {0, 0, 100, 0.0002, "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2);
        EXPECT_EQ(Text(SoundPageBox(c.x1, c.y1, c.x2, c.y2)), c.box);
    }
}

TEST_F(PageBoxRead, ACountAboveTheTreeGivesThePagesTheTreeHolds) {
    // Count claims two pages, the tree holds one: that page is read and the
    // Count is corrected as it is read.
    std::shared_ptr<LPdfPDFDoc> doc = Open("/MediaBox [0 0 600 800]", "", 2);
    ASSERT_TRUE(doc);
    Settings settings;
    const FBI boxes(*doc, settings);
    EXPECT_EQ(boxes.PageCount(), 1);
    // Object 2 is the page-tree node in Open's list. Comparing the full list also shows that
    // nothing else in the file was repaired.
    EXPECT_EQ(doc->GetRepairs(),
              std::vector<std::string>({"object 2 0: page tree Count 2 corrected to 1"}));
}

TEST_F(PageBoxRead, TolerancesAreLogged) {
    std::ostringstream log;
    // Takes the log over from the fixture's silent guard. The stream is declared first so that it
    // outlives the guard pointing at it.
    testsupport::LogSinkGuard capture(&log);
    Settings settings;
    // The constructor itself writes the tolerances, so no document is needed.
    const FBI boxes({}, settings);
    capture.restore();
    // 1/1024 pt is 0.0009765625, cut to six significant digits in the log; times 25.4/72 it gives
    // the millimetres.
    EXPECT_NE(log.str().find("boxes will be rounded at 0.000976562 pt or 0.00034451 mm"),
              std::string::npos);
    // The comparison tolerance is 1/64 pt, sixteen rounding steps, so boxes that differ by a
    // single step lie well within it.
    EXPECT_NE(log.str().find("comparison will be approximated at 0.015625 pt or 0.00551215 mm"),
              std::string::npos);
}

} // namespace
