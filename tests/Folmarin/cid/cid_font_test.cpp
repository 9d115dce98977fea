// Type 0 and CID fonts: the factory's routing, widths (W, DW) and vertical
// metrics (W2, DW2) with their defaults, the dictionaries' failures, and
// string widths, counts and boxes through the CMap.
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "cid_fixture.h"

#include <gtest/gtest.h>

namespace {

using cidtest::kCIDFontKeys;

// Tests hand over PDF source text: CID and Type0 wrap it in a font dictionary, and Make loads that
// as a document of its own and lets the factory choose the class. Failure takes the same path but
// returns the error text in place of the font.
class CIDFonts : public ::testing::Test {
  protected:
    // The font of object 3.
    std::shared_ptr<LPdfFont> Make(std::vector<std::string> inObjects) {
        // Load puts the catalog and page tree in front, so the first string becomes object 3 and
        // the second object 4. That is why extra streams and arrays are referred to as 4 0 R and 5
        // 0 R.
        LPdfPDFDoc& doc = mDocs.Load(std::move(inObjects));
        return LPdfFont::NewFont(doctest::Fetch(doc, 3));
    }
    std::shared_ptr<LPdfCIDFont> CID(const std::string& inKeys,
                                     const std::string& inSubtype = "CIDFontType0") {
        auto font = std::dynamic_pointer_cast<LPdfCIDFont>(
            Make({"<< /Type /Font /Subtype /" + inSubtype + kCIDFontKeys + " " + inKeys + " >>"}));
        // An ASSERT can't be used in a function that returns a value, so a failed load or cast is
        // recorded here and null still reaches the caller. The table loops therefore ASSERT the
        // font before using it.
        EXPECT_TRUE(font) << inKeys;
        return font;
    }
    // inEncoding is pasted in as written, so it may be a name such as /Identity-H or a reference
    // such as 4 0 R. The strings of inMore follow the font and are numbered from 4.
    std::shared_ptr<LPdfType0Font> Type0(const std::string& inEncoding,
                                         const std::string& inDescendantKeys,
                                         std::vector<std::string> inMore = {}) {
        inMore.insert(inMore.begin(), "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding " +
                                          inEncoding +
                                          " /DescendantFonts [<< /Subtype /CIDFontType2" +
                                          kCIDFontKeys + " " + inDescendantKeys + " >>] >>");
        auto font = std::dynamic_pointer_cast<LPdfType0Font>(Make(inMore));
        EXPECT_TRUE(font);
        return font;
    }
    std::string Failure(std::vector<std::string> inObjects) {
        return cidtest::Failure([&] { Make(std::move(inObjects)); });
    }

    // Keeps the loaded documents until the test ends, so a font made earlier can still be used
    // after a later Make, as type2 and identity are.
    cidtest::Docs mDocs;
};

TEST_F(CIDFonts, FactoryRoutesCIDSubtypes) {
    EXPECT_EQ(CID("", "CIDFontType0")->GetFontType(), LPdfFont::eFont_CIDFontType0);
    auto type2 = CID("/CIDToGIDMap /Identity", "CIDFontType2");
    EXPECT_EQ(type2->GetFontType(), LPdfFont::eFont_CIDFontType2);
    EXPECT_TRUE(dynamic_cast<LPdfType2CIDFont&>(*type2).GetCIDToGIDMap().IsEmpty());
    // The name Identity leaves the map empty, while a stream fills it. The explicit length 2 is
    // needed because the literal starts with a zero byte, which would otherwise end the string at
    // once.
    auto mapped = std::dynamic_pointer_cast<LPdfType2CIDFont>(
        Make({"<< /Subtype /CIDFontType2 /CIDToGIDMap 4 0 R" + kCIDFontKeys + " >>",
              cidtest::Stream("", std::string("\x00\x01", 2))}));
    ASSERT_TRUE(mapped);
    EXPECT_FALSE(mapped->GetCIDToGIDMap().IsEmpty());
    EXPECT_EQ(cidtest::Failure([&] { type2->GetEncodedFont(); }), "Not an encoded font");
    EXPECT_EQ(Failure({"<< /Subtype /CIDFontType1" + kCIDFontKeys + " >>"}),
              "Unknown CID font type");
}

TEST_F(CIDFonts, WidthsComeFromWElseDW) {
    // In the first case the list form gives CID 1 500 and CID 2 600, the range form gives 10 to 20
    // 1000, and 3 and 21 fall to DW. Fractions are dropped, 250.7 giving 250, and a repeated start
    // CID takes the later width. In the overlap case CID 6 gets 1000, not 300: the record starting
    // at 5 is nearest but ends at 5, and the wider range is not tried again.
    const struct {
        const char* keys;
        std::vector<std::pair<uint32_t, double>> widths;
    } cases[] = {
        {"/W [1 [500 600] 10 20 1000] /DW 7",
         {{1, 500}, {2, 600}, {3, 7}, {10, 1000}, {20, 1000}, {21, 7}}},
        {"/W [1 [250.7]]", {{1, 250}}},
        // A real width in the range form is a number too.
        {"/W [5 8 500.5]", {{5, 500}, {8, 500}, {9, 1000}}},
        {"/W [1 [500] 1 [700]]", {{1, 700}}},
        // Without DW the default is 1000; an empty W leaves only DW.
        {"/W []", {{5, 1000}}},
        {"/DW 0", {{5, 0}}},
        // Overlapping records: the nearest one answers.
        {"/W [1 10 300 5 [400]]", {{5, 400}, {6, 1000}, {4, 300}}},
    };
    for (const auto& c : cases) {
        auto font = CID(c.keys);
        ASSERT_TRUE(font);
        for (const auto& [cid, width] : c.widths)
            EXPECT_EQ(font->GetGlyphWidth(cid), width) << c.keys << " CID " << cid;
    }
    // After a first CID the reader needs an array or a number: a name fails as not an array, and
    // an array that ends there fails on fetching the next element. The prefix of the message
    // follows the font's subtype.
    EXPECT_EQ(Failure({"<< /Subtype /CIDFontType2 /W [1 /x]" + kCIDFontKeys + " >>"}),
              "Invalid Type2 Font Dictionary (error: Not a Array)");
    EXPECT_EQ(Failure({"<< /Subtype /CIDFontType0 /W [1]" + kCIDFontKeys + " >>"}),
              "Invalid Type0 CIDFont Font Dictionary (error: !( inArray->FetchElementAt( i++, "
              "curElem ) ))");
}

TEST_F(CIDFonts, VerticalMetricsComeFromW2ElseDW2) {
    // Metrics are in the order of W2: vertical displacement, then x and y of the position vector.
    // CID 121 takes the second triple of the list that starts at 120. Fractions are cut toward
    // zero, so -1000.5 gives -1000, and half of 999 gives 499. DW2 has the other order, y before
    // displacement: [900 -1100] yields -1100 and 900.
    const struct {
        const char* keys;
        int64_t cid;
        double width;
        PdfVerticalMetrics metrics;
    } cases[] = {
        {"/W2 [120 [-1000 500 880 -1000 250 880]]", 121, 1000, {-1000, 250, 880}},
        {"/W2 [200 210 -1000 500 900]", 210, 1000, {-1000, 500, 900}},
        {"/W2 [5 5 -1000.5 250.5 880]", 5, 1000, {-1000, 250, 880}},
        {"/W2 [1 [-900 1 2.5]]", 1, 1000, {-900, 1, 2}},
        // The defaults: DW2 [880 -1000], vx half the width.
        {"", 3, 1000, {-1000, 500, 880}},
        {"/W [3 [999]]", 3, 999, {-1000, 499, 880}},
        {"/DW2 [900 -1100] /W2 [1 [0 0 0]]", 3, 1000, {-1100, 500, 900}},
    };
    for (const auto& c : cases) {
        auto font = CID(c.keys);
        ASSERT_TRUE(font);
        PdfVerticalMetrics metrics{};
        // The return value is the horizontal width from W or DW; the vertical metrics come back
        // through the argument.
        EXPECT_EQ(font->GetVerticalMetrics(c.cid, metrics), c.width) << c.keys;
        EXPECT_EQ(metrics, c.metrics) << c.keys;
    }
    // A list must hold whole triples; with two numbers the fetch of the third fails.
    EXPECT_EQ(Failure({"<< /Subtype /CIDFontType0 /W2 [1 [1 2]]" + kCIDFontKeys + " >>"}),
              "Invalid Type0 CIDFont Font Dictionary (error: !( FetchNumberAt( i, outObj ) ))");
}

TEST_F(CIDFonts, EntriesNamingOneArrayShareOneBudget) {
    // 300 entries name one array of 4096 values: the font reads 2^20
    // values (256 entries' worth), not 300 times the array.
    std::string widths, metrics, w, w2;
    for (int i = 0; i < 4096; ++i) {
        widths += " 500";
        // This array ends up with 12288 numbers for 4096 CIDs, yet W2 stops after the same 256
        // entries as W, so a triple counts as one value against the budget.
        metrics += " -900 250 880";
    }
    for (int i = 0; i < 300; ++i) {
        w += " " + std::to_string(i * 4096) + " 4 0 R";
        w2 += " " + std::to_string(i * 4096) + " 5 0 R";
    }
    auto font = std::dynamic_pointer_cast<LPdfCIDFont>(Make(
        {"<< /Subtype /CIDFontType0" + kCIDFontKeys + " /DW 7 /W [" + w + "] /W2 [" + w2 + "] >>",
         "[" + widths + "]", "[" + metrics + "]"}));
    ASSERT_TRUE(font);
    // Entry i covers the CIDs from i * 4096 on. The last CID read is 255 * 4096 + 4095 = 1048575;
    // the next one, 1048576, belongs to entry 256 and gets the defaults.
    EXPECT_EQ(font->GetGlyphWidth(255 * 4096 + 4095), 500);
    EXPECT_EQ(font->GetGlyphWidth(256 * 4096), 7);
    PdfVerticalMetrics vertical{};
    font->GetVerticalMetrics(255 * 4096 + 4095, vertical);
    EXPECT_EQ(vertical, (PdfVerticalMetrics{-900, 250, 880}));
    font->GetVerticalMetrics(256 * 4096, vertical);
    // The default x is half of the DW width: 7 / 2, cut to 3.
    EXPECT_EQ(vertical, (PdfVerticalMetrics{-1000, 3, 880}));
}

TEST_F(CIDFonts, Type0DictionaryFailures) {
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /X ";
    const std::string descendant = "<< /Subtype /CIDFontType0" + kCIDFontKeys + " >>";
    // There must be exactly one descendant, and a missing Encoding fails with the same text as an
    // unknown CMap name.
    const struct {
        std::string font;
        std::string error;
    } cases[] = {
        {type0 + "/Encoding /Identity-H /DescendantFonts [" + descendant + descendant + "] >>",
         "!( theDescendants->GetCount() == 1 )"},
        {type0 + "/DescendantFonts [" + descendant + "] >>",
         "!( GetDoc()->GetCMapManager()->CreateCMap( mEncoding, mCMap ) )"},
        {type0 + "/Encoding /No-Such-CMap /DescendantFonts [" + descendant + "] >>",
         "!( GetDoc()->GetCMapManager()->CreateCMap( mEncoding, mCMap ) )"},
        {type0 + "/Encoding /Identity-H >>",
         "!( mFontDict->FetchArrayWithKey( \"DescendantFonts\", theDescendants ) )"},
        {type0 + "/Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType1 >>] >>",
         "Unknown CID font type"},
        {type0 + "/Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 >>] >>",
         "Invalid Type0 CIDFont Font Dictionary (error: GetFontType() != eFont_Type3)"},
    };
    // A failure inside the descendant is wrapped too, so the last case carries the CID font's
    // whole message, prefix included, within the Type 0 one.
    for (const auto& c : cases)
        EXPECT_EQ(Failure({c.font}), "Invalid Type0 Font Dictionary (error: " + c.error + ")")
            << c.font;
}

TEST_F(CIDFonts, ProgramsAreAskedOfTheDescendant) {
    // The stream is no real font program. The answers below thus rest on the pairing of subtype
    // and key: FontFile3 is accepted for CIDFontType0 and FontFile2 for CIDFontType2, but not
    // FontFile2 for CIDFontType0.
    const std::string program = cidtest::Stream("", "x");
    auto withFile = [&](const char* inSubtype, const char* inKey) {
        return Make({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H"
                     " /DescendantFonts [<< /Subtype /" +
                         std::string(inSubtype) +
                         " /BaseFont /X /CIDSystemInfo << /Registry (A) /Ordering (B) /Supplement"
                         " 0 >> /FontDescriptor << /FontName /X /Flags 4 /FontBBox [0 0 1 1]"
                         " /Ascent 1 /Descent 0 /CapHeight 1 /ItalicAngle 0 /StemV 1 /" +
                         inKey + " 4 0 R >> >>] >>",
                     program});
    };
    EXPECT_FALSE(withFile("CIDFontType0", "FontFile2")->CanOpenFontProgram());
    EXPECT_TRUE(withFile("CIDFontType0", "FontFile3")->CanOpenFontProgram());
    EXPECT_TRUE(withFile("CIDFontType2", "FontFile2")->CanOpenFontProgram());
    auto font = std::dynamic_pointer_cast<LPdfType0Font>(withFile("CIDFontType2", "FontFile2"));
    EXPECT_EQ(font->GetDescendantSubtype(), "CIDFontType2");
    EXPECT_TRUE(font->HasWidths());
    EXPECT_FALSE(font->GlyphsUseImages());
}

TEST_F(CIDFonts, StringWidthsCountCodesAndSpaces) {
    auto identity = Type0("/Identity-H", "/W [65 [600]]");
    int64_t chars = 0, spaces = 0;
    // CID 32 has the default width 1000 and CID 65 has 600, together 1.6 in units of the font
    // size. The two-byte code 0020 counts as a character, not as a space.
    EXPECT_DOUBLE_EQ(identity->GetStringWidth(std::string("\x00\x20\x00\x41", 4), chars, spaces),
                     1.6);
    EXPECT_EQ(chars, 2);
    EXPECT_EQ(spaces, 0);
    // Through an embedded CMap with one-byte codes, 20 is a space.
    auto bytes = Type0("4 0 R", "/DW 500",
                       {cidtest::CMapStream("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                            "1 begincidrange <00> <FF> 0 endcidrange")});
    // Three codes of 500 give 1.5. Spaces are left out of the character count, and both counters
    // are overwritten, not added to: chars drops from 2 to 1.
    EXPECT_DOUBLE_EQ(bytes->GetStringWidth(" a ", chars, spaces), 1.5);
    EXPECT_EQ(chars, 1);
    EXPECT_EQ(spaces, 2);
    // A byte left over after the last two-byte code fits no code.
    EXPECT_EQ(
        cidtest::Failure(
            [&] { identity->GetStringWidth(std::string("\x00\x41\x00", 3), chars, spaces); }),
        "!( MatchPartialCode( inString, inStringLength, outCodeSize, theLongestMatchSize ) )");
    {
        // With refuse in scope the same string is measured to its end: 600 for CID 65 plus 1000
        // for the leftover byte, which counts as a second character.
        StPdfThrowRefused refuse;
        EXPECT_DOUBLE_EQ(identity->GetStringWidth(std::string("\x00\x41\x00", 3), chars, spaces),
                         1.6);
        EXPECT_EQ(chars, 2);
    }
}

TEST_F(CIDFonts, StringBoxesFollowTheWritingMode) {
    auto horizontal = Type0("/Identity-H", "/W [1 [500]]");
    // The box and the flag start with wrong values, so the checks prove that the call sets them.
    Rect2D box(9, 9, 9, 9);
    int64_t chars = 0, spaces = 0;
    bool vertical = true;
    horizontal->GetStringBounds(std::string("\x00\x01\x00\x02", 4), box, chars, spaces, vertical);
    EXPECT_FALSE(vertical);
    // The width is 500 + 1000, and the box spans the descriptor's -200 to 800 in height.
    EXPECT_EQ(box, Rect2D(0, -0.2, 1.5, 1.0));
    // Vertical without W2 and DW2: each glyph moves the pen down by 1000
    // and is centred on the line.
    auto down = Type0("/Identity-V", "");
    down->GetStringBounds(std::string("\x00\x01\x00\x02\x00\x03", 6), box, chars, spaces, vertical);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(box, Rect2D(-0.5, -3, 1, 3));
    // CID 1 moves the pen by the DW2 value -1200 and CID 2 by its own -500, giving y -1.7. CID 1
    // spans -0.5 to 0.5 around the line; CID 2, 400 wide and shifted by 100, spans -0.1 to 0.3 and
    // so does not widen the box.
    auto custom = Type0("/Identity-V", "/DW2 [800 -1200] /W2 [2 [-500 100 800]] /W [2 [400]]");
    custom->GetStringBounds(std::string("\x00\x01\x00\x02", 4), box, chars, spaces, vertical);
    EXPECT_DOUBLE_EQ(box.y, -1.7);
    EXPECT_DOUBLE_EQ(box.x, -0.5);
    EXPECT_DOUBLE_EQ(box.width, 1.0);
}

} // namespace
