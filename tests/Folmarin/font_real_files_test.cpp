// Fonts of real producers: PDF made at test time by Ghostscript (standard
// fonts left unembedded, a Type 3 font, a symbolic TrueType subset) and by
// cairo (embedded subsets), and LibreOffice's export (TrueType subsets,
// tests/data/fonts). Every font builds, and the width of every text
// run agrees with what mutool trace reports for it.
#include "Document/LPdfCatalog.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "page_tree_fixture.h"
#include "run_program.h"
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

// One stretch of text in one font. The font string just separates neighbouring runs: it is a font
// name on mutool's side and an object address on the library's side, so the two sides are compared
// by position and width, not by this field.
struct TextRun {
    std::string font;
    double width = 0; // text space, font size 1
    // Counts the calls of AddRun: glyphs in the runs from mutool, text commands in those of the
    // library. The tolerance in Check uses mutool's number.
    int64_t glyphs = 0;
};

// Consecutive runs of one font become one.
void AddRun(std::vector<TextRun>& ioRuns, const std::string& inFont, double inWidth) {
    // Looks at the last run only, so text in fonts A, B, A gives three runs and the order on the
    // page is kept.
    if (ioRuns.empty() || ioRuns.back().font != inFont)
        ioRuns.push_back({inFont, 0, 0});
    ioRuns.back().width += inWidth;
    ioRuns.back().glyphs += 1;
}

// The runs mutool sees: the advances of each span's glyphs.
std::vector<TextRun> MutoolRuns(const std::string& inPdf) {
    auto trace = pdfroundtrip::RunProgram({"mutool", "trace", inPdf, "1"});
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(trace.exitCode, 0) << trace.output;
    std::vector<TextRun> runs;
    static const std::regex span("<span font=\"([^\"]*)\"");
    static const std::regex adv("adv=\"([-0-9.e]+)\"");
    // Set by a span line and kept for the glyph lines after it, until the next span begins.
    std::string font;
    std::istringstream lines(trace.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, span))
            font = m[1];
        else if (std::regex_search(line, m, adv))
            AddRun(runs, font, tsu::read_double(m[1].str().c_str()));
    }
    return runs;
}

// The runs of the library: the string widths of every text-showing command
// with the font the graphics state has at that point.
std::vector<TextRun> LibraryRuns(LPdfPDFDoc& ioDoc,
                                 std::vector<std::shared_ptr<LPdfFont>>& outFonts) {
    FM::PDFCommandStream commands;
    LPdfPage& page = *ioDoc.GetCatalog()->GetPageAt(0);
    FM::GetPageCommandStream(page, commands);
    FM::GraphicState state;
    // Must come before the commands are walked: the font names they use are looked up in the
    // page's resources.
    state.PushResources(page.GetResources());
    std::vector<TextRun> runs;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        // These are the four operators of PDF that show text.
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            std::shared_ptr<LPdfFont> font = state.GetFont();
            EXPECT_TRUE(font);
            if (!font)
                continue;
            // Lists each font object once, in order of first use. Holding the shared pointer also
            // keeps its address from being used again, which the run names below need.
            if (std::find(outFonts.begin(), outFonts.end(), font) == outFonts.end())
                outFonts.push_back(font);
            // The text is the last operand for all four operators; the double quote has word and
            // character spacing before it.
            const FM::PDFObjectPtr& last = it.GetOperand(it.GetOperandCount() - 1);
            std::vector<std::string> strings;
            // TJ mixes strings with numbers that shift the position. The numbers are passed over,
            // because mutool's advances are those of the glyphs alone.
            if (const FM::PDFString* text = last->AsString())
                strings.push_back(text->Decode());
            else if (const FM::PDFArray* array = last->AsArray())
                for (const auto& item : array->GetItems())
                    if (const FM::PDFString* piece = item->AsString())
                        strings.push_back(piece->Decode());
            double width = 0;
            for (const std::string& s : strings) {
                int64_t chars = 0, spaces = 0;
                width += font->GetEncodedFont()->GetStringWidth(s, chars, spaces);
            }
            // The address serves as the font's name, so a font fetched twice must be the same
            // object or a run would split in two.
            AddRun(runs, std::to_string(uintptr_t(font.get())), width);
        }
        // Applied after the text was measured, so a command is judged by the state that the
        // commands before it have left.
        state.update(it);
    }
    return runs;
}

class RealFiles : public ::testing::Test {
  protected:
    RealFiles() { InitFontFolders(); }

    // Turns a PostScript file into a PDF in the temporary folder. With inCairo the result of
    // Ghostscript is converted once more by pdftocairo, so both programs are needed for that path.
    std::string Make(const std::string& inPs, const std::string& inName, bool inCairo = false) {
        const std::string ps = std::string(TS_TEST_DATA_DIR) + "/fonts/" + inPs;
        const std::string pdf = mFolder.Path(inName + ".pdf");
        // -dNOPAUSE and -dBATCH keep Ghostscript from waiting for input, which would hang the
        // test. -dNOSAFER lifts its limits on file access for the script.
        auto gs = pdfroundtrip::RunProgram({"gs", "-q", "-dNOSAFER", "-dNOPAUSE", "-dBATCH",
                                            "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
        EXPECT_EQ(gs.exitCode, 0) << gs.output;
        if (!inCairo)
            return pdf;
        const std::string cairo = mFolder.Path(inName + "-cairo.pdf");
        auto run = pdfroundtrip::RunProgram({"pdftocairo", "-pdf", pdf, cairo});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return cairo;
    }

    // Compares the runs and gives the fonts for further checks.
    std::vector<std::shared_ptr<LPdfFont>> Check(const std::string& inPdf) {
        // The document is kept in the fixture because callers go on using the returned fonts and
        // their dictionaries after this method ends.
        mDocs.push_back(doctest::Open(inPdf));
        std::vector<std::shared_ptr<LPdfFont>> fonts;
        const std::vector<TextRun> ours = LibraryRuns(*mDocs.back(), fonts);
        const std::vector<TextRun> theirs = MutoolRuns(inPdf);
        // A different number of runs is reported but does not stop the test; the loop below
        // compares as many as both sides have.
        EXPECT_EQ(ours.size(), theirs.size()) << inPdf;
        // Widths are whole thousandths (LibreOffice cuts, others round)
        // while a renderer may take the program's own advances: up to a
        // thousandth per glyph may differ.
        for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
            EXPECT_NEAR(ours[i].width, theirs[i].width, 0.001 * double(theirs[i].glyphs + 1))
                << inPdf << " run " << i << " " << theirs[i].font;
        for (const auto& font : fonts) {
            // Every font answers what the analysis asks.
            font->CanOpenFontProgram();
            font->GlyphsUseImages();
            Rect2D box;
            int64_t chars = 0, spaces = 0;
            bool vertical = true;
            font->GetEncodedFont()->GetStringBounds("Ag", box, chars, spaces, vertical);
            // A box without height would mean that no vertical extent was found for the font,
            // which is also asked of the standard fonts that are not embedded.
            EXPECT_GT(box.height, 0) << font->GetBaseFont();
        }
        return fonts;
    }

    doctest::TempFolder mFolder;
    std::vector<std::shared_ptr<LPdfPDFDoc>> mDocs;
};

TEST_F(RealFiles, GhostscriptStandardFontsAndType3) {
    auto fonts = Check(Make("text-runs.ps", "gs"));
    // Five different font objects: four standard fonts and one Type 3, counted by kind below.
    ASSERT_EQ(fonts.size(), 5u);
    int standard = 0, type3 = 0;
    for (const auto& font : fonts) {
        if (auto* std14 = dynamic_cast<LPdfStandardFont*>(font.get())) {
            EXPECT_TRUE(std14->IsStandard14Font()) << font->GetBaseFont();
            // These fonts were left unembedded, so there is no program in the file to open.
            EXPECT_FALSE(std14->CanOpenFontProgram());
            ++standard;
        }
        if (auto* t3 = dynamic_cast<LPdfType3Font*>(font.get())) {
            EXPECT_FALSE(t3->GlyphsUseImages());
            ++type3;
        }
    }
    EXPECT_EQ(standard, 4);
    EXPECT_EQ(type3, 1);
}

TEST_F(RealFiles, CairoEmbeddedSubsets) {
    for (const auto& font : Check(Make("text-runs.ps", "gs", true))) {
        // Type 3 glyphs are content streams, so there is no embedded program whose widths could be
        // compared.
        if (font->GetFontType() == LPdfFont::eFont_Type3)
            continue;
        EXPECT_TRUE(font->HasWidths()) << font->GetBaseFont();
        EXPECT_TRUE(font->CanOpenFontProgram()) << font->GetBaseFont();
        auto* simple = dynamic_cast<LPdfSimpleFont*>(font.get());
        TPdfElement<LPdfArray> widths;
        ASSERT_TRUE(font->GetPdfElementHandle()->FetchArrayWithKey("Widths", widths));
        // Takes the range from the font itself, so the whole Widths array of the subset is held
        // against the embedded program.
        EXPECT_TRUE(font->CheckFontProgram(simple->GetFirstChar(), simple->GetLastChar(), widths))
            << font->GetBaseFont();
    }
}

TEST_F(RealFiles, LibreOfficeTrueTypeSubsets) {
    // This PDF is read from the test data and not made here, so the test does not need
    // LibreOffice.
    auto fonts = Check(std::string(TS_TEST_DATA_DIR) + "/fonts/libreoffice-text.pdf");
    ASSERT_EQ(fonts.size(), 2u);
    for (const auto& font : fonts) {
        auto* trueType = dynamic_cast<LPdfTrueTypeFont*>(font.get());
        ASSERT_NE(trueType, nullptr) << font->GetBaseFont();
        EXPECT_TRUE(trueType->HasWidths());
        // The fonts must not pass for standard ones: their widths and program come from the file.
        EXPECT_FALSE(trueType->HasStandardFontName());
        EXPECT_TRUE(trueType->CanOpenFontProgram());
        ASSERT_NE(trueType->GetFontDescriptor(), nullptr);
        EXPECT_GT(trueType->GetFontDescriptor()->GetCapHeight(), 0);
        TPdfElement<LPdfArray> widths;
        ASSERT_TRUE(font->GetPdfElementHandle()->FetchArrayWithKey("Widths", widths));
        EXPECT_TRUE(
            font->CheckFontProgram(trueType->GetFirstChar(), trueType->GetLastChar(), widths))
            << font->GetBaseFont();
    }
}

TEST_F(RealFiles, SymbolicTrueTypeSubset) {
    auto fonts = Check(Make("truetype-symbolic.ps", "tt"));
    ASSERT_EQ(fonts.size(), 1u);
    auto* trueType = dynamic_cast<LPdfTrueTypeFont*>(fonts[0].get());
    ASSERT_NE(trueType, nullptr);
    ASSERT_NE(trueType->GetFontDescriptor(), nullptr);
    EXPECT_EQ(trueType->GetFontDescriptor()->GetFlags() & 4, 4); // symbolic
    // The font has no /Encoding, so the width check below has to get from codes to glyphs by the
    // program's own tables.
    EXPECT_TRUE(trueType->GetEncodingElement().IsEmpty());
    EXPECT_TRUE(trueType->CanOpenFontProgram());
    TPdfElement<LPdfArray> widths;
    ASSERT_TRUE(trueType->GetPdfElementHandle()->FetchArrayWithKey("Widths", widths));
    EXPECT_TRUE(
        trueType->CheckFontProgram(trueType->GetFirstChar(), trueType->GetLastChar(), widths));
}

} // namespace
