// The page list of damaged and unusual page trees beside qpdf's reading of
// the same files, the copies a page or node listed twice gets, trees deeper
// than any fixed bound, and the bound on the copies a walk makes. Every save
// must keep the pages the list holds: qpdf reads the saved file as the same
// pages, without a warning, and the library reads it back with nothing left
// to mend.
#include "Document/PdfPageTreeWalk.h"
#include "page_tree_fixture.h"
#include "peer_page_count.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using pagetest::PageTreeTest;

namespace {

const char* const kTreeCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const kTreeFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A page whose media box is inWidth wide, so that it can be told apart
// after a save renumbers the objects and a copy repeats it.
std::string TreePageOfWidth(int inWidth, int inParent = 2) {
    return "<< /Type /Page /Parent " + std::to_string(inParent) + " 0 R /MediaBox [0 0 " +
           std::to_string(inWidth) + " 10] >>";
}

// The media-box widths of the document's pages, in order; -1 for a page
// that cannot be built (qpdf's empty pages have no box).
std::vector<int> TreePageWidths(LPdfPDFDoc& ioDoc) {
    std::vector<int> widths;
    LPdfCatalog& catalog = *ioDoc.GetCatalog();
    for (int32_t i = 0; i < catalog.GetPageCount(); ++i) {
        try {
            widths.push_back(int(catalog.GetPageAt(i)->GetMediaBox().width));
        } catch (const std::exception&) {
            widths.push_back(-1);
        }
    }
    return widths;
}

// qpdf's reading of a file: whether it gives a page list at all, how many
// pages its JSON lists, and the widths of the pages of the file qpdf writes
// of it (with its copies of pages listed twice), which the library reads
// clean.
struct QpdfPages {
    bool read = false;
    size_t listed = 0;
    std::vector<int> written;
};

QpdfPages ReadWithQpdf(const std::string& inFile) {
    QpdfPages pages;
    // Its list, however long (qpdf's JSON goes to a file of its own).
    const int listed = pdfroundtrip::QpdfPageCount(inFile);
    pages.read = listed >= 0;
    if (!pages.read)
        return pages;
    pages.listed = size_t(listed);
    doctest::TempFolder folder;
    const std::string written = folder.Path("qpdf.pdf");
    const pdfroundtrip::ProgramResult rewrite = pdfroundtrip::RunProgram({"qpdf", inFile, written});
    EXPECT_TRUE(rewrite.exitCode == 0 || rewrite.exitCode == 3) << rewrite.output;
    pages.written = TreePageWidths(*doctest::Open(written));
    return pages;
}

// A chain of inLevels nodes from object inFirst on, each the only kid of
// the one before (the first under the root), with the page inPage (of
// width 32) at the bottom.
std::vector<std::string> NodeChain(int inFirst, int inLevels, int inPage) {
    std::vector<std::string> nodes;
    for (int i = 0; i < inLevels; ++i) {
        const int self = inFirst + i;
        const int kid = i + 1 < inLevels ? self + 1 : inPage;
        const int parent = i == 0 ? 2 : self - 1;
        nodes.push_back("<< /Type /Pages /Parent " + std::to_string(parent) + " 0 R /Kids [" +
                        std::to_string(kid) + " 0 R] /Count 1 >>");
    }
    return nodes;
}

// How qpdf's reading of a row relates to ours.
enum class QpdfReading {
    kSame,       // the same pages in the same order
    kEmptyPages, // lists an empty page for each kid we leave out, writes none
    kRefuses,    // "Loop detected", or no reading at all
};

struct TreeRow {
    std::string what;
    std::vector<std::string> objects; // from object 2 (the root) on
    std::vector<int> widths;          // our pages
    QpdfReading qpdf;
};

std::vector<TreeRow> TreeRows() {
    const std::string p31 = TreePageOfWidth(31), p32 = TreePageOfWidth(32),
                      p33 = TreePageOfWidth(33);
    std::vector<TreeRow> rows = {
        {"Count too high",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 9 >>", p31, p32, p33},
         {31, 32, 33},
         QpdfReading::kSame},
        {"Count missing",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>", p31, p32, p33},
         {31, 32, 33},
         QpdfReading::kSame},
        {"a page twice, side by side",
         {"<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R 5 0 R] /Count 4 >>", p31, p32, p33},
         {31, 31, 32, 33},
         QpdfReading::kSame},
        {"a page twice, far apart",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 3 0 R] /Count 4 >>", p31, p32, p33},
         {31, 32, 33, 31},
         QpdfReading::kSame},
        {"a page three times",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 5 0 R 3 0 R] /Count 5 >>", p31, p32, p33},
         {31, 32, 31, 33, 31},
         QpdfReading::kSame},
        {"a page in two subtrees",
         {"<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 4 >>", TreePageOfWidth(31, 6),
          TreePageOfWidth(32, 6), TreePageOfWidth(33, 7),
          "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
         {31, 32, 32, 33},
         QpdfReading::kSame},
        {"two nodes over one Kids array",
         {"<< /Type /Pages /Kids [6 0 R 7 0 R 5 0 R] /Count 5 >>", TreePageOfWidth(31, 6),
          TreePageOfWidth(32, 6), p33, "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 2 >>", "[3 0 R 4 0 R]"},
         {31, 32, 31, 32, 33},
         QpdfReading::kSame},
        {"shared Kids arrays at two depths",
         {"<< /Type /Pages /Kids [6 0 R 7 0 R 12 0 R] /Count 6 >>", TreePageOfWidth(31, 6),
          TreePageOfWidth(32, 6), TreePageOfWidth(33, 10),
          "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 2 >>", "[3 0 R 4 0 R]", "[5 0 R]",
          "<< /Type /Pages /Parent 12 0 R /Kids 9 0 R /Count 1 >>",
          "<< /Type /Pages /Parent 12 0 R /Kids 9 0 R /Count 1 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 >>"},
         {31, 32, 31, 32, 33, 33},
         QpdfReading::kSame},
        {"a shared Kids array of nodes",
         {"<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 8 >>", TreePageOfWidth(31, 9),
          TreePageOfWidth(32, 9), p33, "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 4 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids 8 0 R /Count 4 >>", "[9 0 R 10 0 R]",
          "<< /Type /Pages /Parent 6 0 R /Kids 11 0 R /Count 2 >>",
          "<< /Type /Pages /Parent 6 0 R /Kids 11 0 R /Count 2 >>", "[3 0 R 4 0 R]"},
         {31, 32, 31, 32, 31, 32, 31, 32},
         QpdfReading::kRefuses},
        {"a node under two parents",
         {"<< /Type /Pages /Kids [6 0 R 6 0 R 5 0 R] /Count 5 >>", TreePageOfWidth(31, 6),
          TreePageOfWidth(32, 6), p33,
          "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"},
         {31, 32, 31, 32, 33},
         QpdfReading::kRefuses},
        {"a leaf typed Pages with page content",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", p31,
          "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 32 10] /Contents 6 0 R >>", p33,
          "<< /Length 0 >>\nstream\n\nendstream"},
         {31, 32, 33},
         QpdfReading::kSame},
        {"a leaf typed Font with a MediaBox",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", p31,
          "<< /Type /Font /Parent 2 0 R /MediaBox [0 0 32 10] >>", p33},
         {31, 32, 33},
         QpdfReading::kSame},
        {"a node typed Page",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 5 0 R] /Count 3 >>", p31, TreePageOfWidth(32, 6), p33,
          "<< /Type /Page /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
         {31, 32, 33},
         QpdfReading::kSame},
        {"no Type in the tree",
         {"<< /Kids [3 0 R 6 0 R] /Count 3 >>", "<< /Parent 2 0 R /MediaBox [0 0 31 10] >>",
          "<< /Parent 6 0 R /MediaBox [0 0 32 10] >>", "<< /Parent 6 0 R /MediaBox [0 0 33 10] >>",
          "<< /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
         {31, 32, 33},
         QpdfReading::kSame},
        {"a missing kid",
         {"<< /Type /Pages /Kids [3 0 R 99 0 R 4 0 R 5 0 R] /Count 4 >>", p31, p32, p33},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a missing node",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 98 0 R] /Count 6 >>", p31, TreePageOfWidth(32, 6),
          TreePageOfWidth(33, 6), "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a kid whose object is null",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 4 >>", p31, p32, p33, "null"},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a null kid",
         {"<< /Type /Pages /Kids [3 0 R null 4 0 R 5 0 R] /Count 4 >>", p31, p32, p33},
         {31, 32, 33},
         QpdfReading::kRefuses},
        {"an integer kid",
         {"<< /Type /Pages /Kids [3 0 R 7 4 0 R 5 0 R] /Count 4 >>", p31, p32, p33},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a Font kid",
         {"<< /Type /Pages /Kids [6 0 R 3 0 R 4 0 R 5 0 R 6 0 R] /Count 5 >>", p31, p32, p33,
          kTreeFont},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a node without Kids",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 3 >>", p31, p32, p33,
          "<< /Type /Pages /Parent 2 0 R /Count 0 >>"},
         {31, 32, 33},
         QpdfReading::kEmptyPages},
        {"a loop to the root",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 5 0 R] /Count 3 >>", p31, TreePageOfWidth(32, 6), p33,
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 1 >>"},
         {31, 32, 33},
         QpdfReading::kRefuses},
        {"a node that lists itself",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 5 0 R] /Count 3 >>", p31, TreePageOfWidth(32, 6), p33,
          "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 4 0 R] /Count 1 >>"},
         {31, 32, 33},
         QpdfReading::kRefuses},
    };
    // Chains deeper than any fixed bound: the page at the bottom stays.
    for (const int levels : {65, 1000}) {
        TreeRow chain{"a chain of " + std::to_string(levels) + " nodes",
                      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", p31},
                      {31, 32},
                      QpdfReading::kSame};
        chain.objects.push_back(TreePageOfWidth(32, 5 + levels - 1));
        const std::vector<std::string> nodes = NodeChain(5, levels, 4);
        chain.objects.insert(chain.objects.end(), nodes.begin(), nodes.end());
        rows.push_back(chain);
    }
    return rows;
}

} // namespace

TEST(PageTree, PagesAreQpdfsPagesAndASaveKeepsThem) {
    for (const TreeRow& row : TreeRows()) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> objects{kTreeCatalog};
        objects.insert(objects.end(), row.objects.begin(), row.objects.end());
        PageTreeTest t(objects);
        EXPECT_EQ(TreePageWidths(t.Doc()), row.widths);

        const QpdfPages qpdf = ReadWithQpdf(t.FilePath());
        ASSERT_EQ(qpdf.read, row.qpdf != QpdfReading::kRefuses)
            << "qpdf is installed by scripts/setup";
        if (row.qpdf == QpdfReading::kSame)
            EXPECT_EQ(qpdf.listed, row.widths.size());
        if (row.qpdf == QpdfReading::kEmptyPages)
            EXPECT_GT(qpdf.listed, row.widths.size());
        if (qpdf.read)
            EXPECT_EQ(qpdf.written, row.widths);

        // The save writes the list: qpdf reads it without a warning as the
        // same pages, and the library finds nothing to mend.
        doctest::TempFolder folder;
        const std::string saved = folder.Path("saved.pdf");
        ASSERT_TRUE(t.Doc().SavePDFDocAs(UFileSpecCore(saved.c_str())));
        const pdfroundtrip::ProgramResult check =
            pdfroundtrip::RunProgram({"qpdf", "--check", saved});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const QpdfPages again = ReadWithQpdf(saved);
        EXPECT_EQ(again.listed, row.widths.size());
        EXPECT_EQ(again.written, row.widths);
        const std::shared_ptr<LPdfPDFDoc> reread = doctest::Open(saved);
        EXPECT_EQ(TreePageWidths(*reread), row.widths);
        EXPECT_EQ(reread->GetRepairs(), std::vector<std::string>());
    }
}

TEST(PageTree, ASecondListingIsACopyWithItsOwnParent) {
    // A page listed twice: the second item refers to a copy whose direct
    // entries are copies and whose references stay (its Contents are the
    // original's), with Parent the node it is listed under.
    PageTreeTest twice({kTreeCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 31 10] /Contents 5 0 R "
                        "/Resources << /Font << /F 6 0 R >> >> >>",
                        TreePageOfWidth(32), "<< /Length 0 >>\nstream\n\nendstream", kTreeFont});
    ASSERT_EQ(twice.Catalog().GetPageCount(), 3);
    EXPECT_EQ(elemtest::Written(*twice.Dict(2)->GetArrayWithKey("Kids")), "[3 0 R 4 0 R 7 0 R]");
    EXPECT_EQ(elemtest::Written(*twice.Dict(7)),
              "<</Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 31 10]\n/Contents 5 0 R\n"
              "/Resources <</Font <</F 6 0 R>>>>\n>>");
    EXPECT_NE(twice.Dict(7)->GetArrayWithKey("MediaBox").get(),
              twice.Dict(3)->GetArrayWithKey("MediaBox").get());
    EXPECT_EQ(twice.Doc().GetRepairs(),
              std::vector<std::string>({"object 3 0: page tree kid is a page listed a second "
                                        "time; written as its own copy, object 7 0 (Kids item 2 "
                                        "of object 2 0)"}));

    // A node under two parents: the second listing is a copy of the node
    // with Kids of its own, whose pages are copies under it; one note names
    // the node, none its contents.
    PageTreeTest node({kTreeCatalog, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 4 >>",
                       TreePageOfWidth(31, 5), TreePageOfWidth(32, 5),
                       "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>",
                       "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"});
    ASSERT_EQ(node.Catalog().GetPageCount(), 4);
    EXPECT_EQ(elemtest::Written(*node.Dict(6)->GetArrayWithKey("Kids")), "[7 0 R]");
    EXPECT_EQ(elemtest::Written(*node.Dict(7)),
              "<</Type /Pages\n/Parent 6 0 R\n/Kids [8 0 R 9 0 R]\n/Count 2\n>>");
    EXPECT_EQ(elemtest::Written(*node.Dict(8)),
              "<</Type /Page\n/Parent 7 0 R\n/MediaBox [0 0 31 10]\n>>");
    EXPECT_EQ(node.Dict(5)->GetIntWithKey("Count"), 2);
    EXPECT_EQ(node.Dict(6)->GetIntWithKey("Count"), 2);
    EXPECT_EQ(node.Doc().GetRepairs(),
              std::vector<std::string>(
                  {"object 5 0: page tree kid is a page tree node listed a second time; written "
                   "as its own copy, object 7 0 (Kids item 0 of object 6 0)",
                   "object 6 0: page tree Count 1 corrected to 2"}));

    // Two nodes over one Kids array: the second gets an array of its own,
    // and the first keeps the file's.
    PageTreeTest shared({kTreeCatalog, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 4 >>",
                         TreePageOfWidth(31, 5), TreePageOfWidth(32, 5),
                         "<< /Type /Pages /Parent 2 0 R /Kids 7 0 R /Count 2 >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids 7 0 R /Count 2 >>", "[3 0 R 4 0 R]"});
    ASSERT_EQ(shared.Catalog().GetPageCount(), 4);
    SPdfObjRef kids;
    EXPECT_TRUE(shared.Dict(5)->FetchRefWithKey("Kids", kids));
    EXPECT_FALSE(shared.Dict(6)->FetchRefWithKey("Kids", kids));
    EXPECT_EQ(elemtest::Written(*shared.Dict(6)->GetArrayWithKey("Kids")), "[8 0 R 9 0 R]");
    EXPECT_EQ(elemtest::Written(*shared.Dict(9)),
              "<</Type /Page\n/Parent 6 0 R\n/MediaBox [0 0 32 10]\n>>");
}

TEST(PageTree, KidsOfTheWrongTypeAreReadByWhatTheyHold) {
    // A dictionary with Kids is a node and one with page content a page,
    // whatever its Type; the Type written is what it was read as.
    PageTreeTest t({kTreeCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                    "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 31 10] /Contents 6 0 R >>",
                    "<< /Type /Page /Parent 2 0 R /Kids [7 0 R] /Count 1 >>",
                    "<< /Type /Font /Parent 2 0 R /Resources << >> /MediaBox [0 0 33 10] >>",
                    "<< /Length 0 >>\nstream\n\nendstream", TreePageOfWidth(32, 4)});
    EXPECT_EQ(TreePageWidths(t.Doc()), std::vector<int>({31, 32, 33}));
    EXPECT_EQ(t.Dict(3)->GetNameStringWithKey("Type"), "Page");
    EXPECT_EQ(t.Dict(4)->GetNameStringWithKey("Type"), "Pages");
    EXPECT_EQ(t.Dict(5)->GetNameStringWithKey("Type"), "Page");
    EXPECT_EQ(t.Doc().GetRepairs(),
              std::vector<std::string>(
                  {"object 3 0: page tree kid has Type /Pages but no Kids; read as a page (Kids "
                   "item 0 of object 2 0)",
                   "object 4 0: page tree kid has Type /Page and Kids; read as a page tree node "
                   "(Kids item 1 of object 2 0)",
                   "object 5 0: page tree kid has Type /Font but no Kids; read as a page (Kids "
                   "item 2 of object 2 0)"}));
}

TEST(PageTree, DepthHasNoBound) {
    // 100,000 nodes, each the only kid of the one before: the walk keeps
    // its own stack, and the page at the bottom is listed and saved. (qpdf
    // 11.3 overflows its stack on this file; mutool lists both pages.)
    const int levels = 100000;
    std::vector<std::string> objects{kTreeCatalog,
                                     "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                     TreePageOfWidth(31), TreePageOfWidth(32, 5 + levels - 1)};
    const std::vector<std::string> nodes = NodeChain(5, levels, 4);
    objects.insert(objects.end(), nodes.begin(), nodes.end());
    PageTreeTest t(objects);
    ASSERT_EQ(TreePageWidths(t.Doc()), std::vector<int>({31, 32}));
    EXPECT_EQ(t.Catalog().GetIndexVisits(), levels + 2);
    EXPECT_TRUE(t.Doc().GetRepairs().empty());

    doctest::TempFolder folder;
    const std::string saved = folder.Path("saved.pdf");
    ASSERT_TRUE(t.Doc().SavePDFDocAs(UFileSpecCore(saved.c_str())));
    EXPECT_EQ(TreePageWidths(*doctest::Open(saved)), std::vector<int>({31, 32}));

    // A loop closed at the bottom of a chain far deeper than the walk's
    // first bound was costs the kid that closes it.
    const int deep = 1000;
    std::vector<std::string> looped{kTreeCatalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                    TreePageOfWidth(31), TreePageOfWidth(32, 5 + deep - 1)};
    const std::vector<std::string> chain = NodeChain(5, deep, 4);
    looped.insert(looped.end(), chain.begin(), chain.end());
    looped.back() = "<< /Type /Pages /Parent " + std::to_string(5 + deep - 2) +
                    " 0 R /Kids [4 0 R 5 0 R] /Count 1 >>";
    PageTreeTest loop(looped);
    EXPECT_EQ(TreePageWidths(loop.Doc()), std::vector<int>({31, 32}));
    ASSERT_FALSE(loop.Doc().GetRepairs().empty());
    EXPECT_EQ(loop.Doc().GetRepairs()[0],
              "object 5 0: page tree kid leads back to a page tree node it lies under; left out "
              "(Kids item 1 of object " +
                  std::to_string(5 + deep - 1) + " 0)");
}

namespace {

// How a subtree of pages is listed several times over.
enum class SharedBy {
    kKidsArray,   // nodes that share one indirect Kids array of the pages
    kOneParent,   // one node of the pages listed again and again by the root
    kManyParents, // one node of the pages, the only kid of each of many nodes
};

struct SharedRow {
    SharedBy how;
    int listings;
    int pages;
};

// The objects of a tree that lists a subtree of inRow.pages pages
// inRow.listings times; the pages are of widths 31, 32, ...
std::vector<std::string> SharedTree(const SharedRow& inRow) {
    const int listings = inRow.listings;
    const int pages = inRow.pages;
    // Objects: 2 the root, 3 the shared node or array, then the pages, then
    // the nodes that list the shared one.
    const int firstPage = 4;
    const int firstNode = firstPage + pages;
    const int total = listings * pages;
    std::string pageKids;
    for (int p = 0; p < pages; ++p)
        pageKids += std::to_string(firstPage + p) + " 0 R ";
    std::string rootKids;
    for (int l = 0; l < listings; ++l)
        rootKids +=
            (inRow.how == SharedBy::kOneParent ? std::string("3") : std::to_string(firstNode + l)) +
            " 0 R ";
    std::vector<std::string> objects{kTreeCatalog, "<< /Type /Pages /Kids [" + rootKids +
                                                       "] /Count " + std::to_string(total) + " >>"};
    if (inRow.how == SharedBy::kKidsArray)
        objects.push_back("[" + pageKids + "]");
    else
        objects.push_back(
            "<< /Type /Pages /Parent " +
            std::string(inRow.how == SharedBy::kOneParent ? "2" : std::to_string(firstNode)) +
            " 0 R /Kids [" + pageKids + "] /Count " + std::to_string(pages) + " >>");
    const int pageParent = inRow.how == SharedBy::kKidsArray ? firstNode : 3;
    for (int p = 0; p < pages; ++p)
        objects.push_back(TreePageOfWidth(31 + p, pageParent));
    if (inRow.how != SharedBy::kOneParent)
        for (int l = 0; l < listings; ++l)
            objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids " +
                              std::string(inRow.how == SharedBy::kKidsArray ? "3 0 R" : "[3 0 R]") +
                              " /Count " + std::to_string(pages) + " >>");
    return objects;
}

// The pages of the catalog's list whose Parent is not the node whose Kids
// list them, by index.
std::vector<int32_t> PagesUnderAnotherParent(LPdfPDFDoc& ioDoc) {
    std::vector<int32_t> wrong;
    LPdfCatalog& catalog = *ioDoc.GetCatalog();
    for (int32_t i = 0; i < catalog.GetPageCount(); ++i) {
        const TPdfElement<LPdfDict> page = catalog.GetPageAt(i)->GetPageDict();
        TPdfElement<LPdfDict> parent;
        TPdfElement<LPdfArray> kids;
        if (!page->FetchDictWithKey("Parent", parent) || !parent->FetchArrayWithKey("Kids", kids))
            wrong.push_back(i);
        else {
            bool listed = false;
            for (int64_t k = 0; k < kids->GetCount() && !listed; ++k) {
                TPdfElement<LPdfDict> kid;
                listed = kids->FetchDictAt(k, kid) && kid.get() == page.get();
            }
            if (!listed)
                wrong.push_back(i);
        }
    }
    return wrong;
}

bool HasRepairWith(const std::vector<std::string>& inRepairs, const std::string& inText) {
    return std::any_of(inRepairs.begin(), inRepairs.end(), [&](const std::string& inRepair) {
        return inRepair.find(inText) != std::string::npos;
    });
}

const char* const kCutNote = "left out, beyond the copies the file holds room for";

} // namespace

TEST(PageTree, EveryListingOfASharedSubtreeIsWrittenInOrder) {
    // What qpdf, mutool and Ghostscript read of such files (2,000 pages for
    // 20 listings of 100): every listing, each page under the node that
    // lists it, and a save that qpdf reads as the same pages.
    const std::vector<SharedRow> rows = {
        {SharedBy::kKidsArray, 20, 100},
        {SharedBy::kKidsArray, 5, 10},
        {SharedBy::kKidsArray, 50, 40},
        {SharedBy::kOneParent, 20, 100},
        {SharedBy::kManyParents, 20, 100},
        // More listings of one node than copies of copies may be made, each
        // an item of the file.
        {SharedBy::kOneParent, 40, 2},
        {SharedBy::kManyParents, 40, 2},
    };
    for (const SharedRow& row : rows) {
        SCOPED_TRACE("shared by " + std::to_string(int(row.how)) + ", " +
                     std::to_string(row.listings) + " x " + std::to_string(row.pages));
        PageTreeTest t(SharedTree(row));
        std::vector<int> expected;
        for (int l = 0; l < row.listings; ++l)
            for (int p = 0; p < row.pages; ++p)
                expected.push_back(31 + p);
        ASSERT_EQ(TreePageWidths(t.Doc()), expected);
        EXPECT_EQ(PagesUnderAnotherParent(t.Doc()), std::vector<int32_t>());
        EXPECT_FALSE(HasRepairWith(t.Doc().GetRepairs(), kCutNote));
        // Each Kids item is looked at once per listing.
        EXPECT_EQ(t.Catalog().GetIndexVisits(),
                  row.listings * (row.pages + (row.how == SharedBy::kManyParents ? 2 : 1)));

        doctest::TempFolder folder;
        const std::string saved = folder.Path("saved.pdf");
        ASSERT_TRUE(t.Doc().SavePDFDocAs(UFileSpecCore(saved.c_str())));
        EXPECT_EQ(ReadWithQpdf(saved).listed, expected.size());
        const std::shared_ptr<LPdfPDFDoc> reread = doctest::Open(saved);
        EXPECT_EQ(TreePageWidths(*reread), expected);
        EXPECT_EQ(reread->GetRepairs(), std::vector<std::string>());
    }
}

TEST(PageTree, CopiesAreBoundedByTheKidsTheFileHolds) {
    // A chain of 30 nodes, each listing its child twice, lists the 3 pages
    // of the bottom node 2^30 times. Copies are made in the order of the
    // listings while the bounds allow; then the listings left are cut, whole
    // nodes at a time, and each node of the file that loses some names them
    // once. The kid that leads back to the root is left out and named once.
    std::vector<std::string> objects{kTreeCatalog};
    const int levels = 30;
    for (int level = 0; level < levels; ++level) {
        const int child = level + 3;
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(child) + " 0 R " +
                          std::to_string(child) + " 0 R] /Count 2 >>");
    }
    const int bottom = levels + 2;
    const int firstPage = bottom + 1;
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(firstPage) + " 0 R " +
                      std::to_string(firstPage + 1) + " 0 R " + std::to_string(firstPage + 2) +
                      " 0 R 2 0 R] /Count 6 >>");
    for (int p = 0; p < 3; ++p)
        objects.push_back(TreePageOfWidth(31 + p, bottom));
    PageTreeTest t(objects);
    LPdfCatalog& catalog = t.Catalog();
    const int64_t fileItems = 2 * levels + 4;
    const int64_t bound =
        PdfPageTreeWalk::kCopiesFree + PdfPageTreeWalk::kCopiesPerItem * fileItems;
    const std::vector<int> widths = TreePageWidths(t.Doc());
    // The listings kept come first: whole listings of the bottom node, of
    // whose pages copies inside copies of nodes are bounded one by one.
    ASSERT_GT(widths.size(), 3u);
    // (The bottom node: itself, its copy under the last node of the file,
    // and the copies made inside copies.)
    EXPECT_LE(widths.size(), 3u * (2 + PdfPageTreeWalk::kCopiesPerObject));
    for (size_t i = 0; i < widths.size(); ++i)
        ASSERT_EQ(widths[i], 31 + int(i % 3)) << "page " << i;
    EXPECT_EQ(widths.size() % 3, 0u);
    EXPECT_EQ(PagesUnderAnotherParent(t.Doc()), std::vector<int32_t>());
    EXPECT_LE(catalog.GetIndexVisits(), bound + fileItems);
    const std::vector<std::string>& repairs = t.Doc().GetRepairs();
    EXPECT_TRUE(HasRepairWith(repairs, kCutNote));
    // The notes: the first copy of each node, the Counts, the cuts (one
    // for each node of the file) and the loop.
    EXPECT_LE(repairs.size(), size_t(4 * levels));
    EXPECT_EQ(std::count(repairs.begin(), repairs.end(),
                         "object 2 0: page tree kid leads back to a page tree node it lies under; "
                         "left out (Kids item 3 of object " +
                             std::to_string(bottom) + " 0)"),
              1);
}

TEST(PageTree, AKidOfAnotherGenerationIsTheObjectTheFileHolds) {
    // A Kids item whose generation the file does not hold its object under:
    // readers that look objects up by number draw the page there, and the
    // save writes the item with the object's own generation.
    struct Row {
        std::string what;
        std::string kids;       // the root's Kids
        std::string objectFour; // the header of object 4 in the file
        std::vector<int> widths;
        std::string note;
    };
    const std::vector<Row> rows = {
        {"the item names generation 1, the file holds 0",
         "[3 0 R 4 1 R 5 0 R]",
         "4 0 obj",
         {31, 32, 33},
         "object 4 1: page tree kid names a generation the file does not hold the object under; "
         "read as object 4 0 (Kids item 1 of object 2 0)"},
        {"the item names generation 0, the file holds 1",
         "[3 0 R 4 0 R 5 0 R]",
         "4 1 obj",
         {31, 32, 33},
         "object 4 0: page tree kid names a generation the file does not hold the object under; "
         "read as object 4 1 (Kids item 1 of object 2 0)"},
        {"no object of that number",
         "[3 0 R 9 0 R 5 0 R]",
         "4 0 obj",
         {31, 33},
         "object 9 0: page tree kid is missing; left out (Kids item 1 of object 2 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string file =
            pagetest::MakePdf({kTreeCatalog,
                               "<< /Type /Pages /Kids " + row.kids + " /Count " +
                                   std::to_string(row.widths.size()) + " >>",
                               TreePageOfWidth(31), TreePageOfWidth(32), TreePageOfWidth(33)});
        if (row.objectFour != "4 0 obj") {
            // The header and the object's row of the table, whose offsets
            // keep their lengths.
            // Rows of the table are 20 bytes long, object 1's first.
            file.replace(file.find("\n4 0 obj\n") + 1, 7, row.objectFour);
            const size_t objectOne = file.find("65535 f\r\n") + 9;
            file.replace(objectOne + 3 * 20 + 10, 6, " 00001");
        }
        doctest::TempFolder folder;
        const std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", file));
        EXPECT_EQ(TreePageWidths(*doc), row.widths);
        EXPECT_EQ(doc->GetRepairs(), std::vector<std::string>({row.note}));

        const std::string saved = folder.Path("saved.pdf");
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(saved.c_str())));
        const QpdfPages qpdf = ReadWithQpdf(saved);
        EXPECT_EQ(qpdf.listed, row.widths.size());
        EXPECT_EQ(qpdf.written, row.widths);
        EXPECT_EQ(doctest::Open(saved)->GetRepairs(), std::vector<std::string>());
    }
}
