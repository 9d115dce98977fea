// Glyph outlines taken from an embedded program compared with the unhinted
// outline FreeType gives for the same glyph of the font file.
#include "Outlining/UFTUtils.h"
#include "Outlining/UTSPdfFont.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"
#include "glyph_fixture.h"

#include <gtest/gtest.h>

#include FT_OUTLINE_H

using namespace glyphtest;
using analysetest::StreamObject;

namespace {

struct FileFace {
    FT_Face face = nullptr;
    explicit FileFace(const char* inPath) {
        if (FT_New_Face(UFreeTypeUtils::GetFreeTypeLibrary(), inPath, 0, &face) != 0)
            face = nullptr;
    }
    ~FileFace() {
        if (face)
            FT_Done_Face(face);
    }
};

} // namespace

TEST(GlyphOutline, EmbeddedGlyphMatchesFreeTypesOutline) {
    const std::string program = ReadFile(kDejaVuSans);
    Document doc(PageFile("", "",
                          {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans"
                           " /FontDescriptor 6 0 R >>",
                           Descriptor(32, "/FontFile2 7 0 R"), StreamObject("", program)}));
    std::shared_ptr<LPdfFont> pdfFont = FontAt(doc, 5);
    ASSERT_TRUE(pdfFont);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> font;
    ASSERT_TRUE(cache.GetUTSPdfFont(pdfFont, font));
    ASSERT_NE(font->GetFace(), nullptr);
    FileFace file(kDejaVuSans);
    ASSERT_NE(file.face, nullptr);

    // At 12 pixels per em hinting would move DejaVu's points by whole
    // fractions of a pixel: the outline must be the unhinted design.
    const FT_F26Dot6 size = 64 * 12;
    ASSERT_EQ(FT_Set_Char_Size(font->GetFace(), 0, size, 72, 72), 0);
    ASSERT_EQ(FT_Set_Char_Size(file.face, 0, size, 72, 72), 0);
    for (const char letter : {'A', 'g', '@'}) {
        SCOPED_TRACE(letter);
        const FT_UInt glyph = FT_Get_Char_Index(file.face, FT_ULong(letter));
        ASSERT_NE(glyph, 0u);
        ASSERT_EQ(FT_Load_Glyph(file.face, glyph, FT_LOAD_NO_HINTING), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&file.face->glyph->outline, &box);
        const int contours = file.face->glyph->outline.n_contours;

        const tsu::Matrix2D scale(2, 0, 0, 3, 10, 20);
        LPdfPath path;
        ASSERT_TRUE(UFTUtils::GrabGlyphOutline(font->GetFace(), glyph, path, scale));
        Rect2D bounds;
        ASSERT_TRUE(path.GetBounds(bounds));
        EXPECT_DOUBLE_EQ(bounds.x, 2 * box.xMin / 64.0 + 10);
        EXPECT_DOUBLE_EQ(bounds.y, 3 * box.yMin / 64.0 + 20);
        EXPECT_DOUBLE_EQ(bounds.width, 2 * (box.xMax - box.xMin) / 64.0);
        EXPECT_DOUBLE_EQ(bounds.height, 3 * (box.yMax - box.yMin) / 64.0);
        const auto& verbs = path.GetVerbs();
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), uint8_t(LPdfPath::kMove)), contours);
    }

    // Glyph 0 and a glyph the program does not have give no outline.
    LPdfPath none;
    EXPECT_FALSE(UFTUtils::GrabGlyphOutline(font->GetFace(), 0, none, tsu::Matrix2D()));
    EXPECT_FALSE(UFTUtils::GrabGlyphOutline(font->GetFace(), 0xFFFF, none, tsu::Matrix2D()));
    EXPECT_TRUE(none.IsEmpty());
}
