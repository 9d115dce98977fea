// The font cache: its ten slots, and the fonts and answers it keeps for a
// run so that content alternating among many fonts opens each program a
// bounded number of times.
#include "Outlining/UTSPdfFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "glyph_fixture.h"

#include <gtest/gtest.h>

using namespace glyphtest;
using analysetest::StreamObject;

namespace {

// inFonts TrueType fonts F0, F1... (objects 5, 7, 9...; each a font
// dictionary followed by its descriptor) sharing the symbolic program (the
// last object), and the content.
std::string ManyFontsFile(int inFonts, const std::string& inContent) {
    std::vector<std::string> objects;
    std::string resources = "/Font <<";
    const int program = 5 + 2 * inFonts;
    for (int i = 0; i < inFonts; ++i) {
        const int object = 5 + 2 * i;
        resources += " /F" + std::to_string(i) + " " + std::to_string(object) + " 0 R";
        objects.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /T" + std::to_string(i) +
                          " /FontDescriptor " + std::to_string(object + 1) + " 0 R >>");
        objects.push_back(Descriptor(4, "/FontFile2 " + std::to_string(program) + " 0 R"));
    }
    objects.push_back(StreamObject("", TestFont("glyph-symbolic.ttf")));
    return PageFile(inContent, resources + " >>", objects);
}

// inRounds rounds of one text run in each of inFonts fonts, in turn.
std::string AlternatingContent(int inFonts, int inRounds, const std::string& inText) {
    std::string content = "BT\n";
    for (int r = 0; r < inRounds; ++r)
        for (int f = 0; f < inFonts; ++f)
            content += "/F" + std::to_string(f) + " 10 Tf " + inText + " Tj\n";
    return content + "ET\n";
}

} // namespace

TEST(FontCache, EleventhFontReplacesTheFirstFilledSlot) {
    Document doc(ManyFontsFile(11, ""));
    ASSERT_TRUE(doc.doc);
    std::vector<std::shared_ptr<LPdfFont>> fonts;
    for (int i = 0; i < 11; ++i) {
        fonts.push_back(FontAt(doc, 5 + 2 * i));
        ASSERT_TRUE(fonts.back());
    }
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> made;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(cache.GetUTSPdfFont(fonts[size_t(i)], made));
    // A hit does not renew the slot: font 0 is still the oldest.
    std::shared_ptr<UTSPdfFont> again;
    cache.GetUTSPdfFont(fonts[0], again);
    EXPECT_EQ(cache.GetSlotFont(0), again.get());
    cache.GetUTSPdfFont(fonts[10], made);
    ASSERT_NE(cache.GetSlotFont(0), nullptr);
    EXPECT_EQ(cache.GetSlotFont(0)->GetFont(), fonts[10]);
    for (size_t i = 1; i < UTSPdfFontCache::kSlotCount; ++i)
        EXPECT_EQ(cache.GetSlotFont(i)->GetFont(), fonts[i]);
    EXPECT_EQ(cache.GetFontsMade(), 11u);
}

// Twelve fonts in turn, many rounds: ten slots alone would make a font for
// nearly every run.
TEST(FontCache, AlternatingFontsOpenEachProgramOnce) {
    const int fonts = 12, rounds = 40;
    Document doc(ManyFontsFile(fonts, AlternatingContent(fonts, rounds, "(A)")));
    UTSPdfFontCache cache;
    const std::vector<bool> answers = doc.CheckRuns(cache);
    ASSERT_EQ(answers.size(), size_t(fonts * rounds));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), fonts * rounds);
    EXPECT_EQ(cache.GetFontsMade(), uint64_t(fonts));
}

// With room for one open font only, a font is made at most twice: when it
// is made again every code's answer is worked out, and the answers outlive
// the font.
TEST(FontCache, ABudgetOfOneFontStillOpensEachProgramAtMostTwice) {
    const int fonts = 12, rounds = 40;
    const std::string texts[] = {"(A)", "(B)", "(C)", "(AB)"};
    std::string content = "BT\n";
    for (int r = 0; r < rounds; ++r)
        for (int f = 0; f < fonts; ++f)
            content += "/F" + std::to_string(f) + " 10 Tf " + texts[(r + f) % 4] + " Tj\n";
    content += "ET\n";
    Document doc(ManyFontsFile(fonts, content));
    UTSPdfFontCache cache;
    cache.SetBudget(0, 1);
    const std::vector<bool> answers = doc.CheckRuns(cache);
    ASSERT_EQ(answers.size(), size_t(fonts * rounds));
    for (int r = 0; r < rounds; ++r)
        for (int f = 0; f < fonts; ++f)
            EXPECT_EQ(answers[size_t(r * fonts + f)], texts[(r + f) % 4] == "(A)");
    EXPECT_LE(cache.GetFontsMade(), uint64_t(2 * fonts));
}

// A program FreeType refuses is read once: later lookups answer false at
// once, without raising.
TEST(FontCache, RefusedProgramIsTriedOnce) {
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /Cut /FontDescriptor 6 0 R >>",
        Descriptor(32, "/FontFile2 7 0 R"),
        StreamObject("", TestFont("glyph-symbolic.ttf").substr(0, 40))};
    Document doc(PageFile("BT /F1 9 Tf (A) Tj (A) Tj ET", "/Font << /F1 5 0 R >>", objects));
    std::shared_ptr<LPdfFont> font = FontAt(doc, 5);
    ASSERT_TRUE(font);
    UTSPdfFontCache cache;
    std::shared_ptr<UTSPdfFont> made;
    EXPECT_FALSE(cache.GetUTSPdfFont(font, made));
    EXPECT_FALSE(cache.GetUTSPdfFont(font, made));
    EXPECT_FALSE(made);
    EXPECT_EQ(doc.CheckRuns(cache), (std::vector<bool>{false, false}));
    EXPECT_EQ(cache.GetFontsMade(), 1u);
}
