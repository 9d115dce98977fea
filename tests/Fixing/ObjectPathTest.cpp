// Object paths of a check report resolved to object numbers: the three
// roots, keys and array indexes, and every way a path can name nothing.
#include "ColourFixerSupport.h"
#include "Fixing/PdfObjectPath.h"

TEST(ObjectPath, ResolvesToObjectNumbers) {
    // colour_reseparate.pdf: 1 catalog, 2 pages, 3-5 the pages, 8 the image
    // of the third page.
    auto doc = doctest::Open(colourfix::Fixture("colour_reseparate.pdf"));
    ASSERT_TRUE(doc);
    const struct {
        const char* path;
        int32_t number;
    } cases[] = {
        {"pages[2]/Resources/XObject/Im0", 8},
        {"pages[0]", 3},
        {"/Pages", 2},
        {"/Pages/Kids[1]", 4},
        {"/", 1},
        // Names nothing.
        {"pages[3]/Resources/XObject/Im0", -1},
        {"pages[9]", -1},
        {"pages[-1]", -1},
        {"pages[x]", -1},
        {"pages[99999999999999999999]", -1},
        {"pages[1", -1},
        {"pages[1]x", -1},
        {"info", -1},
        {"catalog/Pages", -1},
        {"", -1},
        {"/Pages/Kids[3]", -1},
        {"/Pages/Count[0]", -1},
        {"pages[2]/Resources/XObject/Im1", -1},
        {"pages[2]//XObject", -1},
        // Direct elements have no number.
        {"/Pages/Kids", -1},
        {"/Pages/Count", -1},
        {"pages[2]/Resources", -1},
        {"pages[2]/Resources/XObject/Im0/Width", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveObjectPathNumber(*doc, c.path), c.number) << c.path;
}
