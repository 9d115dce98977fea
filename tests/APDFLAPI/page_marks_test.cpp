// Crop marks appended to a page's content, and fixed-point rectangles.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PageMarks.h"
#include "APDFLAPI/RasterReader.h"
#include "render_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <gtest/gtest.h>

#include <sstream>

using adaptertest::Scratch;

TEST(AdapterPageMarks, FixedRectangle) {
    const apdfl::FixedRect rect = apdfl::rectFromOriginAndSize(10, 20, 100, 50);
    EXPECT_EQ(rect.left, 10 * 65536);
    EXPECT_EQ(rect.bottom, 20 * 65536);
    EXPECT_EQ(rect.right, 110 * 65536);
    EXPECT_EQ(rect.top, 70 * 65536);
    EXPECT_EQ(apdfl::rectFromOriginAndSize(0.5, 0, 0, 0).left, 32768);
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
