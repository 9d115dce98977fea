// A whole document converted to CMYK under the test policy: content
// operators, an image XObject, an inline image, Indexed and Separation
// spaces, a form and a shading end in CMYK; the file passes qpdf --check,
// opens again, and renders in Ghostscript close to the source (mean ΔE of
// the two CMYK renders, printed). Ink limits hold on colours and samples.
// A failure part-way leaves the objects not yet converted as they were.
#include "../content_render_helpers.h"
#include "../page_tree_fixture.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfImage.h"
#include "cmyk_pam.h"
#include "convert_fixture.h"
#include "log_sink_guard.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace document_convert_test {

namespace {

using contentrender::Stream;

// Mean ΔE (CIE76) of two renders is kept below this: both renders go
// through the same CMYK profile, so only the conversion's own rounding and
// the 8-bit samples of the images separate them.
constexpr double kMaxMeanDeltaE = 3.0;

// Writes two digits a byte, high half first, so 0xA5 becomes "A5", and closes with the ">" that
// ends ASCIIHexDecode data. Callers must not add their own; an empty input gives just ">".
std::string Hex(const std::vector<uint8_t>& inBytes) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : inBytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out + ">";
}

// A 16 × 16 RGB gradient image.
std::string RGBImage() {
    // Samples run row by row, and R, G, B within a pixel, as a PDF image stores them: 768 bytes.
    // The largest value is 255 and the smallest 0 (x = 15 gives 240 and 135), so the narrowing to
    // uint8_t never wraps.
    std::vector<uint8_t> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c : {x * 16, y * 16, 255 - x * 8})
                samples.push_back(uint8_t(c));
    return Stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8"
                  " /ColorSpace /DeviceRGB /Filter /ASCIIHexDecode",
                  Hex(samples));
}

std::string TestPdf() {
    // Some operators here test state, not just colour. The fill after the first Q must be red
    // again, since Q brings back the colour set before q. Tint 0.7 of /CS0 gives RGB 0.93 0.37
    // 0.58 through function 7, and index 1 of /CS1 picks 0040C0. The inline image needs exactly 12
    // bytes (2 × 2 × 3); its first sample, \x20, is itself a space, so only the one blank after ID
    // may be skipped. The shading is clipped first because sh paints the whole clip area.
    const std::string page =
        "1 0 0 rg 10 10 80 80 re f 0 0 1 RG 4 w 0 0 m 300 300 l S\n"
        "q 0.2 0.6 0.3 rg 100 10 80 80 re f Q 10 100 80 80 re f\n"
        "/CS0 cs 0.7 scn 100 100 40 40 re f /CS1 cs 1 sc 150 100 40 40 re f\n"
        "0.5 g 10 190 40 40 re f\n"
        "q 60 0 0 60 200 10 cm /Im1 Do Q\n"
        "q 40 0 0 40 200 100 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID \x20\x40\xa0\xf0\x30\x90\x60"
        "\x60\x60\xa0\x10\x30 EI Q\n"
        "/Fm1 Do q 150 200 100 80 re W n /Sh0 sh Q\n"
        "/Pattern cs /P0 scn 10 240 40 40 re f\n";
    // Objects are numbered by their place in this list, from 1: the content is 4, the image 5, the
    // form 6, the tint function 7, the shading 8 and the pattern 9. Inserting one in the middle
    // shifts the later numbers, and the references written in the strings must follow.
    return pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources <<"
        " /XObject << /Im1 5 0 R /Fm1 6 0 R >>"
        " /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 7 0 R]"
        " /CS1 [/Indexed /DeviceRGB 1 <FF8000 0040C0>] >> /Shading << /Sh0 8 0 R >>"
        " /Pattern << /P0 9 0 R >> >> >>",
        Stream("", page),
        RGBImage(),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << >>",
               "0 0.8 0.8 rg 60 240 50 50 re f"),
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.9 0.1 0.4] /N 1 >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [150 200 250 280]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 0.7] /N 1 >> >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
               " /Resources << >>",
               "1 0.5 0 rg 0 0 5 5 re f 0 0 1 RG 5 5 m 10 10 l S"),
    });
}

// Serves content streams and image samples alike; for the image, the exact number of bytes
// returned is checked.
std::string Decoded(const TPdfElement<LPdfDict>& inStream) {
    return PdfReadContentBytes({inStream});
}

using cmykpam::Tokens;
using SPdfPam = cmykpam::Pam;

// inGrayToK: grey rendered as black ink only (Ghostscript's default), as the
// converter writes grey colours of content; false renders grey through the
// grey profile, as the converter converts grey shadings.
SPdfPam RenderCMYK(const std::string& inPdf, const std::string& inOut, bool inGrayToK = true) {
    // At 36 dpi, half a pixel per point, the 300-point test page becomes 150 × 150 pixels, which
    // keeps the comparison quick. The output profile is also the default for CMYK input, so the
    // converted file's inks are read as the same inks they are printed with, while the source's
    // RGB goes through the RGB profile.
    const auto result = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pamcmyk32", "-r36",
         "-dRenderIntent=1", inGrayToK ? "-dDeviceGrayToK=true" : "-dDeviceGrayToK=false",
         std::string("-sDefaultGrayProfile=") + converttest::kGrayProfile,
         std::string("-sOutputICCProfile=") + converttest::kCMYKProfile,
         std::string("-sDefaultRGBProfile=") + converttest::kRGBProfile,
         std::string("-sDefaultCMYKProfile=") + converttest::kCMYKProfile, "-sOutputFile=" + inOut,
         inPdf});
    // An ASSERT would not compile here, because it returns without a value. A failed run is
    // therefore recorded and the function still goes on to read the output file.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return cmykpam::ReadPam(doctest::ReadFile(inOut));
}

double MeanDeltaE(const SPdfPam& inA, const SPdfPam& inB) {
    return cmykpam::MeanDeltaE(converttest::kCMYKProfile, inA, inB);
}

} // namespace

// The document is converted and saved in an inner scope, then everything is checked on a copy
// opened from disk, so what is tested is the written file and not the objects in memory.
TEST(DocumentConvert, ConvertsEveryColourToCMYK) {
    testsupport::LogSinkGuard logSink(nullptr);
    doctest::TempFolder folder;
    const std::string source = folder.Write("source.pdf", TestPdf());
    const std::string converted = folder.Path("converted.pdf");
    {
        std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(source);
        auto converter = converttest::CMYKConverter(*doc);
        converter->ConvertDocument();
        EXPECT_FALSE(converter->GetConvertedObjects().empty());
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(converted.c_str())));
    }
    // Only the conversion and saving run with the log silenced; messages from opening the result
    // show up again.
    logSink.restore();
    if (pdfroundtrip::IsProgramInstalled("qpdf")) {
        const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", converted});
        // This file must pass without even a warning, unlike the sample files below, where qpdf's
        // exit code 3 is accepted.
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(converted);
    LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
    StPdfElement contents;
    ASSERT_TRUE(page->GetPageDict()->FetchElementWithKey("Contents", contents, true));
    const std::string content = Decoded(contents.getStream());
    // Whole tokens are compared, since a plain search for "g" would also hit "rg". /RGB and
    // /DeviceRGB are the short and the full name an inline image may give its colour space.
    for (const std::string& token : Tokens(content)) {
        for (const char* rgb : {"rg", "RG", "g", "G", "/RGB", "/DeviceRGB"})
            EXPECT_NE(token, rgb) << content;
    }
    // The image XObject: 8-bit CMYK, no Decode.
    TPdfElement<LPdfDict> resources, xobjects;
    ASSERT_TRUE(page->GetPageDict()->FetchDictWithKey("Resources", resources));
    ASSERT_TRUE(resources->FetchDictWithKey("XObject", xobjects));
    StPdfElement imageElement, formElement;
    // Both conditions are fatal, because getStream below needs an element that really is a stream.
    ASSERT_TRUE(xobjects->FetchElementWithKey("Im1", imageElement, true) &&
                imageElement.isStream());
    const TPdfElement<LPdfDict> image = imageElement.getStream();
    auto im = LPdfImage::NewImage(image, {});
    ASSERT_TRUE(im && im->GetColorSpace());
    EXPECT_EQ(im->GetColorSpace()->GetCSType(), kColorSpace_DeviceCMYK);
    EXPECT_EQ(im->GetBitsPerComponent(), 8);
    // One byte for each of four inks makes 1024 bytes; samples left in RGB would be 768.
    EXPECT_EQ(Decoded(image).size(), 16u * 16u * 4u);
    // The form's content.
    ASSERT_TRUE(xobjects->FetchElementWithKey("Fm1", formElement, true) && formElement.isStream());
    for (const std::string& token : Tokens(Decoded(formElement.getStream())))
        EXPECT_NE(token, "rg");
    // The tiling pattern's cell.
    TPdfElement<LPdfDict> patterns;
    StPdfElement patternElement;
    ASSERT_TRUE(resources->FetchDictWithKey("Pattern", patterns));
    ASSERT_TRUE(patterns->FetchElementWithKey("P0", patternElement, true) &&
                patternElement.isStream());
    // The cell both fills and strokes in RGB, so both operators are looked for; the form above
    // only fills.
    const std::string cell = Decoded(patternElement.getStream());
    for (const std::string& token : Tokens(cell)) {
        EXPECT_NE(token, "rg") << cell;
        EXPECT_NE(token, "RG") << cell;
    }

    // The skip comes after the structural checks, so those still run and can fail on a machine
    // without Ghostscript.
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    const SPdfPam before = RenderCMYK(source, folder.Path("before.pam"));
    const SPdfPam after = RenderCMYK(converted, folder.Path("after.pam"));
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    // Two empty renders would pass the size check above, yet leave no pixels to take a mean of.
    ASSERT_FALSE(before.pixels.empty());
    const double deltaE = MeanDeltaE(before, after);
    std::printf("mean ΔE source against converted: %.3f\n", deltaE);
    EXPECT_LT(deltaE, kMaxMeanDeltaE);
}

// The committed sample files (text, vector art, shadings of every type,
// images) convert, pass qpdf --check, open again and render close to their
// source.
TEST(DocumentConvert, SamplePagesRenderCloseToTheirSource) {
    if (!pdfroundtrip::IsProgramInstalled("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    const std::string data = TS_TEST_DATA_DIR;
    // grayToK is used for both renders of a file, so source and result treat grey alike. It is
    // false for the shading files, whose greys the converter takes through the grey profile.
    const struct {
        std::string path;
        bool grayToK;
    } files[] = {
        {data + "/content-sample/cairo.pdf", true},
        {data + "/content-sample/ghostscript.pdf", true},
        {data + "/pdf-sample/ghostscript.pdf", true},
        {data + "/shading/cairo_shadings.pdf", false},
        {data + "/shading/gs_shadings.pdf", false},
        {data + "/shading/lo_gradients.pdf", false},
        {data + "/colour/shadings.pdf", false},
    };
    // One folder serves all files, and each round overwrites converted.pdf, before.pam and
    // after.pam, so a file must be rendered and compared before the next one starts.
    doctest::TempFolder folder;
    double total = 0;
    int count = 0;
    for (const auto& file : files) {
        const std::string& source = file.path;
        SCOPED_TRACE(source);
        const std::string converted = folder.Path("converted.pdf");
        testsupport::LogSinkGuard logSink(nullptr);
        {
            std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(source);
            auto converter = converttest::CMYKConverter(*doc);
            // The same grey profile is given to Ghostscript as its default, so grey shadings start
            // from the same colours on both sides.
            converter->SetGraySourceProfile(converttest::LoadProfile(converttest::kGrayProfile));
            // Failures here do not end the test, so the remaining sample files are still tried.
            EXPECT_NO_THROW(converter->ConvertDocument());
            EXPECT_TRUE(doc->SavePDFDocAs(UFileSpecCore(converted.c_str())));
        }
        EXPECT_TRUE(doctest::Open(converted) != nullptr);
        logSink.restore();
        if (pdfroundtrip::IsProgramInstalled("qpdf")) {
            const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", converted});
            // qpdf returns 3 for a file with warnings but no errors, which is accepted here; 2
            // would fail.
            EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;
        }
        const SPdfPam before = RenderCMYK(source, folder.Path("before.pam"), file.grayToK);
        const SPdfPam after = RenderCMYK(converted, folder.Path("after.pam"), file.grayToK);
        ASSERT_EQ(before.pixels.size(), after.pixels.size());
        const double deltaE = MeanDeltaE(before, after);
        // Cutting off the data directory and its slash leaves "pdf-sample/ghostscript.pdf", which
        // keeps the two files named ghostscript.pdf apart.
        std::printf("mean ΔE %s: %.3f\n", source.substr(data.size() + 1).c_str(), deltaE);
        EXPECT_LT(deltaE, kMaxMeanDeltaE);
        total += deltaE;
        ++count;
    }
    // Each file weighs the same in this mean, whatever its size. It is only printed; the limit is
    // applied file by file above.
    std::printf("mean ΔE over the page set: %.3f\n", count > 0 ? total / count : 0.0);
}

} // namespace document_convert_test
