// Page extraction for split outputs: one page with what it inherits, its
// annotations and the catalog's entries, without the other pages.
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "PageExtractor/UPageExtractor.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"

#include <gtest/gtest.h>

namespace {

// n pages under one Pages node that holds the MediaBox, Rotate and
// Resources; each page has its own content, an indirect Annots array with a
// text annotation pointing back at the page, and an outline item whose
// destination is the page. Objects: 1 catalog, 2 pages, 3 outlines, 4 font,
// then four per page, then the outline items.
std::string SplitSource(int inPages) {
    const auto ref = [](int inNumber) { return std::to_string(inNumber) + " 0 R"; };
    const auto page = [](int i) { return 5 + 4 * i; };
    const auto item = [&](int i) { return 5 + 4 * inPages + i; };
    std::string kids;
    for (int i = 0; i < inPages; ++i)
        kids += ref(page(i)) + " ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) +
            " /MediaBox [0 0 200 100] /Rotate 90 /Resources << /Font << /F1 4 0 R >> >> >>",
        "<< /Type /Outlines /First " + ref(item(0)) + " /Last " + ref(item(inPages - 1)) +
            " /Count " + std::to_string(inPages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < inPages; ++i) {
        const std::string n = std::to_string(i);
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + ref(page(i) + 1) +
                          " /Annots " + ref(page(i) + 2) + " /StructParents " + n + " >>");
        objects.push_back(
            testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (PAGE-" + n + "-MARK) Tj ET"));
        objects.push_back("[" + ref(page(i) + 3) + "]");
        objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P " + ref(page(i)) +
                          " /Contents (note " + n + ") >>");
    }
    for (int i = 0; i < inPages; ++i) {
        std::string entry = "<< /Title (P" + std::to_string(i) + ") /Parent 3 0 R /Dest [" +
                            ref(page(i)) + " /Fit]";
        if (i > 0)
            entry += " /Prev " + ref(item(i - 1));
        if (i + 1 < inPages)
            entry += " /Next " + ref(item(i + 1));
        objects.push_back(entry + " >>");
    }
    return testpdf::BuildPdf(objects);
}

class PageExtractor : public ::testing::Test {
  protected:
    // Extracts page inIndex of the source into a new document saved as
    // out.pdf; the path, or empty when extraction answered false.
    std::string Extract(const std::string& inSource, int inIndex) {
        auto source = doctest::Open(inSource);
        EXPECT_TRUE(source);
        auto target = std::make_shared<LPdfPDFDoc>();
        EXPECT_TRUE(target->NewPDFDoc());
        if (!source || !ExtractPages(*source, inIndex, *target))
            return std::string();
        const std::string path = folder.Path("out.pdf");
        EXPECT_TRUE(target->SavePDFDocAs(UFileSpecCore(path.c_str())));
        return path;
    }

    doctest::TempFolder folder;
};

TEST_F(PageExtractor, AnIndexBeyondThePagesChangesNothing) {
    const std::string source = folder.Write("in.pdf", SplitSource(3));
    for (int index : {3, -1})
        EXPECT_EQ(Extract(source, index), "") << index;
}

TEST_F(PageExtractor, OnePageWithWhatItInheritsAndNothingOfTheOthers) {
    const std::string source = folder.Write("in.pdf", SplitSource(4));
    const std::string out = Extract(source, 2);
    ASSERT_FALSE(out.empty());
    const std::string bytes = doctest::ReadFile(out);
    EXPECT_NE(bytes.find("PAGE-2-MARK"), std::string::npos);
    for (const char* other : {"PAGE-0-MARK", "PAGE-1-MARK", "PAGE-3-MARK", "note 1"})
        EXPECT_EQ(bytes.find(other), std::string::npos) << other;

    auto doc = doctest::Open(out);
    ASSERT_TRUE(doc);
    LPdfCatalog* catalog = doc->GetCatalog();
    ASSERT_EQ(catalog->GetPageCount(), 1);
    LPdfPage* page = catalog->GetPageAt(0);
    const TPdfElement<LPdfDict> dict = page->GetPageDict();
    const Rect2D media = page->GetMediaBox();
    EXPECT_EQ(media.width, 200);
    EXPECT_EQ(media.height, 100);
    EXPECT_EQ(page->GetRotate(), 90);
    StPdfElement structParents;
    ASSERT_TRUE(dict->FetchElementWithKey("StructParents", structParents));
    EXPECT_EQ(structParents.getNumber(), 2.0);
    TPdfElement<LPdfDict> resources, fonts;
    ASSERT_TRUE(dict->FetchDictWithKey("Resources", resources));
    EXPECT_TRUE(resources->FetchDictWithKey("Font", fonts) && fonts->HasKey("F1"));

    // The indirect Annots array is a new indirect array; its annotation
    // points at the new page.
    StPdfElement annots;
    ASSERT_TRUE(dict->FetchElementWithKey("Annots", annots));
    EXPECT_NE(annots.GetReference(), nullptr);
    TPdfElement<LPdfDict> annot;
    ASSERT_TRUE(annots.getArray()->FetchDictAt(0, annot));
    SPdfObjRef pageRef;
    ASSERT_TRUE(annot->FetchRefWithKey("P", pageRef));
    EXPECT_EQ(pageRef, dict->GetObjectRef());

    // The outline comes along; only the extracted page's destination keeps
    // its page, the others hold null.
    TPdfElement<LPdfDict> outlines, item;
    ASSERT_TRUE(catalog->GetCatalogDict()->FetchDictWithKey("Outlines", outlines));
    ASSERT_TRUE(outlines->FetchDictWithKey("First", item));
    int keptDestinations = 0, items = 0;
    for (; !item.IsEmpty() && items < 10; ++items) {
        TPdfElement<LPdfArray> dest;
        ASSERT_TRUE(item->FetchArrayWithKey("Dest", dest));
        SPdfObjRef target;
        StPdfElement first;
        dest->FetchElementAt(0, first, false);
        if (first.isRef()) {
            EXPECT_EQ(first.getRef(), dict->GetObjectRef());
            ++keptDestinations;
        } else {
            EXPECT_TRUE(first.isNull());
        }
        TPdfElement<LPdfDict> next;
        item = item->FetchDictWithKey("Next", next) ? next : TPdfElement<LPdfDict>();
    }
    EXPECT_EQ(items, 4);
    EXPECT_EQ(keptDestinations, 1);

    if (pdfroundtrip::IsProgramInstalled("qpdf")) {
        const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", out});
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

TEST_F(PageExtractor, EachOutputOfASplitStaysOnePageLarge) {
    // Without the page map every output carried the whole document through
    // the annotations' /P and the outline's destinations.
    const std::string small = folder.Write("small.pdf", SplitSource(5));
    const std::string large = folder.Write("large.pdf", SplitSource(40));
    const size_t smallOut = doctest::ReadFile(Extract(small, 1)).size();
    const size_t largeOut = doctest::ReadFile(Extract(large, 1)).size();
    ASSERT_GT(smallOut, 0u);
    // The outline items are the only part that grows with the document.
    EXPECT_LT(largeOut, smallOut + 35 * 120);
}

} // namespace
