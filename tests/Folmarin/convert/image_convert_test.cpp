// Image colour conversion inside a document conversion to CMYK: every
// depth and family ends as 8-bit samples of the desired space with no
// Decode; JPEG re-encoding follows the JPEG mode and what JPEG can hold;
// ink limits hold on the samples; the ink-weight table and the single
// colorant of an image; damaged images fail and stay as they were.
#include "../content_render_helpers.h"
#include "../page_tree_fixture.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfImage.h"
#include "convert_fixture.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace image_convert_test {

namespace {

using contentrender::Stream;

using testsupport::AsciiHex;

std::string Fixture(const std::string& inName) {
    std::ifstream in(std::string(TS_TEST_DATA_DIR) + "/filters/" + inName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes 0, 1, 2, ... as samples.
std::string Ramp(size_t inCount, int inStep = 37) {
    std::string out;
    for (size_t i = 0; i < inCount; ++i)
        out.push_back(char(uint8_t(i * inStep)));
    return out;
}

struct SPdfImageResult {
    std::string mFilters;
    int32_t mBits = 0;
    PdfColorFamily mFamily = kColorSpace_Unknown;
    int64_t mComponents = 0;
    std::string mData;
    bool mHasDecode = false;
    bool mHasMatte = false;
    std::string mError;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
};

using ConverterSetup = std::function<void(converttest::TestConverter&)>;

// A page painting image 5 (dictionary entries inImageDict, data inData
// behind ASCIIHexDecode and inFilters), with an optional soft mask 6;
// converted to CMYK and read back.
SPdfImageResult Convert(const std::string& inImageDict, const std::string& inData,
                        const std::string& inFilters = "", const ConverterSetup& inSetup = {}) {
    doctest::TempFolder folder;
    const std::string pdf = pagetest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        " /Resources << /XObject << /Im1 5 0 R >> >> >>",
        Stream("", "q 100 0 0 100 0 0 cm /Im1 Do Q"),
        Stream("/Type /XObject /Subtype /Image " + inImageDict + " /Filter [/ASCIIHexDecode " +
                   inFilters + "]",
               AsciiHex(inData)),
        Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
               " /ColorSpace /DeviceGray /Matte [0 0 0]",
               "\x80"),
    });
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
    auto converter = converttest::CMYKConverter(*doc);
    if (inSetup)
        inSetup(*converter);
    SPdfImageResult result;
    try {
        converter->ConvertDocument();
    } catch (const std::exception& e) {
        result.mError = e.what();
    }
    const TPdfElement<LPdfDict> image = doctest::Fetch(*doc, 5).getStream();
    auto im = LPdfImage::NewImage(image, {});
    result.mBits = im->GetBitsPerComponent();
    result.mWidth = im->GetWidth();
    result.mHeight = im->GetHeight();
    if (im->GetColorSpace()) {
        result.mFamily = im->GetColorSpace()->GetCSType();
        result.mComponents = im->GetColorSpace()->GetNumComponents();
    }
    std::shared_ptr<LPdfPDFStream> stream;
    image->GetStreamPtr(stream);
    for (LPdfFilter* f = stream->GetFilters(); f != nullptr; f = f->GetNext())
        result.mFilters += (result.mFilters.empty() ? "" : " ") + f->GetFilterName(false);
    result.mData = PdfReadContentBytes({image});
    result.mHasDecode = image->HasKey("Decode");
    const TPdfElement<LPdfDict> mask = doctest::Fetch(*doc, 6).getStream();
    result.mHasMatte = mask->HasKey("Matte");
    return result;
}

int64_t ExpectedBytes(const SPdfImageResult& inResult) {
    return (inResult.mWidth * inResult.mComponents * inResult.mBits + 7) / 8 * inResult.mHeight;
}

} // namespace

// Every depth and family becomes 8-bit CMYK (or stays, where the policy
// keeps it), with the data size of what the dictionary says.
TEST(ImageConvert, DepthsAndFamiliesEndAsEightBitCMYK) {
    testsupport::LogSinkGuard logSink(nullptr);
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        PdfColorFamily family;
        int32_t bits;
    } cases[] = {
        {"rgb8", "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Ramp(45),
         kColorSpace_DeviceCMYK, 8},
        {"rgb16", "/Width 3 /Height 3 /BitsPerComponent 16 /ColorSpace /DeviceRGB", Ramp(54),
         kColorSpace_DeviceCMYK, 8},
        {"rgb1", "/Width 9 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceRGB", Ramp(8),
         kColorSpace_DeviceCMYK, 8},
        {"gray4", "/Width 3 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray", Ramp(4),
         kColorSpace_DeviceCMYK, 8},
        {"gray1 kept", "/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", Ramp(2),
         kColorSpace_DeviceGray, 1},
        {"indexed2",
         "/Width 5 /Height 2 /BitsPerComponent 2"
         " /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 808080>]",
         Ramp(4), kColorSpace_DeviceCMYK, 8},
        {"lab",
         "/Width 2 /Height 2 /BitsPerComponent 8"
         " /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
         Ramp(12), kColorSpace_DeviceCMYK, 8},
        {"separation",
         "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot"
         " /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 1]"
         " /N 1 >>]",
         Ramp(4), kColorSpace_DeviceCMYK, 8},
        {"cmyk", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", Ramp(16),
         kColorSpace_DeviceCMYK, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPdfImageResult r = Convert(c.dict, c.data);
        EXPECT_EQ(r.mError, "");
        EXPECT_EQ(r.mFamily, c.family);
        EXPECT_EQ(r.mBits, c.bits);
        EXPECT_EQ(int64_t(r.mData.size()), ExpectedBytes(r));
        EXPECT_FALSE(r.mHasDecode);
    }
}

// A converted image loses its Decode array (applied to the samples) and the
// Matte of its soft mask; it is written with FlateDecode.
TEST(ImageConvert, DecodeAndMatteGoFlateComes) {
    testsupport::LogSinkGuard logSink(nullptr);
    const std::string samples("\x00\xff\x00", 3);
    const SPdfImageResult plain = Convert(
        "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", samples);
    const SPdfImageResult inverted =
        Convert("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R"
                " /Decode [1 0 1 0 1 0]",
                std::string("\xff\x00\xff", 3));
    EXPECT_EQ(plain.mFilters, "FlateDecode");
    EXPECT_FALSE(plain.mHasMatte);
    EXPECT_FALSE(inverted.mHasDecode);
    EXPECT_EQ(plain.mData, inverted.mData);
}

// JPEG mode 1 re-encodes every eligible image as JPEG; JPEG 2000 images are
// re-encoded as JPEG only where JPEG can hold them (8-bit grey, RGB, CMYK).
TEST(ImageConvert, JPEGWhereItFits) {
    testsupport::LogSinkGuard logSink(nullptr);
    const SPdfImageResult jpeg =
        Convert("/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Ramp(192), "",
                [](converttest::TestConverter& c) { c.SetImageJPEGMode(1); });
    EXPECT_EQ(jpeg.mFilters, "DCTDecode");
    EXPECT_EQ(jpeg.mData.size(), 8u * 8u * 4u);

    auto jpx = [](converttest::TestConverter& c) { c.SetConvertJPXToJPEG(true); };
    const SPdfImageResult gray = Convert("/Width 4 /Height 3 /BitsPerComponent 8",
                                         Fixture("gray_4x3.jp2"), "/JPXDecode", jpx);
    EXPECT_EQ(gray.mError, "");
    EXPECT_EQ(gray.mFilters, "DCTDecode");
    EXPECT_EQ(gray.mBits, 8);
    const SPdfImageResult rgb16 = Convert("/Width 2 /Height 2 /BitsPerComponent 16",
                                          Fixture("rgb16_2x2.jp2"), "/JPXDecode", jpx);
    EXPECT_EQ(rgb16.mError, "");
    EXPECT_EQ(rgb16.mFilters, "DCTDecode"); // converted to 8 bits first
    EXPECT_EQ(rgb16.mBits, 8);
    EXPECT_EQ(int64_t(rgb16.mData.size()), ExpectedBytes(rgb16));
}

// Samples over the ink limit are brought under it: CMYK samples, RGB black
// converted to CMYK (298 % through the profile), and a 400 % image that is
// re-encoded as JPEG under a 5 % limit (the JPEG margin once turned such
// small limits off).
TEST(ImageConvert, InkLimitHoldsOnSamples) {
    std::string ramp;
    for (int i = 0; i < 64; ++i)
        ramp += Ramp(4, 61 + i);
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        int32_t percent;
        int32_t jpegMode;
    } cases[] = {
        {"cmyk", "/ColorSpace /DeviceCMYK", ramp, 240, 0},
        {"rgb black", "/ColorSpace /DeviceRGB", std::string(3 * 64, '\0'), 240, 0},
        {"cmyk jpeg", "/ColorSpace /DeviceCMYK", std::string(4 * 64, '\xff'), 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPdfImageResult r = Convert("/Width 8 /Height 8 /BitsPerComponent 8 " + c.dict,
                                          c.data, "", [&](converttest::TestConverter& ioConverter) {
                                              ioConverter.SetInkWeightLimit(true, false, c.percent);
                                              ioConverter.SetImageJPEGMode(c.jpegMode);
                                          });
        ASSERT_EQ(r.mData.size(), 256u);
        int most = 0;
        for (size_t p = 0; p < 64; ++p) {
            int total = 0;
            for (int k = 0; k < 4; ++k)
                total += uint8_t(r.mData[4 * p + k]);
            most = std::max(most, total);
        }
        EXPECT_LE(most, c.percent * 255 / 100);
    }
}

// Damaged images fail with an error and are left as they were.
TEST(ImageConvert, DamagedImagesStayAsTheyWere) {
    testsupport::LogSinkGuard logSink(nullptr);
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
    } cases[] = {
        {"short", "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Ramp(10)},
        {"huge", "/Width 2000000000 /Height 2000000000 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
         Ramp(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPdfImageResult r = Convert(c.dict, c.data);
        EXPECT_NE(r.mError, "");
        EXPECT_EQ(r.mFamily, kColorSpace_DeviceRGB);
        EXPECT_EQ(r.mData, c.data);
    }
}

// The ink-weight table: the highest coverage per counted colorant, a 2 × 2
// block's extreme pixels set aside; and the single colorant it implies.
TEST(ImageConvert, InkWeightTableAndSingleColorant) {
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        std::vector<double> table;
        bool single;
        const char* colorant;
    } cases[] = {
        {"one grey pixel",
         "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         std::string(1, '\0'),
         {1.0},
         true,
         "Black"},
        {"stray pixel set aside",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         std::string("\xff\xff\xff\x00", 4),
         {0.0},
         true,
         "Black"},
        {"magenta only",
         "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         std::string("\x00\x80\x00\x00", 4),
         {0, 128 / 255.0, 0, 0},
         true,
         "Magenta"},
        {"two inks",
         "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         std::string("\x40\x80\x00\x00", 4),
         {64 / 255.0, 128 / 255.0, 0, 0},
         false,
         ""},
        {"1-bit separation unread",
         "/Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace"
         " [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain"
         " [0 1] /C0 [1] /C1 [0] /N 1 >>]",
         std::string(1, '\0'),
         {1.0},
         true,
         "Spot"},
        {"rgb",
         "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
         std::string(3, '\0'),
         {},
         false,
         ""},
        // Rows missing from the data could hold any ink: no table, no
        // single colorant (not "Black" from a scan of nothing).
        {"short data",
         "/Width 1 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         std::string("\x00\x80\x00\x00", 4),
         {},
         false,
         ""},
        {"no row present",
         "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         std::string(1, '\0'),
         {},
         false,
         ""},
        // Nothing is made for the declared width before a row is present.
        {"huge width without its data",
         "/Width 2147483647 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceCMYK",
         std::string(8, '\0'),
         {},
         false,
         ""},
        {"short separation",
         "/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace"
         " [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain"
         " [0 1] /C0 [1] /C1 [0] /N 1 >>]",
         std::string(1, '\0'),
         {},
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::TempFolder folder;
        const std::string pdf = pagetest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
            Stream("/Type /XObject /Subtype /Image " + c.dict + " /Filter /ASCIIHexDecode",
                   AsciiHex(c.data)),
        });
        std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.Write("in.pdf", pdf));
        auto image = LPdfImage::NewImage(doctest::Fetch(*doc, 4).getStream(), {});
        std::vector<double> table;
        image->GenerateInkWeightTable(nullptr, -1, -1, table);
        ASSERT_EQ(table.size(), c.table.size());
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_NEAR(table[i], c.table[i], 1e-9) << i;
        std::string name;
        EXPECT_EQ(image->FetchSingleColorantName(nullptr, name), c.single);
        if (c.single)
            EXPECT_EQ(name, c.colorant);
    }
}

// A Magenta-only CMYK image keeps its samples when pure process colours are
// kept; a two-ink image is converted.
TEST(ImageConvert, PureProcessImagesKeepTheirInk) {
    auto keep = [](converttest::TestConverter& c) {
        c.SetKeepPureCMYColors(true);
        c.SetInkWeightLimit(true, true, 100);
    };
    const std::string magenta("\x00\xf0\x00\x00\x00\xe0\x00\x00", 8);
    const std::string twoInks("\x00\xf0\xf0\x00\x00\xe0\xe0\x00", 8);
    const char* dict = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK";
    EXPECT_EQ(Convert(dict, magenta, "", keep).mData, magenta);
    EXPECT_NE(Convert(dict, twoInks, "", keep).mData, twoInks);
}

} // namespace image_convert_test
