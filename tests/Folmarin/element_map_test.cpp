// The document's element map: one entry per key, where indirect objects and
// references to them share the key of their numbers and strings are keyed by
// their bytes whatever their form.
#include "Document/UPdfObjectManager.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

TEST(ElementMap, RegistersEachKeyOnce) {
    pagetest::PageTreeTest t({"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [] /Count 0 /F1 (ad.pdf) /F2 <61642E706466>"
                              " /F3 (other.pdf) /S << /F /x >> /R 1 0 R >>"});
    LPdfElementMap map(&t.Doc());
    const TPdfElement<LPdfDict> node = t.Dict(2);
    auto entry = [&](const char* inKey) {
        StPdfElement element;
        node->FetchElementWithKey(inKey, element, false);
        return element;
    };

    EXPECT_TRUE(map.AddElement(entry("F1")));
    EXPECT_FALSE(map.AddElement(entry("F2"))); // the same bytes in hexadecimal
    EXPECT_TRUE(map.AddElement(entry("F3")));
    EXPECT_TRUE(map.AddElement(entry("S")));
    EXPECT_FALSE(map.AddElement(entry("S")));
    // Object 1 directly, by a reference to it, and by its numbers.
    EXPECT_TRUE(map.AddElement(doctest::Fetch(t.Doc(), 1)));
    EXPECT_FALSE(map.AddElement(entry("R")));
    EXPECT_FALSE(map.AddReference(1, 0));
    EXPECT_TRUE(map.AddReference(1, 1));
    EXPECT_FALSE(map.AddElement(StPdfElement()));
    EXPECT_EQ(map.GetCount(), 5u);

    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_TRUE(map.AddReference(1, 0));
}
