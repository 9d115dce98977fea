// The whole-document analysis: the first pass over the pages, the page
// steps in their order, the page-error policy, and the structure report of
// a file whose names are not UTF-8.
#include "../Folmarin/document_fixture.h"
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/StructureReport.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_file_fixture.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using analysetest::BuildPdf;
using analysetest::StreamObject;

// Objects: 1 catalog, 2 page tree, inExtra from 3, then the pages (each a
// dictionary body without Type and Parent).
std::string PagesPdf(const std::vector<std::string>& inPages,
                     const std::vector<std::string>& inExtra = {}) {
    // Object n sits at index n - 1. The page tree's slot stays empty for now, because its Kids
    // need page numbers that are known only once the extra objects are in place.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    std::string kids;
    for (const std::string& page : inPages) {
        // The number is taken before the page is appended, so it is the one the page is about to
        // get: with three extra objects the list holds five entries here, and the first page
        // becomes object 6.
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R " + page + " >>");
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages.size()) + " >>";
    return BuildPdf(objects);
}

// One run of the analysis, made in the constructor, with the results left in public members. An
// exception from the analysis therefore leaves the constructor, which the test of the page-error
// policy relies on. Items in the structure point at one another, so such pointers are good only
// while this object lives.
class Analysed {
  public:
    explicit Analysed(const std::string& inFile, AnalysisOptions inOptions = {}) {
        InitPdfLibrary();
        // Done in the body and not in an initialiser: mFolder is declared after doc, so it does
        // not exist yet while doc is being initialised.
        doc = OpenDocumentForAnalysis(mFolder.Write("in.pdf", inFile), inOptions);
        summary = AnalyseDocument(*doc, structure, inOptions);
    }
    std::shared_ptr<LPdfPDFDoc> doc;
    BDocumentStructure structure;
    AnalysisSummary summary;

  private:
    doctest::TempFolder mFolder;
};

const std::string kBox = "/MediaBox [0 0 200 200] ";

TEST(AnalyseDocument, FirstPassFlagsFromThePageDictionaries) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        bool scaling, rotated, separated, unequal;
    };
    // The flags stand in the order scaling, rotated, separated, unequal. In the "rotation differs"
    // row a box of 200 by 200 turned by 90 keeps its size, yet the pages count as unequal, so the
    // rotation itself is compared. With 180 on both pages nothing differs. The flipped box runs
    // from 200 to 0 and must still measure 200.
    const std::vector<Case> cases = {
        {"plain equal pages", {kBox, kBox}, false, false, false, false},
        {"UserUnit 1 is no scaling", {kBox + "/UserUnit 1", kBox}, false, false, false, false},
        {"UserUnit 2", {kBox, kBox + "/UserUnit 2"}, true, false, false, false},
        {"rotation differs", {kBox, kBox + "/Rotate 90"}, false, true, false, true},
        {"the same rotation on every page",
         {kBox + "/Rotate 180", kBox + "/Rotate 180"},
         false,
         true,
         false,
         false},
        {"a flipped box has the same size",
         {kBox, "/MediaBox [200 200 0 0]"},
         false,
         false,
         false,
         false},
        {"a taller page", {kBox, "/MediaBox [0 0 200 300]"}, false, false, false, true},
        {"SeparationInfo", {kBox + "/SeparationInfo << /Pages [] >>"}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysed run(PagesPdf(c.pages));
        EXPECT_EQ(run.structure.pageCount, int32_t(c.pages.size()));
        EXPECT_EQ(run.structure.pageScalingSpecified, c.scaling);
        EXPECT_EQ(run.structure.pdfRotated, c.rotated);
        EXPECT_EQ(run.structure.preSeparatedPages, c.separated);
        EXPECT_EQ(run.structure.hasUnequalPageSizes, c.unequal);
        EXPECT_EQ(run.summary.pagesWalked, int32_t(c.pages.size()));
    }
}

TEST(AnalyseDocument, PagesAreWalkedWithTheirBoxesAndCollected) {
    // Page 0: the same text twice (one item, two placements) inside the
    // trim box; page 1: text in the bleed only, and an RGB transparency
    // group on the page.
    const std::string font = "/Resources << /Font << /F1 3 0 R >> >> ";
    // Same font, size and text at (50, 50) and (80, 80): the position is no part of what makes an
    // item, so the second becomes another placement.
    const std::string twice = "BT /F1 10 Tf 50 50 Td (A) Tj ET BT /F1 10 Tf 80 80 Td (A) Tj ET";
    // The text starts at x 195, beyond the trim edge at 180 but before this page's bleed edge at
    // 200.
    const std::string bleedOnly = "BT /F1 10 Tf 195 100 Td (A) Tj ET";
    Analysed run(PagesPdf(
        {kBox + "/TrimBox [20 20 180 180] /BleedBox [10 10 190 190] " + font + "/Contents 4 0 R",
         kBox + "/TrimBox [20 20 180 180] /BleedBox [0 0 200 200] " + font +
             "/Contents 5 0 R /Group << /S /Transparency /CS /DeviceRGB >>"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", StreamObject("", twice),
         StreamObject("", bleedOnly)}));
    ASSERT_EQ(run.structure.pageItems.size(), 2u);
    const BPageItem& first = *run.structure.pageItems[0];
    EXPECT_EQ(first.pageIndex, 0);
    EXPECT_EQ(first.placements.size(), 2u);
    EXPECT_TRUE(first.overlapsTrim);
    const BPageItem& second = *run.structure.pageItems[1];
    EXPECT_EQ(second.pageIndex, 1);
    EXPECT_FALSE(second.overlapsTrim);
    EXPECT_TRUE(second.overlapsBleed);
    EXPECT_EQ(run.structure.fonts.size(), 1u);
    // The text sets no colour, so the flag can come only from the page's group.
    EXPECT_TRUE(run.structure.usesRGBBlendingColourspace);
    EXPECT_EQ(run.summary.pagesWalked, 2);
}

TEST(AnalyseDocument, PageErrorsEndTheRunOrAreHandedOn) {
    // Page 1 walks 200 commands, beyond a bound of 50; page 0 has a form
    // that draws itself.
    std::string many;
    // Each round adds two operators, so the stream holds 400, well past the bound of 50, while the
    // nesting never goes deeper than one level.
    for (int i = 0; i < 200; ++i)
        many += "q Q ";
    // The form is object 3, its call 4 and the long stream 5. Page 2 reuses the call without any
    // resources, so its X names nothing; it shows that the run goes on after page 1 has failed.
    const std::string file =
        PagesPdf({kBox + "/Resources << /XObject << /X 3 0 R >> >> /Contents 4 0 R",
                  kBox + "/Contents 5 0 R", kBox + "/Contents 4 0 R"},
                 {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                               "/Resources << /XObject << /X 3 0 R >> >>",
                               "/X Do"),
                  StreamObject("", "/X Do"), StreamObject("", many)});
    AnalysisOptions options;
    options.commandBound = 50;
    // No pageError is set yet, so the failing page ends the run with its exception.
    EXPECT_THROW(Analysed(file, options), std::length_error);

    std::vector<std::string> errors;
    // With a handler set, the error is handed to it and the run carries on with the next page.
    options.pageError = [&](int32_t inPage, const std::string& inText) {
        errors.push_back(std::to_string(inPage) + " " + inText);
    };
    Analysed run(file, options);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; whatever follows the bound is left open.
    EXPECT_EQ(errors[0].rfind("1 page content exceeds the bound of 50", 0), 0u) << errors[0];
    EXPECT_EQ(run.summary.pagesFailed, 1);
    EXPECT_EQ(run.summary.pagesStoppedByBound, 1);
    EXPECT_EQ(run.summary.pagesWalked, 2); // the page after the failed one too
    // The form drawing itself is a skip and not an error: page 0 is absent from the errors above
    // and counts as walked.
    EXPECT_EQ(run.summary.referencesSkipped, 1u);
    EXPECT_TRUE(run.structure.unknownObjects);
}

// An item whose pattern cell fails after painting some children is not
// kept, and neither are those children: no item keeps a parent that is gone.
TEST(AnalyseDocument, AFailedItemTakesItsCellChildrenWithIt) {
    // Two yellow fills succeed before the shading fails: shading types run from 1 to 7, so 9 is
    // not valid. The cell thus already has children when the error comes.
    const std::string cell = "0 0 1 0 k 0 0 5 5 re f 5 5 5 5 re f /Sh0 sh";
    const std::string pattern = StreamObject(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
        "/Resources << /Shading << /Sh0 << /ShadingType 9 /ColorSpace /DeviceGray >> >> >>",
        cell);
    const std::string resources = "/Resources << /Pattern << /P0 3 0 R >> >> ";
    // Both painters use the current fill colour, one through a path and one through an image mask,
    // so the cell is walked from two kinds of item. The space after \x80 also ends the hex escape,
    // which would otherwise take in the E of EI.
    const char* painters[] = {
        "0 0 50 50 re f",
        "q 50 0 0 50 0 0 cm BI /W 1 /H 1 /IM true ID \x80 EI Q",
    };
    for (const char* painter : painters) {
        SCOPED_TRACE(painter);
        const std::string page = "0 1 0 0 k 0 0 20 20 re f /Pattern cs /P0 scn " +
                                 std::string(painter) + " 0 0 0 1 k 60 60 5 5 re f";
        std::vector<int32_t> failedPages;
        AnalysisOptions options;
        options.pageError = [&](int32_t inPage, const std::string&) {
            failedPages.push_back(inPage);
        };
        Analysed run(
            PagesPdf({kBox + resources + "/Contents 4 0 R", kBox + "/Contents 5 0 R"},
                     {pattern, StreamObject("", page), StreamObject("", "0 0 0 1 k 0 0 9 9 re f")}),
            options);
        EXPECT_EQ(failedPages, std::vector<int32_t>{0});
        EXPECT_EQ(run.summary.pagesWalked, 1);

        // The addresses are gathered first, so a parent pointer can be looked up by value before
        // anything is read through it.
        std::set<const BPageItem*> live;
        for (const auto& item : run.structure.pageItems)
            live.insert(item.get());
        bool magentaKept = false, cellChildKept = false;
        for (const auto& item : run.structure.pageItems) {
            if (item->parent != nullptr) {
                // Fatal, since the next line reads the parent's children. The link is checked in
                // both directions: the parent must list the item, and each listed child must be in
                // the structure.
                ASSERT_TRUE(live.count(item->parent)) << "an item's parent is gone";
                const auto& siblings = item->parent->children;
                EXPECT_NE(std::find(siblings.begin(), siblings.end(), item.get()), siblings.end());
            }
            for (const BPageItem* child : item->children)
                EXPECT_TRUE(live.count(child));
            magentaKept |=
                item->pageIndex == 0 && item->fillColour != nullptr &&
                item->fillColour->components == InkValueVector::FromFour(0, kFullInk, 0, 0);
            // Yellow is painted only inside the cell, so a yellow item on either page would be a
            // leftover child.
            cellChildKept |=
                item->fillColour != nullptr &&
                item->fillColour->components == InkValueVector::FromFour(0, 0, kFullInk, 0);
        }
        EXPECT_TRUE(magentaKept); // what the page painted before the error stays
        EXPECT_FALSE(cellChildKept);
    }
}

TEST(AnalyseDocument, NamesThatAreNotUtf8ReadAsLatin1IntoAValidReport) {
    // A font, a Separation colourant and an XObject whose names hold a
    // Latin-1 byte (and the colourant a control byte).
    const std::string resources =
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >> >> "
        "/ColorSpace << /CS0 [/Separation /Gr#FCn#01 /DeviceCMYK << /FunctionType 2 "
        "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 1 0] /N 1 >>] >> "
        "/XObject << /Im#E9 3 0 R >> >> ";
    Analysed run(
        PagesPdf({kBox + resources + "/Contents 4 0 R"},
                 {StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                               "/DeviceGray /BitsPerComponent 8",
                               std::string(1, '\x80')),
                  StreamObject("", "/CS0 cs 1 scn BT /F1 10 Tf 50 50 Td (A) Tj ET /Im#E9 Do")}));
    ASSERT_EQ(run.structure.fonts.size(), 1u);
    EXPECT_EQ(run.structure.fonts[0]->name.str(), "Caf\xC3\xA9");
    // A Latin-1 byte equals its code point, so FC is U+00FC and becomes C3 BC. The control byte
    // stays in the name; only the report has to escape it.
    bool foundColourant = false;
    for (const auto& space : run.structure.colourSpaces)
        foundColourant |= space->colourantName.str() == "Gr\xC3\xBCn\x01";
    EXPECT_TRUE(foundColourant);
    EXPECT_EQ(run.summary.imagesMet, 1u);

    umessage report;
    WriteStructureReport(run.structure, report);
    std::ostringstream os;
    report.write(os);
    const std::string json = os.str();
    EXPECT_TRUE(is_well_formed_utf8(json)) << json;
    // No raw control character may appear, not even a line break. The bytes are read as unsigned
    // because C3 in a signed char would be negative and fail the comparison.
    for (unsigned char c : json)
        EXPECT_GE(c, 0x20) << json;
}

} // namespace
