// Printer marks and the job's text line.
#include "Output/PrinterMarks.h"
#include "../Folmarin/document_fixture.h"
#include "../Folmarin/element_fixture.h"
#include "../support/numbered_pdf.h"
#include "PageContentText.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "small_limit_document.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"
#include "IO/PdfDecodeCut.h"

#include <gtest/gtest.h>

namespace {

// Pages of the trim box, each with a little content and the MediaBox grown
// around it for the marks.
std::string PagesFile(int inPages, const std::string& inTrim) {
    // Object numbers are positions in this vector plus one, so the catalog is object 1 and the
    // empty string keeps the place of object 2, the page tree. Its text can only be written after
    // the loop has collected the page references and the count.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < inPages; ++i) {
        // With two objects present the first page becomes object 3. The /Contents number is
        // computed before the page is pushed, while the size is still 2, so 2 + 2 names object 4,
        // the stream pushed right after it. A second page then gets 5 and 6. Another push between
        // the two would break these references.
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [-40 -40 260 360] /TrimBox [" +
                          inTrim + "] /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
        objects.push_back(testpdf::StreamObject("", "0 0 1 rg 0 0 10 10 re f"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    return testpdf::BuildPdf(objects);
}

using enginetest::Count;
using enginetest::PageText;

// The page argument counts from zero while the label callback gets the number counted from one, so
// index 1 prints "2". An empty job name brings in the page label even when the flag is false.
// Without a run there is neither label nor date, which leaves a bare pair of brackets.
TEST(PrinterMarks, TextLineOfEachForm) {
    PrinterMarkRun run;
    run.pageLabel = [](int inPage) { return ustring(std::string_view(std::to_string(inPage))); };
    run.time.set_mode(UDateTime::kUTC);
    run.time.set(2024, 1, 31, 10, 22, 33);
    // The expected date comes from the same time object the function reads, so the test pins where
    // the date stands in the line, not how it is spelled.
    const std::string date = run.time.iso8601(true).str();
    EXPECT_EQ(FormatPageRangeText(&run, 1, "Ad123", true), "(Ad123 - 2 " + date + ")");
    EXPECT_EQ(FormatPageRangeText(&run, 0, "Ad123", false), "(Ad123 " + date + ")");
    EXPECT_EQ(FormatPageRangeText(&run, 0, "", false), "( - 1 " + date + ")");
    EXPECT_EQ(FormatPageRangeText(nullptr, 0, "", false), "()");
    // The result is a PDF string literal: an unescaped opening bracket would pair with the closing
    // one and leave the string open, and a lone backslash would swallow the character after it.
    EXPECT_EQ(FormatPageRangeText(nullptr, 0, "Ad (a\\b", false), "(Ad \\(a\\\\b)");
    EXPECT_EQ(FormatPageRangeText(nullptr, 0, "Caf\xC3\xA9", false), "(Caf\x8E)"); // Mac Roman
}

TEST(PrinterMarks, TargetsSitOnTheBandAroundTheTrimBox) {
    for (const char* trim : {"0 0 200 300", "200 300 0 0"}) { // swapped corners too
        doctest::TempFolder folder;
        auto doc = doctest::Open(folder.Write("in.pdf", PagesFile(1, trim)));
        ASSERT_TRUE(doc);
        PrinterMarkSettings settings;
        settings.jobStyle = "process";
        // Offset and size place the marks: the centre line of the band lies 6 + 12 / 2 = 12 units
        // outside the trim box. For a box of 200 by 300 that gives y 312 and -12 for top and
        // bottom, and x -12 and 212 for the sides.
        settings.offset = 6;
        settings.size = 12;
        AddPrinterMarks(settings, *doc, "Ad123");
        const std::string page = PageText(*doc, 0);
        EXPECT_NE(page.find("1 0 0 1 10 312 Tm"), std::string::npos) << page;
        EXPECT_NE(page.find("(Ad123) Tj"), std::string::npos) << page;
        EXPECT_NE(page.find("1 0 0 1 100 312 cm"), std::string::npos) << page;  // top
        EXPECT_NE(page.find("1 0 0 1 100 -12 cm"), std::string::npos) << page;  // bottom
        // The side targets are turned a quarter by the matrix 0 1 -1 0 and sit at half the trim
        // height, 150, as the top and bottom ones sit at half the width, 100.
        EXPECT_NE(page.find("0 1 -1 0 -12 150 cm"), std::string::npos) << page; // left
        EXPECT_NE(page.find("0 1 -1 0 212 150 cm"), std::string::npos) << page; // right
        // Ticks of the top target at x -100, 0 and 100 of its own space
        // (0, 100 and 200 on the page), from y -6 to 6 (306 to 318).
        EXPECT_NE(page.find("-100 -6 m\n-100 6 l\n0 -6 m\n0 6 l\n100 -6 m\n100 6 l"),
                  std::string::npos)
            << page;
    }
}

TEST(PrinterMarks, RegistrationSpaceOnlyBesideMonoAndNoPileUp) {
    // The empty style and "spot" stand for anything that is not "mono" and must behave alike.
    for (const char* style : {"mono", "", "spot"}) {
        doctest::TempFolder folder;
        auto doc = doctest::Open(folder.Write("in.pdf", PagesFile(2, "0 0 200 300")));
        ASSERT_TRUE(doc);
        PrinterMarkSettings settings;
        settings.jobStyle = style;
        settings.offset = 6;
        settings.size = 12;
        AddPrinterMarks(settings, *doc, "Ad");
        AddPrinterMarks(settings, *doc, "Ad"); // a second run replaces the first marks
        for (int32_t i = 0; i < 2; ++i) {
            const std::string page = PageText(*doc, i);
            EXPECT_EQ(Count(page, "MaravelPrinterMarks"), 1u) << style << "\n" << page;
            EXPECT_EQ(Count(page, "(Ad) Tj"), 1u) << style;
            TPdfElement<LPdfDict> resources, spaces;
            ASSERT_TRUE(doc->GetCatalog()->GetPageAt(i)->GetPageDict()->FetchDictWithKey(
                "Resources", resources));
            // A missing ColorSpace entry and an empty one both count as no colour space; the count
            // is only read when the fetch succeeded.
            EXPECT_EQ(resources->FetchDictWithKey("ColorSpace", spaces) && spaces->GetCount() > 0,
                      std::string(style) != "mono")
                << style;
        }
    }
}

// The marks rewrite each page's content: a page whose content was cut at the
// decoded-size limit is left as it was, its damaged bleed box too, while the
// pages before and after it get their marks and lose the damaged box, which
// holds no box. The cut page is reported; without a list for it the cut
// leaves the call.
TEST(PrinterMarks, APageWhoseContentWasCutStaysAsItWas) {
    using testsupport::SmallLimitDocument;
    // The run of spaces alone is twice the limit, so decoding stops inside it and "0 g" is never
    // reached. Rewriting the page from such data would lose that operator for good, which is why
    // the page has to stay untouched.
    const std::string cut =
        testsupport::Deflate("0 0 1 rg 0 0 10 10 re f\n" +
                             std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') + "\n0 g\n");
    // The string in the third place of the BleedBox keeps it from being a rectangle. The three
    // pages share this start and differ in their contents reference.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [-40 -40 260 360]"
                             " /TrimBox [0 0 200 300] /BleedBox [0 0 (x) 5] /Contents ";
    const std::string pdf = testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        page + "4 0 R >>",
        testpdf::StreamObject("", "0 0 1 rg 0 0 10 10 re f"),
        page + "6 0 R /Resources << /Font << >> >> >>",
        testpdf::StreamObject("/Filter /FlateDecode", cut),
        page + "8 0 R >>",
        testpdf::StreamObject("", "0 0 1 rg 0 0 10 10 re f"),
    });
    // The message counts pages from one, so index 1 is page 2, and it names the content stream,
    // object 6, rather than the page, object 5.
    const std::string reason = "page 2: object 6 left as it is: its decoded data passes the size "
                               "limit of " +
                               std::to_string(SmallLimitDocument::kLimit) + " bytes";
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        testsupport::LogSinkGuard quiet(nullptr);
        doctest::TempFolder folder;
        auto doc = std::make_shared<SmallLimitDocument>();
        ASSERT_TRUE(doc->OpenDoc(UFileSpecCore(folder.Write("in.pdf", pdf).c_str())));
        const auto pageDict = [&](int32_t inIndex) {
            return doc->GetCatalog()->GetPageAt(inIndex)->GetPageDict();
        };
        const std::string before = elemtest::Written(*pageDict(1), true);
        // Without the damaged box in the text taken beforehand, the later comparison would say
        // nothing about whether the box was kept.
        ASSERT_NE(before.find("/BleedBox"), std::string::npos) << before;
        PrinterMarkSettings settings;
        settings.jobStyle = "process";
        settings.offset = 6;
        settings.size = 12;
        std::vector<std::string> cutPages;
        if (listed) {
            AddPrinterMarks(settings, *doc, "Ad", &cutPages);
            EXPECT_EQ(cutPages, std::vector<std::string>{reason});
        } else {
            EXPECT_THROW(AddPrinterMarks(settings, *doc, "Ad"), PdfDecodeCutError);
        }
        EXPECT_EQ(elemtest::Written(*pageDict(1), true), before);
        for (int32_t i : {0, 2}) {
            if (!listed && i == 2)
                continue; // the cut left the call before the third page
            EXPECT_EQ(Count(PageText(*doc, i), "(Ad) Tj"), 1u) << i;
            EXPECT_FALSE(pageDict(i)->HasKey("BleedBox")) << i;
        }
    }
}

} // namespace
