// Content rewritten through the graphics accessor with nothing changed
// renders the same in Ghostscript, pixel by pixel: the generated page of
// the read side's render test, a page of what the editor re-expresses (every
// text-positioning operator, ExtGState and operator orders, nested q/Q with
// clips, colour spaces, shadings, unknown operators), the committed samples,
// and files given in TS_EDIT_RENDER_FILES (separated by ':'). A changed
// colour renders as the colour asked for.
#include "../content_render_helpers.h"
#include "edit_fixture.h"

#include "Document/LPdfPDFDoc.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The result is one page in which the order of operators decides what is seen, so a rewrite that
// merges or reorders them shows up in the pixels.
std::string EditorPdf() {
    using contentrender::Stream;
    // The order of w and gs matters in the first line. GS1 holds a line width of 6, so the second
    // stroke is 6 wide although 3 w comes just before it; GS2 holds no width, so the third stroke
    // stays at 2. Writing gs before w would make the second stroke 3 wide. Near the end, 7 Tr adds
    // the glyphs to the clip at ET, so the blue rectangle shows only through them.
    const std::string page =
        "q 1 0 0 1 10 10 cm /GS1 gs 0 0 1 RG 0 0 m 100 0 l S 3 w /GS1 gs 0 10 m 100 10 l S"
        " 2 w /GS2 gs 0 20 m 100 20 l S Q\n"
        "q 0.5 g /DeviceGray cs 10 40 20 20 re f /CS0 cs 0.7 scn 40 40 20 20 re f"
        " /Pattern cs /P0 scn 70 40 40 40 re f Q\n"
        "q 120 20 100 100 re W n q 150 50 100 100 re W* n 0 0.5 0 rg 0 0 300 300 re f Q"
        " 1 0 0 rg 115 15 20 20 re f Q\n"
        "q 20 150 60 60 re W n /Sh0 sh Q\n"
        "BX 1 2 unknownop EX\n"
        "BT /F1 14 Tf 16 TL 1 0 0 1 120 260 Tm (Tm) Tj T* (Tstar) Tj 0 -16 Td (Td) Tj"
        " 10 -16 TD (TD) Tj (quote) ' 2 1 (dquote) \" 0.9 0 0 0.9 120 170 Tm [(T) 120 (J)] TJ"
        " 3 Tc 2 Ts 110 Tz (spaced) Tj 0 Tc 0 Ts 100 Tz 1 Tr 0 -16 Td (outline) Tj 0 Tr ET\n"
        "/Span <</MCID 1>> BDC BT /F1 10 Tf 200 100 Td 7 Tr (clip) Tj ET 0 0 1 rg"
        " 190 90 80 40 re f EMC\n"
        "q 2 0 0 2 200 200 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x80\xc0\xff EI Q\n";
    // The position in this list is the object number that the references rely on: 4 is the
    // content, 5 the font, 6 the tint function of CS0, 7 the pattern and 8 the shading. Inserting
    // an object in the middle means renumbering the references after it.
    return pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources <<"
        " /Font << /F1 5 0 R >> /ExtGState << /GS1 << /LW 6 /D [[4 2] 0] >> /GS2 << /CA 0.5 >> >>"
        " /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 6 0 R] >>"
        " /Pattern << /P0 7 0 R >> /Shading << /Sh0 8 0 R >> >> >>",
        Stream("", page),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
               " /Resources << >>",
               "q 1 0 0 rg 0 0 5 5 re f Q 0 0 1 RG 5 5 m 10 10 l S"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 150 80 210]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
    });
}

// With the default empty step the content passes through unchanged; a step given by the caller can
// alter the output state on the way. The input file stays as it is, since the result is saved
// under inOut.
void RewriteFile(const std::string& inPath, const std::string& inOut,
                 const PdfGfxStepFunction& inStep = {}) {
    std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
    std::vector<std::string> failures;
    PdfRewriteDocumentContent(*doc, inStep,
                              [&](PdfContentKind, int32_t inPage, const std::string& inMessage) {
                                  failures.push_back(std::to_string(inPage) + ": " + inMessage);
                              });
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    // A failed ASSERT_TRUE returns from this function alone, which is why its return type must be
    // void.
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(inOut.c_str())));
}

// The three output names are the same in each call, so a later file overwrites the results of the
// one before. An input placed in inFolder needs a name other than these.
void CheckRendersAlike(const std::string& inPath, const doctest::TempFolder& inFolder) {
    SCOPED_TRACE(inPath);
    const std::string rewrite = inFolder.Path("edited.pdf");
    RewriteFile(inPath, rewrite);
    const std::string before = contentrender::Render(inPath, inFolder.Path("before.ppm"));
    const std::string after = contentrender::Render(rewrite, inFolder.Path("after.ppm"));
    // Two failed renders would both be empty and compare equal, so the first one must have
    // produced something.
    EXPECT_FALSE(before.empty());
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both images on a
    // mismatch.
    EXPECT_TRUE(before == after) << "the rewrite renders differently";
}

} // namespace

TEST(EditRender, UnchangedRewriteRendersTheSame) {
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    testsupport::LogSinkGuard logSink(nullptr);
    doctest::TempFolder folder;
    CheckRendersAlike(folder.Write("generated.pdf", contentrender::GeneratedPdf()), folder);
    CheckRendersAlike(folder.Write("editor.pdf", EditorPdf()), folder);
    CheckRendersAlike(std::string(TS_TEST_DATA_DIR) + "/pdf-sample/ghostscript.pdf", folder);
    for (const char* name : {"ghostscript.pdf", "cairo.pdf"})
        CheckRendersAlike(std::string(TS_TEST_DATA_DIR) + "/content-sample/" + name, folder);
    if (const char* extra = std::getenv("TS_EDIT_RENDER_FILES")) {
        std::stringstream list(extra);
        // A list such as a.pdf::b.pdf yields an empty entry between the two separators, which is
        // passed over.
        for (std::string path; std::getline(list, path, ':');) {
            if (!path.empty())
                CheckRendersAlike(path, folder);
        }
    }
}

// Every fill colour turned into the same grey renders exactly like the same
// content written with that grey by hand.
TEST(EditRender, ChangedColourRendersAsAsked) {
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    doctest::TempFolder folder;
    auto pdf = [](const std::string& inContent) {
        return pagetest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
                                  " /Contents 4 0 R >>",
                                  contentrender::Stream("", inContent)});
    };
    // The strip at the bottom is filled after Q, where the red from before q is in force again. It
    // therefore checks that the changed grey also holds once a saved state has been restored.
    const std::string source = folder.Write(
        "source.pdf", pdf("1 0 0 rg 10 10 30 30 re f q 0 0 1 rg 50 50 30 30 re f Q 0 0 80 5 re f"));
    const std::string expected =
        folder.Write("expected.pdf", pdf("0.5 g 10 10 30 30 re f 50 50 30 30 re f 0 0 80 5 re f"));
    const std::string edited = folder.Path("edited.pdf");
    // The rg operators are left alone; the grey is set on the output state when f arrives, so it
    // replaces whatever colour the source had chosen for that fill.
    RewriteFile(source, edited, [](LPdfGfxAccessor& a) {
        if (a.mCurrentOperator != PdfGfxOperatorCode("f"))
            return;
        LPdfGfxColorEditState* c = a.mOutputState->GetColorEditState();
        // DeviceGray takes one component, which the single 0.5 below supplies.
        c->SetColorSpace(LPdfGfxColorEditState::kFill, "DeviceGray", false);
        c->SetColor(LPdfGfxColorEditState::kFill, {0.5}, "");
    });
    EXPECT_TRUE(contentrender::Render(edited, folder.Path("a.ppm")) ==
                contentrender::Render(expected, folder.Path("b.ppm")));
}
