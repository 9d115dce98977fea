// The page, spread and output-intent passes: colour conversion and print
// area decided from report and settings, page boxes, the double-page spread
// split into its halves, and the GTS_PDFX output intent.
#include "PassFixSupport.h"
#include "peer_page_count.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"

#include <optional>
#include <sstream>
#include <tuple>

namespace {

using passfix::FixerRun;
using passfix::Fixture;
using passfix::ShowObject;

bool Has(const std::string& inText, const std::string& inPart) {
    return inText.find(inPart) != std::string::npos;
}

// Each test gets its own folder, but the cases within one test share it. Names such as in.pdf and
// out.pdf are therefore written anew by every case, and a case must finish reading before the next
// one starts.
class FixPasses : public ::testing::Test {
  protected:
    doctest::TempFolder folder;
};

// A fix runs when its key is both reported and switched on with a value other than 0; the first
// three cases take away one condition at a time. Two colour keys together still lead to a single
// conversion of the page, so the count is 1 and not 2.
TEST_F(FixPasses, ColourConversionAndPrintAreaNeedReportAndSetting) {
    struct Case {
        const char* name;
        std::vector<std::string> report;
        std::vector<fixtest::SettingRow> settings;
        int64_t conversions;
        int64_t printAreaPages;
    };
    const Case cases[] = {
        {"reported, fix 0", {"DeviceRGBColourSpaceUsed"}, {{"DeviceRGBColourSpaceUsed", 0}}, 0, 0},
        {"reported, fix on", {"DeviceRGBColourSpaceUsed"}, {{"DeviceRGBColourSpaceUsed", 1}}, 1, 0},
        {"fix on, not reported", {}, {{"DeviceRGBColourSpaceUsed", 1}}, 0, 0},
        {"two keys, one conversion",
         {"LabColourSpaceUsed", "MaxSpotsUsed"},
         {{"LabColourSpaceUsed", 1}, {"MaxSpotsUsed", 1}},
         1,
         0},
        {"print area", {"OutOfPrintArea"}, {{"OutOfPrintArea", 1}}, 0, 1},
        {"print area not reported", {}, {{"OutOfPrintArea", 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixerRun run(Fixture("boxes.pdf"));
        run.Report(c.report);
        for (const auto& row : c.settings)
            run.settings.add(row);
        // Plan() hands back the fixer that decides from the report and the settings, so both are
        // filled in before this call.
        PDFFixer& fixer = run.Plan();
        fixer.FixPages();
        const auto& entries = fixer.tally().entries();
        // Whether the pass ran: what it changed is another test's.
        const auto count = [&](const char* fix) {
            // A pass that never ran has no entry in the tally, which counts as 0 here. Looking it
            // up with find() avoids an exception for that normal case.
            const auto found = entries.find(fix);
            return found == entries.end() ? 0 : found->second.applied + found->second.unchanged;
        };
        EXPECT_EQ(count("ColourConversion"), c.conversions);
        EXPECT_EQ(count("PrintArea"), c.printAreaPages);
    }
}

// No report and no setting is given, so the alignment has to happen in FixSpreads() without being
// asked for. The single outcome at the end belongs to the one page of the fixture.
TEST_F(FixPasses, PageBoxesNearTheMediaBoxAreAlignedToIt) {
    FixerRun run(Fixture("boxes.pdf"));
    run.Plan().FixSpreads();
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);
    const std::string boxes = passfix::Run({"pdfinfo", "-box", out});
    const std::vector<double> square = {0, 0, 300, 300};
    EXPECT_EQ(passfix::InfoBox(boxes, "MediaBox"), square) << boxes;
    EXPECT_EQ(passfix::InfoBox(boxes, "TrimBox"), square) << boxes;
    // pdfinfo rounds what it shows: the page's own entry is the judge.
    const std::regex bleed("/BleedBox \\[ 0 0 300 300 \\]");
    EXPECT_TRUE(std::regex_search(ShowObject(out, "3"), bleed)) << ShowObject(out, "3");
    EXPECT_EQ(run.Outcomes("PageBoxes"), 1);
}

// The print area is the TrimBox when the setting's "PV" truncates to a
// number other than 0, else the BleedBox.
TEST_F(FixPasses, PrintAreaBoxFollowsTheParameterValue) {
    struct Case {
        std::optional<double> pv;
        const char* box;
    };
    // Truncation is what tells these values apart: 0.5 becomes 0 and keeps the BleedBox, where
    // rounding up would pick the TrimBox. The value -1.7 becomes -1, which is not 0, so a negative
    // number selects the TrimBox as well.
    const Case cases[] = {
        {std::nullopt, "BleedBox"}, {0.5, "BleedBox"}, {1.0, "TrimBox"}, {-1.7, "TrimBox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pv ? std::to_string(*c.pv) : "unset");
        FixerRun run(Fixture("boxes.pdf"));
        run.Report({"OutOfPrintArea"});
        run.settings.add({"OutOfPrintArea", 1});
        // The value and its NotSet flag are changed together. In the unset case neither is
        // touched, which leaves the setting as add() made it.
        if (c.pv) {
            run.settings.settings["OutOfPrintArea"].parameterValue = *c.pv;
            run.settings.settings["OutOfPrintArea"].parameterValueNotSet = false;
        }
        PDFFixer& fixer = run.Plan();
        std::ostringstream log;
        // The capture starts after planning and is ended before the check, so the text holds what
        // FixPages() logged. The chosen box is judged by that message, and its wording is
        // therefore part of what this test fixes in place.
        testsupport::LogSinkGuard sink(&log);
        fixer.FixPages();
        sink.restore();
        EXPECT_TRUE(Has(log.str(), std::string("page 1: print area ") + c.box)) << log.str();
    }
}

// The spread's two pages: page 2 under the root, sharing content and
// resources, with its own annotations; Ghostscript draws the left and the
// right half of the original on them.
TEST_F(FixPasses, AOnePageSpreadBecomesItsLeftAndRightHalves) {
    // The untouched fixture is rendered first, as the reference for the pixel comparison at the
    // end of the test.
    const std::vector<std::string> original =
        passfix::GsRender(Fixture("spread.pdf"), folder.Path("original"));
    FixerRun run(Fixture("spread.pdf"));
    run.Report({"DoublePageSpread"});
    run.Plan().FixSpreads();
    EXPECT_EQ(run.document->GetCatalog()->GetPageCount(), 2);
    const std::string out = run.Save(folder, "out.pdf");
    passfix::ExpectQpdfCheck(out);

    // The 200 pt wide sheet is cut at x = 100. The second page's box starts at 100 and not at 0,
    // which is why both pages can share one content stream: nothing has to be shifted, each box
    // just shows its own half.
    const std::string boxes = passfix::Run({"pdfinfo", "-box", "-f", "1", "-l", "2", out});
    EXPECT_EQ(passfix::InfoBox(boxes, "MediaBox", 1), (std::vector<double>{0, 0, 100, 100}))
        << boxes;
    EXPECT_EQ(passfix::InfoBox(boxes, "MediaBox", 2), (std::vector<double>{100, 0, 200, 100}))
        << boxes;

    const std::string first = ShowObject(out, passfix::PageObject(out, 1));
    const std::string secondNumber = passfix::PageObject(out, 2);
    const std::string second = ShowObject(out, secondNumber);
    // Object 2 is the root of the page tree. The new page hangs directly under it, while the first
    // page remains below the intermediate node, object 3.
    EXPECT_EQ(passfix::RefOf(second, "Parent"), "2") << second;
    EXPECT_EQ(passfix::RefOf(second, "Contents"), passfix::RefOf(first, "Contents"));
    EXPECT_FALSE(passfix::RefOf(first, "Resources").empty()) << first;
    EXPECT_EQ(passfix::RefOf(second, "Resources"), passfix::RefOf(first, "Resources"));
    // The tree: the root lists both pages, the intermediate node only page 1.
    const std::string root = ShowObject(out, "2");
    EXPECT_TRUE(Has(root, "/Count 2")) << root;
    EXPECT_TRUE(Has(ShowObject(out, "3"), "/Kids [ 4 0 R ]")) << ShowObject(out, "3");
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(out), 2);

    // Annotations: copies naming page 2, the popup linked to its copy.
    const std::string annots = ShowObject(out, passfix::RefOf(second, "Annots"));
    std::smatch match;
    // The first two references of the array are taken as the text annotation and its popup, in
    // that order. The match must succeed before its groups are used, hence the fatal assertion.
    ASSERT_TRUE(std::regex_search(annots, match, std::regex("(\\d+) 0 R (\\d+) 0 R"))) << annots;
    const std::string text = ShowObject(out, match[1].str());
    const std::string popup = ShowObject(out, match[2].str());
    // Object 6 is the first page's text annotation, so another number here proves that page 2 has
    // a copy. The last check of this group confirms the reverse: the original still names page
    // object 4.
    EXPECT_NE(match[1].str(), "6");
    EXPECT_EQ(passfix::RefOf(text, "P"), secondNumber) << text;
    EXPECT_EQ(passfix::RefOf(popup, "P"), secondNumber) << popup;
    // The annotation and its popup refer to each other, so copying them one by one is not enough.
    // Both links have to lead to the other copy; a link left as it was would tie page 2 to an
    // annotation of page 1.
    EXPECT_EQ(passfix::RefOf(text, "Popup"), match[2].str()) << text;
    EXPECT_EQ(passfix::RefOf(popup, "Parent"), match[1].str()) << popup;
    EXPECT_EQ(passfix::RefOf(ShowObject(out, "6"), "P"), "4");

    const std::vector<std::string> halves = passfix::GsRender(out, folder.Path("halves"));
    // The sizes are asserted before indexing, since a failed rendering would leave too few files
    // to read.
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(halves.size(), 2u);
    const passfix::Raster whole = passfix::ReadPpm(original[0]);
    const passfix::Raster left = passfix::ReadPpm(halves[0]);
    const passfix::Raster right = passfix::ReadPpm(halves[1]);
    // The rendering has one pixel per point, 200 for the sheet and 100 for either half. The loops
    // below rely on these widths when they add 100 to reach the right half.
    ASSERT_EQ(whole.width, 200);
    ASSERT_EQ(left.width, 100);
    ASSERT_EQ(right.width, 100);
    ASSERT_EQ(left.height, whole.height);
    int differing = 0;
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Pixel 0 of the right page belongs to column 100 of the whole sheet, and pixel 99 to
            // column 199. Mismatches are summed, so a failure reports one number and not a message
            // for every pixel.
            differing += left.At(x, y) != whole.At(x, y);
            differing += right.At(x, y) != whole.At(100 + x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// The spread edge cases: only a reported spread of exactly one page is
// split; a 1000 pt TrimBox at 0 gives TrimBoxes 0..500 and 500..1000.
TEST_F(FixPasses, SpreadSplitEdgeCases) {
    // Page i becomes object 3 + i. The page tree is object 2 but lists kids known only after the
    // loop, so its slot is reserved with an empty string and filled in afterwards.
    const auto pages = [](int inCount, const std::string& inBoxes) {
        std::string kids;
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
        for (int i = 0; i < inCount; ++i) {
            kids += std::to_string(3 + i) + " 0 R ";
            objects.push_back("<< /Type /Page /Parent 2 0 R " + inBoxes + " >>");
        }
        objects[1] =
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inCount) + " >>";
        return testpdf::BuildPdf(objects);
    };
    // An empty expected list means the case checks just the page count and that the saved file
    // passes qpdf. The boxes use the numbering of the saved pages, from 1.
    struct Case {
        const char* name;
        int pages;
        std::vector<std::string> report;
        std::string boxes;
        int32_t pagesAfter;
        // Page, box and its four numbers.
        std::vector<std::tuple<int, const char*, std::vector<double>>> expected;
    };
    const std::string wide = "/MediaBox [0 0 1000 500] /TrimBox [0 0 1000 500]";
    // In the case with the inner trim, the TrimBox runs from 10 to 1010, so the cut lies at 510
    // and not at the middle of the sheet by chance. The 10 pt margin outside the trim is repeated
    // at the cut: the left MediaBox ends at 520 and the right CropBox starts at 500. Without a
    // margin both meet at 500.
    const Case cases[] = {
        {"two pages", 2, {"DoublePageSpread"}, wide, 2, {}},
        {"not reported", 1, {}, wide, 1, {}},
        {"1000 pt trim",
         1,
         {"DoublePageSpread"},
         wide,
         2,
         {{1, "TrimBox", {0, 0, 500, 500}},
          {2, "TrimBox", {500, 0, 1000, 500}},
          {2, "MediaBox", {500, 0, 1000, 500}}}},
        {"trim inside the media box",
         1,
         {"DoublePageSpread"},
         "/MediaBox [0 0 1020 500] /TrimBox [10 0 1010 500] /CropBox [0 0 1020 500]",
         2,
         {{1, "TrimBox", {10, 0, 510, 500}},
          {1, "MediaBox", {0, 0, 520, 500}},
          {2, "TrimBox", {510, 0, 1010, 500}},
          {2, "CropBox", {500, 0, 1020, 500}}}},
        // A reference to an object the file does not have reads as null:
        // the second page's copy of the annotations leaves it out.
        {"annotations referring to objects the file lacks",
         1,
         {"DoublePageSpread"},
         wide + " /Annots [99 0 R << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /Popup 98 0 R "
                "/AP << /N 97 0 R >> >>]",
         2,
         {{2, "TrimBox", {500, 0, 1000, 500}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixerRun run(folder.Write("in.pdf", pages(c.pages, c.boxes)));
        run.Report(c.report);
        run.Plan().FixSpreads();
        EXPECT_EQ(run.document->GetCatalog()->GetPageCount(), c.pagesAfter);
        const std::string out = run.Save(folder, "out.pdf");
        passfix::ExpectQpdfCheck(out);
        const std::string boxes = passfix::Run({"pdfinfo", "-box", "-f", "1", "-l", "2", out});
        for (const auto& [pageNumber, box, numbers] : c.expected)
            EXPECT_EQ(passfix::InfoBox(boxes, box, pageNumber), numbers)
                << pageNumber << " " << box << "\n"
                << boxes;
    }
}

// Whether a GTS_PDFX output intent is added: without intents by the
// switches and the painting flags (the image flag between Gray and CMYK),
// with intents by the custom-profile and ICC switches.
TEST_F(FixPasses, OutputIntentDecision) {
    // The CMYK image is in the resources of every page built here, but it counts only where the
    // content paints it with Do. That is what the case with CMYK vector content and the image
    // switch relies on to expect no intent.
    const auto page = [](const std::string& inContent) {
        return testpdf::BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
            " /Resources << /XObject << /Im 5 0 R >> >> >>",
            testpdf::StreamObject("", inContent),
            testpdf::StreamObject("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK"
                                  " /BitsPerComponent 8",
                                  std::string("\x01\x02\x03\x04", 4)),
        });
    };
    struct Case {
        const char* name;
        std::string file; // a fixture, or content of a page without intents
        std::vector<const char*> requested;
        bool add;
    };
    // Without intents, a switch must match what is painted. With an intent present, the ICC switch
    // adds one only if the existing intent lacks a profile, the custom-profile switch adds one
    // although a profile is there, and the not-specified switch has nothing left to do.
    const Case cases[] = {
        {"not specified", "0 0 10 10 re f", {"PDFXOutputIntentIsNotSpecified"}, true},
        {"gray painted", "0.5 g 0 0 10 10 re f", {"DeviceGrayWithNoOutputIntent"}, true},
        {"gray switch, nothing gray",
         "0 0 0 1 k 0 0 10 10 re f",
         {"DeviceGrayWithNoOutputIntent"},
         false},
        {"cmyk vector", "0 0 0 1 k 0 0 10 10 re f", {"DeviceCMYKVectorWithNoOutputIntent"}, true},
        {"cmyk image", "/Im Do", {"DeviceCMYKImageWithNoOutputIntent"}, true},
        {"cmyk image, vector switch", "/Im Do", {"DeviceCMYKVectorWithNoOutputIntent"}, false},
        {"cmyk vector, image switch",
         "0 0 0 1 k 0 0 10 10 re f",
         {"DeviceCMYKImageWithNoOutputIntent"},
         false},
        {"intent with profile, ICC switch",
         "intent_profile.pdf",
         {"PDFXOutputIntentIsNotICCBased"},
         false},
        {"intent without profile, ICC switch",
         "intent_noprofile.pdf",
         {"PDFXOutputIntentIsNotICCBased"},
         true},
        {"intent, custom profile",
         "intent_profile.pdf",
         {"PDFXOutputIntentDoesNotMatchCustomProfile"},
         true},
        {"intent, not-specified switch",
         "intent_noprofile.pdf",
         {"PDFXOutputIntentIsNotSpecified"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page content in the table never contains ".pdf", so this part of the text is enough to
        // tell a fixture name from content to be wrapped in a new file.
        const bool fixture = Has(c.file, ".pdf");
        FixerRun run(fixture ? Fixture(c.file) : folder.Write("in.pdf", page(c.file)));
        for (const char* key : c.requested)
            run.settings.add({key, 1});
        PDFFixer& fixer = run.Plan();
        // The decision depends on what the pages paint, so it is asked for after the page pass and
        // not straight after planning.
        fixer.FixPages();
        EXPECT_EQ(fixer.AddPDFXOutputIntent(), c.add);
    }
}

TEST_F(FixPasses, OutputIntentsWrittenOrRemoved) {
    {
        SCOPED_TRACE("written with the process profile");
        FixerRun run(Fixture("boxes.pdf"));
        run.settings.add({"PDFXOutputIntentIsNotSpecified", 1});
        run.settings.processPath =
            UFileSpecCore(fixtest::GhostscriptProfilePath("default_gray.icc").c_str());
        run.Plan().FixOutputIntents();
        const std::string out = run.Save(folder, "out.pdf");
        passfix::ExpectQpdfCheck(out);
        const std::string catalog = ShowObject(out, "1");
        EXPECT_TRUE(Has(catalog, "/OutputIntents")) << catalog;
        // The catalog shows that the key exists, but the intent itself may be an object of its
        // own. The JSON output covers all objects of the file, so the subtype and the profile
        // entry are found wherever they were written.
        const std::string json = passfix::Run({"qpdf", "--json", out});
        EXPECT_TRUE(Has(json, "/GTS_PDFX")) << json;
        EXPECT_TRUE(Has(json, "/DestOutputProfile")) << json;
    }
    {
        SCOPED_TRACE("no profile, no intent");
        FixerRun run(Fixture("boxes.pdf"));
        run.settings.add({"PDFXOutputIntentIsNotSpecified", 1});
        // The path names a file that was never created. The fix must then count as failed and
        // leave the catalog without the key, instead of writing an intent that has no profile.
        run.settings.processPath = UFileSpecCore(folder.Path("missing.icc").c_str());
        PDFFixer& fixer = run.Plan();
        fixer.FixOutputIntents();
        EXPECT_EQ(fixer.tally().entries().at("OutputIntent").failed, 1);
        EXPECT_FALSE(Has(ShowObject(run.Save(folder, "out.pdf"), "1"), "/OutputIntents"));
    }
    {
        SCOPED_TRACE("specified intents are removed and none is added");
        FixerRun run(Fixture("intent_profile.pdf"));
        // Both switches are on together. The custom-profile switch alone would add an intent to
        // this same fixture, as the decision test shows, so the missing key proves that removal
        // takes precedence even with a usable profile at hand.
        run.settings.add({"PDFXOutputIntentIsSpecified", 1});
        run.settings.add({"PDFXOutputIntentDoesNotMatchCustomProfile", 1});
        run.settings.processPath =
            UFileSpecCore(fixtest::GhostscriptProfilePath("default_gray.icc").c_str());
        run.Plan().FixOutputIntents();
        const std::string out = run.Save(folder, "out.pdf");
        passfix::ExpectQpdfCheck(out);
        EXPECT_FALSE(Has(ShowObject(out, "1"), "/OutputIntents")) << ShowObject(out, "1");
    }
}

// The tally counts a fix as applied only where it changed something, and
// as failed where it could not be completed.
TEST_F(FixPasses, TallyCountsOnlyWhatChangedAndWhatFailed) {
    // The boxes leave a 50 pt border around the print area. A square from 60 to 80 lies inside it,
    // and one from 0 to 10 lies wholly outside.
    const auto onePage = [](const std::string& inContent, const std::string& inResources = "") {
        return testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                  "/TrimBox [50 50 150 150] /BleedBox [50 50 150 150] "
                                  "/Resources << " +
                                      inResources + " >> /Contents 4 0 R >>",
                                  testpdf::StreamObject("", inContent)});
    };
    // Forms 5, 6, ... each painting the next, 40 deep.
    std::vector<std::string> chain = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                      "/Resources << /XObject << /X 5 0 R >> >> /Contents 4 0 R >>",
                                      testpdf::StreamObject("", "/X Do")};
    // Form i is object 5 + i and names the next one, so the forms fill objects 5 to 44. The last
    // would name object 45, which does not exist, but its content is a plain fill and never paints
    // it.
    for (int i = 0; i < 40; ++i)
        chain.push_back(testpdf::StreamObject(
            "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X " +
                std::to_string(6 + i) + " 0 R >> >>",
            i + 1 < 40 ? "/X Do" : "0 0 1 rg 0 0 5 5 re f"));
    const std::string twoPages = testpdf::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 500] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 500] >>"});

    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> keys; // reported and switched on
        const char* fix;
        int64_t applied, unchanged, failed;
    };
    // A pass that ran and found nothing to do counts as unchanged, such as a conversion on a page
    // painted in CMYK. A reported spread with two pages counts as failed instead, because the
    // requested split could not be made; so do forms nested too deeply.
    const Case cases[] = {
        {"print area, all inside",
         onePage("0 0 1 rg 60 60 20 20 re f"),
         {"OutOfPrintArea"},
         "PrintArea",
         0,
         1,
         0},
        {"print area, a path outside",
         onePage("0 0 1 rg 60 60 20 20 re f 0 0 10 10 re f"),
         {"OutOfPrintArea"},
         "PrintArea",
         1,
         0,
         0},
        {"colour, nothing in RGB",
         onePage("0 0 0 1 k 60 60 20 20 re f"),
         {"DeviceRGBColourSpaceUsed"},
         "ColourConversion",
         0,
         1,
         0},
        {"colour, an RGB fill",
         onePage("0 0 1 rg 60 60 20 20 re f"),
         {"DeviceRGBColourSpaceUsed"},
         "ColourConversion",
         1,
         0,
         0},
        {"spread of two pages", twoPages, {"DoublePageSpread"}, "DoublePageSpread", 0, 0, 1},
        {"forms 40 deep",
         testpdf::BuildPdf(chain),
         {"RenderingIntentPresent"},
         "NestedForms",
         0,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixerRun run(folder.Write("in.pdf", c.pdf));
        run.Report(c.keys);
        for (const std::string& key : c.keys)
            run.settings.add({key.c_str(), 1});
        run.settings.workingSpaces.rgb =
            UFileSpecCore(fixtest::GhostscriptProfilePath("default_rgb.icc").c_str());
        PDFFixer& fixer = run.Plan();
        // Both passes run for every case, and the tally may hold entries of other fixes besides.
        // The case's own fix name picks the entry to compare.
        fixer.FixPages();
        fixer.FixSpreads();
        const auto& entries = fixer.tally().entries();
        const auto found = entries.find(c.fix);
        // The entry must exist even where nothing was applied, and the iterator is dereferenced
        // right after, so a missing one ends the test here.
        ASSERT_NE(found, entries.end()) << fixer.tally().Format();
        EXPECT_EQ(found->second.applied, c.applied) << fixer.tally().Format();
        EXPECT_EQ(found->second.unchanged, c.unchanged) << fixer.tally().Format();
        EXPECT_EQ(found->second.failed, c.failed) << fixer.tally().Format();
        // A failure has to come with at least one message, so that whoever reads the tally can
        // learn why the fix was not completed.
        if (c.failed > 0) {
            EXPECT_FALSE(found->second.messages.empty());
        }
    }
}

} // namespace
