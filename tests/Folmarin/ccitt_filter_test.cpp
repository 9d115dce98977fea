// CCITTFaxDecode: fax data coded by libtiff (T.4 1-D and 2-D with end-of-line
// codes, byte-aligned, T.6) against the bitmaps it was made from; the row
// conventions; hand-made code sequences for end-of-block, byte alignment and
// damaged data.
#include "filter_chain_fixture.h"

#include "Base/LPdfException.h"
#include "Element/LPdfDict.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfCCITTFaxFilter.h"
#include "IO/Filters/LPdfFilterManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using filtertest::Chain;
using filtertest::ReadFixture;

struct Bitmap {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::string mRows; // PBM rows: 1 is black, pad bits 0
};

Bitmap ReadPbm(const std::string& inName) {
    const std::string file = ReadFixture(inName);
    Bitmap bitmap;
    size_t pos = file.find('\n');
    size_t end = file.find('\n', pos + 1);
    std::sscanf(file.substr(pos + 1, end - pos - 1).c_str(), "%d %d", &bitmap.mWidth,
                &bitmap.mHeight);
    bitmap.mRows = file.substr(end + 1);
    return bitmap;
}

// The rows with 0 for black and the pad bits kept 0.
std::string Inverted(const std::string& inRows, int32_t inWidth) {
    const size_t rowBytes = size_t(inWidth + 7) / 8;
    std::string out = inRows;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = char(~out[i]);
        if (i % rowBytes == rowBytes - 1 && inWidth % 8 != 0)
            out[i] = char(uint8_t(out[i]) & uint8_t(0xFF << (8 - inWidth % 8)));
    }
    return out;
}

// Bytes from a string of '0' and '1' (blanks ignored), padded with 0 bits.
std::string Bits(const std::string& inBits) {
    std::string bytes;
    int count = 0;
    uint8_t byte = 0;
    for (const char c : inBits) {
        if (c != '0' && c != '1')
            continue;
        byte = uint8_t(byte << 1 | (c == '1'));
        if (++count % 8 == 0) {
            bytes.push_back(char(byte));
            byte = 0;
        }
    }
    if (count % 8 != 0)
        bytes.push_back(char(byte << (8 - count % 8)));
    return bytes;
}

const char* const kEndOfBlock = "000000000001 000000000001";

SPdfCCITTFaxParams Params(int32_t inK, int32_t inColumns, bool inBlackIs1 = true,
                          int32_t inRows = 0) {
    SPdfCCITTFaxParams params;
    params.mK = inK;
    params.mColumns = inColumns;
    params.mRows = inRows;
    params.mBlackIs1 = inBlackIs1;
    return params;
}

std::string Decode(const SPdfCCITTFaxParams& inParams, const std::string& inData) {
    LPdfCCITTFaxFilter filter(nullptr, inParams);
    Chain chain(filter, inData);
    return chain.Decode();
}

// --- Data coded by libtiff --------------------------------------------------------

struct CodedCase {
    const char* mImage;
    const char* mCoding;
    int32_t mK;
    bool mEndOfLine;
    bool mByteAlign;
};

class LibtiffCoded : public ::testing::TestWithParam<CodedCase> {};

TEST_P(LibtiffCoded, DecodesToTheSourceBitmap) {
    const CodedCase& c = GetParam();
    const Bitmap bitmap = ReadPbm(std::string(c.mImage) + ".pbm");
    const std::string coded = ReadFixture(std::string(c.mImage) + "." + c.mCoding + ".fax");
    ASSERT_FALSE(coded.empty());
    for (const bool blackIs1 : {true, false}) {
        for (const int32_t rows : {0, bitmap.mHeight}) {
            SCOPED_TRACE(testing::Message() << "BlackIs1 " << blackIs1 << " Rows " << rows);
            SPdfCCITTFaxParams params = Params(c.mK, bitmap.mWidth, blackIs1, rows);
            params.mEndOfLine = c.mEndOfLine;
            params.mEncodedByteAlign = c.mByteAlign;
            const std::string expected =
                blackIs1 ? bitmap.mRows : Inverted(bitmap.mRows, bitmap.mWidth);
            const std::string decoded = Decode(params, coded);
            ASSERT_EQ(decoded.size(), expected.size());
            EXPECT_TRUE(decoded == expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CCITTFaxFilter, LibtiffCoded,
                         ::testing::Values(CodedCase{"fax_a", "g3_1d", 0, true, false},
                                           CodedCase{"fax_a", "g3_2d", 2, true, false},
                                           CodedCase{"fax_a", "g3_1d_fill", 0, true, true},
                                           CodedCase{"fax_a", "g4", -1, false, false},
                                           CodedCase{"fax_b", "g3_1d", 0, true, false},
                                           CodedCase{"fax_b", "g3_2d", 4, true, false},
                                           CodedCase{"fax_b", "g3_1d_fill", 0, true, true},
                                           CodedCase{"fax_b", "g4", -1, false, false}),
                         [](const auto& info) {
                             return std::string(info.param.mImage) + "_" + info.param.mCoding;
                         });

TEST(CCITTFaxFilter, DefaultParametersGive1728PixelRowsWithBlackAsZero) {
    // No DecodeParms: 1-D rows of 1728 pixels, 216 bytes each.
    auto filter = LPdfFilterManager::MakeFilter(nullptr, "CCF", TPdfElement<LPdfDict>());
    ASSERT_NE(dynamic_cast<LPdfCCITTFaxFilter*>(filter.get()), nullptr);
    EXPECT_FALSE(filter->HasDecodeParms());
    const Bitmap bitmap = ReadPbm("fax_a.pbm");
    Chain chain(*filter, ReadFixture("fax_a.g3_1d.fax"));
    const std::string decoded = chain.Decode();
    EXPECT_EQ(decoded.size(), size_t(216 * bitmap.mHeight));
    EXPECT_TRUE(decoded == Inverted(bitmap.mRows, 1728));
}

TEST(CCITTFaxFilter, ReadsDecodeParmsAndClonesThem) {
    TPdfElement<LPdfDict> parms(new LPdfDict(nullptr));
    parms->SetIntWithKey("K", -1);
    parms->SetIntWithKey("Columns", 2600);
    parms->SetIntWithKey("Rows", 3);
    parms->AssignElementWithKey(
        "BlackIs1", LPdfSimpleElement::NewBool(nullptr, true, parms.get(), parms.get()));
    parms->AssignElementWithKey(
        "EndOfBlock", LPdfSimpleElement::NewBool(nullptr, false, parms.get(), parms.get()));
    auto filter = LPdfFilterManager::MakeFilter(nullptr, "CCITTFaxDecode", parms);
    auto* ccitt = dynamic_cast<LPdfCCITTFaxFilter*>(filter.get());
    ASSERT_NE(ccitt, nullptr);
    EXPECT_EQ(ccitt->GetParams().mK, -1);
    EXPECT_EQ(ccitt->GetParams().mColumns, 2600);
    EXPECT_TRUE(ccitt->GetParams().mBlackIs1);
    EXPECT_FALSE(ccitt->GetParams().mEndOfBlock);
    EXPECT_TRUE(ccitt->HasDecodeParms());
    EXPECT_EQ(ccitt->GetFilterName(true), "CCF");
    EXPECT_EQ(ccitt->GetFilterName(false), "CCITTFaxDecode");

    const std::string coded = ReadFixture("fax_b.g4.fax");
    const std::string expected = ReadPbm("fax_b.pbm").mRows.substr(0, 3 * 325);
    auto clone = filter->Clone(nullptr);
    Chain first(*filter, coded);
    EXPECT_TRUE(first.Decode() == expected);
    Chain second(*clone, coded);
    EXPECT_TRUE(second.Decode() == expected);
}

// --- Row conventions and hand-made codes ---------------------------------------------

TEST(CCITTFaxFilter, PadBitsAreZeroWhicheverColourIsOne) {
    // Horizontal mode: white 0, black 10: a black row of 10 pixels.
    const std::string row = Bits("001 00110101 0000100") + Bits(kEndOfBlock);
    EXPECT_EQ(Decode(Params(-1, 10, true), row), std::string("\xFF\xC0", 2));
    EXPECT_EQ(Decode(Params(-1, 10, false), row), std::string("\x00\x00", 2));
}

TEST(CCITTFaxFilter, TwoDimensionalRows) {
    // A single V0 over the all-white reference row is an all-white row; the
    // end-of-block code then ends the data.
    EXPECT_EQ(Decode(Params(-1, 16, false), Bits("1") + Bits(kEndOfBlock)),
              std::string("\xFF\xFF", 2));
    // An end-of-block code inside a row ends it in the current colour:
    // white 3, black 2, then white to the end.
    EXPECT_EQ(Decode(Params(-1, 10), Bits("001 1000 11") + Bits(kEndOfBlock)),
              std::string("\x18\x00", 2));
    // VL3 reaching left of the row start stays in the row: row 1 is white 1,
    // black 7; row 2 is VL3 (clamped to 0) and V0: all black.
    EXPECT_EQ(Decode(Params(-1, 8), Bits("001 000111 00011 0000010 1") + Bits(kEndOfBlock)),
              std::string("\x7F\xFF", 2));
}

TEST(CCITTFaxFilter, ZeroWhiteRunStartsARowWithBlack) {
    // 1-D: white 0, black 3, white 5.
    EXPECT_EQ(Decode(Params(0, 8), Bits("00110101 10 1100")), std::string("\xE0", 1));
}

TEST(CCITTFaxFilter, RowsLimitsTheRowsDelivered) {
    const std::string coded = ReadFixture("fax_a.g4.fax");
    const Bitmap bitmap = ReadPbm("fax_a.pbm");
    EXPECT_TRUE(Decode(Params(-1, 1728, true, 2), coded) == bitmap.mRows.substr(0, 2 * 216));
}

TEST(CCITTFaxFilter, ByteAlignedTwoDimensionalRows) {
    // Each row (a V0 code) starts on a byte boundary.
    const std::string data = std::string("\x80\x80", 2) + Bits(kEndOfBlock);
    SPdfCCITTFaxParams params = Params(-1, 8, false);
    params.mEncodedByteAlign = true;
    EXPECT_EQ(Decode(params, data), std::string("\xFF\xFF", 2));
    params.mEncodedByteAlign = false; // the fill bits are then no code
    EXPECT_EQ(Decode(params, data), std::string("\xFF", 1));
}

// --- Damaged data and parameters ---------------------------------------------------

TEST(CCITTFaxFilter, DamagedDataEndsAfterTheGoodRows) {
    const std::string coded = ReadFixture("fax_a.g4.fax");
    const Bitmap bitmap = ReadPbm("fax_a.pbm");
    // Cut in the middle: the rows before the cut are delivered unchanged.
    const std::string cut = Decode(Params(-1, 1728), coded.substr(0, coded.size() / 2));
    ASSERT_GT(cut.size(), 0u);
    ASSERT_LT(cut.size(), bitmap.mRows.size());
    EXPECT_EQ(cut.size() % 216, 0u);
    EXPECT_TRUE(cut == bitmap.mRows.substr(0, cut.size()));
    // Codes that match nothing end the data quietly.
    EXPECT_EQ(Decode(Params(-1, 1728), Bits("0000001 111 0000001 111")), "");
    // Runs longer than the row are cut at its end.
    EXPECT_EQ(Decode(Params(0, 10), Bits("000000011111 000000011111 00110101")),
              std::string("\x00\x00", 2));
}

TEST(CCITTFaxFilter, ColumnsOutsideTheBoundsAreAnError) {
    for (const int32_t columns : {0, -8, SPdfCCITTFaxParams::kMaxColumns + 1}) {
        SCOPED_TRACE(columns);
        LPdfCCITTFaxFilter filter(nullptr, Params(0, columns));
        Chain chain(filter, Bits("1000 1000"));
        try {
            chain.Decode();
            ADD_FAILURE() << "no error";
        } catch (const LPdfException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "CCITTFaxDecode: invalid Columns " + std::to_string(columns));
        }
        StPdfThrowRefused refused;
        EXPECT_EQ(chain.Decode(), "");
    }
}

TEST(CCITTFaxFilter, WritingStoresNothing) {
    LPdfCCITTFaxFilter filter(nullptr, Params(0, 8));
    Chain chain(filter);
    filter.ResetFilter(true);
    int64_t length = 4;
    EXPECT_EQ(filter.WriteBytes(reinterpret_cast<const uint8_t*>("abcd"), length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(filter.PutByte('a'), -1);
    EXPECT_EQ(chain.mBottom.Written(), "");
}

TEST(CCITTFaxFilter, RawCountLeavesOutTheBytesReadAhead) {
    // Three rows of one V0 code each fit in one byte; the data goes on.
    std::string data = Bits("111") + std::string(6, '\xAA');
    LPdfCCITTFaxFilter filter(nullptr, Params(-1, 8, true, 3));
    Chain chain(filter, data);
    EXPECT_EQ(chain.Decode(), std::string(3, '\0'));
    EXPECT_EQ(chain.mRawCount, 1u);
}

} // namespace
