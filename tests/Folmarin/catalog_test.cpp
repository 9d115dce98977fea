// The catalog: construction checks, the page list against the root's Count,
// the page-tree search (also in trees that loop), appending pages, and the
// Version and optional-content entries.
#include "Base/LPdfException.h"
#include "Document/UPdfObjectManager.h"
#include "page_tree_fixture.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <set>

using pagetest::PageTreeTest;

namespace {

const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";

// A new indirect object of the document parsed from text.
StPdfElement NewObject(LPdfPDFDoc& ioDoc, const std::string& inText) {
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
        EXPECT_EQ(page->GetPageDict().get(), t.Dict(3 + i).get());
        EXPECT_EQ(catalog.GetPageAt(i), page);
    }
    for (int32_t outside : {3, -1}) {
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { catalog.GetPageAt(outside); }, &code),
                  "i >= _pages.size()");
        EXPECT_EQ(code, kPdfErrAssert);
    }
}

TEST(Catalog, CountBeyondTheLeavesGivesMissingPages) {
    PageTreeTest t(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 5 >>", kPage, kPage, kPage});
    EXPECT_EQ(t.Catalog().GetPageCount(), 5);
    EXPECT_NE(t.Catalog().GetPageAt(2), nullptr);
    int32_t code = 0;
    EXPECT_EQ(elemtest::FailureText([&] { t.Catalog().GetPageAt(4); }, &code),
              "( _pages[i].get() ) == NULL");
    EXPECT_EQ(code, kPdfErrNull);
}

TEST(Catalog, FindPageInTreeCountsLeavesAndSkipsSubtrees) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>", kPage, kPage,
                    kPage,
                    // Trees broken on the way: a kid without Type, a kid that
                    // is no dictionary, a negative Count.
                    "<< /Kids [4 0 R << /Count 1 >> 5 0 R] >>", "<< /Kids [4 0 R 7] >>",
                    "<< /Kids [<< /Type /Pages /Count -2 /Kids [] >> 4 0 R 5 0 R] >>"});
    const struct {
        int mNode;
        int32_t mIndex;
        int mExpected; // object number, 0 for none
    } cases[] = {
        {2, 0, 4}, {2, 1, 5}, {2, 2, 6}, {2, 3, 0}, {2, -1, 0}, {7, 0, 4},
        {7, 2, 0}, {8, 0, 4}, {8, 1, 0}, {9, 0, 0}, {9, 1, 0},
    };
    for (const auto& c : cases) {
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
    EXPECT_TRUE(LPdfCatalog::FindPageInTree(t.Dict(2), 1).IsEmpty());
    EXPECT_TRUE(LPdfCatalog::FindPageInTree(t.Dict(4), 0).IsEmpty());
    int32_t code = 0;
    elemtest::FailureText([&] { t.Catalog().GetPageAt(0); }, &code);
    EXPECT_EQ(code, kPdfErrNull);
}

TEST(Catalog, PageIndexGivesWhatTheSearchFindsInTrees) {
    // Each tree's pages through the index built on first use, against the
    // search from the root, index by index; a page the search cannot reach
    // for an unreadable object fails with the search's own failure.
    std::string manyEmpty;
    for (int i = 0; i < 5000; ++i)
        manyEmpty += "<< /Type /Pages /Count 0 /Kids [] >> ";
    const struct {
        const char* name;
        std::vector<std::string> objects;
    } trees[] = {
        {"flat",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage}},
        {"Counts that do not match the leaves",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 5 >>",
          "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 3 >>", kPage, kPage,
          "<< /Type /Pages /Kids [4 0 R 5 0 R 4 0 R] /Count 1 >>"}},
        {"broken kid",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R << /Count 1 >> 4 0 R] /Count 3 >>", kPage,
          kPage}},
        {"many empty subtrees",
         {kCatalog, "<< /Type /Pages /Kids [" + manyEmpty + " 3 0 R 4 0 R] /Count 2 >>", kPage,
          kPage}},
        {"unreadable kid in a subtree",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 4 >>", kPage,
          "<< /Type /Page /MediaBox [0 0 1 1] /A (x>>", "<< /Type /Page /MediaBox [0 0 1 1] >>",
          "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>"}},
    };
    // The page dictionary found for an index, or the failure text.
    auto outcome = [](auto&& inFind) -> std::string {
        try {
            const LPdfDict* dict = inFind();
            return dict == nullptr ? "none"
                                   : "page " + std::to_string(dict->GetObjectRef().mObjNum);
        } catch (const LPdfException& e) {
            return std::string("failure: ") + e.what();
        }
    };
    for (const auto& tree : trees) {
        PageTreeTest t(tree.objects);
        LPdfCatalog& catalog = t.Catalog();
        std::set<std::string> failures;
        for (int32_t i = 0; i < catalog.GetPageCount(); ++i) {
            const std::string expected =
                outcome([&] { return LPdfCatalog::FindPageInTree(t.Dict(2), i).get(); });
            const std::string found = outcome([&]() -> const LPdfDict* {
                LPdfPage* page = nullptr;
                try {
                    page = catalog.GetPageAt(i);
                } catch (const LPdfException& e) {
                    if (std::string(e.what()) != "( _pages[i].get() ) == NULL")
                        throw;
                }
                return page == nullptr ? nullptr : page->GetPageDict().get();
            });
            EXPECT_EQ(found, expected) << tree.name << ", page " << i;
            if (found.rfind("failure", 0) == 0)
                failures.insert(found);
        }
        // Only the tree with the unreadable object has pages that fail.
        EXPECT_EQ(failures.size(), std::string(tree.name).rfind("unreadable", 0) == 0 ? 1u : 0u)
            << tree.name;
    }
}

TEST(Catalog, PageIndexWalksTheTreeOnceForEveryPage) {
    // 40 pages under 8 nodes of 5; every page is asked for twice.
    std::vector<std::string> objects{kCatalog, ""};
    std::string rootKids;
    for (int node = 0; node < 8; ++node) {
        const int nodeNumber = int(objects.size()) + 1;
        rootKids += std::to_string(nodeNumber) + " 0 R ";
        std::string kids;
        for (int p = 0; p < 5; ++p)
            kids += std::to_string(nodeNumber + 1 + p) + " 0 R ";
        objects.push_back("<< /Type /Pages /Parent 2 0 R /Count 5 /Kids [" + kids + "] >>");
        for (int p = 0; p < 5; ++p)
            objects.push_back(kPage);
    }
    objects[1] = "<< /Type /Pages /Count 40 /Kids [" + rootKids + "] >>";
    PageTreeTest t(objects);
    LPdfCatalog& catalog = t.Catalog();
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
    ASSERT_EQ(u.Catalog().GetPageAt(0)->GetPageDict().get(), u.Dict(3).get());
    u.Dict(2)->GetArrayWithKey("Kids")->SetRefAt(1, SPdfObjRef(5, 0));
    EXPECT_EQ(u.Catalog().GetPageAt(1)->GetPageDict().get(), u.Dict(4).get());
}

TEST(Catalog, NodesListedTwiceAreEnteredOnce) {
    // A chain of 30 nodes, each listing its child twice, claims 2^30 pages
    // above the 3 pages of the bottom node; a node that leads back to the
    // root gives nothing either.
    std::vector<std::string> objects{kCatalog};
    const int levels = 30;
    for (int level = 0; level < levels; ++level) {
        const int child = level + 3;
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(child) + " 0 R " +
                          std::to_string(child) + " 0 R] /Count " +
                          std::to_string(int64_t(3) << (levels - level - 1)) + " >>");
    }
    const int bottom = levels + 2;
    const int firstPage = bottom + 1;
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(firstPage) + " 0 R " +
                      std::to_string(firstPage + 1) + " 0 R " + std::to_string(firstPage + 2) +
                      " 0 R 2 0 R] /Count 6 >>");
    for (int p = 0; p < 3; ++p)
        objects.push_back(kPage);
    PageTreeTest t(objects);
    LPdfCatalog& catalog = t.Catalog();
    // Count is held to the objects of the file (0 to 35).
    EXPECT_EQ(catalog.GetPageCount(), firstPage + 3);
    const struct {
        int32_t index;
        int expected; // object number, 0 for no page
    } cases[] = {{0, firstPage}, {1, firstPage + 1}, {2, firstPage + 2}, {3, 0},
                 {5, 0},         {firstPage + 2, 0}};
    for (const auto& c : cases) {
        LPdfPage* page = nullptr;
        try {
            page = catalog.GetPageAt(c.index);
        } catch (const LPdfException&) {
        }
        EXPECT_EQ(page == nullptr ? 0 : page->GetPageDict()->GetObjectRef().mObjNum, c.expected)
            << "page " << c.index;
    }
    // At most each node's Kids once: two per chain node, the bottom node's
    // four.
    EXPECT_LE(catalog.GetIndexVisits(), 2 * levels + 4);
}

TEST(Catalog, PageIndexIsDroppedWhenTheTreeChanges) {
    PageTreeTest t(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kPage, kPage, kPage});
    LPdfCatalog& catalog = t.Catalog();
    ASSERT_EQ(catalog.GetPageAt(0)->GetPageDict().get(), t.Dict(3).get());
    // The second kid is replaced behind the catalog's back, which is then
    // told: page 1 is found anew.
    TPdfElement<LPdfArray> kids;
    ASSERT_TRUE(t.Dict(2)->FetchArrayWithKey("Kids", kids));
    kids->SetRefAt(1, SPdfObjRef(5, 0));
    catalog.InvalidatePageIndex();
    EXPECT_EQ(catalog.GetPageAt(1)->GetPageDict().get(), t.Dict(5).get());
    EXPECT_EQ(catalog.GetPageAt(0)->GetPageDict().get(), t.Dict(3).get());
}

TEST(Catalog, ConstructionChecksTheCatalogAndTheRoot) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
    const struct {
        const char* mCatalog;
        const char* mText;
    } cases[] = {
        {"<< /Pages 2 0 R >>", "!( inCatDict->IsDict( \"Catalog\" ) )"},
        {"[1 2]", "!( inCatDict->IsDict( \"Catalog\" ) )"},
        {"<< /Type /Catalog /Pages [] >>",
         "!( mCatDict->FetchDictWithKey( \"Pages\", mPagesDict ) )"},
        {"<< /Type /Catalog /Pages << /Count 2.0 >> >>",
         "!( mPagesDict->FetchIntWithKey( \"Count\", nbOfPages ) )"},
        {"<< /Type /Catalog /Pages << /Count -1 >> >>", "nbOfPages < 0"},
    };
    for (const auto& c : cases) {
        const StPdfElement element = NewObject(t.Doc(), c.mCatalog);
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { LPdfCatalog catalog(element); }, &code), c.mText);
        EXPECT_EQ(code, kPdfErrAssert);
    }
    int32_t code = 0;
    EXPECT_EQ(elemtest::FailureText([&] { LPdfCatalog catalog{StPdfElement()}; }, &code),
              "( inCatDict ) == NULL");
    EXPECT_EQ(code, kPdfErrNull);

    // Logged failures leave a catalog without pages.
    StPdfThrowRefused refuse;
    for (const char* text :
         {"<< /Type /Catalog /Pages << /Count -1 >> >>", "[1 2]", "<< /Type /Catalog >>"}) {
        LPdfCatalog catalog(NewObject(t.Doc(), text));
        EXPECT_EQ(catalog.GetPageCount(), 0) << text;
        EXPECT_EQ(catalog.GetPageAt(0), nullptr) << text;
        EXPECT_EQ(catalog.AppendPage(NewObject(t.Doc(), kPage)), nullptr) << text;
    }
}

TEST(Catalog, HugeCountIsHeldToTheObjectsOfTheFile) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", kPage});
    // Objects 0 to 3: no more pages than that can be in the file.
    EXPECT_EQ(t.Catalog().GetPageCount(), 4);
    EXPECT_NE(t.Catalog().GetPageAt(0), nullptr);
    int32_t code = 0;
    elemtest::FailureText([&] { t.Catalog().GetPageAt(3); }, &code);
    EXPECT_EQ(code, kPdfErrNull);
}

TEST(Catalog, AppendPageAddsAReferenceAndRaisesCount) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage});
    LPdfCatalog& catalog = t.Catalog();
    const StPdfElement added = NewObject(t.Doc(), kPage);
    LPdfPage* page = catalog.AppendPage(added);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetIndex(), 1);
    EXPECT_EQ(catalog.GetPageCount(), 2);
    EXPECT_EQ(catalog.GetPageAt(1), page);
    EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), 2);
    TPdfElement<LPdfArray> kids = t.Dict(2)->GetArrayWithKey("Kids");
    ASSERT_EQ(kids->GetCount(), 2);
    SPdfObjRef ref;
    ASSERT_TRUE(kids->FetchRefAt(1, ref));
    EXPECT_EQ(ref, added->GetObjectRef());
    EXPECT_EQ(LPdfCatalog::FindPageInTree(t.Dict(2), 1).get(), added.get());
}

TEST(Catalog, AppendPageThatCannotBeAddedChangesNothing) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage});
    LPdfCatalog& catalog = t.Catalog();
    // No MediaBox to inherit: the page fails before the tree is touched.
    int32_t code = 0;
    elemtest::FailureText([&] { catalog.AppendPage(NewObject(t.Doc(), "<< /Type /Page >>")); },
                          &code);
    EXPECT_EQ(code, kPdfErrParam);
    // A direct dictionary cannot be referred to from Kids.
    EXPECT_EQ(elemtest::FailureText([&] {
                  catalog.AppendPage(
                      NewObject(t.Doc(), "[<< /Type /Page >>]").getArray()->GetDictAt(0));
              }),
              "page dictionary is not an indirect object of this document");
    EXPECT_EQ(catalog.GetPageCount(), 1);
    EXPECT_EQ(t.Dict(2)->GetIntWithKey("Count"), 1);
    EXPECT_EQ(t.Dict(2)->GetArrayWithKey("Kids")->GetCount(), 1);

    PageTreeTest noKids({kCatalog, "<< /Type /Pages /Count 0 >>"});
    EXPECT_EQ(noKids.Catalog().AppendPage(NewObject(noKids.Doc(), kPage)), nullptr);
    EXPECT_EQ(noKids.Catalog().GetPageCount(), 0);
}

TEST(Catalog, VersionAndOptionalContent) {
    PageTreeTest t({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] >> >>",
                    "<< /Type /Pages /Kids [] /Count 0 >>"});
    LPdfCatalog& catalog = t.Catalog();
    double version = 0;
    EXPECT_FALSE(catalog.GetVersion(version));
    EXPECT_TRUE(catalog.HasOptionalContent());

    const struct {
        double mSet;
        const char* mName; // nullptr: no Version entry
    } cases[] = {{1.6, "1.6"}, {1.3, nullptr}, {2, "2.0"}, {1.75, "1.8"}, {1.4, "1.4"}};
    for (const auto& c : cases) {
        catalog.SetVersion(c.mSet);
        std::string name;
        const bool has = t.Dict(1)->FetchNameWithKey("Version", name);
        EXPECT_EQ(has, c.mName != nullptr) << c.mSet;
        if (c.mName != nullptr) {
            EXPECT_EQ(name, c.mName);
            ASSERT_TRUE(catalog.GetVersion(version));
            EXPECT_DOUBLE_EQ(version, tsu::read_double(c.mName));
        }
    }

    PageTreeTest plain({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
    EXPECT_FALSE(plain.Catalog().HasOptionalContent());
}
