// The font fixtures as the PDF library reads them, against pdffonts.
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "font_fixtures.h"

#include <gtest/gtest.h>

using namespace fontfixture;

// Each fixture is read twice, by pdffonts and by the PDF library, and both readings are held
// against one expected row, so a failure shows which reader departs from it.
TEST(FontFixtures, KindsAndEmbeddingAgreeWithPdffonts) {
    const struct {
        const char* file;
        int32_t kind;        // of the font, or of a Type 0 font's descendant
        // Finer than kind: type1c.pdf and base-helvetica.pdf are both eFont_Type1, but pdffonts
        // tells "Type 1C" from "Type 1".
        const char* poppler; // pdffonts' type column
        bool embedded;
    } cases[] = {
        {"truetype-macroman.pdf", LPdfFont::eFont_TrueType, "TrueType", true},
        {"truetype-winansi.pdf", LPdfFont::eFont_TrueType, "TrueType", true},
        {"truetype-symbolic.pdf", LPdfFont::eFont_TrueType, "TrueType", true},
        {"type1c.pdf", LPdfFont::eFont_Type1, "Type 1C", true},
        {"type0-cidtype2-h.pdf", LPdfFont::eFont_CIDFontType2, "CID TrueType", true},
        {"type0-cidtype2-v.pdf", LPdfFont::eFont_CIDFontType2, "CID TrueType", true},
        {"type0-cidtype0.pdf", LPdfFont::eFont_CIDFontType0, "CID Type 0C", true},
        {"type0-cidtype0-plain.pdf", LPdfFont::eFont_CIDFontType0, "CID Type 0C", true},
        {"base-helvetica.pdf", LPdfFont::eFont_Type1, "Type 1", false},
        {"base-unknown.pdf", LPdfFont::eFont_Type1, "Type 1", false},
        {"base-traversal.pdf", LPdfFont::eFont_Type1, "Type 1", false},
        {"broken-program.pdf", LPdfFont::eFont_TrueType, "TrueType", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f(c.file);
        // A failed ASSERT leaves the whole test, so the rows after this one are not run.
        ASSERT_TRUE(f.font);
        const auto [type, emb] = PdffontsKind(c.file);
        EXPECT_EQ(type, c.poppler);
        EXPECT_EQ(emb, c.embedded ? "yes" : "no");
        LPdfFont* kindFont = f.font.get();
        // pdffonts names the descendant's kind, so a Type 0 font is compared through its
        // descendant; other fonts stand for themselves.
        if (auto* type0 = dynamic_cast<LPdfType0Font*>(f.font.get())) {
            ASSERT_TRUE(type0->GetDescendantFont());
            kindFont = type0->GetDescendantFont().get();
        }
        EXPECT_EQ(kindFont->GetFontType(), c.kind);
        // Embedded means only that the program stream has bytes: broken-program.pdf counts as
        // embedded though FreeType refuses its program.
        EXPECT_EQ(!kindFont->GetFontProgramStream().IsEmpty(), c.embedded);
    }
}
