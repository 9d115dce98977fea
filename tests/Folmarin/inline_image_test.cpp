// Inline images in content: BI ... ID data EI read into one BI record and
// written back.
#include "content_parser_fixture.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBI = kGfxOpInlineImage_Begin;
constexpr uint32_t kQ = PdfGfxOperatorCode("Q");

// The image dictionary of the BI record in the cache.
TPdfElement<LPdfDict> ImageOf(ContentHarness& ioHarness) {
    ioHarness.mCache.SetMarker(1 + sizeof(SPdfGfxOpHeader), 0);
    StPdfElement element;
    ioHarness.mCache.LoadElement(element);
    ioHarness.mCache.SetMarker(0, 0);
    return element.isStream() ? element.getStream() : TPdfElement<LPdfDict>();
}

std::string DataOf(const TPdfElement<LPdfDict>& inImage) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (inImage.IsEmpty() || !inImage->GetStreamPtr(stream))
        return "<none>";
    return stream->GetEncodedBytes();
}

// Every operator code to the end, failures passed over; the test fails when
// the parser stops making progress.
std::vector<uint32_t> CodesTolerant(ContentHarness& ioHarness, std::string* outFirstFailure) {
    std::vector<uint32_t> codes;
    for (int i = 0;; ++i) {
        if (i == 200) {
            ADD_FAILURE() << "no progress";
            break;
        }
        try {
            const uint32_t code = ioHarness.Next();
            if (code == kGfxOp_None)
                break;
            codes.push_back(code);
        } catch (const LPdfException& e) {
            if (outFirstFailure && outFirstFailure->empty())
                *outFirstFailure = e.what();
        }
    }
    return codes;
}

TEST(InlineImage, RecordAndWrittenText) {
    const std::string data = "\x01\x02\x03\x04";
    ContentHarness h("BI /W 2 /H 2 /BPC 8 /CS /G ID " + data + "\nEI\nQ");
    ASSERT_EQ(h.Next(), kBI);
    EXPECT_EQ(h.Header().mCount, 0);
    TPdfElement<LPdfDict> image = ImageOf(h);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image->GetCount(), 4);
    EXPECT_EQ(image->KeyAt(0), "W");
    EXPECT_EQ(image->KeyAt(3), "CS");
    EXPECT_EQ(DataOf(image), data);
    h.WriteBack();
    EXPECT_EQ(h.Next(), kQ);
    h.WriteBack();
    EXPECT_EQ(h.Written(), "BI\n/W 2\n/H 2\n/BPC 8\n/CS /G\nID " + data + "\nEI\nQ\n");
}

TEST(InlineImage, ArrayValuesAndStrayOperands) {
    ContentHarness h("1 2 BI /W 1 /H 1 /BPC 8 /CS /G /D [1 0] ID x\nEI\n");
    EXPECT_EQ(h.RunAll(), (std::vector<ContentOp>{{kBI, 0}}));
    EXPECT_EQ(h.Written(), "BI\n/W 1\n/H 1\n/BPC 8\n/CS /G\n/D [ \n1 \n0 \n]\nID x\nEI\n");
}

struct ExtentCase {
    const char* mName;
    std::string mContent;
    std::string mData;
};

class InlineImageExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(InlineImageExtent, FindsTheDataAndReadsOnAfterEI) {
    FakeContentContext context;
    context.mColorSpaces["CS0"] = 4;
    ContentHarness h(GetParam().mContent, &context);
    ASSERT_EQ(h.Next(), kBI);
    EXPECT_EQ(DataOf(ImageOf(h)), GetParam().mData);
    EXPECT_EQ(h.Next(), kQ);
    EXPECT_EQ(h.Next(), kGfxOp_None);
}

INSTANTIATE_TEST_SUITE_P(
    InlineImage, InlineImageExtent,
    ::testing::Values(
        ExtentCase{"LineEndBeforeEI", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab\nEI\nQ", "ab"},
        ExtentCase{"CRLF", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab\r\nEI\r\nQ", "ab"},
        ExtentCase{"SpaceBeforeEI", "BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI Q", "abcd"},
        ExtentCase{"EIInsideData", "BI /W 8 /H 1 /BPC 8 /CS /G ID ab\nEI\nxy\nEI\nQ", "ab\nEI\nxy"},
        ExtentCase{"FilteredByScan", "BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 61626364>\nEI\nQ",
                   "61626364>"},
        ExtentCase{"ImageMask", "BI /IM true /W 8 /H 2 /BPC 1 /CS /RGB ID \xff\x01 EI Q",
                   "\xff\x01"},
        ExtentCase{"ResourceColorSpace", "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID abcd EI Q", "abcd"},
        ExtentCase{"Indexed", "BI /W 3 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID abc EI Q",
                   "abc"},
        ExtentCase{"DeclaredLength", "BI /W 2 /H 1 /BPC 8 /CS /G /L 1 ID a\nEI\nQ", "a"},
        ExtentCase{"EmptyData", "BI /W 0 /H 0 /BPC 8 /CS /G ID \nEI\nQ", ""}),
    [](const auto& inInfo) { return std::string(inInfo.param.mName); });

struct InvalidCase {
    const char* mName;
    std::string mContent;
    bool mWithContext;
};

class InlineImageInvalid : public ::testing::TestWithParam<InvalidCase> {};

// An unusable dictionary fails with one message; with throwing refused the
// image is read without an expected size and the content after EI normally.
TEST_P(InlineImageInvalid, FailsThenReadsOn) {
    FakeContentContext context;
    LPdfContentContext* ctx = GetParam().mWithContext ? &context : nullptr;
    {
        ContentHarness h(GetParam().mContent, ctx);
        std::string failure;
        CodesTolerant(h, &failure);
        EXPECT_EQ(failure, "Invalid Inline Image Dictionary");
    }
    StPdfThrowRefused refused;
    ContentHarness h(GetParam().mContent, ctx);
    ASSERT_EQ(h.Next(), kBI);
    EXPECT_EQ(DataOf(ImageOf(h)), "xy");
    EXPECT_EQ(h.Next(), kQ);
}

INSTANTIATE_TEST_SUITE_P(
    InlineImage, InlineImageInvalid,
    ::testing::Values(
        InvalidCase{"MaskWithoutBits", "BI /IM true /W 8 /H 2 ID xy\nEI\nQ", true},
        InvalidCase{"NoWidth", "BI /H 1 /BPC 8 /CS /G ID xy\nEI\nQ", true},
        InvalidCase{"NoColorSpace", "BI /W 2 /H 1 /BPC 8 ID xy\nEI\nQ", true},
        InvalidCase{"ResourceWithoutContext", "BI /W 2 /H 1 /BPC 8 /CS /CS0 ID xy\nEI\nQ", false},
        InvalidCase{"UnknownResource", "BI /W 2 /H 1 /BPC 8 /CS /CS9 ID xy\nEI\nQ", true},
        InvalidCase{"PatternSpace", "BI /W 2 /H 1 /BPC 8 /CS [/Pattern] ID xy\nEI\nQ", true}),
    [](const auto& inInfo) { return std::string(inInfo.param.mName); });

// Several filtered images in one stream, their ends found by scanning for
// a line end before and after EI, or where there is none by decoding: each
// keeps its own data.
TEST(InlineImage, SeveralImagesInOneStream) {
    const std::string image = "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID ";
    // Decoding takes the data up to where the image's one byte is decoded.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {" EI Q ", {"41", "42", "43", "44"}},
        {"\nEI\nQ\n", {"41>", "42>", "43>", "44>"}},
    };
    for (const auto& [end, expected] : cases) {
        std::string content;
        for (const char* data : {"41>", "42>", "43>", "44>"})
            content += image + data + end;
        ContentHarness h(content);
        std::vector<std::string> data;
        for (uint32_t code; (code = h.Next()) != kGfxOp_None;) {
            if (code == kBI)
                data.push_back(DataOf(ImageOf(h)));
            else
                EXPECT_EQ(code, kQ);
        }
        EXPECT_EQ(data, expected);
    }
}

// With throwing refused, a value that failed (a stream without endstream)
// is left out, so that the image's record stays whole.
TEST(InlineImage, FailedValuesAreLeftOut) {
    StPdfThrowRefused refused;
    ContentHarness h("BI /W 1 /H 1 /BPC 8 /CS /G /X << >> stream\nzz\nEI\nQ");
    ASSERT_EQ(h.Next(), kBI);
    h.mCache.SetMarker(1 + sizeof(SPdfGfxOpHeader), 0);
    StPdfElement image;
    h.mCache.LoadElement(image);
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.getStream()->IndexOfKey("X"), -1);
    EXPECT_EQ(image.getStream()->GetCount(), 4);
    EXPECT_EQ(h.mCache.GetRemaining(), 0);
}

// Values nested as deep as the parser allows still fit the record writers.
TEST(InlineImage, DeepValuesKeepTheRecordWhole) {
    StPdfThrowRefused refused;
    ContentHarness h("BI /W 1 /H 1 /BPC 8 /CS /G /D " + std::string(300, '[') +
                     std::string(300, ']') + " ID a\nEI\nQ");
    ASSERT_EQ(h.Next(), kBI);
    const int64_t start = 1 + sizeof(SPdfGfxOpHeader);
    h.mCache.SetMarker(start, 0);
    StPdfElement image;
    h.mCache.LoadElement(image);
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(h.mCache.GetRemaining(), 0);
    // Every count matches its records: what was read writes the same record.
    FMStreamCache again(&h.mDoc);
    again.SaveElement(*image);
    EXPECT_EQ(again.GetBytes(), h.mCache.GetBytes().substr(start));
    const std::vector<uint32_t> rest = CodesTolerant(h, nullptr);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), kQ);
}

TEST(InlineImage, ExpectedDecodedSize) {
    EXPECT_EQ(LPdfParser::InlineImageDecodedSize(10, 2, 1, 1), 4);
    EXPECT_EQ(LPdfParser::InlineImageDecodedSize(3, 5, 8, 3), 45);
    EXPECT_EQ(LPdfParser::InlineImageDecodedSize(100000, 100000, 16, 4), INT32_MAX);
    EXPECT_EQ(LPdfParser::InlineImageDecodedSize(-1, 5, 8, 3), -1);
}

// Broken or cut-off images never crash or hang the parser; whatever follows
// is read.
TEST(InlineImage, HostileContentEnds) {
    const std::string cases[] = {
        "BI",
        "BI /W",
        "BI ID",
        "BI /W 1 /H 1 /BPC 8 /CS /G ID",
        "BI /W 1 /H 1 /BPC 8 /CS /G ID a",
        "BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID " + std::string(5000, 'x'),
        "BI /W 10 /H 10 /BPC 8 /CS /G /F /Fl ID garbage EI Q",
        "BI /W 10 /H 10 /BPC 8 /CS /G /F [/AHx /A85 /RL /LZW /Fl] ID zz~> EI Q",
        "BI /W ID 1 2 EI Q",
        "BI /W 1 /H 1 /BPC 8 /CS /G /DP << /K [1 2 ID x EI Q",
        "BI /W 1 /H 1 /BPC 8 /CS /G ID EI BI /W 1 ID Q",
    };
    for (const std::string& content : cases) {
        for (bool refuse : {false, true}) {
            std::optional<StPdfThrowRefused> refused;
            if (refuse)
                refused.emplace();
            ContentHarness h(content);
            CodesTolerant(h, nullptr);
            EXPECT_EQ(h.Next(), kGfxOp_None) << content;
        }
    }
}

} // namespace
