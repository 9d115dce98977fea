// The code-to-glyph tables of the outlining fonts and the glyph check of
// text runs, over small embedded programs (tests/data/fonts, made by
// make_glyph_test_fonts.py) and the system's DejaVu and URW fonts.
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "glyph_fixture.h"

#include <gtest/gtest.h>

using namespace glyphtest;
using analysetest::StreamObject;

namespace {

// Font dictionary (object 5), its descriptor (6) and program (7).
std::vector<std::string> SimpleFont(const std::string& inSubtype, const std::string& inEncoding,
                                    int inFlags, const std::string& inProgramKey,
                                    const std::string& inProgram) {
    return {"<< /Type /Font /Subtype /" + inSubtype + " /BaseFont /Test " + inEncoding +
                " /FontDescriptor 6 0 R >>",
            Descriptor(inFlags, "/" + inProgramKey + " 7 0 R"), StreamObject("", inProgram)};
}

// A Type 0 font with Identity-H over a CIDFontType2 (objects 5 to 8) whose
// CIDToGIDMap is inMap ("/Identity" or "9 0 R" with inExtra as object 9).
std::vector<std::string> CompositeFont(const std::string& inProgram, const std::string& inMap,
                                       const std::vector<std::string>& inExtra = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H"
        " /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry"
        " (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap " +
            inMap + " >>",
        Descriptor(4, "/FontFile2 8 0 R"), StreamObject("", inProgram)};
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return objects;
}

const std::string kF1 = "/Font << /F1 5 0 R >>";

} // namespace

TEST(GlyphTables, CodesMapToTheGlyphsOfTheChosenCharmap) {
    const std::string macUnicode = TestFont("glyph-mac-unicode.ttf");
    const std::string symbolic = TestFont("glyph-symbolic.ttf");
    const std::string type1 = ReadFile(kNimbusSans);
    const std::string dejaVu = ReadFile(kDejaVuSans);
    struct Expect {
        uint32_t code;
        uint32_t glyph;   // when name is null
        const char* name; // the program's glyph of that name
    };
    const struct {
        const char* label;
        std::vector<std::string> objects;
        std::vector<Expect> expected;
    } cases[] = {
        // Mac Roman encoding takes the (1,0) charmap: 0x80 is Adieresis
        // there (glyph 3), not the Unicode charmap's glyph 5.
        {"TrueType, MacRomanEncoding",
         SimpleFont("TrueType", "/Encoding /MacRomanEncoding", 32, "FontFile2", macUnicode),
         {{0x41, 1, nullptr}, {0x80, 3, nullptr}, {0x42, 2, nullptr}, {0x07, 7, nullptr}}},
        // WinAnsi goes through glyph names and the Unicode charmap.
        {"TrueType, WinAnsiEncoding",
         SimpleFont("TrueType", "/Encoding /WinAnsiEncoding", 32, "FontFile2", macUnicode),
         {{0x41, 1, nullptr}, {0xC4, 5, nullptr}, {0x80, 4, nullptr}}},
        // Only (3,0): 0x41 is found at 0xF041; an unmapped code is taken as
        // its own glyph index.
        {"symbolic TrueType",
         SimpleFont("TrueType", "", 4, "FontFile2", symbolic),
         {{0x41, 1, nullptr}, {0x43, 2, nullptr}, {0x42, 0x42, nullptr}}},
        // Differences override the base encoding.
        {"Type1 with Differences",
         SimpleFont("Type1",
                    "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /exclam /B 65 "
                    "/C] >>",
                    0, "FontFile", type1),
         {{32, 0, "exclam"}, {33, 0, "B"}, {65, 0, "C"}, {66, 0, "B"}, {0xC4, 0, "Adieresis"}}},
        {"composite, Identity",
         CompositeFont(dejaVu, "/Identity"),
         {{0x24, 0x24, nullptr}, {70000, 0, nullptr}}},
        // A 4-byte map: CIDs 0 and 1 through it, CID 2 beyond its end.
        {"composite, stream map",
         CompositeFont(dejaVu, "9 0 R", {StreamObject("", std::string("\0\x24\0\x25", 4))}),
         {{0, 0x24, nullptr}, {1, 0x25, nullptr}, {2, 0, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Document doc(PageFile("", kF1, c.objects));
        std::shared_ptr<LPdfFont> font = FontAt(doc, 5);
        ASSERT_TRUE(font);
        UTSPdfFontCache cache;
        std::shared_ptr<UTSPdfFont> made;
        ASSERT_TRUE(cache.GetUTSPdfFont(font, made));
        const auto* lump = dynamic_cast<const UTSpdfLumpFont*>(made.get());
        ASSERT_NE(lump, nullptr);
        ASSERT_NE(lump->GetFace(), nullptr);
        for (const Expect& e : c.expected) {
            const uint32_t wanted = e.name ? FT_Get_Name_Index(lump->GetFace(), e.name) : e.glyph;
            if (e.name)
                EXPECT_NE(wanted, 0u) << e.name;
            EXPECT_EQ(lump->GlyphIndexOf(e.code), wanted) << "code " << e.code;
        }
    }
}

TEST(GlyphCheck, TextRunsWithMissingGlyphsFail) {
    const std::string macUnicode = TestFont("glyph-mac-unicode.ttf");
    const std::string symbolic = TestFont("glyph-symbolic.ttf");
    const std::string dejaVu = ReadFile(kDejaVuSans);
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97"
        " /LastChar 97 /Widths [1000] >>";
    const struct {
        const char* label;
        std::vector<std::string> objects;
        std::string content;
        std::vector<bool> expected;
    } cases[] = {
        {"TrueType subset: a code beyond the program's glyphs",
         SimpleFont("TrueType", "/Encoding /MacRomanEncoding", 32, "FontFile2", macUnicode),
         "BT /F1 12 Tf (A\\200B) Tj (\\007) Tj ET",
         {true, false}},
        // C's outline is cut short: the glyph does not load.
        {"symbolic TrueType",
         SimpleFont("TrueType", "", 4, "FontFile2", symbolic),
         "BT /F1 12 Tf (A) Tj (B) Tj (C) Tj [(A) -250 (A)] TJ [-100] TJ (A) ' 1 2 (A) \" ET",
         {true, false, false, true, true, true, true}},
        {"composite Identity-H",
         CompositeFont(dejaVu, "/Identity"),
         "BT /F1 12 Tf <00240025> Tj <FFF0> Tj [<0024> 100 <0000>] TJ ET",
         {true, false, false}},
        // Programs that cannot be opened, or none: nothing to find missing.
        {"not embedded",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         "BT /F1 12 Tf (abc) Tj ET",
         {true}},
        {"Type1 program FreeType refuses",
         SimpleFont("Type1", "", 32, "FontFile", "%!PS-AdobeFont-1.0 not really"),
         "BT /F1 12 Tf (abc) Tj ET",
         {true}},
        {"no font selected", {}, "BT (abc) Tj ET", {true}},
        // A TrueType program held by reference counts as openable: when
        // FreeType refuses it, its glyphs cannot be loaded.
        {"damaged TrueType program",
         SimpleFont("TrueType", "", 32, "FontFile2", dejaVu.substr(0, 300)),
         "BT /F1 12 Tf (abc) Tj (abc) Tj ET",
         {false, false}},
        {"Type 3: whether the pieces are collected",
         {type3, StreamObject("", "0 0 d0")},
         "BT /F1 12 Tf (a) Tj 5 Tj [(a) /x] TJ ET",
         {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Document doc(PageFile(c.content, c.objects.empty() ? "" : kF1, c.objects));
        UTSPdfFontCache cache;
        EXPECT_EQ(doc.CheckRuns(cache), c.expected);
    }
}

TEST(GlyphTables, GlyphsOfAStringCarryWidthsAndSpaces) {
    // Widths of codes 32 (250) to 65 (600), zeros between.
    std::string widths = "250";
    for (int code = 33; code < 65; ++code)
        widths += " 0";
    widths += " 600";
    Document doc(PageFile("", kF1,
                          {"<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 32"
                           " /LastChar 65 /Widths [" +
                               widths + "] /FontDescriptor 6 0 R >>",
                           Descriptor(4, "/FontFile2 7 0 R"),
                           StreamObject("", TestFont("glyph-symbolic.ttf"))}));
    std::shared_ptr<LPdfFont> font = FontAt(doc, 5);
    ASSERT_TRUE(font);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> made;
    ASSERT_TRUE(cache.GetUTSPdfFont(font, made));
    std::vector<GlyphRecord> glyphs;
    ASSERT_TRUE(made->GetGlyphs("A A", glyphs));
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FALSE(glyphs[0].isSpace);
    EXPECT_EQ(glyphs[0].glyph, 1u);
    EXPECT_EQ(glyphs[0].width, 600);
    EXPECT_TRUE(glyphs[1].isSpace);
    EXPECT_EQ(glyphs[1].width, 250);
    EXPECT_EQ(glyphs[2].glyph, 1u);
}
