// Real CID-keyed files: Ghostscript makes a PDF from PostScript that shows
// text through a TrueType font of fonts-dejavu-core used as a CIDFontType2
// (W, DW, DW2 and a CIDToGIDMap stream) with Identity-H/V and predefined
// CMaps (Unicode, Shift-JIS with one- and two-byte codes, a vertical CMap
// that uses its horizontal one). Our string widths and vertical advances
// must agree with Ghostscript's own string widths and with mutool's glyph
// advances on the same text.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "Resource/Resources/LPdfResources.h"
#include "cid_fixture.h"
#include "pdf_walk_cid.h"
#include "run_program.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

const char* const kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Shown {
    const char* cmap;
    std::string bytes; // the string as shown (and as written into the PDF)
};

const Shown kShown[] = {
    {"Identity-H", std::string("\x00\x24\x00\x25\x00\x26\x00\x03\x00\x44", 10)},
    {"UniJIS-UCS2-H", std::string("\x00\x41\x00\x42\x00\x20\x00\x43\x00\xE9", 10)},
    {"90ms-RKSJ-H", "Ab c\x81\x40"},
    {"Identity-V", std::string("\x00\x24\x00\x25", 4)},
    {"90ms-RKSJ-V", "A\x81\x40\x81\x41"},
};

std::string Hex(const std::string& inBytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const char c : inBytes) {
        out += kDigits[uint8_t(c) >> 4];
        out += kDigits[uint8_t(c) & 15];
    }
    return out + ">";
}

// The PostScript program: one line per string, shown at size 20, and its
// horizontal string width in thousandths printed.
std::string Program() {
    std::string ps;
    int y = 800;
    for (const Shown& s : kShown) {
        const std::string font = std::string("/DejaVuCID-") + s.cmap;
        ps += font + " /" + s.cmap + " [/DejaVuCID /CIDFont findresource] composefont pop\n" +
              font + " findfont 20 scalefont setfont\n72 " + std::to_string(y) + " moveto " +
              Hex(s.bytes) + " dup show stringwidth pop 20 div 1000 mul ==\n";
        y -= 100;
    }
    return ps + "showpage\n";
}

// Sums of the adv attributes of each span of mutool's trace, in order.
std::vector<double> SpanAdvances(const std::string& inTrace) {
    std::vector<double> sums;
    size_t at = 0;
    while ((at = inTrace.find("<span ", at)) != std::string::npos) {
        const size_t end = inTrace.find("</span>", at);
        double sum = 0;
        for (size_t adv = inTrace.find("adv=\"", at); adv < end;
             adv = inTrace.find("adv=\"", adv + 1)) {
            const size_t quote = inTrace.find('"', adv + 5);
            sum += tsu::read_double(inTrace.substr(adv + 5, quote - adv - 5).c_str());
        }
        sums.push_back(sum);
        at = end;
    }
    return sums;
}

TEST(CIDRealFiles, WidthsAgreeWithGhostscriptAndMutool) {
    if (!pdfroundtrip::IsProgramInstalled("gs") || !pdfroundtrip::IsProgramInstalled("mutool") ||
        !std::filesystem::exists(kTrueType))
        GTEST_SKIP() << "needs ghostscript, mupdf-tools and fonts-dejavu-core";
    doctest::TempFolder folder;
    folder.Write("cidfmap", std::string("/DejaVuCID << /FileType /TrueType /Path (") + kTrueType +
                                ") /SubfontID 0 /CSI [(Japan1) 2] >> ;\n");
    const std::string ps = folder.Write("text.ps", Program());
    const std::string pdf = folder.Path("text.pdf");
    const pdfroundtrip::ProgramResult gs = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dNOSAFER", "-I" + folder.Path(""),
         "-sCIDFMAP=cidfmap", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    ASSERT_EQ(gs.exitCode, 0) << gs.output;
    std::vector<double> gsWidths;
    for (size_t at = 0, end = 0; at < gs.output.size(); at = end + 1) {
        end = std::min(gs.output.find('\n', at), gs.output.size());
        const std::string line = gs.output.substr(at, end - at);
        const char* stop = nullptr;
        const double value = tsu::read_double(line.c_str(), &stop);
        if (!line.empty() && stop == line.c_str() + line.size())
            gsWidths.push_back(value);
    }
    ASSERT_EQ(gsWidths.size(), std::size(kShown)) << gs.output;
    const pdfroundtrip::ProgramResult trace = pdfroundtrip::RunProgram({"mutool", "trace", pdf});
    ASSERT_EQ(trace.exitCode, 0) << trace.output;
    const std::vector<double> advances = SpanAdvances(trace.output);
    ASSERT_EQ(advances.size(), std::size(kShown)) << trace.output;

    InitFontFolders();
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(pdf);
    LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
    TPdfElement<LPdfDict> fonts;
    ASSERT_TRUE(page->GetResources()->GetPdfElementHandle()->FetchDictWithKey("Font", fonts));
    // The page's fonts by the name of their CMap.
    std::map<std::string, std::shared_ptr<LPdfType0Font>> byCMap;
    bool sawCIDToGIDMap = false;
    for (int64_t i = 0; i < fonts->GetCount(); ++i) {
        StPdfElement entry;
        ASSERT_TRUE(fonts->FetchElementAt(i, entry, true));
        auto font = std::dynamic_pointer_cast<LPdfType0Font>(
            doc->GetFontManager()->FetchCreateFont(entry->GetObjectRef()));
        ASSERT_TRUE(font);
        byCMap[font->GetEncodingElement().getName()] = font;
        if (auto* type2 = dynamic_cast<LPdfType2CIDFont*>(font->GetDescendantFont().get()))
            sawCIDToGIDMap = sawCIDToGIDMap || !type2->GetCIDToGIDMap().IsEmpty();
    }
    EXPECT_TRUE(sawCIDToGIDMap);
    for (size_t i = 0; i < std::size(kShown); ++i) {
        const Shown& s = kShown[i];
        ASSERT_TRUE(byCMap.count(s.cmap)) << s.cmap;
        const LPdfType0Font& font = *byCMap[s.cmap];
        Rect2D box;
        int64_t chars = 0, spaces = 0;
        bool vertical = false;
        font.GetStringBounds(s.bytes, box, chars, spaces, vertical);
        EXPECT_EQ(vertical, std::string(s.cmap).back() == 'V') << s.cmap;
        if (!vertical) {
            const double width = font.GetStringWidth(s.bytes, chars, spaces);
            // The widths in the file are whole thousandths.
            EXPECT_NEAR(width * 1000, gsWidths[i], 2.5) << s.cmap;
            EXPECT_NEAR(width, advances[i], 0.0025) << s.cmap;
        } else {
            // Ghostscript writes W2 and DW2 of zeros: no vertical advance.
            // (mutool then takes the advance from the font program.)
            EXPECT_EQ(box.y, 0) << s.cmap;
            EXPECT_EQ(box.height, 0) << s.cmap;
        }
    }
    int64_t chars = 0, spaces = 0;
    byCMap["90ms-RKSJ-H"]->GetStringWidth(kShown[2].bytes, chars, spaces);
    EXPECT_EQ(chars, 4);
    EXPECT_EQ(spaces, 1);

    // pdf-walk's CID layer builds the five fonts and splits every string.
    pdfwalk::Tally tally;
    pdfwalk::WalkCIDLayer(*doctest::Open(pdf), tally);
    EXPECT_EQ(tally.seen["cid: Type0 fonts"], 5);
    EXPECT_EQ(tally.seen["cid: strings"], 5);
    EXPECT_EQ(tally.seen["cid: codes"], 5 + 5 + 5 + 2 + 3);
    EXPECT_EQ(tally.seen["cid: vertical fonts"], 2);
    EXPECT_TRUE(tally.failed.empty());
}

// The attribute values of every glyph of mutool's trace, in order.
std::vector<double> GlyphAttributes(const std::string& inTrace, const char* inName) {
    std::vector<double> values;
    const std::string key = std::string(" ") + inName + "=\"";
    for (size_t at = inTrace.find("<g "); at != std::string::npos;
         at = inTrace.find("<g ", at + 1)) {
        const size_t value = inTrace.find(key, at) + key.size();
        values.push_back(
            tsu::read_double(inTrace.substr(value, inTrace.find('"', value) - value).c_str()));
    }
    return values;
}

// Vertical writing in a file of our own: the pen moves down by each glyph's
// w1y (W2, else DW2, else -1000) and glyphs hang left of it by vx. After the
// string one more glyph (CID 1) is shown, so that mutool's position of it
// tells where the pen stood after the string.
TEST(CIDRealFiles, VerticalAdvancesAgreeWithMutool) {
    if (!pdfroundtrip::IsProgramInstalled("mutool"))
        GTEST_SKIP() << "needs mupdf-tools";
    const std::string descendant =
        "<< /Type /Font /Subtype /CIDFontType2" + cidtest::kCIDFontKeys + " /W [1 [500] 2 3 700] ";
    const struct {
        std::string keys;
        double vy1; // vy of CID 1
    } fonts[] = {
        {"", 880},
        {"/DW2 [900 -1200] /W2 [2 [-800 250 900] 3 3 -600 300 900]", 900},
    };
    const std::string text("\x00\x01\x00\x02\x00\x03\x00\x02", 8);
    for (const auto& f : fonts) {
        const std::string content = "BT /F1 10 Tf 100 700 Td " + Hex(text) + " Tj <0001> Tj ET";
        doctest::TempFolder folder;
        const std::string pdf = folder.Write(
            "v.pdf",
            pagetest::MakePdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font"
                 " << /F1 5 0 R >> >> /Contents 4 0 R >>",
                 cidtest::Stream("", content),
                 "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V"
                 " /DescendantFonts [" +
                     descendant + f.keys + " >>] >>"}));
        const pdfroundtrip::ProgramResult trace =
            pdfroundtrip::RunProgram({"mutool", "trace", pdf});
        ASSERT_EQ(trace.exitCode, 0) << trace.output;
        const std::vector<double> ys = GlyphAttributes(trace.output, "y");
        const std::vector<double> xs = GlyphAttributes(trace.output, "x");
        ASSERT_EQ(ys.size(), 5u) << trace.output;

        cidtest::Docs folders; // the CMap folder
        std::shared_ptr<LPdfPDFDoc> file = doctest::Open(pdf);
        auto font =
            std::dynamic_pointer_cast<LPdfType0Font>(LPdfFont::NewFont(doctest::Fetch(*file, 5)));
        ASSERT_TRUE(font);
        Rect2D box;
        int64_t chars = 0, spaces = 0;
        bool vertical = false;
        font->GetStringBounds(text, box, chars, spaces, vertical);
        ASSERT_TRUE(vertical);
        // The pen after the string, at size 10.
        EXPECT_NEAR(700 + box.y * 10, ys[4] + f.vy1 * 10 / 1000, 1e-3) << f.keys;
        // The leftmost glyph of the string.
        EXPECT_NEAR(100 + box.x * 10, *std::min_element(xs.begin(), xs.begin() + 4), 1e-3)
            << f.keys;
    }
}

} // namespace
