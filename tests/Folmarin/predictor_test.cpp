// Predictors of Flate and LZW data: PNG and TIFF rows undone after
// decompression (fixtures made by an independent encoder), applied when
// writing, the row layout and the DecodeParms written back.
#include "IO/Filters/LPdfFlateFilter.h"
#include "IO/Filters/LPdfLZWFilter.h"
#include "IO/Filters/LPdfPredictorRows.h"

#include "Element/PdfElements.h"
#include "element_fixture.h"
#include "filter_chain_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using filtertest::Bytes;
using filtertest::Chain;
using filtertest::ReadFixture;

namespace {

TPdfElement<LPdfDict> Parms(std::initializer_list<std::pair<const char*, int32_t>> inEntries) {
    TPdfElement<LPdfDict> dict(new LPdfDict(nullptr));
    for (const auto& [key, value] : inEntries)
        dict->SetIntWithKey(key, value);
    return dict;
}

std::string Zlib(const std::string& inData) {
    uLongf size = compressBound(uLong(inData.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(inData.data()), uLong(inData.size()), 6);
    out.resize(size);
    return out;
}

std::string Unzlib(const std::string& inData, size_t inSize) {
    std::string out(inSize + 16, '\0');
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(inData.data()), uLong(inData.size())),
              Z_OK);
    out.resize(size);
    return out;
}

std::string NoisyImage(size_t inSize, unsigned inSeed) {
    std::mt19937 rng(inSeed);
    std::string out(inSize, '\0');
    for (size_t i = 0; i < inSize; ++i)
        out[i] = char((i * 3 + rng() % 7) & 0xFF);
    return out;
}

} // namespace

TEST(PdfPredictor, DecodesIndependentFixtures) {
    struct Case {
        const char* encoded;
        const char* plain;
        int32_t predictor, columns, colors, bits;
    } cases[] = {
        // PNG rows of all five filter types; the tag byte decides, not the value.
        {"rgb8_c37_png.zlib", "rgb8_c37.raw", 15, 37, 3, 8},
        {"rgb8_c37_png.zlib", "rgb8_c37.raw", 10, 37, 3, 8},
        {"gray16_c11_png.zlib", "gray16_c11.raw", 12, 11, 1, 16},
        {"rgb8_c37_tiff.zlib", "rgb8_c37.raw", 2, 37, 3, 8},
        {"gray16_c11_tiff.zlib", "gray16_c11.raw", 2, 11, 1, 16},
        {"gray4_c13_tiff.zlib", "gray4_c13.raw", 2, 13, 1, 4},
    };
    for (const Case& c : cases) {
        LPdfFlateFilter flate(nullptr, Parms({{"Predictor", c.predictor},
                                              {"Columns", c.columns},
                                              {"Colors", c.colors},
                                              {"BitsPerComponent", c.bits}}));
        Chain chain(flate, ReadFixture(c.encoded));
        EXPECT_EQ(chain.Decode(), ReadFixture(c.plain)) << c.encoded << " " << c.predictor;
    }
}

TEST(PdfPredictor, PngRowsAreServedWithoutTheirTags) {
    // Columns 3: rows of 4 bytes in, 3 out. Row 2 is Up, row 3 has the unknown
    // type 7 and passes as read, the last row is short (2 bytes, Sub).
    const std::string rows = Bytes({0, 1, 2, 3, 2, 10, 10, 10, 7, 9, 8, 7, 1, 5, 5});
    LPdfFlateFilter flate(nullptr, Parms({{"Predictor", 12}, {"Columns", 3}}));
    Chain chain(flate, Zlib(rows));
    EXPECT_EQ(chain.Decode(), Bytes({1, 2, 3, 11, 12, 13, 9, 8, 7, 5, 10}));
}

TEST(PdfPredictor, RowTransforms) {
    // Paeth: ties go to left, then up, then upper left.
    struct PaethCase {
        int left, up, upLeft, expected;
    } paeth[] = {
        {0, 30, 10, 30}, {10, 20, 10, 20}, {20, 10, 10, 20}, {10, 12, 20, 10}, {30, 10, 20, 20}};
    for (const PaethCase& c : paeth) {
        // Byte 0 has no left neighbour and becomes itself + upLeft.
        uint8_t row[2] = {uint8_t(c.left - c.upLeft), 0};
        const uint8_t prev[2] = {uint8_t(c.upLeft), uint8_t(c.up)};
        PdfPngUndoRow(kPdfPngPaeth, row, prev, 2, 1);
        EXPECT_EQ(row[1], uint8_t(c.expected)) << c.left << " " << c.up << " " << c.upLeft;
    }

    // TIFF, 16 bits, 3 colours: the first three words stay, later words add
    // the word three places back (big-endian, modulo 65536).
    uint8_t rgb16[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x01,
                       0x00, 0x02, 0xFF, 0x00, 0x00, 0x10, 0x00, 0x00};
    PdfTiffUndoRow(rgb16, sizeof rgb16, 3, 16, 8);
    const uint8_t expected16[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x01, 0x01,
                                  0x02, 0x02, 0x02, 0x00, 0x01, 0x11, 0x02, 0x02};
    EXPECT_EQ(0, std::memcmp(rgb16, expected16, sizeof rgb16));

    // TIFF, 1 bit, Columns 5: one byte per row; each bit is xor-ed with the
    // restored bit before it, the three padding bits stay as they are.
    const SPdfPredictorLayout bits = SPdfPredictorLayout::Make(2, 5, 1, 1);
    EXPECT_EQ(bits.mRowSize, 1);
    uint8_t bitRow = 0b11000101;
    PdfTiffUndoRow(&bitRow, 1, 1, 1, bits.mSamplesPerRow);
    EXPECT_EQ(bitRow, 0b10000101);

    // Every transform is undone by its inverse, for each bit depth.
    const std::string image = NoisyImage(64, 3);
    for (const int bitsPer : {1, 2, 4, 8, 16}) {
        std::string row = image;
        auto* p = reinterpret_cast<uint8_t*>(row.data());
        const int32_t samples = int32_t(row.size() * 8 / size_t(bitsPer));
        PdfTiffApplyRow(p, row.size(), 3, bitsPer, samples);
        EXPECT_NE(row, image) << bitsPer;
        PdfTiffUndoRow(p, row.size(), 3, bitsPer, samples);
        EXPECT_EQ(row, image) << bitsPer;
    }
    const std::string above = NoisyImage(64, 4);
    for (int type = 0; type <= 4; ++type) {
        std::string row(64, '\0');
        PdfPngApplyRow(type, reinterpret_cast<const uint8_t*>(image.data()),
                       reinterpret_cast<const uint8_t*>(above.data()),
                       reinterpret_cast<uint8_t*>(row.data()), 64, 3);
        PdfPngUndoRow(type, reinterpret_cast<uint8_t*>(row.data()),
                      reinterpret_cast<const uint8_t*>(above.data()), 64, 3);
        EXPECT_EQ(row, image) << type;
    }
}

TEST(PdfPredictor, Layout) {
    const SPdfPredictorLayout rgb = SPdfPredictorLayout::Make(15, 37, 3, 8);
    EXPECT_EQ(rgb.mRowSize, 111);
    EXPECT_EQ(rgb.mBytesPerPixel, 3);
    const SPdfPredictorLayout gray4 = SPdfPredictorLayout::Make(2, 13, 1, 4);
    EXPECT_EQ(gray4.mRowSize, 7);
    EXPECT_EQ(gray4.mBytesPerPixel, 1);
    // Values below 1 take the defaults.
    const SPdfPredictorLayout defaults = SPdfPredictorLayout::Make(12, 0, -3, 0);
    EXPECT_EQ(defaults.mRowSize, 1);
    EXPECT_TRUE(defaults.mValid);
    // A row too large for the row buffers is refused, also when the product
    // would overflow.
    EXPECT_FALSE(SPdfPredictorLayout::Make(12, 1 << 30, 1 << 30, 16).mValid);
    EXPECT_FALSE(SPdfPredictorLayout::Make(12, 2000000, 32, 16).mValid);
}

TEST(PdfPredictor, UnusableParametersGiveNoData) {
    elemtest::LogCapture log;
    LPdfFlateFilter flate(
        nullptr,
        Parms(
            {{"Predictor", 12}, {"Columns", 2000000000}, {"Colors", 4}, {"BitsPerComponent", 16}}));
    Chain chain(flate, Zlib(std::string(1000, 'x')));
    EXPECT_EQ(chain.Decode(), "");
    EXPECT_NE(log.Text().find("Invalid predictor parameters"), std::string::npos);
    bool ok = true;
    chain.Encode("abc", 4194304, &ok);
    EXPECT_FALSE(ok);
}

TEST(PdfPredictor, WithoutPredictorBytesPassStraight) {
    // DecodeParms without Predictor: no predictor.
    LPdfFlateFilter flate(nullptr, Parms({{"Columns", 4}}));
    EXPECT_FALSE(flate.HasPredictor());
    EXPECT_FALSE(flate.HasDecodeParms());
    EXPECT_TRUE(flate.CanReencode());
    EXPECT_EQ(flate.GetBufferSize(), 4096);
    Chain chain(flate, Zlib("plain bytes"));
    EXPECT_EQ(chain.Decode(), "plain bytes");

    // Predictor 1 makes a predictor that passes rows through and writes no
    // DecodeParms.
    LPdfFlateFilter one(nullptr, Parms({{"Predictor", 1}, {"Columns", 4}}));
    EXPECT_TRUE(one.HasPredictor());
    EXPECT_FALSE(one.HasDecodeParms());
    Chain oneChain(one, Zlib("0123456789"));
    EXPECT_EQ(oneChain.Decode(), "0123456789");
}

TEST(PdfPredictor, BufferOperationsAreRowBased) {
    LPdfFlateFilter flate(nullptr, Parms({{"Predictor", 12}, {"Columns", 3}}));
    Chain chain(flate, Zlib(Bytes({0, 1, 2, 3, 0, 4, 5, 6})));
    flate.ResetFilter(false);
    EXPECT_EQ(flate.GetBufferSize(), 3);
    EXPECT_EQ(flate.GetByte(), 1);
    EXPECT_EQ(flate.GetBufferOffset(), 1);
    // Offsets 0 and rowSize change nothing.
    flate.SetBufferOffset(0);
    flate.SetBufferOffset(3);
    EXPECT_EQ(flate.GetBufferOffset(), 1);
    // PeekBytes shows decoded bytes of the current row without consuming.
    uint8_t peek[8] = {};
    int64_t length = 8;
    EXPECT_EQ(flate.PeekBytes(peek, length), -1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(peek[0], 2);
    EXPECT_EQ(flate.PeekByte(), 2);
    int64_t skip = 3;
    EXPECT_EQ(flate.Skip(skip), 0);
    EXPECT_EQ(flate.GetByte(), 5);
    skip = 10;
    EXPECT_EQ(flate.Skip(skip), -1);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(flate.GetByte(), -1);
    // The raw side is the compressor's output.
    flate.ResetFilter(false);
    EXPECT_EQ(flate.GetRawByte(), 0);
    EXPECT_EQ(flate.GetRawByte(), 1);
}

TEST(PdfPredictor, WritingAppliesThePredictorItDeclares) {
    struct Case {
        int32_t predictor, columns, colors, bits;
    } cases[] = {{10, 17, 3, 8}, {11, 17, 3, 8}, {12, 17, 3, 8}, {13, 17, 3, 8},
                 {14, 17, 3, 8}, {15, 17, 3, 8}, {15, 9, 1, 16}, {2, 17, 3, 8},
                 {2, 9, 3, 16},  {2, 21, 1, 1},  {2, 7, 2, 4},   {2, 5, 1, 2}};
    // Seven rows and a short eighth.
    for (const Case& c : cases) {
        const SPdfPredictorLayout layout =
            SPdfPredictorLayout::Make(c.predictor, c.columns, c.colors, c.bits);
        const std::string image = NoisyImage(size_t(layout.mRowSize) * 7 + 1, 11);
        LPdfFlateFilter writer(nullptr, c.predictor, c.columns, c.colors, c.bits);
        Chain out(writer);
        const std::string encoded = out.Encode(image, 5);
        // The rows zlib sees carry a tag byte each for PNG.
        const size_t rowCount = 8;
        const std::string predicted = Unzlib(encoded, image.size() + rowCount);
        if (layout.IsPng()) {
            EXPECT_EQ(predicted.size(), image.size() + rowCount);
            if (c.predictor < 15) {
                EXPECT_EQ(predicted[0], char(c.predictor - 10));
            }
        } else {
            EXPECT_EQ(predicted.size(), image.size());
            EXPECT_NE(predicted, image);
        }
        LPdfFlateFilter reader(nullptr, Parms({{"Predictor", c.predictor},
                                               {"Columns", c.columns},
                                               {"Colors", c.colors},
                                               {"BitsPerComponent", c.bits}}));
        Chain in(reader, encoded);
        EXPECT_EQ(in.Decode(), image) << c.predictor << " " << c.bits;
    }
}

TEST(PdfPredictor, DecodeParmsWrittenBack) {
    elemtest::Doc doc;
    TPdfElement<LPdfArray> container(new LPdfArray(&doc));
    LPdfFlateFilter flate(nullptr, 12, 5, 3, 16);
    EXPECT_TRUE(flate.HasDecodeParms());
    EXPECT_FALSE(flate.CanReencode());
    StPdfElement parms;
    bool changed = false;
    ASSERT_TRUE(flate.GetDecodeParms(container.get(), parms, changed));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(parms.isDict());
    EXPECT_EQ(parms.getDict()->GetIntWithKey("Predictor"), 12);
    EXPECT_EQ(parms.getDict()->GetIntWithKey("Columns"), 5);
    EXPECT_EQ(parms.getDict()->GetIntWithKey("Colors"), 3);
    EXPECT_EQ(parms.getDict()->GetIntWithKey("BitsPerComponent"), 16);
    // Made for the container, which takes them as the stream writer's does.
    container->Append(parms.get());

    // A clone keeps the values.
    auto clone = flate.Clone(nullptr);
    auto& copy = dynamic_cast<LPdfFlateFilter&>(*clone);
    EXPECT_EQ(copy.GetPredictorValue(), 12);
    EXPECT_EQ(copy.GetColumns(), 5);
    EXPECT_EQ(copy.GetColors(), 3);
    EXPECT_EQ(copy.GetBitsPerComponent(), 16);
}
