// AFM metrics of the standard 14 fonts: the reader, the per-document metrics
// manager with its folder, the standard names and the fallback of Type 1 and
// TrueType fonts without Widths.
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using pagetest::PageTreeTest;

std::unique_ptr<LPdfFontMetricsMap> ReadAfm(const std::string& inText) {
    std::istringstream in(inText);
    LPdfTokenizer tokenizer(in);
    auto metrics = std::make_unique<LPdfFontMetricsMap>();
    metrics->ReadAFMStream(tokenizer);
    return metrics;
}

std::string AfmFailure(const std::string& inText) {
    try {
        ReadAfm(inText);
    } catch (const LPdfException& e) {
        return e.text().str();
    }
    return "no failure";
}

const char* const kHeader = "StartFontMetrics 4.1\n"
                            "Comment (URW)++ Design & Development\n"
                            "FontName Symbol\n"
                            "EncodingScheme FontSpecific\n"
                            "FontBBox -180 -293 1090 1010\n"
                            "CapHeight 673\nXHeight 500\nAscender 700\nDescender -200\n"
                            "StdHW 40\nStdVW 85\nItalicAngle 0.0\n";

TEST(AfmReader, ReadsHeaderAndCharacterMetrics) {
    auto metrics = ReadAfm(std::string(kHeader) + "StartCharMetrics 6\n"
                                                  "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
                                                  "C -1 ; WX 300 ; N nobreak ; B 0 0 0 0 ;\n"
                                                  "C 65 ; N A ; B 0 0 10 10 ;\n"
                                                  "CH <A5> ; W0X 500 ; N yen ;\n"
                                                  "C 66 ; WX 610 ; N B ; L B C BC ;\n"
                                                  "C 300 ; WX 700 ; N big ;\n"
                                                  "C 67 ; WX 999 ; N C ;\n"
                                                  "EndCharMetrics\n");
    EXPECT_EQ(metrics->GetFontName(), ustring("Symbol"));
    EXPECT_EQ(metrics->GetEncodingScheme(), eEncoding_Symbol);
    EXPECT_EQ(metrics->GetFontBBox().x, -180);
    EXPECT_EQ(metrics->GetFontBBox().height, 1303);
    EXPECT_EQ(metrics->GetCapHeight(), 673);
    EXPECT_EQ(metrics->GetDescender(), -200);
    EXPECT_EQ(metrics->GetStdVW(), 85);
    EXPECT_EQ(metrics->GetWidthOfCode(32), 250);
    EXPECT_EQ(metrics->GetWidthOfCode(65), 0); // no width: not entered
    EXPECT_EQ(metrics->GetWidthOfCode(0xA5), 500);
    EXPECT_EQ(metrics->GetWidthOfCode(66), 610);
    EXPECT_EQ(metrics->GetWidthOfCode(67), 0); // beyond the count of six
    const std::map<std::string, int64_t> names = {
        {"B", 610}, {"big", 700}, {"nobreak", 300}, {"space", 250}, {"yen", 500}};
    EXPECT_EQ(metrics->GetWidthsByName(), names);
}

TEST(AfmReader, EndsEarlyOrFailsOnBadFiles) {
    auto headerOnly = ReadAfm(kHeader);
    EXPECT_EQ(headerOnly->GetCapHeight(), 673);
    EXPECT_TRUE(headerOnly->GetWidthsByName().empty());
    // A count far beyond the lines present ends at the end of the file.
    EXPECT_EQ(
        ReadAfm(std::string(kHeader) + "StartCharMetrics 2000000000\nC 32 ; WX 250 ; N space ;\n")
            ->GetWidthOfCode(32),
        250);

    const struct {
        std::string text;
        const char* failure;
    } cases[] = {
        {"StartFontMetrics 3.0\n", "!( theToken.isNum() && theToken.getNum() >= 4.1 )"},
        {"Comment x\nStartFontMetrics 4.1\n", "!( theToken.isCmd( \"StartFontMetrics\" ) )"},
        {"StartFontMetrics 4.1\nFontBBox 0 0 1.5 3\n", "!( theToken.isInt() )"},
        {"StartFontMetrics 4.1\n(x) 3\n", "!( theToken.isCmd() )"},
        {"StartFontMetrics 4.1\nStartCharMetrics 1\nCH (A) ; WX 5 ; N a ;\n",
         "!( theToken.isHexString() )"},
        {"StartFontMetrics 4.1\nStartCharMetrics 1\nC 65 ; WX 5.5 ; N a ;\n",
         "!( theToken.isInt() )"},
        {"StartFontMetrics 4.1\nEncodingScheme FontSpecific\n", "Bad Encoding Name"},
        {"StartFontMetrics 4.1\nEncodingScheme Cyrillic\n", "Unknown encoding Cyrillic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AfmFailure(c.text), c.failure) << c.text;
}

// The generated metrics folder of the program, or the one a test sets.
class StandardFonts : public ::testing::Test {
  protected:
    StandardFonts() { InitFontFolders(); }
    ~StandardFonts() override { InitFontFolders(); }

    // A document whose object 3 is the font.
    LPdfPDFDoc& Load(const std::string& inFont) {
        mPdfs.push_back(std::make_unique<PageTreeTest>(std::vector<std::string>{
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", inFont}));
        return mPdfs.back()->Doc();
    }
    std::shared_ptr<LPdfStandardFont> Make(const std::string& inFont) {
        LPdfPDFDoc& doc = Load(inFont);
        return std::dynamic_pointer_cast<LPdfStandardFont>(
            LPdfFont::NewFont(doctest::Fetch(doc, 3)));
    }
    std::vector<std::unique_ptr<PageTreeTest>> mPdfs;
    doctest::TempFolder mFolder;
};

TEST_F(StandardFonts, BaseFontNamesMapToStandardNames) {
    const struct {
        const char* baseFont;
        const char* standard; // "" for none
    } cases[] = {
        {"ArialMT", "Helvetica"},
        {"CourierNew,BoldItalic", "Courier-BoldOblique"},
        {"TimesNewRomanPSMT", "Times-Roman"},
        {"Helvetica-Italic", "Helvetica-Oblique"},
        {"Courier-Italic", ""},
        {"TimesNewRoman,Bold", "Times-Bold"},
        {"Times,Bold", ""},
        {"arial", ""},
        {"ABCDEF+Arial", ""},
        {"ZapfDingbats", "ZapfDingbats"},
    };
    for (const auto& c : cases) {
        auto font = Make(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + c.baseFont +
                         " /FirstChar 32 /LastChar 32 /Widths [250] >>");
        std::string name = "stale";
        EXPECT_EQ(font->GetStandardFontName(name), *c.standard != 0) << c.baseFont;
        EXPECT_EQ(name, c.standard);
        EXPECT_EQ(font->HasStandardFontName(), *c.standard != 0);
    }
    EXPECT_TRUE(LPdfStandardFont::IsStandard14Name("Times-Roman"));
    EXPECT_FALSE(LPdfStandardFont::IsStandard14Name("Arial"));
    EXPECT_FALSE(LPdfStandardFont::IsStandard14Name("TimesNewRoman"));
}

TEST_F(StandardFonts, FontsWithoutWidthsTakeTheStandardMetrics) {
    // By code: StandardEncoding is the AFM's own.
    auto helvetica = Make("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    EXPECT_FALSE(helvetica->HasWidths());
    EXPECT_EQ(helvetica->GetFirstChar(), 0);
    EXPECT_EQ(helvetica->GetLastChar(), 255);
    EXPECT_EQ(helvetica->GetWidths().size(), 256u);
    EXPECT_EQ(helvetica->GetGlyphWidth('A'), 667);
    EXPECT_EQ(helvetica->GetGlyphWidth(0xE9), 778); // Oslash in StandardEncoding
    EXPECT_EQ(helvetica->GetFontBBox().x, -210);
    EXPECT_TRUE(helvetica->IsStandard14Font());

    // By glyph name through WinAnsi: 0xE9 is eacute; code 1 has no glyph.
    auto winAnsi =
        Make("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(winAnsi->GetGlyphWidth(0xE9), 556);
    EXPECT_EQ(winAnsi->GetWidths()[1], -1);
    EXPECT_EQ(winAnsi->GetGlyphWidth(1), 0); // the missing width

    // Differences on the Standard base; an unknown name maps to Helvetica.
    auto custom = Make("<< /Type /Font /Subtype /TrueType /BaseFont /Unknown /FirstChar 65"
                       " /Encoding << /Differences [65 /B] >> >>");
    EXPECT_EQ(custom->GetFirstChar(), 65);
    EXPECT_EQ(custom->GetLastChar(), 255);
    ASSERT_EQ(custom->GetWidths().size(), 191u);
    EXPECT_EQ(custom->GetWidths()[0], 667);
    EXPECT_EQ(custom->GetGlyphWidth(65), 667); // B in Helvetica
    EXPECT_EQ(custom->GetGlyphWidth(66), 667);

    auto courier = Make("<< /Type /Font /Subtype /Type1 /BaseFont /CourierNewPSMT >>");
    EXPECT_EQ(courier->GetGlyphWidth('i'), 600);
    auto symbol = Make("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
    EXPECT_EQ(symbol->GetGlyphWidth(0x61), 631); // alpha, by code of the font's own encoding
    auto dingbats = Make("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    EXPECT_GT(dingbats->GetGlyphWidth(0x21), 0);

    // Widths of its own: no metrics are used.
    auto own = Make("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 65"
                    " /Widths [123] >>");
    EXPECT_TRUE(own->HasWidths());
    EXPECT_EQ(own->GetGlyphWidth('A'), 123);
}

TEST_F(StandardFonts, MetricsAreReadOnceAndMustNameTheirFont) {
    const std::string header = "StartFontMetrics 4.1\nFontName ";
    const std::string chars = "\nStartCharMetrics 1\nC 65 ; WX 500 ; N A ;\n";
    mFolder.Write("Helvetica.afm", header + "Arial" + chars);
    mFolder.Write("Courier.afm", header + "Courier" + chars);
    SetFontMetricsFolder(UFileSpecCore(mFolder.Root().c_str()));
    LPdfPDFDoc& doc = Load("<< >>");
    LPdfFontMetricsManager& manager = *doc.GetFontMetricsManager();

    LPdfFontMetricsMap* courier = manager.GetFontMetricsMap("Courier");
    ASSERT_NE(courier, nullptr);
    std::remove(mFolder.Path("Courier.afm").c_str());
    EXPECT_EQ(manager.GetFontMetricsMap("Courier"), courier); // not read again
    EXPECT_EQ(manager.GetFontMetricsMap("Times-Roman"), nullptr);

    try {
        manager.GetFontMetricsMap("Helvetica");
        ADD_FAILURE();
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.key(), ustring("TSPDFErrCorruptAFMfile"));
        EXPECT_EQ(e.text(), ustring("A font metrics (AFM) file is damaged."));
    }

    // Without metrics the standard fallback fails.
    try {
        Make("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
        ADD_FAILURE();
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.text(),
                  ustring("Invalid Type1 Font Dictionary (error: ( theMetricsMap ) == NULL)"));
    }
}

TEST_F(StandardFonts, GeneratedMetricsCoverAllFourteenFonts) {
    LPdfPDFDoc& doc = Load("<< >>");
    for (const char* name :
         {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
          "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
          "Times-Bold", "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"}) {
        LPdfFontMetricsMap* metrics = doc.GetFontMetricsManager()->GetFontMetricsMap(name);
        ASSERT_NE(metrics, nullptr) << name;
        EXPECT_GT(metrics->GetWidthsByName().size(), 150u) << name;
    }
}

} // namespace
