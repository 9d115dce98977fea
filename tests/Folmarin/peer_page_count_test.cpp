// The page counts of the peer readers that tests compare with: the pages
// each lists, not the root's /Count.
#include "document_fixture.h"
#include "peer_page_count.h"
#include "run_program.h"
#include "xref_fixture.h"

#include <gtest/gtest.h>

using namespace xreftest;

namespace {

// A file whose root lists two pages and says /Count inCount.
std::string TwoKids(int inCount) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count " + std::to_string(inCount) + " >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    b.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= 4; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    b.StartXRef(b.Classic(lines, "<< /Size 5 /Root 1 0 R >>"));
    return b.mOut;
}

TEST(PeerPageCount, CountsThePagesThePeerListsNotTheRootsCount) {
    const doctest::TempFolder folder;
    // A /Count of 7 over two kids: qpdf's --show-npages prints the Count,
    // which this file tells apart from the pages.
    const std::string seven = folder.Write("seven.pdf", TwoKids(7));
    const pdfroundtrip::ProgramResult shown =
        pdfroundtrip::RunProgram({"qpdf", "--show-npages", seven});
    ASSERT_TRUE(shown.started) << "qpdf is installed by scripts/setup";
    EXPECT_EQ(shown.output, "7\n");
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(seven), 2);
    EXPECT_EQ(pdfroundtrip::MutoolPageCount(seven), 2);
    EXPECT_EQ(pdfroundtrip::GhostscriptPageCount(seven), 2);

    // A /Count of 1 over two kids: qpdf and Ghostscript walk both, mutool
    // reads no further than the Count.
    const std::string one = folder.Write("one.pdf", TwoKids(1));
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(one), 2);
    EXPECT_EQ(pdfroundtrip::MutoolPageCount(one), 1);
    EXPECT_EQ(pdfroundtrip::GhostscriptPageCount(one), 2);

    // Thousands of pages, each listed on a line of its own by mutool: every
    // one counts, however long the listing.
    PdfBuilder many;
    const int pages = 5000;
    many.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    many.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 0; i < pages; ++i)
        many.Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    for (int i = 1; i < 3 + pages; ++i)
        lines.emplace_back(i, PdfBuilder::Line(many.mOffsets[i], 0, 'n'));
    many.StartXRef(
        many.Classic(lines, "<< /Size " + std::to_string(3 + pages) + " /Root 1 0 R >>"));
    const std::string manyPath = folder.Write("many.pdf", many.mOut);
    EXPECT_EQ(pdfroundtrip::QpdfPageCount(manyPath), pages);
    EXPECT_EQ(pdfroundtrip::MutoolPageCount(manyPath), pages);
    EXPECT_EQ(pdfroundtrip::GhostscriptPageCount(manyPath), pages);

    // What no peer reads as a PDF file counts -1; so does a missing file.
    const std::string text = folder.Write("text.pdf", "no PDF file\n");
    for (const std::string& path : {text, folder.Path("missing.pdf")}) {
        EXPECT_EQ(pdfroundtrip::QpdfPageCount(path), -1) << path;
        EXPECT_EQ(pdfroundtrip::MutoolPageCount(path), -1) << path;
        EXPECT_EQ(pdfroundtrip::GhostscriptPageCount(path), -1) << path;
    }
}

} // namespace
