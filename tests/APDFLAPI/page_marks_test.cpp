// Crop marks appended to a page's content, and fixed-point rectangles.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PageMarks.h"
#include "APDFLAPI/RasterReader.h"
#include "render_fixtures.h"

#include "../Folmarin/element_fixture.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "small_limit_document.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using adaptertest::Scratch;

TEST(AdapterPageMarks, FixedRectangle) {
    const apdfl::FixedRect rect = apdfl::rectFromOriginAndSize(10, 20, 100, 50);
    EXPECT_EQ(rect.left, 10 * 65536);
    EXPECT_EQ(rect.bottom, 20 * 65536);
    EXPECT_EQ(rect.right, 110 * 65536);
    EXPECT_EQ(rect.top, 70 * 65536);
    EXPECT_EQ(apdfl::rectFromOriginAndSize(0.5, 0, 0, 0).left, 32768);
    // A hostile box saturates instead of overflowing.
    const apdfl::FixedRect huge = apdfl::rectFromOriginAndSize(-1e12, std::nan(""), 1e12, 1e300);
    EXPECT_EQ(huge.left, INT32_MIN);
    EXPECT_EQ(huge.bottom, 0);
    EXPECT_EQ(huge.right, 0);
    EXPECT_EQ(huge.top, 0); // NaN + 1e300 is NaN
}

TEST(AdapterPageMarks, CropMarksStartAtTheCornersAndPointOutward) {
    Scratch scratch;
    const std::string pdf = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(pdf.empty());
    {
        apdfl::document doc(pdf.c_str(), "");
        ASSERT_TRUE(doc.isOpen());
        LPdfPage* page = doc.get()->GetCatalog()->GetPageAt(0);
        ASSERT_TRUE(apdfl::addCropMarks(*page, apdfl::rectFromOriginAndSize(10, 20, 100, 50), 18));
        ASSERT_TRUE(doc.save(scratch.file("marked.pdf").c_str()));
    }
    apdfl::document marked(scratch.file("marked.pdf").c_str(), "");
    ASSERT_TRUE(marked.isOpen());
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*marked.get()->GetCatalog()->GetPageAt(0), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    const std::string content = text.str();
    // The page's own content comes first, inside q/Q, then the marks.
    EXPECT_EQ(content.rfind("q", 0), 0u) << content;
    for (const char* corner : {"-8 70 m\n10 70 l\n10 88 l", "128 70 m\n110 70 l\n110 88 l",
                               "128 20 m\n110 20 l\n110 2 l", "-8 20 m\n10 20 l\n10 2 l"})
        EXPECT_NE(content.find(corner), std::string::npos) << corner << "\n" << content;
}

// A Contents array of three streams whose plain concatenation would merge
// "rg" with "0" and "re" with "f": the form draws the red square.
// Resources direct and indirect: with indirect ones the form must not come to
// name itself.
TEST(AdapterPageMarks, PageAsFormKeepsStreamSeams) {
    using adaptertest::Stream;
    for (const char* resources : {"<< >>", "7 0 R"}) {
        Scratch scratch;
        scratch.write("three.pdf",
                      adaptertest::BuildPdf({
                          "<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " +
                              std::string(resources) + " /Contents [4 0 R 5 0 R 6 0 R] >>",
                          Stream("", "1 0 0 rg"),
                          Stream("", "0 0 50 50 re"),
                          Stream("", "f"),
                          "<< >>",
                      }));
        {
            apdfl::document doc(scratch.file("three.pdf").c_str(), "");
            ASSERT_TRUE(doc.isOpen());
            LPdfPage* page = doc.get()->GetCatalog()->GetPageAt(0);
            apdfl::FixedMatrix shift;
            shift.h = 25 * 65536; // drawn 25 pt to the right
            ASSERT_TRUE(apdfl::placePageAsForm(
                *page, *page, apdfl::rectFromOriginAndSize(0, 0, 100, 100), shift));
            ASSERT_TRUE(doc.save(scratch.file("form.pdf").c_str()));
        }
        const std::string png = scratch.file("form.png");
        ASSERT_TRUE(APDFLAPI::RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                        "-sDEVICE=png16m", "-r72", "-sOutputFile=" + png,
                                        scratch.file("form.pdf")},
                                       APDFLAPI::RenderLimits{})
                        .ok());
        std::string bytes;
        ASSERT_TRUE(APDFLAPI::ReadWholeFile(png.c_str(), bytes));
        APDFLAPI::ImagePtr image = APDFLAPI::ReadPNG(bytes);
        ASSERT_TRUE(image);
        const uint8_t* inside = image->row(75) + 50 * 3; // x 50, y 25 from the bottom
        const uint8_t* left = image->row(75) + 10 * 3;   // left of the shifted square
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[1], 0);
        EXPECT_EQ(left[1], 255);
    }
}

namespace {

// The pixel at (x, y from the bottom) of a 100 × 100 pt page rendered at 72 dpi.
std::array<uint8_t, 3> PixelAt(const APDFLAPI::Image& inImage, int inX, int inY) {
    const uint8_t* p = inImage.row(inImage.height - 1 - inY) + inX * 3;
    return {p[0], p[1], p[2]};
}

APDFLAPI::ImagePtr RenderAt72(const Scratch& inScratch, const std::string& inPdf) {
    const std::string png = inScratch.file("page.png");
    if (!APDFLAPI::RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                             "-sDEVICE=png16m", "-r72", "-sOutputFile=" + png, inPdf},
                            APDFLAPI::RenderLimits{})
             .ok())
        return nullptr;
    std::string bytes;
    if (!APDFLAPI::ReadWholeFile(png.c_str(), bytes))
        return nullptr;
    return APDFLAPI::ReadPNG(bytes);
}

// A 100 × 100 pt page with direct resources naming a red 1 × 1 image object,
// drawn over its lower left quarter.
std::string RedImagePage() {
    using adaptertest::Stream;
    return adaptertest::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
        "/Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        Stream("", "q 50 0 0 50 0 0 cm /Im0 Do Q"),
        Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
               "/DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
               "FF0000>"),
    });
}

} // namespace

// The header of a proof comes from a document of its own: the source page's
// resources (an image object here) are copied into the destination, which
// is saved after the source is closed and draws both contents.
TEST(AdapterPageMarks, PageOfAnotherDocumentBecomesAForm) {
    using adaptertest::Stream;
    Scratch scratch;
    scratch.write("source.pdf", RedImagePage());
    scratch.write("destination.pdf",
                  adaptertest::BuildPdf({
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R "
                      "/Contents 4 0 R >>",
                      Stream("", "0 0 1 rg 50 50 50 50 re f"),
                      "<< /XObject << /Fm1 6 0 R >> >>",
                      Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 0 50 "
                                                                                  "50 50 re f"),
                  }));
    // The destination already names a form Fm1 (unused by its content).
    apdfl::document destination(scratch.file("destination.pdf").c_str(), "");
    ASSERT_TRUE(destination.isOpen());
    {
        apdfl::document source(scratch.file("source.pdf").c_str(), "");
        ASSERT_TRUE(source.isOpen());
        ASSERT_TRUE(apdfl::placePageAsForm(*destination.get()->GetCatalog()->GetPageAt(0),
                                           *source.get()->GetCatalog()->GetPageAt(0),
                                           apdfl::rectFromOriginAndSize(0, 0, 100, 100),
                                           apdfl::FixedMatrix{}));
    }
    const std::string out = scratch.file("placed.pdf");
    ASSERT_TRUE(destination.save(out.c_str()));
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);

    APDFLAPI::ImagePtr image = RenderAt72(scratch, out);
    ASSERT_TRUE(image);
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(PixelAt(*image, 25, 25), (Rgb{255, 0, 0}));     // the source's image
    EXPECT_EQ(PixelAt(*image, 75, 75), (Rgb{0, 0, 255}));     // the destination's own content
    EXPECT_EQ(PixelAt(*image, 25, 75), (Rgb{255, 255, 255})); // Fm1 is still not drawn
}

// On one page with direct resources, the resources move into an object of
// their own that the form refers to, rather than being copied with their
// image: the saved file holds the image once.
TEST(AdapterPageMarks, PageAsFormOnItselfSharesItsResources) {
    using adaptertest::Stream;
    Scratch scratch;
    scratch.write("page.pdf", RedImagePage());
    const std::string out = scratch.file("placed.pdf");
    {
        apdfl::document doc(scratch.file("page.pdf").c_str(), "");
        ASSERT_TRUE(doc.isOpen());
        LPdfPage* page = doc.get()->GetCatalog()->GetPageAt(0);
        apdfl::FixedMatrix shift;
        shift.h = 50 * 65536;
        ASSERT_TRUE(apdfl::placePageAsForm(*page, *page,
                                           apdfl::rectFromOriginAndSize(0, 0, 100, 100), shift));
        ASSERT_TRUE(doc.save(out.c_str()));
    }
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t images = 0;
    for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos;
         at = bytes.find("/Subtype /Image", at + 1))
        ++images;
    EXPECT_EQ(images, 1u);
    APDFLAPI::ImagePtr image = RenderAt72(scratch, out);
    ASSERT_TRUE(image);
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(PixelAt(*image, 75, 25), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(*image, 25, 25), (Rgb{255, 255, 255}));
}

// A placement reads both pages' content in full before either page changes:
// when it cannot (content cut at the decoded-size limit, or none), it fails
// with the reason and both pages are as they were (their Resources, with the
// font, and Contents included).
TEST(AdapterPageMarks, PlacementThatCannotReadTheContentChangesNothing) {
    using adaptertest::Stream;
    using testsupport::SmallLimitDocument;
    const std::string cut = testsupport::Deflate(
        "BT /F1 12 Tf 10 10 Td (A) Tj ET\n" +
        std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') + "\n0 0 1 rg 0 0 9 9 re f\n");
    const std::string font = " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1"
                             " /BaseFont /Helvetica >> >> >>";
    // Page 1 (object 3) paints content 4, cut; page 2 (object 5) content 6;
    // page 3 (object 7) has none.
    const std::string pdf = adaptertest::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R" + font + " /Contents 4 0 R >>",
        Stream("/Filter /FlateDecode", cut),
        "<< /Type /Page /Parent 2 0 R" + font + " /Contents 6 0 R >>",
        Stream("", "BT /F1 12 Tf 10 10 Td (B) Tj ET"),
        "<< /Type /Page /Parent 2 0 R" + font + " >>",
    });
    const std::string cutReason = "its content cannot be read in full: object 4 left as it is: "
                                  "its decoded data passes the size limit of " +
                                  std::to_string(SmallLimitDocument::kLimit) + " bytes";
    struct Case {
        const char* what;
        int32_t destination, source;
        std::string why;
    } cases[] = {
        {"a page on itself, its content cut", 0, 0, cutReason},
        {"a page whose content was cut onto another", 1, 0, cutReason},
        {"a page onto one whose content was cut", 0, 1, cutReason},
        {"a page without content", 2, 2, "the page has no content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogSinkGuard quiet(nullptr);
        Scratch scratch;
        scratch.write("in.pdf", pdf);
        auto doc = std::make_shared<SmallLimitDocument>();
        ASSERT_TRUE(doc->OpenDoc(UFileSpecCore(scratch.file("in.pdf").c_str())));
        LPdfCatalog* catalog = doc->GetCatalog();
        const auto written = [&](int32_t inIndex) {
            return elemtest::Written(*catalog->GetPageAt(inIndex)->GetPageDict(), true);
        };
        const std::string destination = written(c.destination), source = written(c.source);
        std::string why;
        EXPECT_FALSE(apdfl::placePageAsForm(
            *catalog->GetPageAt(c.destination), *catalog->GetPageAt(c.source),
            apdfl::rectFromOriginAndSize(0, 0, 100, 100), apdfl::FixedMatrix{}, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(written(c.destination), destination);
        EXPECT_EQ(written(c.source), source);
        EXPECT_NE(source.find("/Helvetica"), std::string::npos) << source;
    }
}
