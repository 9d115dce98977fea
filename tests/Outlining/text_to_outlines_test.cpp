// Text to outlines over pages with embedded fonts of every kind: after the
// fix no text of the outlined fonts is left, and the page renders as it did
// (Ghostscript at 150 dpi without anti-aliasing: only pixels at glyph edges
// may differ), while text of fonts that are not outlined stays text.
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Outlining/TextToOutlines.h"
#include "Outlining/UnusedFontSweep.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "glyph_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

namespace text_to_outlines_test {

using namespace glyphtest;
using analysetest::StreamObject;

namespace {

const char* const kNimbusRomanT1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
const char* const kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The bytes of an OpenType font's "CFF " table: a bare CFF program.
std::string CffOf(const std::string& inOtf) {
    auto u16 = [&](size_t at) {
        return (uint32_t(uint8_t(inOtf[at])) << 8) | uint8_t(inOtf[at + 1]);
    };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    if (inOtf.size() < 12)
        return {};
    const uint32_t tables = u16(4);
    for (uint32_t i = 0; i < tables && 12 + 16 * (i + 1) <= inOtf.size(); ++i) {
        const size_t record = 12 + 16 * i;
        if (inOtf.compare(record, 4, "CFF ") == 0) {
            const uint32_t offset = u32(record + 8), length = u32(record + 12);
            if (uint64_t(offset) + length <= inOtf.size())
                return inOtf.substr(offset, length);
        }
    }
    return {};
}

// A font file opened with FreeType, for glyph indexes of characters.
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

// Objects from number 5 on, after the page's four.
class Objects {
  public:
    int Add(const std::string& inObject) {
        list.push_back(inObject);
        return int(list.size()) + 4;
    }
    static std::string Ref(int inNumber) { return std::to_string(inNumber) + " 0 R"; }
    std::vector<std::string> list;
};

std::string Widths600() {
    std::string widths = "[";
    for (int code = 32; code <= 126; ++code)
        widths += " 600";
    return widths + "]";
}

// A font of the page: its resource name, its BaseFont, its type name for the
// fix, and how the text of a test string is written in a content.
struct Font {
    std::string resource;
    std::string baseFont;
    std::string type;
    std::function<std::string(const std::string&)> write;
    int object = 0;
};

std::string Literal(const std::string& inText) {
    return "(" + inText + ")";
}

// Two-byte glyph indexes of the characters, in hexadecimal.
std::string GlyphHex(const char* inPath, const std::string& inText) {
    FileFace file(inPath);
    std::string hex = "<";
    char buffer[8];
    for (unsigned char c : inText) {
        const unsigned glyph = file.face ? FT_Get_Char_Index(file.face, c) : 0;
        std::snprintf(buffer, sizeof buffer, "%04X", glyph);
        hex += buffer;
    }
    return hex + ">";
}

// Two-byte codes equal to the characters.
std::string CharHex(const std::string& inText) {
    std::string hex = "<";
    char buffer[8];
    for (unsigned char c : inText) {
        std::snprintf(buffer, sizeof buffer, "%04X", c);
        hex += buffer;
    }
    return hex + ">";
}

Font SimpleFont(Objects& ioObjects, const std::string& inResource, const std::string& inSubtype,
                const std::string& inBaseFont, const std::string& inProgramKey,
                const std::string& inProgram) {
    const int program = ioObjects.Add(
        StreamObject(inProgramKey == "FontFile3" ? "/Subtype /Type1C" : "", inProgram));
    const int descriptor =
        ioObjects.Add(Descriptor(32, "/" + inProgramKey + " " + Objects::Ref(program)));
    const int font = ioObjects.Add("<< /Type /Font /Subtype /" + inSubtype + " /BaseFont /" +
                                   inBaseFont + " /FirstChar 32 /LastChar 126 /Widths " +
                                   Widths600() + " /Encoding /WinAnsiEncoding /FontDescriptor " +
                                   Objects::Ref(descriptor) + " >>");
    return Font{inResource, inBaseFont, inSubtype, Literal, font};
}

Font CompositeFont(Objects& ioObjects, const std::string& inResource, const std::string& inCIDType,
                   const std::string& inBaseFont, const std::string& inCMap) {
    const bool type2 = inCIDType == "CIDFontType2";
    const std::string program = type2 ? ReadFile(kDejaVuSans) : CffOf(ReadFile(kNimbusSansOtf));
    const int stream = ioObjects.Add(StreamObject(type2 ? "" : "/Subtype /CIDFontType0C", program));
    const int descriptor = ioObjects.Add(
        Descriptor(32, std::string(type2 ? "/FontFile2 " : "/FontFile3 ") + Objects::Ref(stream)));
    const int cidFont = ioObjects.Add(
        "<< /Type /Font /Subtype /" + inCIDType + " /BaseFont /" + inBaseFont +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600" +
        (type2 ? " /CIDToGIDMap /Identity" : "") + " /FontDescriptor " + Objects::Ref(descriptor) +
        " >>");
    const int font =
        ioObjects.Add("<< /Type /Font /Subtype /Type0 /BaseFont /" + inBaseFont + " /Encoding /" +
                      inCMap + " /DescendantFonts [" + Objects::Ref(cidFont) + "] >>");
    std::function<std::string(const std::string&)> write = CharHex;
    if (type2)
        write = [](const std::string& inText) { return GlyphHex(kDejaVuSans, inText); };
    return Font{inResource, inBaseFont, "Type0", write, font};
}

// The page's fonts: every kind the fix outlines.
struct Page {
    Objects objects;
    std::vector<Font> fonts;

    Page() {
        fonts.push_back(SimpleFont(objects, "T1", "Type1", "NimbusSans-Regular", "FontFile",
                                   ReadFile(kNimbusSans)));
        fonts.push_back(SimpleFont(objects, "C1", "Type1", "NimbusSansCFF", "FontFile3",
                                   CffOf(ReadFile(kNimbusSansOtf))));
        fonts.push_back(SimpleFont(objects, "MM", "MMType1", "NimbusRoman-Regular", "FontFile",
                                   ReadFile(kNimbusRomanT1)));
        fonts.push_back(SimpleFont(objects, "TT", "TrueType", "DejaVuSans", "FontFile2",
                                   ReadFile(kDejaVuSans)));
        fonts.push_back(CompositeFont(objects, "CH", "CIDFontType2", "DejaVuSansH", "Identity-H"));
        fonts.push_back(CompositeFont(objects, "CV", "CIDFontType2", "DejaVuSansV", "Identity-V"));
        fonts.push_back(
            CompositeFont(objects, "C0", "CIDFontType0", "NimbusSansCID", "Identity-H"));
    }

    const Font& Get(const std::string& inResource) const {
        for (const Font& font : fonts)
            if (font.resource == inResource)
                return font;
        throw std::runtime_error("no font " + inResource);
    }

    // The content with "{F:text}" written in font F's encoding.
    std::string Content(const std::string& inTemplate) const {
        std::string out;
        for (size_t i = 0; i < inTemplate.size();) {
            if (inTemplate[i] == '{') {
                const size_t colon = inTemplate.find(':', i);
                const size_t close = inTemplate.find('}', colon);
                out += Get(inTemplate.substr(i + 1, colon - i - 1))
                           .write(inTemplate.substr(colon + 1, close - colon - 1));
                i = close + 1;
            } else {
                out += inTemplate[i++];
            }
        }
        return out;
    }

    std::string File(const std::string& inContent) const {
        std::string resources = "/Font <<";
        for (const Font& font : fonts)
            resources += " /" + font.resource + " " + Objects::Ref(font.object);
        resources += " >>";
        return PageFile(inContent, resources, objects.list);
    }
};

// A rendering as grey levels.
struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Raster Render(const std::string& inPdf, const std::string& inOut) {
    const auto result = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r150",
         "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1", "-sOutputFile=" + inOut, inPdf});
    EXPECT_TRUE(result.started) << "gs is missing";
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Raster raster;
    const std::string data = ReadFile(inOut);
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic;
    // Header fields, with "#" comment lines between them.
    auto field = [&](int& outValue) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> outValue;
    };
    field(raster.width);
    field(raster.height);
    field(maxValue);
    in.get();
    const size_t count = size_t(raster.width) * size_t(raster.height);
    EXPECT_EQ(magic, "P5");
    const size_t start = size_t(in.tellg());
    if (magic == "P5" && data.size() >= start + count)
        raster.pixels.assign(data.begin() + std::ptrdiff_t(start),
                             data.begin() + std::ptrdiff_t(start + count));
    return raster;
}

// Pixels that differ, those of them away from any edge of the original
// (its 3 x 3 neighbourhood there is of one level), and the area of the box
// of everything painted. Glyphs drawn as text and as paths are rasterised
// by different rules, so their edges may differ by a pixel.
struct Difference {
    size_t differing = 0;
    size_t awayFromEdges = 0;
    size_t box = 0;
};

Difference Compare(const Raster& inA, const Raster& inB) {
    Difference result;
    if (inA.pixels.size() != inB.pixels.size() || inA.pixels.empty())
        return result;
    const int w = inA.width, h = inA.height;
    auto at = [&](const Raster& r, int x, int y) {
        return int(r.pixels[size_t(y) * size_t(w) + size_t(x)]);
    };
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = at(inA, x, y), b = at(inB, x, y);
            if (a < 250 || b < 250) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            if (std::abs(a - b) <= 64)
                continue;
            ++result.differing;
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
                    if (std::abs(at(inA, nx, ny) - a) > 64)
                        uniform = false;
                }
            if (uniform)
                ++result.awayFromEdges;
        }
    if (maxX >= 0)
        result.box = size_t(maxX - minX + 1) * size_t(maxY - minY + 1);
    return result;
}

// The fix over the page, then the page's font resources that no Tf names
// any more are dropped (as the clean-up of unused resources does), and the
// document is saved.
OutlineReport OutlinePage(const std::string& inIn, const std::string& inOut,
                          const std::set<std::string>& inTypes, bool& outChanged) {
    auto doc = doctest::Open(inIn);
    OutlineReport report;
    EXPECT_TRUE(doc);
    if (!doc)
        return report;
    LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*page, commands);
    FM::GraphicState tracker;
    tracker.PushResources(page->GetResources());
    outChanged = OutlineFonts(commands, tracker, inTypes, report);
    // The fonts of the outlined text leave the resources, as in a fix run.
    UnusedFontSweep sweep;
    sweep.NotePage(page->GetPageDict(), tracker);
    sweep.NoteContent(tracker, commands, outChanged);
    tracker.PopResources();
    FM::SetPageCommandStream(*page, commands);
    sweep.Sweep(*doc);
    EXPECT_TRUE(doc->SavePDFDocAs(UFileSpecCore(inOut.c_str())));
    return report;
}

std::string PdfFonts(const std::string& inPdf) {
    const auto result = pdfroundtrip::RunProgram({"pdffonts", inPdf});
    EXPECT_TRUE(result.started) << "pdffonts is missing";
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

struct Case {
    const char* name;
    std::set<std::string> types;
    const char* content;
    std::vector<std::string> kept; // resources whose text stays
};

class TextToOutlines : public ::testing::TestWithParam<Case> {};

TEST_P(TextToOutlines, RendersAsTheTextDidWithoutItsFonts) {
    InitPdfLibrary();
    const Case& c = GetParam();
    Page page;
    const std::string content = page.Content(c.content);
    doctest::TempFolder folder;
    const std::string original = folder.Write("original.pdf", page.File(content));
    const std::string outlined = folder.Path("outlined.pdf");
    bool changed = false;
    const OutlineReport report = OutlinePage(original, outlined, c.types, changed);
    EXPECT_TRUE(changed);
    EXPECT_GT(report.operatorsOutlined, 0u);
    EXPECT_EQ(report.operatorsKept, 0u);
    EXPECT_TRUE(report.missingGlyphs.empty());

    // No font of the outlined text is left; kept text keeps its font.
    const std::string fonts = PdfFonts(outlined);
    for (const Font& font : page.fonts) {
        const bool used = content.find("/" + font.resource + " ") != std::string::npos;
        const bool kept = std::find(c.kept.begin(), c.kept.end(), font.resource) != c.kept.end();
        if (used) {
            EXPECT_EQ(fonts.find(font.baseFont + " ") != std::string::npos, kept)
                << font.resource << "\n"
                << fonts;
        }
    }

    const Raster before = Render(original, folder.Path("before.pgm"));
    const Raster after = Render(outlined, folder.Path("after.pgm"));
    const Difference difference = Compare(before, after);
    ASSERT_GT(difference.box, 0u) << "nothing rendered";
    if (const char* keep = std::getenv("TS_KEEP_OUTLINE_RENDERS")) {
        for (const char* name : {"original.pdf", "outlined.pdf", "before.pgm", "after.pgm"})
            std::filesystem::copy_file(folder.Path(name),
                                       std::string(keep) + "/" + c.name + "-" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_LT(double(difference.awayFromEdges), 0.02 * double(difference.box))
        << difference.differing << " of " << difference.box << " pixels differ, "
        << difference.awayFromEdges << " away from edges";
}

INSTANTIATE_TEST_SUITE_P(
    FontKinds, TextToOutlines,
    ::testing::Values(
        Case{"Type1", {"Type1"}, "BT /T1 36 Tf 10 120 Td {T1:Hagrid} Tj ET", {}},
        Case{"Type1C", {"Type1"}, "BT /C1 36 Tf 10 120 Td {C1:Hagrid} Tj ET", {}},
        Case{"MMType1", {"MMType1"}, "BT /MM 36 Tf 10 120 Td {MM:Hagrid} Tj ET", {}},
        Case{"TrueType", {"TrueType"}, "BT /TT 36 Tf 10 120 Td {TT:Hagrid} Tj ET", {}},
        Case{"CIDFontType2", {"CIDFontType2"}, "BT /CH 36 Tf 10 120 Td {CH:Hagrid} Tj ET", {}},
        Case{"IdentityV",
             {"Type0"},
             "BT /CV 30 Tf 2 Tc 80 180 Td {CV:Hag} Tj [{CV:ri} -300 {CV:d}] TJ ET",
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    RenderingModes, TextToOutlines,
    ::testing::Values(
        Case{"Fill", {"TrueType"}, "BT /TT 40 Tf 0 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET", {}},
        Case{"Stroke",
             {"TrueType"},
             "0 0 1 RG 2 w BT /TT 40 Tf 1 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET",
             {}},
        Case{"FillStroke",
             {"TrueType"},
             "1 0 0 rg 0 0 1 RG 2 w BT /TT 40 Tf 2 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET "
             "BT /TT 40 Tf 3 Tr 10 60 Td {TT:Ag} Tj ET",
             {}},
        Case{"FillClip",
             {"TrueType"},
             "q BT /TT 40 Tf 4 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET 0 1 0 rg 0 100 200 25 re f Q",
             {}},
        Case{"StrokeClip",
             {"TrueType"},
             "q 2 w BT /TT 40 Tf 5 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET 0 0 200 130 re f Q",
             {}},
        Case{"FillStrokeClip",
             {"TrueType"},
             "q 1 0 0 rg 2 w BT /TT 40 Tf 6 Tr 10 120 Td {TT:Ag} Tj {TT:ex} Tj ET 0 0 1 rg 0 0 "
             "200 130 re f Q",
             {}},
        Case{"ClipOverSeveralRuns",
             {"Type1", "TrueType"},
             "q BT 7 Tr /TT 40 Tf 10 120 Td {TT:Ag} Tj /T1 40 Tf {T1:ex} Tj 0 -50 Td "
             "{TT:it} Tj ET 0 0 200 200 re f Q",
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TextState, TextToOutlines,
    ::testing::Values(
        Case{"ScalingSpacingRise",
             {"TrueType"},
             "BT /TT 24 Tf 70 Tz 3 Tc 12 Tw 5 Ts 10 120 Td {TT:a b  c} Tj ET",
             {}},
        Case{"TJAdjustments",
             {"Type0"},
             "BT /CH 24 Tf 130 Tz 10 120 Td [{CH:AV} -500 {CH:A} 250 {CH:W}] TJ ET",
             {}},
        Case{"QuoteOperators",
             {"Type1"},
             "BT /T1 20 Tf 26 TL 10 150 Td {T1:one} Tj {T1:two} ' 4 1 {T1:t h} \" ET",
             {}},
        Case{"RotatedUnderTransform",
             {"TrueType"},
             "q 0.8 0.6 -0.6 0.8 60 20 cm BT /TT 28 Tf 1.2 0 0.3 1 10 40 Tm {TT:Skew} Tj ET Q",
             {}},
        Case{"KeptFontStaysText",
             {"TrueType"},
             "BT /T1 24 Tf 10 150 Td {T1:kept} Tj /TT 24 Tf {TT:gone} Tj 0 -40 Td "
             "{TT:more} Tj /T1 24 Tf {T1:also} Tj ET BT 10 40 Td {T1:last} Tj ET",
             {"T1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The outlined page's content as text.
std::string OutlinedContent(const std::string& inPdf) {
    auto doc = doctest::Open(inPdf);
    return doc ? doctest::PageText(*doc, 0) : std::string();
}

// A CIDFontType0 program (a bare CFF) is outlined and its font goes. Its
// rendering is not compared: the font cache finds the glyphs of such
// programs through the program's charmap, where viewers take the CID as
// the glyph.
TEST(TextToOutlinesKinds, CIDFontType0TextBecomesPaths) {
    InitPdfLibrary();
    Page page;
    doctest::TempFolder folder;
    const std::string original = folder.Write(
        "original.pdf", page.File(page.Content("BT /C0 36 Tf 10 120 Td {C0:Hagrid} Tj ET")));
    const std::string outlined = folder.Path("outlined.pdf");
    bool changed = false;
    const OutlineReport report = OutlinePage(original, outlined, {"CIDFontType0"}, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(report.operatorsOutlined, 1u);
    EXPECT_EQ(PdfFonts(outlined).find("NimbusSansCID"), std::string::npos);
    const std::string content = OutlinedContent(outlined);
    EXPECT_EQ(content.find("Tj"), std::string::npos) << content;
    EXPECT_NE(content.find(" c\n"), std::string::npos) << content;
}

// Text whose outlines cannot be made stays text, in a text object of its
// own beside the text that is outlined, and is reported; glyphs a program
// lacks are counted per font.
TEST(TextToOutlinesFailures, UnusableFontStaysTextAndMissingGlyphsAreCounted) {
    InitPdfLibrary();
    Page page;
    // A TrueType font whose program FreeType refuses, and a Type 1 font
    // whose Differences name glyphs the program does not have.
    const int broken = page.objects.Add(StreamObject("", std::string(400, 'x')));
    const int brokenDescriptor =
        page.objects.Add(Descriptor(32, "/FontFile2 " + Objects::Ref(broken)));
    const int brokenFont = page.objects.Add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 32 /LastChar 126"
        " /Widths " +
        Widths600() + " /FontDescriptor " + Objects::Ref(brokenDescriptor) + " >>");
    page.fonts.push_back(Font{"BR", "Broken", "TrueType", Literal, brokenFont});
    const int program = page.objects.Add(StreamObject("", ReadFile(kNimbusSans)));
    const int descriptor = page.objects.Add(Descriptor(32, "/FontFile " + Objects::Ref(program)));
    const int differences = page.objects.Add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Holes /FirstChar 32 /LastChar 126 /Widths " +
        Widths600() +
        " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [120 /nosuchglyph] >>"
        " /FontDescriptor " +
        Objects::Ref(descriptor) + " >>");
    page.fonts.push_back(Font{"HO", "Holes", "Type1", Literal, differences});

    doctest::TempFolder folder;
    const std::string original = folder.Write(
        "original.pdf",
        page.File("BT /TT 20 Tf 10 150 Td (tt) Tj /BR 20 Tf (kept) Tj /TT 20 Tf (more) Tj ET "
                  "BT /HO 20 Tf 10 100 Td (axbx) Tj ET"));
    const std::string outlined = folder.Path("outlined.pdf");
    bool changed = false;
    const OutlineReport report = OutlinePage(original, outlined, {"TrueType", "Type1"}, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(report.operatorsOutlined, 3u);
    EXPECT_EQ(report.operatorsKept, 1u);
    EXPECT_EQ(report.missingGlyphs, (std::map<std::string, uint64_t>{{"Holes", 2}}));
    const std::string content = OutlinedContent(outlined);
    EXPECT_NE(content.find("/BR 20 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find("(kept) Tj"), std::string::npos) << content;
    EXPECT_EQ(content.find("(tt)"), std::string::npos) << content;
    const std::string fonts = PdfFonts(outlined);
    EXPECT_NE(fonts.find("Broken"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("DejaVuSans"), std::string::npos) << fonts;
}

// Clipping text over several runs, and over several fonts, makes one clip
// of all its glyphs; nothing is changed for an empty set of types or a
// content without text of those types.
TEST(TextToOutlinesFailures, ClippingTextMakesOneClip) {
    InitPdfLibrary();
    Page page;
    doctest::TempFolder folder;
    const std::string original = folder.Write(
        "original.pdf",
        page.File(page.Content("q BT 7 Tr /TT 30 Tf 10 120 Td {TT:ab} Tj {TT:cd} Tj /T1 30 Tf "
                               "{T1:ef} Tj ET 0 0 200 200 re f Q")));
    const std::string outlined = folder.Path("outlined.pdf");
    bool changed = false;
    OutlinePage(original, outlined, {"TrueType", "Type1"}, changed);
    const std::string content = OutlinedContent(outlined);
    size_t clips = 0;
    for (size_t at = content.find("W\n"); at != std::string::npos; at = content.find("W\n", at + 1))
        ++clips;
    EXPECT_EQ(clips, 1u) << content;
    EXPECT_EQ(content.find(" f\nW"), std::string::npos) << content;

    bool unchanged = true;
    OutlinePage(original, folder.Path("none.pdf"), {}, unchanged);
    EXPECT_FALSE(unchanged);
    OutlinePage(original, folder.Path("other.pdf"), {"MMType1", "Type0"}, unchanged);
    EXPECT_FALSE(unchanged);
}

// Outlines are as compact as the glyphs need: a long filled run costs a
// small number of bytes per glyph, and no coordinate of stroked text
// carries more decimals than the page resolves (a hundredth of a point
// under an identity transformation), from cubic (Type 1) and quadratic
// (TrueType) outlines alike.
TEST(TextToOutlinesSize, OutlinesAreAsCompactAsTheGlyphsNeed) {
    InitPdfLibrary();
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Hagrid jumps over the quick brown fox ";
    size_t glyphs = 0;
    for (char c : text)
        glyphs += c != ' ';
    struct Case {
        const char* name;
        const char* font;
        int mode;
        size_t maxBytesPerGlyph; // 0: not measured
        size_t maxDecimals;      // of numbers in the outlined content
    };
    const Case cases[] = {
        {"Type 1, filled", "T1", 0, 300, 6},
        {"TrueType, filled", "TT", 0, 450, 6},
        {"TrueType, stroked", "TT", 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        doctest::TempFolder folder;
        const std::string content =
            page.Content("BT /" + std::string(c.font) + " 4 Tf " + std::to_string(c.mode) +
                         " Tr 10 120 Td {" + c.font + ":" + text + "} Tj ET");
        const std::string original = folder.Write("original.pdf", page.File(content));
        const std::string outlined = folder.Path("outlined.pdf");
        bool changed = false;
        const OutlineReport report =
            OutlinePage(original, outlined, {"Type1", "TrueType"}, changed);
        ASSERT_EQ(report.operatorsOutlined, 1u);
        const std::string after = OutlinedContent(outlined);
        if (c.maxBytesPerGlyph > 0) {
            EXPECT_LE(after.size() / glyphs, c.maxBytesPerGlyph) << after.substr(0, 2000);
        }
        std::istringstream tokens(after);
        size_t decimals = 0;
        for (std::string token; tokens >> token;) {
            const size_t point = token.find('.');
            if (point != std::string::npos &&
                token.find_first_not_of("-.0123456789") == std::string::npos)
                decimals = std::max(decimals, token.size() - point - 1);
        }
        EXPECT_LE(decimals, c.maxDecimals) << after.substr(0, 2000);
    }
}

} // namespace

} // namespace text_to_outlines_test
