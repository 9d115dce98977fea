// Removal of objects outside the print area: what each kind of object
// becomes (a table of contents on a 300 x 200 page whose print area is
// [50 50 250 150]), and on a fixture file, Ghostscript's render inside the
// area unchanged while mutool's trace shows only what reaches into it.
#include "Fixing/PrintAreaRemoval.h"
#include "ContentFixSupport.h"

#include "Element/PdfElements.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using contentfix::OpenPage;

const Rect2D kArea(50, 50, 200, 100);

// Objects 5 on: the font F1, the image Im1, the forms Fm1 (BBox reaching
// 100 x 100 from its origin) and Fm2 (40 x 40, drawn 100 to the left by its
// Matrix), the shading Sh1.
std::string Page(const std::string& inContent) {
    std::string widths;
    for (int i = 32; i <= 126; ++i)
        widths += "600 ";
    const std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
        "/Widths [" +
            widths +
            "] /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
            "/FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 /Descent -207 "
            "/CapHeight 718 /StemV 88 >> >>",
        testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                              "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                              "A"),
        testpdf::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                              "40 40 60 60 re f"),
        testpdf::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 40 40] "
                              "/Matrix [1 0 0 1 -100 0]",
                              "0 0 40 40 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 40 0] /Function "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
    };
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R "
        ">> /XObject << /Im1 6 0 R /Fm1 7 0 R /Fm2 8 0 R >> /Shading << /Sh1 9 0 R >> >> "
        "/Contents 4 0 R >>",
        testpdf::StreamObject("", inContent)};
    all.insert(all.end(), objects.begin(), objects.end());
    return testpdf::BuildPdf(all);
}

class PrintAreaRemoval : public ::testing::Test {
  protected:
    // The page's content after the removal, one command a line; unchanged
    // tells whether the page kept its very content stream.
    std::string Remove(const std::string& inContent, bool& outUnchanged) {
        OpenPage page(folder.Write("in.pdf", Page(inContent)));
        EXPECT_TRUE(page.page);
        if (!page.page)
            return std::string();
        SPdfObjRef before, after;
        EXPECT_TRUE(page.page->GetPageDict()->FetchRefWithKey("Contents", before));
        RemoveObjectsOutsidePrintArea(kArea, *page.page, page.tracker);
        EXPECT_TRUE(page.page->GetPageDict()->FetchRefWithKey("Contents", after));
        outUnchanged = before == after;
        EXPECT_EQ(page.tracker.GetStateCount(), 2u);
        return doctest::PageText(*page.doc, 0);
    }

    doctest::TempFolder folder;
};

struct Row {
    const char* what;
    std::string content;
    std::optional<std::string> expected; // none for a page left as it was
};

TEST_F(PrintAreaRemoval, EachKindOfObjectInsideStaysAndOutsideGoes) {
    const std::string kTextState = "TL\n0 Tw\n0 Tc\n0 Ts\n100 Tz\n0 Tr\n";
    const Row rows[] = {
        {"nothing outside: the page keeps its content",
         "q 10 0 0 10 60 60 cm /Im1 Do Q 60 60 20 20 re f BT /F1 12 Tf 60 70 Td (A) Tj ET",
         std::nullopt},
        {"an image crossing the edge stays, one in the slug goes",
         "q 20 0 0 20 40 60 cm /Im1 Do Q q 20 0 0 20 5 5 cm /Im1 Do Q",
         "q\n20 0 0 20 40 60 cm\n/Im1 Do\nQ\nq\n20 0 0 20 5 5 cm\nQ\n"},
        {"a form is judged by its BBox where it is placed, not by the unit square",
         "q 1 0 0 1 10 10 cm /Fm1 Do Q", std::nullopt},
        {"a form whose Matrix takes its BBox out goes, though its unit square is in",
         "q 1 0 0 1 100 60 cm /Fm2 Do Q", "q\n1 0 0 1 100 60 cm\nQ\n"},
        {"a form whose Matrix brings its BBox in stays", "q 1 0 0 1 300 60 cm /Fm2 Do Q",
         std::nullopt},
        {"a fill outside ends without painting", "5 5 30 30 re f", "5 5 30 30 re\nn\n"},
        {"an even-odd fill outside too", "5 5 30 30 re f* 60 60 9 9 re f*",
         "5 5 30 30 re\nn\n60 60 9 9 re\nf*\n"},
        {"a path that only touches the edge is outside", "250 60 20 20 re f",
         "250 60 20 20 re\nn\n"},
        {"a rule inside stays, its width counted", "2 w 60 100 m 240 100 l S", std::nullopt},
        {"a rule just outside whose width reaches in stays", "4 w 60 151 m 240 151 l S",
         std::nullopt},
        {"a hairline inside stays; one on the edge and one outside go",
         "0 w 100 60 m 100 140 l S 50 60 m 50 140 l S 10 180 m 290 180 l S",
         "0 w\n100 60 m\n100 140 l\nS\n50 60 m\n50 140 l\nn\n10 180 m\n290 180 l\nn\n"},
        {"a painting operator without a path goes", "60 60 9 9 re f f", "60 60 9 9 re\nf\n"},
        {"a shading clipped outside goes; one without clip stays",
         "q 0 0 40 40 re W n /Sh1 sh Q /Sh1 sh", "q\n0 0 40 40 re\nW\nn\nQ\n/Sh1 sh\n"},
        {"an inline image outside goes", "q 10 0 0 10 5 5 cm BI /W 1 /H 1 /BPC 8 /CS /G ID A EI Q",
         "q\n10 0 0 10 5 5 cm\nQ\n"},
        {"text outside goes with its text state; the next text object sets it again",
         "BT /F1 12 Tf 2 Tr 260 20 Td (OUT) Tj ET BT 60 60 Td (IN) Tj ET",
         "BT\n/F1 12 Tf\n0 " + kTextState.substr(0, kTextState.size() - 5) +
             "2 Tr\n60 60 Td\n(IN) Tj\nET\n"},
        {"a text object inside, then outside, is split before the text outside",
         "BT /F1 12 Tf 60 60 Td (IN) Tj 200 0 Td (OUT) Tj ET",
         "BT\n0 " + kTextState + "/F1 12 Tf\n60 60 Td\n(IN) Tj\n200 0 Td\nET\n"},
        {"a text object kept before any font is set gets no font setting",
         "BT /F1 12 Tf 60 60 Td (IN) Tj ET BT /F1 12 Tf 260 20 Td (OUT) Tj ET",
         "BT\n0 " + kTextState + "/F1 12 Tf\n60 60 Td\n(IN) Tj\nET\n"},
        {"a text object without text goes along with text outside",
         "BT /F1 12 Tf 60 60 Td ET BT 260 20 Td (OUT) Tj ET", ""},
        {"text whose font cannot be measured stays", "BT /F9 12 Tf 260 20 Td (X) Tj ET",
         std::nullopt},
        {"clipping text stays even outside", "BT /F1 12 Tf 7 Tr 260 20 Td (CLIP) Tj ET",
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bool unchanged = false;
        const std::string after = Remove(row.content, unchanged);
        EXPECT_EQ(unchanged, !row.expected.has_value());
        if (row.expected)
            EXPECT_EQ(after, *row.expected);
    }
}

// The tags of mutool's trace of a file that count painted objects, and how
// many glyphs it shows.
std::map<std::string, int> TraceCounts(const std::string& inPdf) {
    const std::string trace = contentfix::Run({"mutool", "trace", inPdf});
    std::map<std::string, int> counts;
    for (const char* tag : {"fill_path", "stroke_path", "fill_image", "fill_shade", "g"}) {
        const std::string open = std::string("<") + tag + " ";
        for (size_t at = trace.find(open); at != std::string::npos; at = trace.find(open, at + 1))
            ++counts[tag];
    }
    return counts;
}

TEST(PrintAreaRemovalFile, TheAreaRendersAsBeforeAndOnlyWhatReachesInRemains) {
    doctest::TempFolder folder;
    const std::vector<std::string> names =
        contentfix::WriteFixtures("print_area_fixtures", folder.Path("in"));
    ASSERT_EQ(names, std::vector<std::string>{"print-area.pdf"});
    const std::string in = folder.Path("in/print-area.pdf");
    const std::string out = folder.Path("out.pdf");
    {
        OpenPage page(in);
        ASSERT_TRUE(page.page);
        const Rect2D trim = page.page->GetTrimBox();
        ASSERT_EQ(trim, Rect2D(50, 50, 200, 100));
        RemoveObjectsOutsidePrintArea(trim, *page.page, page.tracker);
        ASSERT_TRUE(page.doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    }
    contentfix::ExpectQpdfCheckPasses(out);

    // Before: five images (two XObjects, two forms' fills counted as paths,
    // two inline images), ... see the fixture's notes. After: the image
    // crossing the edge and the inline image inside; the even-odd fill
    // inside and the form reaching in; both rules inside; FIRST and IN.
    const std::map<std::string, int> before = {
        {"fill_image", 4}, {"fill_path", 6}, {"stroke_path", 3}, {"fill_shade", 1}, {"g", 14}};
    const std::map<std::string, int> after = {
        {"fill_image", 2}, {"fill_path", 2}, {"stroke_path", 2}, {"g", 7}};
    EXPECT_EQ(TraceCounts(in), before);
    EXPECT_EQ(TraceCounts(out), after);

    const APDFLAPI::ImagePtr a = contentfix::Render(in, folder.Path("before.tif"));
    const APDFLAPI::ImagePtr b = contentfix::Render(out, folder.Path("after.tif"));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, 300);
    ASSERT_EQ(a->height, 200);
    ASSERT_EQ(b->width, a->width);
    ASSERT_EQ(b->height, a->height);
    // Pixel rows count from the top: the area is columns 50 to 249, rows 50
    // to 149.
    int differing = 0;
    for (int y = 50; y < 150; ++y)
        for (int x = 50 * a->channels; x < 250 * a->channels; ++x)
            differing += a->row(y)[x] != b->row(y)[x];
    EXPECT_EQ(differing, 0);
    // Outside, the slug's objects are gone: the image at (10..30, 10..30)
    // of the page is paper now.
    EXPECT_NE(a->row(200 - 20)[20 * a->channels], 255);
    EXPECT_EQ(b->row(200 - 20)[20 * b->channels], 255);
}

} // namespace
