// The catalog: construction checks, the page list the walk of the page tree
// makes (kids that are no pages left out and noted, Counts corrected), the
// page-tree search (also in trees that loop), appending pages, and the
// Version and optional-content entries. The walk's readings beside qpdf's,
// its copies and its bounds are in page_tree_test.cpp.
#include "Base/LPdfException.h"
#include "Document/UPdfObjectManager.h"
#include "page_tree_fixture.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using pagetest::PageTreeTest;

namespace {

// Objects are numbered by their place in the list given to PageTreeTest: this catalog is object 1,
// the root node object 2, and the next entry object 3. The expected numbers in the tests below
// depend on that order.
const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
// Has its own MediaBox, so it needs nothing from the nodes above. Parent names the root even in
// tests that hang the page under an inner node.
const char* const kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";

// The object numbers of the catalog's pages, in order.
std::vector<int> PageObjects(LPdfCatalog& ioCatalog) {
    // Goes through GetPageAt, so the pages are built as a caller would get them, and a wrong order
    // shows as well as a wrong set.
    std::vector<int> numbers;
    for (int32_t i = 0; i < ioCatalog.GetPageCount(); ++i)
        numbers.push_back(ioCatalog.GetPageAt(i)->GetPageDict()->GetObjectRef().mObjNum);
    return numbers;
}

// A new indirect object of the document parsed from text.
StPdfElement NewObject(LPdfPDFDoc& ioDoc, const std::string& inText) {
    // The tests use this for dictionaries and arrays alike; the element returned can be handed to
    // LPdfCatalog or AppendPage.
    StPdfElement element;
    UPdfObjectUtils::CreateElementFromText(&ioDoc, inText, element);
    return element;
}

} // namespace

TEST(Catalog, PagesFollowTheRootCount) {
    PageTreeTest t(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage});
    LPdfCatalog& catalog = t.Catalog();
    EXPECT_EQ(catalog.GetPageCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        LPdfPage* page = catalog.GetPageAt(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetIndex(), i);
        // Comparing pointers shows that the page works on the document's own dictionary, not on a
        // copy of it.
        EXPECT_EQ(page->GetPageDict().get(), t.Dict(3 + i).get());
        // Asking again must give the same page object, so a pointer to a page stays the one the
        // catalog hands out.
        EXPECT_EQ(catalog.GetPageAt(i), page);
    }
    // Index 3 is the first one past the end. The negative index is refused with the same message,
    // although its text speaks of the upper bound alone.
    for (int32_t outside : {3, -1}) {
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { catalog.GetPageAt(outside); }, &code),
                  "i >= _pages.size()");
        EXPECT_EQ(code, kPdfErrAssert);
    }
}

TEST(Catalog, CountsAreCorrectedToThePagesOfTheTree) {
    // Whatever the Counts say, the pages are the leaves; each Count that
    // says otherwise is set and noted.
    const std::string kids = "/Kids [3 0 R 4 0 R 5 0 R]";
    // An empty repairs list also matters: a Count that is already right must not be noted. The
    // real number 3.0 is treated like a missing entry, even though its value equals the page
    // count.
    const struct {
        const char* what;
        std::string root;
        std::vector<std::string> repairs;
    } cases[] = {
        {"right", "<< /Type /Pages " + kids + " /Count 3 >>", {}},
        {"too high",
         "<< /Type /Pages " + kids + " /Count 5 >>",
         {"object 2 0: page tree Count 5 corrected to 3"}},
        {"too low",
         "<< /Type /Pages " + kids + " /Count 1 >>",
         {"object 2 0: page tree Count 1 corrected to 3"}},
        {"far beyond the objects of the file",
         "<< /Type /Pages " + kids + " /Count 2147483647 >>",
         {"object 2 0: page tree Count 2147483647 corrected to 3"}},
        {"negative",
         "<< /Type /Pages " + kids + " /Count -1 >>",
         {"object 2 0: page tree Count -1 corrected to 3"}},
        {"missing",
         "<< /Type /Pages " + kids + " >>",
         {"object 2 0: page tree Count missing or not a whole number corrected to 3"}},
        {"not a whole number",
         "<< /Type /Pages " + kids + " /Count 3.0 >>",
         {"object 2 0: page tree Count missing or not a whole number corrected to 3"}},
    };
    for (const auto& c : cases) {
        PageTreeTest t({kCatalog, c.root, kPage, kPage, kPage});
        EXPECT_EQ(t.Catalog().GetPageCount(), 3) << c.what;
        EXPECT_EQ(PageObjects(t.Catalog()), std::vector<int>({3, 4, 5})) << c.what;
        // The correction is written into the tree's own dictionary, not just held by the catalog,
        // so later readers of the node see 3 too.
        EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), 3) << c.what;
        EXPECT_EQ(t.Doc().GetRepairs(), c.repairs) << c.what;
    }

    // Nested nodes are corrected each, from the bottom up.
    PageTreeTest nested({kCatalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 9 >>", kPage, kPage,
                         kPage, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] >>"});
    // Object 6 comes after its pages in the file but second in the root's Kids. Its two pages give
    // it a Count of 2, and the root adds page 3 to reach 3, which is why the note on object 6
    // comes first.
    EXPECT_EQ(PageObjects(nested.Catalog()), std::vector<int>({3, 4, 5}));
    EXPECT_EQ(nested.Dict(6)->GetIntWithKey("Count"), 2);
    EXPECT_EQ(nested.Dict(2)->GetIntWithKey("Count"), 3);
    EXPECT_EQ(nested.Doc().GetRepairs(),
              std::vector<std::string>(
                  {"object 6 0: page tree Count missing or not a whole number corrected to 2",
                   "object 2 0: page tree Count 9 corrected to 3"}));
}

TEST(Catalog, KidsThatAreNoPagesAreLeftOutAndNoted) {
    // Each tree's pages, the repairs the document notes, and the root's
    // Kids as they are left: every other page is read.
    const char* const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The string opened by the parenthesis is never closed, so it swallows the closing >> and the
    // dictionary has no end.
    const char* const kUnreadable = "<< /Type /Page /MediaBox [0 0 1 1] /A (x>>";
    // Count is corrected against the kids that remain. With a missing kid a Count of 4 adds a
    // second note, while a Count of 3 needs none. A kid with an object number is named by it in
    // the note; a direct one is named by its place in the parent's Kids.
    const struct {
        const char* what;
        // The list starts with the root, so an entry at position n becomes object n + 2. The
        // "null" in the case of a page without Type just fills number 5, so that the page is
        // object 6.
        std::vector<std::string> objects; // from object 2 (the root) on
        // Numbers in the order of the tree. The unreadable kid, object 6, shows up as 7, the next
        // free number after the six objects given.
        std::vector<int> pages;
        std::vector<std::string> repairs;
        // In the two loop cases the root's Kids stay as they were, because the entry left out
        // belongs to object 6.
        std::string rootKids;
    } cases[] = {
        {"a missing kid",
         {"<< /Type /Pages /Kids [3 0 R 99 0 R 4 0 R 5 0 R] /Count 4 >>", kPage, kPage, kPage},
         {3, 4, 5},
         {"object 99 0: page tree kid is missing; left out (Kids item 1 of object 2 0)",
          "object 2 0: page tree Count 4 corrected to 3"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"a missing intermediate node",
         {"<< /Type /Pages /Kids [3 0 R 98 0 R 4 0 R 5 0 R] /Count 6 >>", kPage, kPage, kPage},
         {3, 4, 5},
         {"object 98 0: page tree kid is missing; left out (Kids item 1 of object 2 0)",
          "object 2 0: page tree Count 6 corrected to 3"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"a null kid",
         {"<< /Type /Pages /Kids [3 0 R null 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage},
         {3, 4, 5},
         {"object 2 0: Kids item 1 is null; left out"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"a kid whose object is null",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage,
          "null"},
         {3, 4, 5},
         {"object 6 0: page tree kid is null; left out (Kids item 1 of object 2 0)"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"an integer kid",
         {"<< /Type /Pages /Kids [3 0 R 7 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage},
         {3, 4, 5},
         {"object 2 0: Kids item 1 is not a dictionary; left out"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"a kid of another Type",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage,
          kFont},
         {3, 4, 5},
         {"object 6 0: page tree kid is not a page (its Type is /Font); left out (Kids item 1 "
          "of object 2 0)"},
         "[3 0 R 4 0 R 5 0 R]"},
        {"a page without Type",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 3 >>", kPage, kPage, "null",
          "<< /Parent 2 0 R /MediaBox [0 0 5 5] >>"},
         {3, 6, 4},
         {"object 6 0: page tree kid has no Type; read as a page (Kids item 1 of object 2 0)"},
         "[3 0 R 6 0 R 4 0 R]"},
        {"a kid that cannot be read",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 4 >>", kPage, kPage, kPage,
          kUnreadable},
         {3, 7, 4, 5},
         {"object 6 0: page tree kid cannot be read; an empty page takes its place, object 7 0 "
          "(Kids item 1 of object 2 0)"},
         "[3 0 R 7 0 R 4 0 R 5 0 R]"},
        {"a loop back to the root",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage,
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 1 >>"},
         {3, 4, 5},
         {"object 2 0: page tree kid leads back to a page tree node it lies under; left out "
          "(Kids item 1 of object 6 0)"},
         "[3 0 R 6 0 R 5 0 R]"},
        {"a node that lists itself",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage,
          "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 4 0 R] /Count 1 >>"},
         {3, 4, 5},
         {"object 6 0: page tree kid leads back to a page tree node it lies under; left out "
          "(Kids item 0 of object 6 0)"},
         "[3 0 R 6 0 R 5 0 R]"},
        {"a page tree node without Kids",
         {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage,
          "<< /Type /Pages /Parent 2 0 R /Count 0 >>"},
         {3, 4, 5},
         {"object 6 0: page tree kid is a page tree node without Kids; left out (Kids item 1 "
          "of object 2 0)"},
         "[3 0 R 4 0 R 5 0 R]"},
    };
    for (const auto& c : cases) {
        // The catalog goes in front, which makes the first entry of the case object 2.
        std::vector<std::string> objects{kCatalog};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        PageTreeTest t(objects);
        EXPECT_EQ(PageObjects(t.Catalog()), c.pages) << c.what;
        EXPECT_EQ(t.Doc().GetRepairs(), c.repairs) << c.what;
        // The Kids array itself is checked, as the walk edits the tree: dropped entries are gone
        // from it and a replaced kid is a reference to the new page.
        EXPECT_EQ(elemtest::Written(*t.Dict(2)->GetArrayWithKey("Kids")), c.rootKids) << c.what;
        // The empty page standing in for an unreadable kid counts as a page, so that case keeps
        // its Count of 4.
        EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), int32_t(c.pages.size())) << c.what;
    }
}

// The empty page in the place of a kid that cannot be read inherits the
// MediaBox of a node above it, or has US Letter where none gives one, so that
// it is a page every reader and check can size.
TEST(Catalog, AnEmptyPageInAnUnreadableKidsPlaceHasASize) {
    // Like the unreadable page above but without a MediaBox, although nothing of such a kid could
    // be taken over anyway.
    const char* const unreadable = "<< /Type /Page /A (x>>";
    PageTreeTest inherits(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 20 30] >>", unreadable});
    // Objects 1 to 3 are taken, so the empty page becomes object 4.
    EXPECT_EQ(PageObjects(inherits.Catalog()), std::vector<int>({4}));
    // With a box on the root the page gets no entry of its own; the width of 20 below can only
    // come from [0 0 20 30] by inheritance.
    EXPECT_FALSE(inherits.Dict(4)->HasKey("MediaBox"));
    EXPECT_EQ(int(inherits.Catalog().GetPageAt(0)->GetMediaBox().width), 20);

    PageTreeTest letter({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", unreadable});
    EXPECT_EQ(PageObjects(letter.Catalog()), std::vector<int>({4}));
    // No node gives a box here, so the page needs one itself: 612 by 792 points is 8.5 by 11
    // inches.
    EXPECT_EQ(elemtest::Written(*letter.Dict(4)->GetArrayWithKey("MediaBox")), "[0 0 612 792]");
    SPdfObjRef parent;
    // The new page must point to the node whose Kids hold it, since inherited entries are looked
    // up through Parent.
    ASSERT_TRUE(letter.Dict(4)->FetchRefWithKey("Parent", parent));
    EXPECT_EQ(parent.mObjNum, 2);
}

TEST(Catalog, FindPageInTreeCountsLeavesAndSkipsSubtrees) {
    // Under the root, node 3 holds pages 4 and 5, and page 6 follows. Index 2 passes over node 3
    // by its Count of 2 and arrives at page 6 with nothing left to skip. Objects 7, 8 and 9 are
    // roots of broken trees outside the catalog's own.
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>", kPage, kPage,
                    kPage,
                    // Trees broken on the way: a kid without Type, a kid that
                    // is no dictionary, a negative Count.
                    "<< /Kids [4 0 R << /Count 1 >> 5 0 R] >>", "<< /Kids [4 0 R 7] >>",
                    "<< /Kids [<< /Type /Pages /Count -2 /Kids [] >> 4 0 R 5 0 R] >>"});
    // A broken kid ends the search instead of being stepped over. Node 7 finds page 4 at index 0
    // but nothing at 2, though page 5 is the third kid; node 9 finds nothing even at 0, because
    // the negative Count comes first.
    const struct {
        int mNode;
        int32_t mIndex;
        int mExpected; // object number, 0 for none
    } cases[] = {
        {2, 0, 4}, {2, 1, 5}, {2, 2, 6}, {2, 3, 0}, {2, -1, 0}, {7, 0, 4},
        {7, 2, 0}, {8, 0, 4}, {8, 1, 0}, {9, 0, 0}, {9, 1, 0},
    };
    for (const auto& c : cases) {
        // Called on the class with a bare node, so a search can start at a node that the catalog
        // does not reach.
        const TPdfElement<LPdfDict> found = LPdfCatalog::FindPageInTree(t.Dict(c.mNode), c.mIndex);
        EXPECT_EQ(found.get(), c.mExpected == 0 ? nullptr : t.Dict(c.mExpected).get())
            << "node " << c.mNode << " index " << c.mIndex;
    }
}

TEST(Catalog, LoopingPageTreesGiveNoPage) {
    // Kids that lead back to an ancestor whose Count keeps the index inside.
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>",
                    "<< /Type /Pages /Count 5 /Kids [3 0 R] >>",
                    "<< /Type /Pages /Count 5 /Kids [2 0 R] >>"});
    // Index 1 lies inside the Count of 5, so the search enters object 3, which lists itself with
    // the same Count. The index never shrinks on that path, and Counts alone would not end the
    // descent.
    EXPECT_TRUE(LPdfCatalog::FindPageInTree(t.Dict(2), 1).IsEmpty());
    // Starts at object 4, which lies outside the catalog's tree and leads through the root into
    // the same loop.
    EXPECT_TRUE(LPdfCatalog::FindPageInTree(t.Dict(4), 0).IsEmpty());
    // The walk leaves the loop out: the tree has no page.
    EXPECT_EQ(t.Catalog().GetPageCount(), 0);
}

TEST(Catalog, ManyEmptySubtreesCostOneLookEach) {
    std::string manyEmpty;
    // These nodes are direct dictionaries inside Kids, so they take no object numbers and the two
    // pages stay objects 3 and 4.
    for (int i = 0; i < 5000; ++i)
        manyEmpty += "<< /Type /Pages /Count 0 /Kids [] >> ";
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [" + manyEmpty + " 3 0 R 4 0 R] /Count 2 >>",
                    kPage, kPage});
    EXPECT_EQ(PageObjects(t.Catalog()), std::vector<int>({3, 4}));
    // A node with an empty Kids array and a Count of 0 is valid: it is neither dropped nor noted,
    // unlike a node without Kids.
    EXPECT_TRUE(t.Doc().GetRepairs().empty());
    // 5000 empty nodes and 2 pages. A higher number would mean that entries are looked at again,
    // which would slow down large trees.
    EXPECT_EQ(t.Catalog().GetIndexVisits(), 5002);
}

TEST(Catalog, PageIndexWalksTheTreeOnceForEveryPage) {
    // 40 pages under 8 nodes of 5; every page is asked for twice.
    std::vector<std::string> objects{kCatalog, ""};
    std::string rootKids;
    for (int node = 0; node < 8; ++node) {
        // The number the node will get once it is pushed; its five pages take the next five. The
        // first node is object 3 with pages 4 to 8, the second object 9 with pages 10 to 14.
        const int nodeNumber = int(objects.size()) + 1;
        rootKids += std::to_string(nodeNumber) + " 0 R ";
        std::string kids;
        for (int p = 0; p < 5; ++p)
            kids += std::to_string(nodeNumber + 1 + p) + " 0 R ";
        objects.push_back("<< /Type /Pages /Parent 2 0 R /Count 5 /Kids [" + kids + "] >>");
        for (int p = 0; p < 5; ++p)
            objects.push_back(kPage);
    }
    // The root's entry was held open at position 1, object 2, because its Kids are known only
    // after the nodes have been numbered.
    objects[1] = "<< /Type /Pages /Count 40 /Kids [" + rootKids + "] >>";
    PageTreeTest t(objects);
    LPdfCatalog& catalog = t.Catalog();
    // Each node takes six numbers, itself and five pages. For i = 7 the formula gives 4 + 1 * 6 +
    // 2 = 12, the third page of the second node. The second round must not add to the visits
    // checked below, 8 nodes and 40 pages.
    for (int round = 0; round < 2; ++round)
        for (int32_t i = 0; i < 40; ++i)
            EXPECT_EQ(catalog.GetPageAt(i)->GetPageDict()->GetObjectRef().mObjNum,
                      4 + (i / 5) * 6 + i % 5);
    // One walk: each of the 48 Kids entries looked at once, where a search
    // per page would look at about 40 * 8 / 2 + 40 * 3 of them.
    EXPECT_EQ(catalog.GetIndexVisits(), 48);

    // The pages not built yet come from the index, not from a new search:
    // a change the catalog was not told of is not seen.
    PageTreeTest u(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kPage, kPage, kPage});
    // Asking for page 0 makes the index, which already holds page 1 when Kids is changed on the
    // next line.
    ASSERT_EQ(u.Catalog().GetPageAt(0)->GetPageDict().get(), u.Dict(3).get());
    u.Dict(2)->GetArrayWithKey("Kids")->SetRefAt(1, SPdfObjRef(5, 0));
    // Still object 4, not 5. Code that edits Kids directly therefore has to call
    // InvalidatePageIndex, as the next test does.
    EXPECT_EQ(u.Catalog().GetPageAt(1)->GetPageDict().get(), u.Dict(4).get());
}

TEST(Catalog, PageIndexIsDroppedWhenTheTreeChanges) {
    PageTreeTest t(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kPage, kPage, kPage});
    LPdfCatalog& catalog = t.Catalog();
    // Builds the index and page 0 before the change; without this the test would not show that an
    // existing index is dropped.
    ASSERT_EQ(catalog.GetPageAt(0)->GetPageDict().get(), t.Dict(3).get());
    // The second kid is replaced behind the catalog's back, which is then
    // told: page 1 is found anew.
    TPdfElement<LPdfArray> kids;
    // The array fetched is the one in the tree, so the change through kids below alters the root
    // itself.
    ASSERT_TRUE(t.Dict(2)->FetchArrayWithKey("Kids", kids));
    kids->SetRefAt(1, SPdfObjRef(5, 0));
    // Must follow the change: an index made before it would still list object 4 as page 1.
    catalog.InvalidatePageIndex();
    EXPECT_EQ(catalog.GetPageAt(1)->GetPageDict().get(), t.Dict(5).get());
    // Page 0 was not touched by the change and still resolves to object 3 after the index is made
    // anew.
    EXPECT_EQ(catalog.GetPageAt(0)->GetPageDict().get(), t.Dict(3).get());
}

TEST(Catalog, ConstructionChecksTheCatalogAndTheRoot) {
    // Serves as the document in which the faulty catalogs below are created; its own catalog is
    // well formed.
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
    // mText is the failed condition as the check reports it, so rewording a condition in the
    // constructor means changing it here too. An array fails the same check as a dictionary
    // without Type.
    const struct {
        const char* mCatalog;
        const char* mText;
    } cases[] = {
        {"<< /Pages 2 0 R >>", "!( inCatDict->IsDict( \"Catalog\" ) )"},
        {"[1 2]", "!( inCatDict->IsDict( \"Catalog\" ) )"},
        {"<< /Type /Catalog /Pages [] >>",
         "!( mCatDict->FetchDictWithKey( \"Pages\", mPagesDict ) )"},
    };
    for (const auto& c : cases) {
        const StPdfElement element = NewObject(t.Doc(), c.mCatalog);
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { LPdfCatalog catalog(element); }, &code), c.mText);
        EXPECT_EQ(code, kPdfErrAssert);
    }
    int32_t code = 0;
    // The braces are needed: with parentheses the line would declare a function and construct
    // nothing. An empty element gives kPdfErrNull, not the assertion code of the cases above.
    EXPECT_EQ(elemtest::FailureText([&] { LPdfCatalog catalog{StPdfElement()}; }, &code),
              "( inCatDict ) == NULL");
    EXPECT_EQ(code, kPdfErrNull);

    // Logged failures leave a catalog without pages.
    StPdfThrowRefused refuse;
    // The refusal lasts to the end of the test, so this loop has to come after the checks that
    // expect an exception. The inputs are a root with neither Type nor Kids, an element that is no
    // dictionary, and a catalog without Pages.
    for (const char* text :
         {"<< /Type /Catalog /Pages << /Count -1 >> >>", "[1 2]", "<< /Type /Catalog >>"}) {
        LPdfCatalog catalog(NewObject(t.Doc(), text));
        EXPECT_EQ(catalog.GetPageCount(), 0) << text;
        EXPECT_EQ(catalog.GetPageAt(0), nullptr) << text;
        // Appending to such a catalog gives null, so callers that refuse exceptions have to check
        // the result.
        EXPECT_EQ(catalog.AppendPage(NewObject(t.Doc(), kPage)), nullptr) << text;
    }
}

TEST(Catalog, AppendPageAddsAReferenceAndRaisesCount) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage});
    LPdfCatalog& catalog = t.Catalog();
    // The page is an object of the document but not yet part of the tree; AppendPage makes the
    // link.
    const StPdfElement added = NewObject(t.Doc(), kPage);
    LPdfPage* page = catalog.AppendPage(added);
    ASSERT_NE(page, nullptr);
    // The new index equals the old page count, as the page goes to the end.
    EXPECT_EQ(page->GetIndex(), 1);
    EXPECT_EQ(catalog.GetPageCount(), 2);
    EXPECT_EQ(catalog.GetPageAt(1), page);
    EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), 2);
    TPdfElement<LPdfArray> kids = t.Dict(2)->GetArrayWithKey("Kids");
    ASSERT_EQ(kids->GetCount(), 2);
    SPdfObjRef ref;
    // Kids must hold a reference to the object, not a copy of its dictionary; FetchRefAt would not
    // give the page's number otherwise.
    ASSERT_TRUE(kids->FetchRefAt(1, ref));
    EXPECT_EQ(ref, added->GetObjectRef());
    // The search in the tree has to agree with the catalog's list. It finds index 1 because the
    // Kids entry and the root's Count were updated together.
    EXPECT_EQ(LPdfCatalog::FindPageInTree(t.Dict(2), 1).get(), added.get());
}

TEST(Catalog, AppendPageThatCannotBeAddedChangesNothing) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage});
    LPdfCatalog& catalog = t.Catalog();
    // No MediaBox to inherit: the page fails before the tree is touched.
    int32_t code = 0;
    // Neither the page nor the root has a MediaBox, and the failure is reported as a parameter
    // error.
    elemtest::FailureText([&] { catalog.AppendPage(NewObject(t.Doc(), "<< /Type /Page >>")); },
                          &code);
    EXPECT_EQ(code, kPdfErrParam);
    // A direct dictionary cannot be referred to from Kids.
    EXPECT_EQ(elemtest::FailureText([&] {
                  // The array is the indirect object here and the dictionary inside it has no
                  // number of its own. It lacks a MediaBox too, but the message shows that the
                  // missing reference is reported first.
                  catalog.AppendPage(
                      NewObject(t.Doc(), "[<< /Type /Page >>]").getArray()->GetDictAt(0));
              }),
              "page dictionary is not an indirect object of this document");
    // Checked after both failures: the page list, the root's Count and its Kids have to stay in
    // step, so a failed append may not leave one of them changed.
    EXPECT_EQ(catalog.GetPageCount(), 1);
    EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), 1);
    EXPECT_EQ(t.Dict(2)->GetArrayWithKey("Kids")->GetCount(), 1);

    // A root without Kids has no array to append to. This gives null without an exception, and the
    // count stays 0.
    PageTreeTest noKids({kCatalog, "<< /Type /Pages /Count 0 >>"});
    EXPECT_EQ(noKids.Catalog().AppendPage(NewObject(noKids.Doc(), kPage)), nullptr);
    EXPECT_EQ(noKids.Catalog().GetPageCount(), 0);
}

TEST(Catalog, VersionAndOptionalContent) {
    PageTreeTest t({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] >> >>",
                    "<< /Type /Pages /Kids [] /Count 0 >>"});
    LPdfCatalog& catalog = t.Catalog();
    double version = 0;
    // Without a Version entry GetVersion returns false, so callers must look at the result before
    // they use the number.
    EXPECT_FALSE(catalog.GetVersion(version));
    EXPECT_TRUE(catalog.HasOptionalContent());

    // The values are set one after another on the same catalog, so the order matters: 1.3 follows
    // 1.6 and has to remove the entry left by it. Names have one decimal, which makes 2 into 2.0
    // and rounds 1.75 to 1.8.
    const struct {
        double mSet;
        const char* mName; // nullptr: no Version entry
    } cases[] = {{1.6, "1.6"}, {1.3, nullptr}, {2, "2.0"}, {1.75, "1.8"}, {1.4, "1.4"}};
    for (const auto& c : cases) {
        catalog.SetVersion(c.mSet);
        std::string name;
        // Read from object 1 directly, so that what SetVersion stores is checked apart from what
        // GetVersion makes of it.
        const bool has = t.Dict(1)->FetchNameWithKey("Version", name);
        EXPECT_EQ(has, c.mName != nullptr) << c.mSet;
        if (c.mName != nullptr) {
            EXPECT_EQ(name, c.mName);
            ASSERT_TRUE(catalog.GetVersion(version));
            // The value read back is the stored one: after setting 1.75 it is 1.8.
            EXPECT_DOUBLE_EQ(version, tsu::read_double(c.mName));
        }
    }

    // The counterpart to the catalog above: without an OCProperties entry there is no optional
    // content.
    PageTreeTest plain({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
    EXPECT_FALSE(plain.Catalog().HasOptionalContent());
}
