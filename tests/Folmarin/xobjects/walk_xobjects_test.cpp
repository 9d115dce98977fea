// The XObject layer of pdf-walk over a two-page file that reaches images of
// several kinds (a JPEG 2000 image without ColorSpace, one with a soft
// mask, a JBIG2 image, one with short data), inline images, a form shared
// by both pages and two forms that invoke each other: each XObject is built
// once, every image is validated and decoded, and the failures are counted
// without ending the walk.
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "pdf_walk_xobjects.h"
#include "xobject_fixture.h"

#include <gtest/gtest.h>

using namespace xobjtest;

TEST(WalkXObjectLayer, BuildsWhatThePagesReachAndCountsFailures) {
    std::vector<uint8_t> coded;
    const std::string samples(12, '\x40');
    ASSERT_TRUE(UPdfJPXFilterHelpers::Encode(reinterpret_cast<const uint8_t*>(samples.data()),
                                             samples.size(), 2, 2, 3, 8,
                                             UPdfJPXFilterHelpers::kFamilyDeviceRGB, {}, coded));
    const std::string image = "/Type /XObject /Subtype /Image ";
    pagetest::PageTreeTest t({
        /*1*/ "<< /Type /Catalog /Pages 2 0 R >>",
        /*2*/ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9] >>",
        /*3*/ "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 6 0 R >>",
        /*4*/ "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /Contents 7 0 R >>",
        /*5*/
        "<< /XObject << /Jpx 8 0 R /Soft 9 0 R /Jb 11 0 R /Short 12 0 R /Fm 13 0 R /A 14 0 R >> >>",
        /*6*/
        Stream("", "/Jpx Do /Soft Do /Jb Do /Short Do /Fm Do /Missing Do "
                   "BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI BI /W 1 /H 1 /BPC 3 /CS /G ID a EI"),
        /*7*/ Stream("", "/Fm Do /A Do"),
        /*8*/
        Stream(image + "/Width 2 /Height 2 /Filter /JPXDecode",
               std::string(coded.begin(), coded.end())),
        /*9*/
        Stream(image +
                   "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 10 0 R",
               "abcdef"),
        /*10*/
        Stream(image +
                   "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0]",
               "ab"),
        /*11*/
        Stream(image + "/Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray"
                       " /Filter /JBIG2Decode",
               "\x97JB2"),
        /*12*/
        Stream(image + "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcdefgh"),
        /*13*/ Stream("/Subtype /Form /BBox [0 0 1 1]", "BI /W 1 /H 1 /IM true ID \x80 EI"),
        /*14*/
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /B 15 0 R >> >>", "/B Do"),
        /*15*/
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 14 0 R >> >>", "/A Do"),
    });
    pdfwalk::Tally tally;
    elemtest::LogCapture quiet;
    pdfwalk::WalkXObjectLayer(t.Doc(), tally);

    EXPECT_EQ(tally.seen["images built"], 4);
    EXPECT_EQ(tally.seen["soft masks built"], 1);
    EXPECT_EQ(tally.seen["inline images built"], 3);
    EXPECT_EQ(tally.seen["forms built"], 3); // the shared form once, and A and B
    EXPECT_EQ(tally.seen["xobjects met again"], 1);
    EXPECT_EQ(tally.seen["images JPX"], 1);
    // JPEG 2000 12, RGB 6, soft mask 2, short 8 of 16, inline grey 2 and mask 1.
    EXPECT_EQ(tally.seen["image decoded bytes"], 12 + 6 + 2 + 8 + 2 + 1);
    EXPECT_EQ(tally.failed["image: JBIG2 image data cannot be decoded"], 1);
    EXPECT_EQ(tally.failed["image: Image data too short"], 1);
    EXPECT_EQ(tally.failed["soft mask: Invalid SMask Matte"], 0);
    EXPECT_EQ(tally.failed["inline image: Invalid bits per component"], 1);
    EXPECT_EQ(tally.failed["form: invokes itself"], 1);
    EXPECT_EQ(tally.failed["xobject: name not in resources"], 1);
}

// A file written by Ghostscript (tests/data/xobjects/make_dct_images.sh):
// two inline images with abbreviated keys and a PNG predictor, two JPEG
// image XObjects, in RGB and CMYK; every sample is decoded.
TEST(WalkXObjectLayer, ReadsTheImagesOfAGhostscriptFile) {
    auto doc = doctest::Open(std::string(TS_TEST_DATA_DIR) + "/xobjects/ghostscript_images.pdf");
    ASSERT_TRUE(doc);
    pdfwalk::Tally tally;
    pdfwalk::WalkXObjectLayer(*doc, tally);
    EXPECT_EQ(tally.seen["images built"], 2);
    EXPECT_EQ(tally.seen["images DCT"], 2);
    EXPECT_EQ(tally.seen["inline images built"], 2);
    EXPECT_EQ(tally.seen["image colour space DeviceCMYK"], 2);
    EXPECT_EQ(tally.seen["image decoded bytes"],
              16 * 8 * 3 + 8 * 8 * 4 + 64 * 32 * 3 + 32 * 32 * 4);
    EXPECT_TRUE(tally.failed.empty());
}
