// Every font kind of the fixtures opened through the font cache: the glyph
// indexes of known codes, their outlines, missing glyphs, unembedded fonts
// and their base fonts, and programs FreeType refuses.
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Outlining/TextPieces.h"
#include "Outlining/UFTUtils.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "font_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fontfixture;

namespace {

// The font of the fixture through a fresh cache; null when it has no face.
std::shared_ptr<UTSPdfFont> Open(Fixture& ioFixture, UTSPdfFontCache& ioCache) {
    std::shared_ptr<UTSPdfFont> font;
    EXPECT_TRUE(ioFixture.font);
    if (ioFixture.font)
        EXPECT_TRUE(ioCache.GetUTSPdfFont(ioFixture.font, font));
    return font;
}

std::vector<uint32_t> GlyphsOf(const UTSPdfFont& inFont, const std::string& inBytes) {
    std::vector<GlyphRecord> records;
    EXPECT_TRUE(inFont.GetGlyphs(inBytes, records));
    std::vector<uint32_t> glyphs;
    for (const GlyphRecord& r : records)
        glyphs.push_back(r.glyph);
    return glyphs;
}

std::string PostScriptName(const UTSPdfFont& inFont) {
    const char* name = inFont.GetFace() ? FT_Get_Postscript_Name(inFont.GetFace()) : nullptr;
    return name ? name : "";
}

} // namespace

// The glyph indexes the fixtures' text maps to (make_font_fixtures.py gives
// the glyph order: TrueType .notdef space A B C Adieresis; CFF .notdef space
// exclam A B C), and the glyph check of the page's text.
TEST(FontKinds, KnownCodesGiveTheRightGlyphs) {
    const struct {
        const char* file;
        std::string text;
        std::vector<uint32_t> glyphs;
        bool check; // the glyph check of the page's text
    } cases[] = {
        // Mac Roman charmap: (1,0) maps 0x43 to B on purpose.
        {"truetype-macroman.pdf", "ABC\x80", {2, 3, 3, 5}, true},
        // Unicode charmap through glyph names: C is C, 0xC4 Adieresis.
        {"truetype-winansi.pdf", "ABC\xC4", {2, 3, 4, 5}, true},
        // Only (3,0): codes found at 0xF000 + code; C is in no charmap and
        // is taken as glyph 67, which the program does not have.
        {"truetype-symbolic.pdf", "AB C", {2, 3, 1, 67}, false},
        // Differences swap A and B over WinAnsiEncoding.
        {"type1c.pdf", "AB C!", {4, 3, 1, 5, 2}, true},
        // Identity CIDToGIDMap: the CID is the glyph.
        {"type0-cidtype2-h.pdf", std::string("\0\2\0\3\0\4\0\5", 8), {2, 3, 4, 5}, true},
        // A 6-byte map: CIDs 1 and 2 through it, CID 3 beyond its end.
        {"type0-cidtype2-v.pdf", std::string("\0\1\0\2\0\3", 6), {4, 2, 0}, false},
        // CID-keyed CFF: FreeType takes the CID as the glyph index and finds
        // it through the program's charset; CID 7 is not in it.
        {"type0-cidtype0.pdf",
         std::string("\0\x41\0\x42\0\x43\0\x21\0\x07", 10),
         {65, 66, 67, 33, 7},
         false},
        // A plain CFF program: CIDs through its Unicode charmap.
        {"type0-cidtype0-plain.pdf",
         std::string("\0\x41\0\x42\0\x43\0\x21", 8),
         {3, 4, 5, 2},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f(c.file);
        UTSPdfFontCache cache;
        std::shared_ptr<UTSPdfFont> font = Open(f, cache);
        ASSERT_TRUE(font);
        ASSERT_NE(font->GetFace(), nullptr);
        EXPECT_EQ(GlyphsOf(*font, c.text), c.glyphs);
        UTSPdfFontCache checkCache;
        EXPECT_EQ(f.doc.CheckRuns(checkCache), std::vector<bool>{c.check});
    }
}

// Outlines at 1000 pixels per em are in the fixtures' font units: each
// kind's A is the triangle 50..550 x 0..700, and C is made of conics in
// TrueType and of cubics in CFF programs.
TEST(FontKinds, OutlinesOfEachKind) {
    const struct {
        const char* file;
        std::string a, c; // the codes of A and of C
        uint8_t curve;
    } cases[] = {
        {"truetype-winansi.pdf", "A", "C", LPdfPath::kQuad},
        {"type0-cidtype2-h.pdf", std::string("\0\2", 2), std::string("\0\4", 2), LPdfPath::kQuad},
        {"type1c.pdf", "B", "C", LPdfPath::kCurve},
        {"type0-cidtype0.pdf", std::string("\0\x41", 2), std::string("\0\x43", 2),
         LPdfPath::kCurve},
        {"type0-cidtype0-plain.pdf", std::string("\0\x41", 2), std::string("\0\x43", 2),
         LPdfPath::kCurve},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f(c.file);
        UTSPdfFontCache cache;
        std::shared_ptr<UTSPdfFont> font = Open(f, cache);
        ASSERT_TRUE(font && font->GetFace());
        ASSERT_EQ(FT_Set_Char_Size(font->GetFace(), 0, 1000 * 64, 72, 72), 0);
        const std::vector<uint32_t> a = GlyphsOf(*font, c.a);
        ASSERT_EQ(a.size(), 1u);
        LPdfPath path;
        ASSERT_TRUE(UFTUtils::GrabGlyphOutline(font->GetFace(), a[0], path,
                                               tsu::Matrix2D(0.5, 0, 0, 2, 10, 20)));
        Rect2D box;
        ASSERT_TRUE(path.GetBounds(box));
        EXPECT_NEAR(box.x, 10 + 25, 1e-9);
        EXPECT_NEAR(box.y, 20, 1e-9);
        EXPECT_NEAR(box.width, 250, 1e-9);
        EXPECT_NEAR(box.height, 1400, 1e-9);
        const std::vector<uint32_t> round = GlyphsOf(*font, c.c);
        ASSERT_EQ(round.size(), 1u);
        LPdfPath curved;
        ASSERT_TRUE(UFTUtils::GrabGlyphOutline(font->GetFace(), round[0], curved, {}));
        const auto& verbs = curved.GetVerbs();
        EXPECT_NE(std::find(verbs.begin(), verbs.end(), c.curve), verbs.end());
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), uint8_t(LPdfPath::kMove)), 1);
    }
}

// Unembedded fonts open the base font of their name from the resources'
// Required/Base; a name that is not there, or that is a path, gets
// Helvetica.
TEST(FontKinds, UnembeddedFontsOpenTheirBaseFont) {
    const struct {
        const char* file;
        const char* program; // PostScript name of the face opened
    } cases[] = {
        {"base-helvetica.pdf", "NimbusSans-Regular"},
        {"base-unknown.pdf", "NimbusSans-Regular"},
        // The name climbs out of Required/Base to a system font.
        {"base-traversal.pdf", "NimbusSans-Regular"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f(c.file);
        UTSPdfFontCache cache;
        std::shared_ptr<UTSPdfFont> font = Open(f, cache);
        ASSERT_TRUE(font);
        EXPECT_EQ(PostScriptName(*font), c.program);
        // WinAnsi names through the base font's own glyph names.
        const std::vector<uint32_t> glyphs = GlyphsOf(*font, "AB");
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0], FT_Get_Name_Index(font->GetFace(), const_cast<char*>("A")));
        EXPECT_NE(glyphs[0], 0u);
    }
    for (const char* name :
         {"Helvetica", "Times-Roman", "Courier-BoldOblique", "Symbol", "ZapfDingbats"}) {
        std::shared_ptr<UTSPdfFontFace> face;
        EXPECT_TRUE(LoadBaseFont(name, face)) << name;
    }
    for (const char* name : {"", ".", "..", "../Base/Helvetica", "/etc/passwd", "Helvetica/",
                             "MaravelJobFont/..", "..\\Helvetica"}) {
        std::shared_ptr<UTSPdfFontFace> face;
        EXPECT_FALSE(LoadBaseFont(name, face)) << name;
    }
}

// A program FreeType refuses is tried once per cache: the lookup answers
// false without raising, so the text stays as it is, and the glyph check
// answers false for every run without opening the program again.
TEST(FontKinds, RefusedProgramIsRememberedWithoutRaising) {
    Fixture f("broken-program.pdf");
    ASSERT_TRUE(f.font);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> font;
    for (int i = 0; i < 3; ++i) {
        bool answer = true;
        EXPECT_NO_THROW(answer = cache.GetUTSPdfFont(f.font, font));
        EXPECT_FALSE(answer);
        EXPECT_FALSE(font);
    }
    EXPECT_TRUE(cache.IsProgramRefused(f.font));
    const std::vector<bool> answers = f.doc.CheckRuns(cache);
    EXPECT_EQ(answers, std::vector<bool>(50, false));
    EXPECT_EQ(cache.GetFontsMade(), 1u);
}

// A CIDToGIDMap longer than the CIDs there are: 65536 entries are read, and
// only as much of the stream is decoded (none of it is kept decoded).
TEST(FontKinds, CIDToGIDMapReadsAtMostAllCIDs) {
    const uint32_t entries = 70000;
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    for (uint32_t cid = 0; cid < entries; ++cid) {
        const uint32_t glyph = cid % 5 + 1;
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += digits[(glyph >> shift) & 15];
    }
    hex += ">";
    const std::string program = glyphtest::ReadFile(Path("mac-unicode.ttf"));
    glyphtest::Document doc(glyphtest::PageFile(
        "", "/Font << /F1 5 0 R >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H"
         " /DescendantFonts [6 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry"
         " (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap"
         " 9 0 R >>",
         glyphtest::Descriptor(4, "/FontFile2 8 0 R"), analysetest::StreamObject("", program),
         analysetest::StreamObject("/Filter /ASCIIHexDecode", hex)}));
    std::shared_ptr<LPdfFont> pdfFont = glyphtest::FontAt(doc, 5);
    ASSERT_TRUE(pdfFont);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> font;
    ASSERT_TRUE(cache.GetUTSPdfFont(pdfFont, font));
    const auto* lump = dynamic_cast<const UTSpdfLumpFont*>(font.get());
    ASSERT_NE(lump, nullptr);
    EXPECT_EQ(lump->GetGlyphTable().size(), UTSpdfLumpFont::kMaxCIDs);
    EXPECT_EQ(lump->GlyphIndexOf(0), 1u);
    EXPECT_EQ(lump->GlyphIndexOf(65535), 65535u % 5 + 1);
    EXPECT_EQ(lump->GlyphIndexOf(65536), 0u);

    auto* type0 = dynamic_cast<LPdfType0Font*>(pdfFont.get());
    ASSERT_TRUE(type0 && type0->GetDescendantFont());
    auto* cid = dynamic_cast<LPdfType2CIDFont*>(type0->GetDescendantFont().get());
    ASSERT_NE(cid, nullptr);
    std::shared_ptr<LPdfPDFStream> map;
    ASSERT_TRUE(cid->GetCIDToGIDMap()->GetStreamPtr(map) && map);
    EXPECT_FALSE(map->HasDecoded());
}

// A glyph shown many times is loaded once per size; what is appended equals
// GrabGlyphOutline's outline, and glyphs without outline add nothing.
TEST(FontKinds, GlyphOutlinesAreLoadedOncePerSize) {
    Fixture f("type1c.pdf");
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> font = Open(f, cache);
    ASSERT_TRUE(font && font->GetFace());
    FT_Face face = font->GetFace();
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 128 * 64, 72, 72), 0);
    const tsu::Matrix2D m(0.1, 0.02, -0.03, 0.1, 5, 7);
    LPdfPath expected, made;
    ASSERT_TRUE(UFTUtils::GrabGlyphOutline(face, 5, expected, m));
    for (int i = 0; i < 100; ++i) {
        LPdfPath path;
        ASSERT_TRUE(font->GetGlyphOutline(5, path, m));
        if (i == 0)
            made = path;
    }
    EXPECT_EQ(made.GetVerbs(), expected.GetVerbs());
    ASSERT_EQ(made.GetPoints().size(), expected.GetPoints().size());
    for (size_t i = 0; i < made.GetPoints().size(); ++i) {
        EXPECT_DOUBLE_EQ(made.GetPoints()[i].x, expected.GetPoints()[i].x);
        EXPECT_DOUBLE_EQ(made.GetPoints()[i].y, expected.GetPoints()[i].y);
    }
    EXPECT_EQ(font->GetOutlineLoads(), 1u);

    // Glyph 0, space (no contours) and a glyph beyond the program.
    LPdfPath none;
    EXPECT_FALSE(font->GetGlyphOutline(0, none, m));
    EXPECT_TRUE(font->GetGlyphOutline(1, none, m));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(font->GetGlyphOutline(200, none, m));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(font->GetOutlineLoads(), 3u);

    // Another size: loaded again, in that size's units.
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72), 0);
    LPdfPath big;
    ASSERT_TRUE(font->GetGlyphOutline(5, big, tsu::Matrix2D()));
    Rect2D box;
    ASSERT_TRUE(big.GetBounds(box));
    EXPECT_NEAR(box.width, 550, 1e-9);
    EXPECT_EQ(font->GetOutlineLoads(), 4u);
}

// The glyph check's run: the pieces of the command and, for an encoded font,
// the cache's font object.
TEST(FontKinds, PrepareGlyphCheckCollectsThePiecesAndTheFont) {
    Fixture f("truetype-winansi.pdf");
    ASSERT_TRUE(f.font);
    glyphtest::Document& doc = f.doc;
    LPdfPage* page = doc.doc->GetCatalog()->GetPageAt(0);
    ASSERT_NE(page, nullptr);
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*page, commands);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> cached;
    ASSERT_TRUE(cache.GetUTSPdfFont(f.font, cached));
    int runs = 0;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        TextRun run;
        const bool prepared = cache.PrepareGlyphCheck(f.font, it, run);
        if (it.GetOperator() != "Tj") {
            EXPECT_FALSE(prepared) << it.GetOperator();
            continue;
        }
        ++runs;
        ASSERT_TRUE(prepared);
        ASSERT_EQ(run.pieces.size(), 1u);
        EXPECT_EQ(run.pieces[0].text, "ABC\xC4");
        EXPECT_EQ(run.font, cached);
    }
    EXPECT_EQ(runs, 1);
}

TEST(FontKinds, PrepareGlyphCheckFailsForARefusedProgram) {
    Fixture broken("broken-program.pdf");
    ASSERT_TRUE(broken.font);
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*broken.doc.doc->GetCatalog()->GetPageAt(0), commands);
    // The cache holds the fonts of the document: it goes first.
    UTSPdfFontCache cache;
    int runs = 0;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        TextRun run;
        if (it.GetOperator() == "Tj") {
            ++runs;
            EXPECT_FALSE(cache.PrepareGlyphCheck(broken.font, it, run));
        }
    }
    EXPECT_EQ(runs, 50);
    EXPECT_EQ(cache.GetFontsMade(), 1u);
}
