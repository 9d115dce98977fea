// Colour-space rewrites before rendering: process names for DeviceN spaces
// and spot suppression in CMYK renders, on resources that refer to
// themselves through a form.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/ColourSpaceRewrite.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "render_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace APDFLAPI;
using adaptertest::BuildPdf;
using adaptertest::Scratch;
using adaptertest::Stream;

namespace {

// Left half: a spot colour; lower right quarter: registration (All); a
// DeviceN space with four trailing None colourants; the resources reach
// themselves again through a form.
std::string RewritePdf() {
    const std::string content = "/CS0 cs 1 scn 0 0 50 100 re f /CS1 cs 1 scn 50 0 50 50 re f";
    return BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R /Contents 5 0 R >>",
        "<< /ColorSpace << /CS0 [/Separation /SpotRed /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] "
        "/CS1 [/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [1 1 1 1] /N 1 >>] "
        "/CS2 [/DeviceN [/Spot /None /None /None /None] /DeviceCMYK 7 0 R] "
        "/CS3 [/DeviceN [/Cyan /Spot] /DeviceCMYK 7 0 R] >> "
        "/XObject << /Fm0 6 0 R >> >>",
        Stream("", content),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 4 0 R", "0 0 m"),
        Stream("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop }"),
    });
}

std::vector<std::string> Names(LPdfPDFDoc* inDoc, const char* inSpace) {
    TPdfElement<LPdfDict> resources, spaces;
    TPdfElement<LPdfArray> space, names;
    std::vector<std::string> out;
    LPdfPage* page = inDoc->GetCatalog()->GetPageAt(0);
    if (!page->GetPageDict()->FetchDictWithKey("Resources", resources) ||
        !resources->FetchDictWithKey("ColorSpace", spaces) ||
        !spaces->FetchArrayWithKey(inSpace, space) || !space->FetchArrayAt(1, names))
        return out;
    for (int64_t i = 0; i < names->GetCount(); ++i) {
        std::string name;
        names->FetchNameAt(i, name);
        out.push_back(name);
    }
    return out;
}

} // namespace

TEST(AdapterColourRewrite, ProcessNamesAndSpotSuppression) {
    Scratch scratch;
    scratch.write("rewrite.pdf", RewritePdf());
    apdfl::document doc(scratch.file("rewrite.pdf").c_str(), "");
    ASSERT_TRUE(doc.isOpen());
    EXPECT_TRUE(PrepareColorSpacesForRender(doc.get(), 0));
    EXPECT_EQ(Names(doc.get(), "CS2"),
              (std::vector<std::string>{"Spot", "Cyan", "Magenta", "Yellow", "Black"}));
    EXPECT_EQ(Names(doc.get(), "CS3"), (std::vector<std::string>{"Cyan", "Spot"}));
    EXPECT_FALSE(PrepareColorSpacesForRender(doc.get(), 0)); // nothing left to do
    EXPECT_TRUE(SuppressSpotColours(doc.get()));
    EXPECT_EQ(Names(doc.get(), "CS3"), (std::vector<std::string>{"Cyan", "None"}));
    EXPECT_EQ(Names(doc.get(), "CS2"),
              (std::vector<std::string>{"None", "Cyan", "Magenta", "Yellow", "Black"}));

    EXPECT_TRUE(IsProcessColorantName("None"));
    EXPECT_FALSE(IsProcessColorantName("All"));
    EXPECT_FALSE(IsProcessColorantName("cyan"));
}

// In a CMYK render the spot leaves no ink; registration marks every plate.
TEST(AdapterColourRewrite, CMYKRenderDropsSpotsKeepsRegistration) {
    Scratch scratch;
    scratch.write("rewrite.pdf", RewritePdf());
    PageBoxRecord box;
    CMYKImagePtr image;
    {
        // One render context at a time: each holds the working-profile lock.
        PDFLRenderer renderer(scratch.file("rewrite.pdf").c_str(), "", {}, {}, {}, {});
        image = renderer.pageAsCMYK(0, RenderSize{72, -1.0}, false, box);
        ASSERT_TRUE(image) << renderer.lastError();
    }
    ASSERT_EQ(image->width, 100);
    const uint8_t* spot = image->row(50) + 25 * 4;         // left half
    const uint8_t* registration = image->row(75) + 75 * 4; // lower right
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(spot[c], 0) << c;
        EXPECT_EQ(registration[c], 255) << c;
    }
    // The caller's file is unchanged: its separations still carry the spot.
    Separations plates;
    PDFLRenderer(scratch.file("rewrite.pdf").c_str(), "", {}, {}, {}, {})
        .separations(0, RenderSize{72, -1.0}, box, plates);
    EXPECT_TRUE(plates.count("SpotRed"));
    EXPECT_TRUE(plates.count("Black"));
}

// Spot spaces whose alternate or Range a hostile file has broken are left as
// they are: the rewrite must neither trust an ICC /N of millions (it once
// built a Range of that many zeros) nor rewrite a Range of any length.
TEST(AdapterColourRewrite, BrokenSpotSpacesAreLeftAsTheyAre) {
    struct Case {
        const char* name;
        std::string space;
        bool rewritten;
    };
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    std::string longRange = "<< /FunctionType 2 /Domain [0 1] /Range [";
    for (int i = 0; i < 66; ++i)
        longRange += "0 1 ";
    longRange += "] /C0 [0] /C1 [1] /N 1 >>";
    const Case cases[] = {
        {"huge N", "[/Separation /Spot [/ICCBased 6 0 R] " + fn + "]", false},
        {"no N", "[/Separation /Spot [/ICCBased 7 0 R] " + fn + "]", false},
        {"grey N", "[/Separation /Spot [/ICCBased 8 0 R] " + fn + "]", true},
        {"long Range", "[/Separation /Spot /DeviceGray " + longRange + "]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("broken.pdf",
                      BuildPdf({
                          "<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R "
                          "/Contents 5 0 R >>",
                          "<< /ColorSpace << /CS0 " + c.space + " >> >>",
                          Stream("", "/CS0 cs 1 scn 0 0 10 10 re f"),
                          Stream("/N 4000000", "not a profile"),
                          Stream("", "not a profile"),
                          Stream("/N 1", "not a profile"),
                      }));
        apdfl::document doc(scratch.file("broken.pdf").c_str(), "");
        ASSERT_TRUE(doc.isOpen());
        EXPECT_EQ(SuppressSpotColours(doc.get()), c.rewritten);
    }
}
