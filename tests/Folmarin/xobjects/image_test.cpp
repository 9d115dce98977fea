// Image XObjects and inline images: the dictionary with full and
// abbreviated keys, every colour family and depth, Decode arrays, masks,
// SMask with Matte, JPEG 2000 without ColorSpace, JBIG2, sizes against the
// data present, the zero-sample answer per family, colour-space
// replacement, and the factory's kinds.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMGraphicState.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "filter_bytes.h"
#include "xobject_fixture.h"

#include <gtest/gtest.h>

using namespace xobjtest;

namespace {

// Builds the source of an image XObject; the data goes in as given, so a test can make it shorter
// than the entries call for.
std::string Image(const std::string& inEntries, const std::string& inData) {
    return Stream("/Type /XObject /Subtype /Image " + inEntries, inData);
}

// The decoded rows of an image, Decode applied.
std::string Samples(LPdfImage& ioImage) {
    std::string out;
    // The rows may come in several batches, so each one is appended. The callback returns true to
    // ask for more, and the batch's byte count is its row count times the row length.
    ioImage.ReadSampleRows(true, [&](uint8_t* inRows, int64_t inCount) {
        out.append(reinterpret_cast<const char*>(inRows), size_t(inCount * ioImage.GetRowBytes()));
        return true;
    });
    return out;
}

// Returns the text of the first thing ValidateImage objects to, or an empty string for an image
// that passes.
std::string Problem(LPdfImage& ioImage) {
    std::string problem;
    ioImage.ValidateImage(problem);
    return problem;
}

} // namespace

TEST(Image, EveryFamilyAndDepthIsValidated) {
    struct Case {
        const char* entries;
        std::string data;
        const char* family;
        int64_t components;
    };
    // The data of each case has just the bytes its entries need. Rows are padded to whole bytes:
    // two RGB pixels of 4 bits are 24 bits or 3 bytes, and a mask 9 pixels wide takes 2.
    const std::vector<Case> cases = {
        {"/Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", "\xA5", "DeviceGray", 1},
        {"/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray", "\x1B", "DeviceGray", 1},
        {"/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceRGB", "abc", "DeviceRGB", 3},
        {"/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", "abcdefgh", "DeviceCMYK",
         4},
        {"/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB", "abcdef", "DeviceRGB",
         3},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] "
         ">>]",
         "abc", "Lab", 3},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 "
         "00FF00>]",
         std::string("\0\1", 2), "Indexed", 1},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceCMYK"
         " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]",
         "a", "Separation", 1},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceCMYK 4 0 R]",
         "ab", "DeviceN", 2},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R]", "abc", "ICCBased",
         3},
        {"/Width 9 /Height 1 /ImageMask true", "ab", "none", 1},
    };
    for (const Case& c : cases) {
        // The image is object 3. Object 4 is the tint function of the DeviceN case, with two
        // inputs and four outputs, and object 5 the three-component stream of the ICCBased case;
        // the other cases do not refer to them.
        XDoc x(WithTree({Image(c.entries, c.data),
                         Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                "{pop pop 0 0 0 1}"),
                         Stream("/N 3 /Alternate /DeviceRGB", "")}));
        std::shared_ptr<LPdfImage> image;
        const Failure failure = FailureOf([&] { image = x.Image(3); });
        // Has to stop the test on failure, since image would then still be empty and is
        // dereferenced below.
        ASSERT_EQ(failure.text, "") << c.entries;
        // An image mask has no colour space, so its pointer is empty and the case says "none".
        EXPECT_EQ(image->GetColorSpace() ? PdfColorFamilyName(image->GetColorSpace()->GetCSType())
                                         : "none",
                  std::string(c.family));
        EXPECT_EQ(image->GetComponentCount(), c.components) << c.entries;
        EXPECT_EQ(Problem(*image), "") << c.entries;
        // Samples joins the rows actually delivered, so equal sizes mean that no row is missing
        // and none is cut short.
        EXPECT_EQ(int64_t(Samples(*image).size()), image->GetImageBytes()) << c.entries;
    }
}

TEST(Image, InlineAbbreviationsReadLikeFullKeys) {
    XDoc x(WithTree({"<< /Resources << >> >>"}));
    FM::PDFCommandStream commands;
    FM::ContentStreamReader reader(std::vector<std::string_view>{
        "BI /W 2 /H 1 /BPC 8 /CS /RGB /D [1 0 1 0 1 0] /I true ID abcdef EI "
        "BI /W 8 /H 1 /IM true ID \x0F EI"});
    FM::readCommandStream(reader, nullptr, commands);
    FM::GraphicState state;
    state.PushResources(x.Resources(3));
    auto it = commands.begin();
    // The image is the first operand of its command: dictionary and data travel together through
    // the command stream.
    std::shared_ptr<LPdfImage> image = state.CreateInlineImage(it.GetOperand(0));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsInlineImage());
    EXPECT_EQ(image->GetSubtype(), "Inline Image");
    EXPECT_EQ(image->GetKind(), LPdfXObject::kKindImage);
    EXPECT_EQ(image->GetWidth(), 2);
    EXPECT_EQ(image->GetBitsPerComponent(), 8);
    EXPECT_TRUE(image->GetInterpolate());
    // Two values for each of the three RGB components, so the array is kept and not dropped as an
    // identity.
    EXPECT_EQ(image->GetDecode().size(), 6u);
    // Decode [1 0] turns a sample v into 255 - v: "a" is 0x61 or 97, and 158 is 0x9E. The
    // following letters count down from there to 0x99.
    EXPECT_EQ(Samples(*image), std::string("\x9E\x9D\x9C\x9B\x9A\x99"));
    ++it;
    image = state.CreateInlineImage(it.GetOperand(0));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsImageMask());
    // The second image has no BPC entry; being a mask, it has one bit per sample.
    EXPECT_EQ(image->GetBitsPerComponent(), 1);

    // An image XObject is not read with the abbreviations.
    XDoc y(WithTree({Image("/W 2 /H 1 /BPC 8 /CS /G", "ab")}));
    const Failure failure = FailureOf([&] { y.Image(3); });
    EXPECT_EQ(failure.code, kPdfErrAssert);
    EXPECT_NE(failure.text.find("\"Width\""), std::string::npos);
}

// An inline image's data decodes to what the image can use and a little
// more, however far it inflates: the abbreviated keys and colour-space
// names, Indexed (one component) and image masks (one component of one
// bit) count as the full ones do, and so does a space named in the
// resources.
TEST(Image, InlineImageDataDecodesToWhatTheImageCanUse) {
    struct Case {
        const char* entries;
        // The bytes of the full image with rows rounded up: a 9 by 9 mask takes 2 bytes a row, so
        // 18, and 3 by 5 pixels of three 4-bit components take 36 bits or 5 bytes a row, so 25.
        int64_t needed;
    };
    const std::vector<Case> cases = {
        {"/W 16 /H 16 /BPC 8 /CS /G /F /Fl", 256},
        {"/W 4 /H 4 /BPC 8 /CS /RGB /F /FlateDecode", 48},
        {"/W 4 /H 2 /BPC 16 /CS /CMYK /F [/Fl]", 64},
        {"/W 9 /H 9 /IM true /F /Fl", 18},
        {"/W 10 /H 10 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] /F /Fl", 100},
        {"/W 3 /H 5 /BPC 4 /CS /Cs1 /F /Fl", 25},
        {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode", 4},
    };
    // 4 MiB of zeros deflate to little data, yet exceed the largest size in the table by far, so
    // an unbounded decode cannot pass the upper limit below.
    constexpr size_t kInflated = size_t(4) << 20;
    const std::string data = testsupport::Deflate(std::string(kInflated, '\0'));
    XDoc x(WithTree({"<< /ColorSpace << /Cs1 [/ICCBased 4 0 R] >> >>",
                     Stream("/N 3 /Alternate /DeviceRGB", "")}));
    const std::shared_ptr<LPdfResources> resources = x.Resources(3);
    // The image of "BI entries ID data EI" and its stream.
    auto imageOf = [&](const std::string& inEntries, std::shared_ptr<LPdfPDFStream>& outStream) {
        const std::string content = "BI " + inEntries + " ID " + data + "\nEI\n";
        FM::PDFCommandStream commands;
        FM::ContentStreamReader reader(std::vector<std::string_view>{content});
        // The resources go to the reader as well as to the state. Without them Cs1 would be an
        // unknown name, and its three components could not be counted.
        FM::readCommandStream(reader, resources, commands);
        FM::GraphicState state;
        state.PushResources(resources);
        std::shared_ptr<LPdfImage> image = state.CreateInlineImage(commands.begin().GetOperand(0));
        // The stream pointer stays empty when no image is made, so callers check both results.
        if (image)
            image->GetElement()->GetStreamPtr(outStream);
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::shared_ptr<LPdfPDFStream> stream;
        std::shared_ptr<LPdfImage> image = imageOf(c.entries, stream);
        ASSERT_TRUE(image);
        ASSERT_TRUE(stream);
        EXPECT_EQ(image->GetImageBytes(), c.needed);
        const int64_t decoded = stream->GetSize();
        EXPECT_GE(decoded, c.needed);
        // The allowance above the needed size is 64 KiB, still far below the 4 MiB the data would
        // inflate to.
        EXPECT_LE(decoded, c.needed + 65536);
        EXPECT_EQ(Problem(*image), "");
        EXPECT_EQ(Samples(*image), std::string(size_t(c.needed), '\0'));
    }

    // A size beyond 64 bits is no bound (and does not wrap into a small
    // one): the document's cap on decoded data stays.
    std::shared_ptr<LPdfPDFStream> stream;
    // Width times height is close to 2 to the 62nd, and eight bytes a pixel bring it near 2 to the
    // 65th, more than a 64-bit integer holds.
    ASSERT_TRUE(imageOf("/W 2147483647 /H 2147483647 /BPC 16 /CS /CMYK /F /Fl", stream));
    ASSERT_TRUE(stream);
    // All 4194304 bytes are decoded, which a small bound left over from a wrapped product would
    // have prevented.
    EXPECT_EQ(stream->GetSize(), int64_t(kInflated));
}

TEST(Image, MissingBitsPerComponent) {
    // A mask can do without BitsPerComponent, as it is one bit by definition. A grey image cannot,
    // and it fails when it is made, before any validation.
    XDoc x(WithTree({Image("/Width 8 /Height 1 /ImageMask true", "a"),
                     Image("/Width 8 /Height 1 /ColorSpace /DeviceGray", "a")}));
    EXPECT_EQ(FailureOf([&] { x.Image(3); }).code, 0);
    EXPECT_EQ(FailureOf([&] { x.Image(4); }).text, "!( mImageMask )");
}

TEST(Image, DecodeArraysPerDepthAndFamily) {
    struct Case {
        int width;
        const char* entries;
        std::string data;
        std::string expected;
        // The number of Decode values the image keeps, two for each component, or 0 where the
        // array was recognised as the identity and dropped.
        size_t decodeSize;
    };
    // Inversion works on whole samples, not bytes: 16-bit 0001 becomes 65535 - 1, FFFE. At one
    // bit, two CMYK pixels fill a byte and A0 gives 5F. For the range [0 1000] the sample 2 maps
    // to 2 / 255 * 1000, about 7.8, which is above 1 and is held at FF; with -1000 it is held at
    // 0.
    const std::vector<Case> cases = {
        // The identity is dropped.
        {1, "/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [0 1 0 1 0 1 0 1]", "abcd", "abcd",
         0},
        // Inverted at 8, 4, 2 and 1 bits, and at 16 bits big-endian.
        {1, "/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]",
         std::string("\0\1\x80\xFF", 4), std::string("\xFF\xFE\x7F\x00", 4), 8},
        {1, "/BitsPerComponent 4 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]",
         std::string("\x0F\x1E", 2), "\xF0\xE1", 8},
        {1, "/BitsPerComponent 2 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", "\x1B", "\xE4",
         8},
        {2, "/BitsPerComponent 1 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", "\xA0", "\x5F",
         8},
        {1, "/BitsPerComponent 16 /ColorSpace /DeviceGray /Decode [1 0]",
         std::string("\x00\x01", 2), "\xFF\xFE", 2},
        // Indexed: [255 0] turns index v into 255 - v; [0 255] keeps it.
        {1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 255 <00>] /Decode [255 0]",
         "\x05", "\xFA", 2},
        {1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 255 <00>] /Decode [0 255]",
         "\x05", "\x05", 2},
        // Lab with the default ranges keeps its samples.
        {1,
         "/BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]"
         " /Decode [0 100 -128 127 -128 127]",
         "\x10\x80\xF0", "\x10\x80\xF0", 6},
        // A Decode array far outside the range saturates instead of wrapping.
        {1, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0 1000]", "\x02", "\xFF", 2},
        {1, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0 -1000]", "\x02",
         std::string(1, '\0'), 2},
    };
    for (const Case& c : cases) {
        XDoc x(WithTree(
            {Image("/Width " + std::to_string(c.width) + " /Height 1 " + c.entries, c.data)}));
        auto image = x.Image(3);
        EXPECT_EQ(image->GetDecode().size(), c.decodeSize) << c.entries;
        EXPECT_EQ(Samples(*image), c.expected) << c.entries;
    }
}

TEST(Image, MasksSoftMasksAndTheirChecks) {
    // The images are objects 3 to 8. Object 5 serves as the soft mask of 3, 6 and 8, and its Matte
    // has three values.
    XDoc x(WithTree({
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 1 0 1 0 1]"
              " /SMask 5 0 R",
              "abc"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 1]", "abc"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0]", "a"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 5 0 R", "abc"),
        Image("/Width 8 /Height 1 /ImageMask true /BitsPerComponent 2 /ColorSpace /DeviceGray",
              "ab"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 5 0 R", "a"),
    }));
    auto image = x.Image(3);
    EXPECT_TRUE(image->GetMask().isArray());
    EXPECT_FALSE(image->GetSMask().IsEmpty());
    // A colour-key mask needs a lowest and a highest value per component, six for RGB. Object 4
    // has two and is reported by ValidateImage, though the image itself can be made.
    EXPECT_EQ(Problem(*image), "");
    EXPECT_EQ(Problem(*x.Image(4)), "Invalid colour-key Mask (2 values for 3 components)");
    // The Matte is counted against the image that uses the soft mask, not against the mask's own
    // grey space. Three values fit the RGB image here and do not fit the grey one in object 8.
    EXPECT_EQ(Problem(*x.Image(6)), "");
    EXPECT_EQ(Problem(*x.Image(8)), "Invalid SMask Matte (3 values for 1 components)");
    // An image mask with a colour space and 2 bits is reported.
    elemtest::LogCapture quiet;
    // This combination already fails while the image is being made, so there is nothing to call
    // ValidateImage on.
    EXPECT_NE(FailureOf([&] { x.Image(7); }).code, 0);
}

TEST(Image, SizesAreCheckedAgainstTheDataPresent) {
    // Objects 3 to 9 in this order; making each of them succeeds, and the problem shows up in
    // ValidateImage.
    XDoc x(WithTree({
        Image("/Width 2147483647 /Height 2147483647 /BitsPerComponent 16 /ColorSpace /DeviceCMYK",
              "ab"),
        Image("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcdefgh"),
        Image("/Width 0 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", ""),
        Image("/Width 1 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray", "a"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
              "a"),
        Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /Pattern", "a"),
        Image("/Width 2147483647 /Height 1000 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ab"),
    }));
    // Beyond 64 bits: refused without arithmetic overflow.
    auto huge = x.Image(3);
    // The answer -1 means that the size does not fit into 64 bits; callers must not use it as a
    // byte count.
    EXPECT_EQ(huge->GetImageBytes(), -1);
    EXPECT_EQ(Problem(*huge), "Image too large");
    // 2147483647 bytes times 1000 rows does fit into 64 bits, so this image gets past the size
    // check and is refused for its data, which has 2 bytes.
    auto wide = x.Image(9);
    EXPECT_EQ(Problem(*wide), "Image data too short (2 of 2147483647000 bytes)");
    EXPECT_EQ(Samples(*wide), ""); // no row is present: nothing is read or allocated
    auto shortImage = x.Image(4);
    // Four rows of 4 bytes are needed and two are present. Validation reports this, but reading
    // still delivers the two complete rows.
    EXPECT_EQ(Problem(*shortImage), "Image data too short (8 of 16 bytes)");
    EXPECT_EQ(Samples(*shortImage), "abcdefgh"); // the rows present
    EXPECT_EQ(Problem(*x.Image(5)), "Invalid image size (0 x 4)");
    EXPECT_EQ(Problem(*x.Image(6)), "Invalid bits per component (3)");
    auto jbig2 = x.Image(7);
    EXPECT_TRUE(jbig2->IsJBIG2());
    EXPECT_EQ(Problem(*jbig2), "JBIG2 image data cannot be decoded");
    // Data that cannot be decoded answers -1, which differs from an image that merely has no
    // complete row. The callback is there because the call needs one.
    EXPECT_EQ(jbig2->ReadSampleRows(true, [](uint8_t*, int64_t) { return true; }), -1);
    // Samples that cannot be read are not known to be zero, so the answer is false.
    EXPECT_FALSE(jbig2->AreAllSamplesZero());
    EXPECT_EQ(Problem(*x.Image(8)), "Invalid image colour space (Pattern)");
}

// Zero is full black in grey and RGB but no colorant at all in CMYK and Separation. So HasNoInk
// needs both zero samples and a space in which zero stands for bare paper.
TEST(Image, ZeroSamplesMeanNoInkOnlyInSubtractiveSpaces) {
    struct Case {
        const char* space;
        std::string data;
        bool allZero;
        bool noInk;
        // Has a default so that just the case with missing rows needs to give it.
        int height = 1;
    };
    const std::string zeros(4, '\0');
    // For Indexed the sample is a palette position, so the base space of entry 0 decides: zero in
    // DeviceRGB is black, zero in DeviceCMYK is no ink. In the last case three of the four bytes
    // of the one row are there, which does not make a row.
    const std::vector<Case> cases = {
        {"/DeviceGray", zeros.substr(0, 1), true, false}, // black
        {"/DeviceRGB", zeros.substr(0, 3), true, false},  // black
        {"/DeviceCMYK", zeros, true, true},
        {"/DeviceCMYK", std::string("\0\0\1\0", 4), false, false},
        {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0]"
         " /C1 [0 0 0 1] /N 1 >>]",
         zeros.substr(0, 1), true, true},
        {"[/Indexed /DeviceRGB 0 <000000>]", zeros.substr(0, 1), true, false},
        {"[/Indexed /DeviceCMYK 0 <00000000>]", zeros.substr(0, 1), true, true},
        // Rows missing from the data are not known to be zero: one row of
        // three is present, or none.
        {"/DeviceCMYK", zeros, false, false, 3},
        {"/DeviceCMYK", zeros.substr(0, 3), false, false},
    };
    for (const Case& c : cases) {
        XDoc x(WithTree({Image("/Width 1 /Height " + std::to_string(c.height) +
                                   " /BitsPerComponent 8 /ColorSpace " + c.space,
                               c.data)}));
        auto image = x.Image(3);
        EXPECT_EQ(image->AreAllSamplesZero(), c.allZero) << c.space;
        EXPECT_EQ(image->HasNoInk(), c.noInk) << c.space;
    }
}

TEST(Image, JpegTwoThousandWithoutColorSpaceTakesTheDecodersFamily) {
    std::vector<uint8_t> coded;
    // The explicit length is needed, because the string would otherwise end at the first zero
    // byte. Twelve bytes are four pixels of three components.
    const std::string samples("\xFF\0\0\0\xFF\0\0\0\xFF\x10\x20\x30", 12);
    ASSERT_TRUE(UPdfJPXFilterHelpers::Encode(reinterpret_cast<const uint8_t*>(samples.data()),
                                             samples.size(), 2, 2, 3, 8,
                                             UPdfJPXFilterHelpers::kFamilyDeviceRGB, {}, coded));
    // The dictionary has neither ColorSpace nor BitsPerComponent, so both must come from the coded
    // data. Object 4 is an empty resource dictionary.
    XDoc x(WithTree(
        {Image("/Width 2 /Height 2 /Filter /JPXDecode", std::string(coded.begin(), coded.end())),
         "<< >>"}));
    // The second argument is the stack of resources in which the decoder's space can be named;
    // even an empty dictionary is enough for a device space.
    auto image = x.Image(3, {x.Resources(4)});
    EXPECT_TRUE(image->IsJPX());
    EXPECT_EQ(image->GetBitsPerComponent(), 8);
    ASSERT_TRUE(image->GetColorSpace());
    EXPECT_EQ(image->GetColorSpace()->GetCSType(), kColorSpace_DeviceRGB);
    EXPECT_EQ(Problem(*image), "");
    // The samples come back byte for byte, so this test also relies on the encoder being lossless.
    EXPECT_EQ(Samples(*image), samples);
    // Without a resource stack to name the space in, it is reported.
    EXPECT_EQ(FailureOf([&] { x.Image(3); }).text, "JPEG2000 colour space cannot be fixed.");
    // Only this call writes the space into the dictionary. It must follow the failing construction
    // above, which needs ColorSpace to be missing.
    image->FixJPXColorSpace();
    EXPECT_EQ(x.Dict(3)->GetNameStringWithKey("ColorSpace"), "DeviceRGB");
}

TEST(Image, SetColorSpaceWritesCopiesReferencesAndNames) {
    // Object 3 is the image, 4 an ICCBased space, 5 its profile stream, and 6 the resources that
    // list object 4 under the name Cs1.
    XDoc x(WithTree({Image("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a"),
                     "[/ICCBased 5 0 R]", Stream("/N 1 /Alternate /DeviceGray", ""),
                     "<< /ColorSpace << /Cs1 4 0 R >> >>"}));
    auto resources = x.Resources(6);
    auto image = x.Image(3, {resources});
    // The space already held changes nothing.
    image->SetColorSpace(image->GetColorSpace(), resources);
    EXPECT_EQ(x.Dict(3)->GetNameStringWithKey("ColorSpace"), "DeviceGray");
    // A direct space is copied into the dictionary.
    auto rgb = LPdfColorSpace::NewColorSpace(
        StPdfElement(LPdfSimpleElement::NewName(&x.Doc(), "DeviceRGB")));
    image->SetColorSpace(rgb, resources);
    EXPECT_EQ(x.Dict(3)->GetNameStringWithKey("ColorSpace"), "DeviceRGB");
    // The image's own space changes together with the dictionary, so a reader of either sees the
    // same one.
    EXPECT_EQ(image->GetColorSpace()->GetCSType(), kColorSpace_DeviceRGB);
    // An indirect one by reference.
    auto icc = x.Doc().GetColorSpaceManager()->FetchCreateColorSpace(SPdfObjRef(4, 0));
    image->SetColorSpace(icc, resources);
    SPdfObjRef ref;
    // The entry must be a reference and not a copy of the array, so that the image goes on sharing
    // object 4 with its other users.
    EXPECT_TRUE(x.Dict(3)->FetchRefWithKey("ColorSpace", ref));
    EXPECT_EQ(ref, SPdfObjRef(4, 0));

    // On an inline image, an indirect space goes in as its resource name.
    FM::PDFCommandStream commands;
    FM::ContentStreamReader reader(
        std::vector<std::string_view>{"BI /W 1 /H 1 /BPC 8 /CS /G ID a EI"});
    FM::readCommandStream(reader, nullptr, commands);
    FM::GraphicState state;
    state.PushResources(resources);
    auto inlineImage = state.CreateInlineImage(commands.begin().GetOperand(0));
    ASSERT_TRUE(inlineImage);
    // An inline image's dictionary cannot hold an indirect reference. The space is therefore
    // searched for in the given resources, where object 4 is found as Cs1; a space not listed
    // there would have no name to write.
    inlineImage->SetColorSpace(icc, resources);
    // The name replaces the value under the abbreviated key the image already had. A second entry
    // under the full key would leave two colour spaces in one dictionary.
    EXPECT_EQ(inlineImage->GetElement()->GetNameStringWithKey("CS"), "Cs1");
    EXPECT_FALSE(inlineImage->GetElement()->HasKey("ColorSpace"));
    // This image has no Decode array to begin with, so the call also shows that removing a missing
    // one is no failure.
    inlineImage->RemoveDecode();
    EXPECT_TRUE(inlineImage->GetDecode().empty());
}

TEST(XObject, TheFactoryPicksTheKind) {
    struct Case {
        const char* entries;
        uint32_t kind;
        const char* subtype;
    };
    // Subtype2 /PS turns a form into a PostScript XObject, while GetSubtype goes on reporting
    // "Form". An unknown subtype is no failure either: it gets the kind for others and keeps its
    // name.
    const std::vector<Case> cases = {
        {"/Subtype /Form /Subtype2 /PS", LPdfXObject::kKindPostScript, "Form"},
        {"/Subtype /Form /BBox [0 0 1 1]", LPdfXObject::kKindForm, "Form"},
        {"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         LPdfXObject::kKindImage, "Image"},
        {"/Subtype /PS", LPdfXObject::kKindPostScript, "PS"},
        {"/Subtype /Foo", LPdfXObject::kKindOther, "Foo"},
    };
    for (const Case& c : cases) {
        XDoc x(WithTree({Stream(c.entries, "a")}));
        auto xobject = x.XObject(3);
        EXPECT_EQ(xobject->GetKind(), c.kind) << c.entries;
        EXPECT_EQ(xobject->GetSubtype(), c.subtype);
        // Without a converter nothing changes.
        TPdfElement<LPdfDict> dict = x.Dict(3);
        // The written form of the whole dictionary is compared before and after, which catches a
        // changed, added or removed entry alike.
        const std::string before = elemtest::Written(*dict);
        EXPECT_NO_THROW(xobject->ColorConvert(nullptr, nullptr, -1)) << c.entries;
        EXPECT_EQ(elemtest::Written(*dict), before) << c.entries;
    }
    // This stream has no Subtype, so the factory cannot choose a kind.
    XDoc x(
        WithTree({Stream("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a")}));
    // The factory lets the failed lookup through as a plain assertion. Making an image directly,
    // as below, wraps the same text in the parameter error for XObject dictionaries, so code and
    // text both depend on the way in.
    Failure failure = FailureOf([&] { x.XObject(3); });
    EXPECT_EQ(failure.code, kPdfErrAssert);
    EXPECT_EQ(failure.text, "!( FetchNameWithKey( inKey, outObj ) )");
    failure = FailureOf([&] { x.Image(3); });
    EXPECT_EQ(failure.code, kPdfErrParam);
    EXPECT_EQ(failure.text,
              "Invalid XObject Dictionary (error: !( FetchNameWithKey( inKey, outObj ) ))");
}
