// Crop marks appended to a page's content, and fixed-point rectangles.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PageMarks.h"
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
