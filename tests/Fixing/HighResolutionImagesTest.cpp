// The high-resolution image fix and the screen copy: every placement of an
// image (through forms, with their Matrix and the CTM that places them) is
// gathered first, and each image is resized once, for the placement that
// shows it largest.
#include "Fixing/HighResolutionImages.h"
#include "FixTestSupport.h"
#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/ImagePlacements.h"
#include "Fixing/PDFFixer.h"
#include "ImageFixSupport.h"
#include "PassFixSupport.h"

#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Resources/LPdfResources.h"

#include <gtest/gtest.h>

#include <map>

using namespace imagefix;

namespace {

// 600 x 600 gray pixels: one inch at 600 ppi when placed 72 pt wide.
std::string Image600(const std::string& inExtra = "") {
    std::string data(600 * 600, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i / 600 + i % 600) % 256);
    return ImageObject(600, 600, "/DeviceGray", 8, data, inExtra);
}

std::string Form(const std::string& inMatrix, const std::string& inContent,
                 const std::string& inXObjects) {
    return testpdf::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [" +
                                     inMatrix + "] /Resources << /XObject << " + inXObjects +
                                     " >> >>",
                                 inContent);
}

class HighResolutionImages : public ::testing::Test {
  protected:
    // Runs the fix over page 1's content, as the content pass does.
    bool Fix(LPdfPDFDoc& ioDoc, int32_t inTarget) {
        LPdfPage& page = *ioDoc.GetCatalog()->GetPageAt(0);
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(page, commands);
        FM::GraphicState tracker;
        tracker.PushResources(page.GetResources());
        const bool changed =
            CPdfOverprintFixer::FixHighDPIImages(commands, tracker, inTarget, false);
        EXPECT_EQ(tracker.GetNestingLevel(), 1u);
        tracker.PopResources();
        return changed;
    }
    std::shared_ptr<LPdfPDFDoc> Open(const std::string& inContent, const std::string& inXObjects,
                                     const std::vector<std::string>& inExtra) {
        return doctest::Open(folder.Write("in.pdf", PagePdf(inContent, inXObjects, inExtra)));
    }

    doctest::TempFolder folder;
};

// The size each case leaves image 5 at (600: not resized).
struct Case {
    const char* name;
    std::string content;
    std::string xobjects;
    std::vector<std::string> extra;
    int32_t target;
    int32_t width;
};

TEST_F(HighResolutionImages, EachImageIsResizedOnceForItsLargestPlacement) {
    const std::vector<Case> cases = {
        {"one placement at 600 ppi",
         "q 72 0 0 72 0 0 cm /Im Do Q",
         "/Im 5 0 R",
         {Image600()},
         300,
         300},
        {"rotated at 600 ppi",
         "q 0 72 -72 0 100 100 cm /Im Do Q",
         "/Im 5 0 R",
         {Image600()},
         300,
         300},
        {"at the target", "q 144 0 0 144 0 0 cm /Im Do Q", "/Im 5 0 R", {Image600()}, 300, 600},
        // 600 ppi, then 300 ppi: the second placement needs 400 pixels at
        // 200 ppi, so the first must not bring the image down to 200.
        {"shared, larger later",
         "q 72 0 0 72 0 0 cm /Im Do Q q 144 0 0 144 0 0 cm /Im Do Q",
         "/Im 5 0 R",
         {Image600()},
         200,
         400},
        {"two names, one image",
         "q 72 0 0 72 0 0 cm /A Do Q q 144 0 0 144 0 0 cm /B Do Q",
         "/A 5 0 R /B 5 0 R",
         {Image600()},
         200,
         400},
        // Placed 144 pt wide through a form whose Matrix halves it: 600 ppi.
        {"in a form",
         "q 144 0 0 144 0 0 cm /Fm Do Q",
         "/Fm 6 0 R",
         {Image600(), Form("0.5 0 0 0.5 0 0", "/Im Do", "/Im 5 0 R")},
         300,
         300},
        // The same form placed four times larger: 150 ppi there.
        {"in a form placed twice",
         "q 144 0 0 144 0 0 cm /Fm Do Q q 576 0 0 576 0 0 cm /Fm Do Q",
         "/Fm 6 0 R",
         {Image600(), Form("0.5 0 0 0.5 0 0", "/Im Do", "/Im 5 0 R")},
         300,
         600},
        {"form and page",
         "q 72 0 0 72 0 0 cm /Im Do Q q 2 0 0 2 0 0 cm /Fm Do Q",
         "/Im 5 0 R /Fm 6 0 R",
         {Image600(), Form("72 0 0 72 0 0", "/Im Do", "/Im 5 0 R")},
         200,
         400},
        {"a form that paints itself",
         "q 72 0 0 72 0 0 cm /Fm Do Q",
         "/Fm 6 0 R",
         {Image600(), Form("1 0 0 1 0 0", "/Im Do /Fm Do", "/Im 5 0 R /Fm 6 0 R")},
         300,
         300},
        {"zero scale", "q 0 0 0 0 0 0 cm /Im Do Q", "/Im 5 0 R", {Image600()}, 300, 600},
        {"Q restores the CTM",
         "q 144 0 0 144 0 0 cm q 0.5 0 0 0.5 0 0 cm Q /Im Do Q",
         "/Im 5 0 R",
         {Image600()},
         300,
         600},
        {"an image mask",
         "q 72 0 0 72 0 0 cm /Im Do Q",
         "/Im 5 0 R",
         {testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 600 /Height 600 "
                                "/ImageMask true",
                                std::string(75 * 600, '\0'))},
         300,
         600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(c.content, c.xobjects, c.extra);
        ASSERT_TRUE(doc);
        EXPECT_EQ(Fix(*doc, c.target), c.width != 600);
        EXPECT_EQ(IntEntry(*doc, 5, "Width"), c.width);
        EXPECT_EQ(IntEntry(*doc, 5, "Height"), c.width);
    }
}

// A tiny scale gives a resolution beyond any integer; a huge one or one
// that turns to NaN is not a placement at all. None resizes or fails.
TEST_F(HighResolutionImages, ScalesFarOutOfRangeAreNeverTurnedIntoIntegers) {
    std::string tiny, huge;
    for (int i = 0; i < 40; ++i)
        tiny += "0.00001 0 0 0.00001 0 0 cm ";
    for (int i = 0; i < 70; ++i)
        huge += "100000 0 0 100000 0 0 cm ";
    for (const std::string& content : {"q " + tiny + "/Im Do Q", "q " + huge + "/Im Do Q",
                                       "q " + huge + "0 0 0 0 0 0 cm /Im Do Q"}) {
        auto doc = Open(content, "/Im 5 0 R", {Image600()});
        ASSERT_TRUE(doc);
        EXPECT_FALSE(Fix(*doc, 300));
        EXPECT_EQ(IntEntry(*doc, 5, "Width"), 600);
    }
}

// Forms that each paint the next one twice: the walk doubles per level.
// Past its work bound the collection is incomplete and nothing is resized;
// the bound follows the operations read, so 24 levels (16 million
// placements from a few hundred bytes) stop near a million operations.
std::vector<std::string> DoublingForms(int inLevels) {
    std::vector<std::string> extra = {Image600()};
    for (int i = 0; i < inLevels; ++i)
        extra.push_back(i + 1 < inLevels ? Form("1 0 0 1 0 0", "/N Do /N Do",
                                                "/N " + std::to_string(7 + i) + " 0 R")
                                         : Form("1 0 0 1 0 0", "/Im Do", "/Im 5 0 R"));
    return extra;
}

TEST_F(HighResolutionImages, AWalkPastItsWorkBoundResizesNothing) {
    const int levels = 12;
    auto doc = Open("q 72 0 0 72 0 0 cm /Fm Do Q", "/Fm 6 0 R", DoublingForms(levels));
    ASSERT_TRUE(doc);
    LPdfPage& page = *doc->GetCatalog()->GetPageAt(0);
    {
        ImagePlacements all;
        all.AddPage(page);
        EXPECT_TRUE(all.complete());
        ASSERT_EQ(all.images().size(), 1u);
        EXPECT_EQ(all.images()[0].placements, 1u << (levels - 1));
        // Each form's content is read once however often it is placed.
        EXPECT_EQ(all.formsRead(), uint64_t(levels));
    }
    ImagePlacements bounded(1000);
    bounded.AddPage(page);
    EXPECT_FALSE(bounded.complete());
    EXPECT_LE(bounded.walkedCommands(), 1001u);
    EXPECT_FALSE(ResizePlacedImages(bounded, 300, false));
    EXPECT_EQ(IntEntry(*doc, 5, "Width"), 600);

    auto deep = Open("q 72 0 0 72 0 0 cm /Fm Do Q", "/Fm 6 0 R", DoublingForms(24));
    ASSERT_TRUE(deep);
    ImagePlacements placements;
    placements.AddPage(*deep->GetCatalog()->GetPageAt(0));
    EXPECT_FALSE(placements.complete());
    EXPECT_LE(placements.walkedCommands(), ImagePlacements::kFreeWalk + 64 * 100);
}

TEST_F(HighResolutionImages, TheScreenCopyResizesSharedImagesOnceForTheLargestPage) {
    // Page 1 shows the image at 600 ppi, page 2 at 400 ppi; dpi 20 is
    // raised to 36, which page 2 needs 54 pixels for.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /Im 7 0 R >> >> "
        "/MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        testpdf::StreamObject("", "q 72 0 0 72 0 0 cm /Im Do Q"),
        testpdf::StreamObject("", "q 108 0 0 108 0 0 cm /Im Do Q"),
        Image600(),
    };
    auto doc = doctest::Open(folder.Write("two.pdf", testpdf::BuildPdf(objects)));
    ASSERT_TRUE(doc);
    const std::string page1 = doctest::PageText(*doc, 0);
    EXPECT_TRUE(PDFFixer::downsamplePDF(*doc, 20));
    EXPECT_EQ(IntEntry(*doc, 7, "Width"), 54);
    EXPECT_EQ(IntEntry(*doc, 7, "Height"), 54);
    StreamAt(*doc, 7)->UpdateFilterEntries();
    std::string filter;
    doctest::Fetch(*doc, 7).getStream()->FetchNameWithKey("Filter", filter);
    EXPECT_EQ(filter, "DCTDecode");
    EXPECT_EQ(doctest::PageText(*doc, 0), page1);

    auto plain = doctest::Open(folder.Write("plain.pdf", fixtest::OnePagePdf()));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(PDFFixer::downsamplePDF(*plain, 20));
}

// A square gray image of inPixels a side.
std::string SquareImage(int inPixels) {
    std::string data(size_t(inPixels) * size_t(inPixels), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i / size_t(inPixels) + i % size_t(inPixels)) % 256);
    return ImageObject(inPixels, inPixels, "/DeviceGray", 8, data);
}

// The page pass resizes each image once, for the lowest resolution any of
// its placements in the document gives it: a form's images are judged
// where the form is shown, an image shared between pages by every page.
TEST_F(HighResolutionImages, TheFixPassResizesEachImageOnceForItsLowestPlacement) {
    // 900 x 900 pixels under a limit of 450 ppi. Objects 5 and 6 are the
    // images; on page 1 each is placed through a form (7 and 8) that
    // paints it 100 pt wide in its own space.
    const std::string formsPdf =
        PagePdf("/A Do /B Do", "/A 7 0 R /B 8 0 R",
                {SquareImage(900), SquareImage(900),
                 // Its Matrix doubles it: shown 200 pt wide, 324 ppi, not resized.
                 Form("2 0 0 2 0 0", "q 100 0 0 100 0 0 cm /Im Do Q", "/Im 5 0 R"),
                 // Shown 120 pt wide, 540 ppi: 750 pixels give 450 ppi.
                 Form("1.2 0 0 1.2 0 0", "q 100 0 0 100 0 0 cm /Im Do Q", "/Im 6 0 R")});
    // Image 6 at 900 ppi on page 1 and 225 ppi on page 2: not resized.
    // Image 7 at 900 and 600 ppi: 675 pixels give page 2 its 450 ppi.
    const std::string pagesPdf = testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
        "/Resources << /XObject << /A 6 0 R /B 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
        testpdf::StreamObject("", "q 72 0 0 72 0 0 cm /A Do Q q 72 0 0 72 0 200 cm /B Do Q"),
        SquareImage(900),
        SquareImage(900),
        testpdf::StreamObject("", "q 288 0 0 288 0 0 cm /A Do Q q 108 0 0 108 0 300 cm /B Do Q"),
    });
    struct Expected {
        const char* file;
        int object;
        int32_t side;
    };
    const Expected rows[] = {
        {"forms.pdf", 5, 900},
        {"forms.pdf", 6, 750},
        {"pages.pdf", 6, 900},
        {"pages.pdf", 7, 675},
    };
    std::map<std::string, std::shared_ptr<LPdfPDFDoc>> fixed;
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"forms.pdf", formsPdf}, {"pages.pdf", pagesPdf}}) {
        passfix::FixerRun run(folder.Write(name, bytes));
        ASSERT_TRUE(run.document);
        run.settings.add({"ResTooHighContone", 1, 450, 450});
        run.Plan().FixPages();
        EXPECT_EQ(run.fixer->plan().resolutionLimit, 450);
        fixed[name] = run.document;
    }
    for (const Expected& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " object " + std::to_string(row.object));
        EXPECT_EQ(IntEntry(*fixed[row.file], row.object, "Width"), row.side);
        EXPECT_EQ(IntEntry(*fixed[row.file], row.object, "Height"), row.side);
    }
}

} // namespace
