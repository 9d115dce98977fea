// Text watermarks in renders: stamped on every page at the opacity, never
// written into the caller's file.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/Watermark.h"
#include "render_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {
// Pixels of the image that are not white.
int64_t Marked(const Image& inImage) {
    int64_t count = 0;
    for (int32_t y = 0; y < inImage.height; ++y)
        for (int32_t x = 0; x < inImage.width * inImage.channels; ++x)
            count += inImage.row(y)[x] != 255;
    return count;
}
std::string FileText(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(AdapterWatermark, TextOnEveryPageAtTheOpacity) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [400 300] >> setpagedevice\nshowpage\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    const std::string before = FileText(pdf);
    WatermarkSettings settings;
    settings.text = "PROOF";
    settings.opacity = 0.5;
    for (int32_t page = 0; page < 2; ++page) {
        PageBoxRecord box;
        RGBImagePtr plain, stamped;
        APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", page, RenderSize{72, -1.0}, {}, {},
                                               {}, {}, RenderPlain, box, plain, {});
        APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", page, RenderSize{72, -1.0}, {}, {},
                                               {}, {}, RenderPlain, box, stamped, settings);
        ASSERT_TRUE(plain && stamped);
        EXPECT_EQ(Marked(*plain), 0);
        EXPECT_GT(Marked(*stamped), 1000) << page;
        // Half opacity: black text shows as mid grey, never black.
        const auto darkest = *std::min_element(stamped->pixels.begin(), stamped->pixels.end());
        EXPECT_GT(darkest, 100);
        EXPECT_LT(darkest, 160);
        // The text's centre region is marked: the watermark is centred.
        int64_t centre = 0;
        for (int32_t y = 120; y < 180; ++y)
            for (int32_t x = 150; x < 250; ++x)
                centre += stamped->row(y)[x * 3] != 255;
        EXPECT_GT(centre, 100);
    }
    EXPECT_EQ(FileText(pdf), before);

    // The stamp sits in a "Watermark" marked-content sequence.
    apdfl::document doc(pdf.c_str(), "");
    ASSERT_TRUE(ApplyWatermark(doc.get(), settings));
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*doc.get()->GetCatalog()->GetPageAt(1), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    EXPECT_NE(text.str().find("/Watermark BMC"), std::string::npos) << text.str();
    EXPECT_FALSE(ApplyWatermark(doc.get(), WatermarkSettings{}));
}
