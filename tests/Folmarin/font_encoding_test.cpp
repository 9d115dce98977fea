// Encodings of simple fonts: the predefined tables, encoding names, custom
// encodings with Differences and the lenient Differences reading.
#include "Resource/Font/Encoding/LPdfEncoding.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

namespace {

using pagetest::PageTreeTest;

TEST(PredefinedEncodings, TableHoldsThePublishedChartsAndTheirDeviations) {
    struct Case {
        int32_t base;
        int code;
        const char* name;
    } cases[] = {
        {eEncoding_Standard, 39, "quoteright"},
        {eEncoding_Standard, 0xE9, "Oslash"},
        {eEncoding_WinAnsi, 39, "quotesingle"},
        {eEncoding_WinAnsi, 128, "Euro"},
        {eEncoding_WinAnsi, 127, "bullet"},
        {eEncoding_WinAnsi, 157, "bullet"},
        {eEncoding_WinAnsi, 142, "Zcaron"},
        {eEncoding_WinAnsi, 158, "zcaron"},
        {eEncoding_WinAnsi, 160, "space"},
        {eEncoding_WinAnsi, 173, "hyphen"},
        {eEncoding_WinAnsi, 0xE9, "eacute"},
        {eEncoding_MacRoman, 202, ".notdef"},
        {eEncoding_MacRoman, 219, "currency"},
        {eEncoding_MacRoman, 0x8E, "eacute"},
        {eEncoding_PDFDoc, 24, "breve"},
        {eEncoding_PDFDoc, 160, "Euro"},
        {eEncoding_PDFDoc, 127, ".notdef"},
        {eEncoding_PDFDoc, 173, ".notdef"},
        {eEncoding_MacExpert, 0x30, "zerooldstyle"},
        {eEncoding_Symbol, 160, "Euro"},
        {eEncoding_Symbol, 0x61, "alpha"},
        {eEncoding_ZapfDingbats, 0x21, "a1"},
        {eEncoding_ZapfDingbats, 140, ".notdef"},
        {eEncoding_ZapfDingbats, 255, ".notdef"},
        {eEncoding_Standard, 10, ".notdef"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(UPdfPredefinedEncodings::GlyphName(c.base, uint8_t(c.code)), c.name)
            << c.base << " " << c.code;
    for (int i = 0; i < 256 * UPdfPredefinedEncodings::kBaseEncodingCount; ++i)
        ASSERT_TRUE(UPdfPredefinedEncodings::GlyphNames[i] &&
                    *UPdfPredefinedEncodings::GlyphNames[i]);
}

TEST(PredefinedEncodings, EncodingNamesGiveTheirCodesOrFail) {
    using UPdfPredefinedEncodings::GetBaseEncodingFromName;
    EXPECT_EQ(GetBaseEncodingFromName("AdobeStandardEncoding", ""), eEncoding_Standard);
    EXPECT_EQ(GetBaseEncodingFromName("MacExpertEncoding", ""), eEncoding_MacExpert);
    EXPECT_EQ(GetBaseEncodingFromName("FontSpecific", "Symbol"), eEncoding_Symbol);
    EXPECT_EQ(GetBaseEncodingFromName("FontSpecific", "ZapfDingbats"), eEncoding_ZapfDingbats);
    struct Failure {
        const char* encoding;
        const char* font;
        const char* text;
    } failures[] = {
        {"Identity-H", "", "Unknown encoding Identity-H"},
        {"FontSpecific", "", "Bad Encoding Name"},
        {"FontSpecific", "Wingdings", "Don't know font specific encoding for Wingdings"},
    };
    for (const Failure& f : failures) {
        try {
            GetBaseEncodingFromName(f.encoding, f.font);
            ADD_FAILURE() << f.encoding;
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.text(), ustring(f.text));
        }
    }
    StPdfThrowRefused refuse;
    EXPECT_EQ(GetBaseEncodingFromName("Identity-H", ""), eEncoding_Standard);
}

TEST(PredefinedEncodings, CodesAndNamesBothWays) {
    auto winAnsi = LPdfEncoding::NewPredefinedEncoding(eEncoding_WinAnsi);
    EXPECT_EQ(winAnsi->GetCharCode("space"), 32);
    EXPECT_EQ(winAnsi->GetCharCode("nosuchglyph"), 0xFFFF);
    EXPECT_EQ(winAnsi->GetGlyphName(0x141), "A"); // the low byte
    EXPECT_EQ(LPdfEncoding::NewPredefinedEncoding(eEncoding_Standard)->GetCharCode(".notdef"), 0);
    EXPECT_EQ(LPdfEncoding::NewPredefinedEncoding(eEncoding_Custom), nullptr);
}

class CustomEncodings : public ::testing::Test {
  protected:
    // Object 3 is the encoding (dictionary or name) under test.
    std::shared_ptr<LPdfEncoding> Make(const std::string& inEncoding) {
        return LPdfEncoding::NewEncoding(Load(inEncoding), eEncoding_Standard);
    }
    StPdfElement Load(const std::string& inEncoding) {
        // Every document stays open while encodings made from it live.
        mPdfs.push_back(std::make_unique<PageTreeTest>(
            std::vector<std::string>{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [] /Count 0 >>", inEncoding}));
        return Element();
    }
    std::string Fails(const std::string& inEncoding) {
        try {
            Make(inEncoding);
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.code(), kPdfErrParam);
            return e.text().str();
        }
        return "no failure";
    }
    StPdfElement Element() { return doctest::Fetch(mPdfs.back()->Doc(), 3); }
    std::vector<std::unique_ptr<PageTreeTest>> mPdfs;
};

TEST_F(CustomEncodings, DifferencesReplaceNamesOfTheBase) {
    auto standard = Make("<< /Differences [39 /quotesingle 96 /grave] >>");
    EXPECT_EQ(standard->GetBaseEncoding(), eEncoding_Standard);
    EXPECT_EQ(standard->GetGlyphName(39), "quotesingle");
    EXPECT_EQ(standard->GetGlyphName(96), "grave");
    EXPECT_EQ(standard->GetGlyphName(0x41), "A");
    EXPECT_EQ(standard->GetCharCode("grave"), 96);

    auto winAnsi = Make("<< /BaseEncoding /WinAnsiEncoding /Differences [254 /a /b] >>");
    EXPECT_EQ(winAnsi->GetBaseEncoding(), eEncoding_WinAnsi);
    EXPECT_EQ(winAnsi->GetGlyphName(128), "Euro");
    EXPECT_EQ(winAnsi->GetGlyphName(255), "b");
    EXPECT_EQ(winAnsi->GetCharCode("a"), 0x61); // the lowest code wins
    EXPECT_EQ(Make("/MacRomanEncoding")->GetGlyphName(0x8E), "eacute");
}

TEST_F(CustomEncodings, BadDifferencesFailTheEncoding) {
    const std::string wrap = "Invalid CustomEncoding Dictionary (error: ";
    EXPECT_EQ(Fails("<< /Differences [254 /a /b /c] >>"),
              wrap + "theGlyphNamePtr >= theGlyphNamePtrEn)");
    EXPECT_EQ(Fails("<< /Differences [/a 32 /b] >>"),
              wrap + "theGlyphNamePtr >= theGlyphNamePtrEn)");
    EXPECT_EQ(Fails("<< /Differences [-5 /a] >>"), wrap + "theGlyphNamePtr >= theGlyphNamePtrEn)");
    EXPECT_EQ(Fails("<< /Differences [32 /space 3.5] >>"), wrap + "Not a Name)");
    EXPECT_EQ(Fails("<< /BaseEncoding /FontSpecific >>"), wrap + "Bad Encoding Name)");

    // Only logged: the names read so far stay, nothing beyond 255 is stored.
    StPdfThrowRefused refuse;
    auto encoding = Make("<< /Differences [254 /a /b /c 3.5 40 /x] >>");
    EXPECT_EQ(encoding->GetGlyphName(255), "b");
    EXPECT_EQ(encoding->GetGlyphName(0), ".notdef");
}

TEST_F(CustomEncodings, LenientDifferencesAndBaseNames) {
    Load("<< /BaseEncoding /WinAnsiEncoding /Differences [10 /a /b 20 /c 10 /d (x) 30 5 /e] >>");
    LPdfEncoding::DifferencesRuns runs;
    const StPdfElement element = Element();
    LPdfEncoding::ReadDifferences(element, runs);
    const LPdfEncoding::DifferencesRuns expected = {{10, {"d"}}, {20, {"c"}}, {30, {}}, {5, {"e"}}};
    EXPECT_EQ(runs, expected);
    std::string name = "unchanged";
    LPdfEncoding::ReadBaseEncodingName(element, name);
    EXPECT_EQ(name, "WinAnsiEncoding");
    Load("<< /Differences [] >>");
    name = "unchanged";
    LPdfEncoding::ReadBaseEncodingName(Element(), name);
    EXPECT_EQ(name, "unchanged");
}

} // namespace
