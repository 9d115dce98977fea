// JPXDecode: JP2 files and codestreams made by opj_compress decode to their
// source samples with the right colour family; damaged data, unsupported
// precisions and oversized images are errors; the encoder round-trips
// losslessly (and opj_decompress reads its files when it is installed) and
// takes exactly the samples of the image.
#include "filter_chain_fixture.h"

#include "Base/LPdfException.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/Filters/LPdfJPXFilter.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using filtertest::Chain;
using filtertest::ReadFixture;

// Turns a throw into a comparable string. Other exception types pass through and fail the test.
// "(none)" stands for a call that returned, so an exception with an empty text can still be told
// from no exception.
std::string FailureOf(const std::function<void()>& inCall) {
    try {
        inCall();
    } catch (const LPdfException& e) {
        return e.what();
    }
    return "(none)";
}

// The samples of a binary PGM/PPM file; 16-bit samples turned little-endian.
std::string PnmSamples(const std::string& inFile, bool inWide) {
    // The four header fields are the magic number, width, height and maximum value, each ended by
    // white space. A comment in the header would be counted as fields, so the fixtures must have
    // none.
    size_t pos = 0;
    for (int fields = 0; fields < 4; ++fields) {
        while (std::isspace(uint8_t(inFile[pos])))
            ++pos;
        while (!std::isspace(uint8_t(inFile[pos])))
            ++pos;
    }
    // Exactly one white-space byte separates the header from the samples. Skipping more would eat
    // samples whose value happens to be a space or a newline.
    std::string samples = inFile.substr(pos + 1);
    // PNM stores 16-bit samples with the high byte first, while the decoder's output has the low
    // byte first.
    if (inWide)
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            std::swap(samples[i], samples[i + 1]);
    return samples;
}

// Planar samples (one component after the other) interleaved.
std::string Interleaved(const std::string& inPlanar, size_t inComponents) {
    // Works on one-byte samples, and the size must be a multiple of the component count. For the
    // 3x2 image with four components, pixels is 6, so component 1 of pixel 2 moves from byte 1 * 6
    // + 2 = 8 to byte 2 * 4 + 1 = 9.
    const size_t pixels = inPlanar.size() / inComponents;
    std::string out(inPlanar.size(), '\0');
    for (size_t c = 0; c < inComponents; ++c)
        for (size_t i = 0; i < pixels; ++i)
            out[i * inComponents + c] = inPlanar[c * pixels + i];
    return out;
}

// --- Decoding ----------------------------------------------------------------------

struct FileCase {
    const char* mFile;
    // A function rather than a string, so that a case's fixture is read while its own trace is
    // active.
    std::function<std::string()> mExpected;
    int32_t mBits;
    int32_t mFamily;
};

TEST(JPXFilter, DecodesOpjCompressFiles) {
    const std::string gray = PnmSamples(ReadFixture("gray_4x3.pgm"), false);
    const FileCase cases[] = {
        {"gray_4x3.jp2", [&] { return gray; }, 8, 5},
        {"gray_4x3.j2k", [&] { return gray; }, 8, 5}, // a raw codestream
        {"rgb16_2x2.jp2", [] { return PnmSamples(ReadFixture("rgb16_2x2.ppm"), true); }, 16, 9},
        // no JP2 header: the colour space is unknown, four components
        {"cmyk_3x2.j2k", [] { return Interleaved(ReadFixture("cmyk_3x2.raw"), 4); }, 8, 17},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.mFile);
        LPdfJPXFilter filter(nullptr);
        Chain chain(filter, ReadFixture(c.mFile), 50);
        const std::string decoded = chain.Decode(7);
        const std::string expected = c.mExpected();
        // Without this, an empty fixture would match a decoder that delivers nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(decoded.size(), expected.size());
        // Compared as a bool so that a failure does not print binary samples; the size check
        // before it gives the readable hint.
        EXPECT_TRUE(decoded == expected);
        EXPECT_EQ(filter.GetBitsPerComponent(), c.mBits);
        EXPECT_EQ(filter.GetColorFamily(), c.mFamily);
        // What a stream asks of its decoder after decoding.
        const LPdfImageEncoderSetup& found = filter;
        // The same two values must also be reachable through the base class, by its own getters.
        EXPECT_EQ(found.GetFoundBitsPerComponent(), c.mBits);
        EXPECT_EQ(found.GetFoundColorFamily(), c.mFamily);
    }
}

TEST(JPXFilter, SubsampledComponentsCoverTheWholeImage) {
    // 4x4 grey-like first component, two 2x2 components.
    LPdfJPXFilter filter(nullptr);
    Chain chain(filter, ReadFixture("sub_4x4.j2k"));
    const std::string decoded = chain.Decode();
    const std::string planar = ReadFixture("sub_4x4.raw");
    // 4 * 4 pixels with three interleaved components make 48 bytes, although the planar source
    // holds just 16 + 4 + 4 = 24: the small components are repeated over 2x2 blocks.
    ASSERT_EQ(decoded.size(), 48u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const size_t at = size_t(y * 4 + x) * 3;
            // Index into a 2x2 component, where y / 2 * 2 is the start of the row. For x = 3, y =
            // 2 it gives 2 + 1 = 3, so the pixel at byte 33 is made of planar bytes 11, 19 and 23.
            const size_t sub = size_t(y / 2 * 2 + x / 2);
            EXPECT_EQ(decoded[at], planar[size_t(y * 4 + x)]);
            EXPECT_EQ(decoded[at + 1], planar[16 + sub]);
            EXPECT_EQ(decoded[at + 2], planar[20 + sub]);
        }
    }
}

TEST(JPXFilter, UndecodableDataIsAnError) {
    const std::string jp2 = ReadFixture("gray_4x3.jp2");
    struct Case {
        std::string mData;
        std::string mError; // empty: OpenJPEG's own text, not empty
    };
    // In order: no data, a file cut short, a valid beginning followed by filler bytes, and an
    // intact codestream whose precision the filter does not support. The last is refused by the
    // filter itself, so its text can be compared exactly.
    const Case cases[] = {
        {"", ""},
        {ReadFixture("trunc_gray_4x3.jp2"), ""},
        {jp2.substr(0, 40) + std::string(200, '\x55'), ""},
        {ReadFixture("prec12_4x3.j2k"), "LPdfJPXFilter: Cant handle number of bytes per component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mData.size());
        LPdfJPXFilter filter(nullptr);
        Chain chain(filter, c.mData);
        const std::string error = FailureOf([&] { chain.Decode(); });
        // Both checks are needed: "(none)" is not empty, so the second one alone would accept a
        // decode that did not fail.
        EXPECT_NE(error, "(none)");
        EXPECT_FALSE(error.empty());
        if (!c.mError.empty()) {
            EXPECT_EQ(error, c.mError);
        }
        // While this object lives, the same failure shows as empty output instead of an exception.
        // It is declared after the throwing call, which would otherwise have nothing to catch.
        StPdfThrowRefused refused;
        EXPECT_EQ(chain.Decode(), "");
    }
}

TEST(JPXFilter, ImagesBeyondTheBoundAreRefusedBeforeDecoding) {
    // The bound is set through static calls and outlives the filter, so the old value is kept and
    // put back for the tests that follow.
    const int64_t old = UPdfJPXFilterHelpers::GetMaxImageBytes();
    UPdfJPXFilterHelpers::SetMaxImageBytes(11);
    LPdfJPXFilter filter(nullptr);
    Chain chain(filter, ReadFixture("gray_4x3.jp2"));
    EXPECT_EQ(FailureOf([&] { chain.Decode(); }), "LPdfJPXFilter: image too large");
    // The image has 4 * 3 = 12 one-byte samples. 11 refuses it and 12 lets it through, so the
    // bound is inclusive; the chain must also be able to decode again after its failed attempt.
    UPdfJPXFilterHelpers::SetMaxImageBytes(12);
    EXPECT_EQ(chain.Decode().size(), 12u);
    UPdfJPXFilterHelpers::SetMaxImageBytes(old);
}

// A codestream announcing another image and tile size in its SIZ segment.
std::string Announcing(uint32_t inWidth, uint32_t inHeight, uint32_t inTileSize) {
    std::string data = ReadFixture("gray_4x3.j2k");
    // SIZ fields are big-endian: 0x10000 is written as the bytes 00 01 00 00.
    auto put = [&](size_t inAt, uint32_t inValue) {
        for (int i = 0; i < 4; ++i)
            data[inAt + size_t(i)] = char(inValue >> (24 - 8 * i));
    };
    // These fixed offsets hold for a raw codestream, where SIZ directly follows the start marker;
    // in a JP2 file they would hit the boxes before it. The rest of the data still describes the
    // 4x3 image.
    put(8, inWidth);
    put(12, inHeight);
    put(24, inTileSize);
    put(28, inTileSize);
    return data;
}

TEST(JPXFilter, HostileSizesAreRefusedBeforeOpenJpegReadsThem) {
    struct Case {
        uint32_t mWidth, mHeight, mTile;
        const char* mError;
    };
    // The first case is a single tile, so the image size alone refuses it. The second breaks both
    // bounds and must report the size. The third needs 4,000,000 samples, which pass the size
    // bound, but just as many tiles.
    const Case cases[] = {
        {0x10000, 0x10000, 0x10000, "LPdfJPXFilter: image too large"},
        {0xFFFFFFFF, 0xFFFFFFFF, 1, "LPdfJPXFilter: image too large"},
        {2000, 2000, 1, "LPdfJPXFilter: too many tiles"},
    };
    for (const Case& c : cases) {
        LPdfJPXFilter filter(nullptr);
        Chain chain(filter, Announcing(c.mWidth, c.mHeight, c.mTile));
        EXPECT_EQ(FailureOf([&] { chain.Decode(); }), c.mError) << c.mWidth << " " << c.mTile;
    }
}

// The tile count a SIZ segment announces is the product of two counts below
// 2^32 each: one beyond 64 bits reads as the largest count, never as a
// wrapped (negative or small) one that the tile bound would let through.
TEST(JPXFilter, AnnouncedTileCountsDoNotWrap) {
    struct Case {
        uint32_t mWidth, mHeight, mTile;
        int64_t mTiles;
    };
    // Tiles per axis are rounded up, then multiplied. (2^32 - 1) * (2^31 + 1) is just above
    // INT64_MAX and is clamped, while (2^32 - 1) * 2^31 = 2^63 - 2^31 still fits and must stay
    // exact. With tile size 2 each axis has 2^31 tiles, hence 2^62; a tile larger than the image
    // counts as one.
    const Case cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 1, INT64_MAX},
        {0xFFFFFFFF, 0x80000001, 1, INT64_MAX},
        {0xFFFFFFFF, 0x80000000, 1, int64_t(0xFFFFFFFF) << 31},
        {0xFFFFFFFF, 0xFFFFFFFF, 2, int64_t(1) << 62},
        {2000, 2000, 1, 4000000},
        {2000, 2000, 0x80000000, 1},
    };
    for (const Case& c : cases) {
        const std::string data = Announcing(c.mWidth, c.mHeight, c.mTile);
        UPdfJPXFilterHelpers::SCodestreamSize size;
        ASSERT_TRUE(UPdfJPXFilterHelpers::ProbeCodestreamSize(
            reinterpret_cast<const uint8_t*>(data.data()), data.size(), size));
        EXPECT_EQ(size.mTiles, c.mTiles) << c.mWidth << "x" << c.mHeight << " " << c.mTile;
    }
}

// --- Encoding ----------------------------------------------------------------------

TEST(JPXFilter, SetupChecksParametersAndFamilies) {
    LPdfJPXFilter filter(nullptr);
    EXPECT_FALSE(filter.SetupEncoder(10, 10, 3, 12));
    EXPECT_FALSE(filter.SetupEncoder(0, 10, 3, 8));
    EXPECT_FALSE(filter.SetupEncoder(10, 10, 0, 8));
    // The byte count here is about 2^77, more than 64 bits hold, so a check that simply multiplied
    // the four numbers could wrap to a small size and accept it.
    EXPECT_FALSE(filter.SetupEncoder(INT_MAX, INT_MAX, 16384, 16)); // beyond the image bound
    // One pixel keeps the image tiny, so it is the component count that gets refused.
    EXPECT_FALSE(filter.SetupEncoder(1, 1, 16385, 8));
    EXPECT_TRUE(filter.SetupEncoder(10, 10, 3, 16));
    // A refused family is stored all the same: the return value is the sole sign of the refusal,
    // and the getter gives 66 back.
    EXPECT_FALSE(filter.SetColorFamily(66));
    EXPECT_EQ(filter.GetColorFamily(), 66);
    for (const int32_t family : {5, 6, 9, 10, 17, 34})
        EXPECT_TRUE(filter.SetColorFamily(family)) << family;
}

// Repeatable pseudo-random bytes: the same seed gives the same sequence, and a shorter count gives
// a prefix of a longer one. The state wraps modulo 2^32 by unsigned arithmetic, and its top byte
// is taken because the low bits of such a generator repeat after short periods.
std::string Samples(int64_t inCount, int inSeed) {
    std::string out;
    uint32_t state = uint32_t(inSeed) * 2654435761u + 1;
    for (int64_t i = 0; i < inCount; ++i) {
        state = state * 1664525u + 1013904223u;
        out.push_back(char(state >> 24));
    }
    return out;
}

struct EncodeCase {
    int32_t mWidth, mHeight, mComponents, mBits, mFamily;
};

// Read as width, height, components, bits, family: {7, 2, 4, 8, 17} is 7 pixels wide and 2 high
// with four 8-bit components, so it needs 56 bytes of samples.
const EncodeCase kEncodeCases[] = {
    {5, 4, 3, 8, 9}, {3, 3, 1, 16, 5}, {7, 2, 4, 8, 17}, {1, 1, 1, 8, 6}, {40, 33, 3, 16, 10},
};

// Encodes with a filter of its own, so no case inherits another's setup. inPlain must hold all
// samples of the image, as a short one makes the encoder throw. The checks are EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::string Encode(const EncodeCase& c, const std::string& inPlain) {
    LPdfJPXFilter filter(nullptr);
    EXPECT_TRUE(filter.SetupEncoder(c.mWidth, c.mHeight, c.mComponents, c.mBits));
    EXPECT_TRUE(filter.SetColorFamily(c.mFamily));
    Chain chain(filter);
    bool ok = false;
    const std::string coded = chain.Encode(inPlain, 4096, &ok);
    EXPECT_TRUE(ok);
    return coded;
}

TEST(JPXFilter, EncodingRoundTripsLosslessly) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(testing::Message()
                     << c.mWidth << "x" << c.mHeight << "x" << c.mComponents << " " << c.mBits);
        // The cast comes first so that the whole product is computed in 64 bits. {3, 3, 1, 16, 5}
        // gives 3 * 3 * 1 * 2 = 18 bytes.
        const std::string plain =
            Samples(int64_t(c.mWidth) * c.mHeight * c.mComponents * (c.mBits / 8), c.mWidth);
        const std::string coded = Encode(c, plain);
        LPdfJPXFilter decoder(nullptr);
        Chain back(decoder, coded);
        EXPECT_TRUE(back.Decode() == plain);
        EXPECT_EQ(decoder.GetBitsPerComponent(), c.mBits);
        // Two families do not survive the file: 6 is read back as 5 and 10 as 9. The others come
        // back unchanged.
        const int32_t family = c.mFamily == 6 ? 5 : c.mFamily == 10 ? 9 : c.mFamily;
        EXPECT_EQ(decoder.GetColorFamily(), family);
    }
}

TEST(JPXFilter, OpjDecompressReadsTheEncodedFiles) {
    if (std::system("command -v opj_decompress > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "opj_decompress is not installed";
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const std::string base = "/tmp/jpx_filter_test_" + std::to_string(getpid());
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(testing::Message() << c.mWidth << "x" << c.mHeight << "x" << c.mComponents);
        const int bytes = c.mBits / 8;
        const std::string plain =
            Samples(int64_t(c.mWidth) * c.mHeight * c.mComponents * bytes, c.mHeight);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before opj_decompress opens it. Opening also truncates what the previous case
        // left.
        std::ofstream(base + ".jp2", std::ios::binary) << Encode(c, plain);
        // .rawl: planar samples, 16-bit ones little-endian.
        ASSERT_EQ(std::system(("opj_decompress -quiet -i " + base + ".jp2 -o " + base +
                               ".rawl > /dev/null 2>&1")
                                  .c_str()),
                  0);
        std::ifstream in(base + ".rawl", std::ios::binary);
        const std::string planar((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        std::string expected(plain.size(), '\0');
        const size_t pixels = size_t(c.mWidth) * size_t(c.mHeight);
        // Reorders whole samples from interleaved to planar, keeping the byte order within each.
        // In the 40x33 case pixels is 1320, so the low byte of component 1 of pixel 2 goes from
        // plain[(2 * 3 + 1) * 2] = 14 to expected[(1320 + 2) * 2] = 2644.
        for (size_t comp = 0; comp < size_t(c.mComponents); ++comp)
            for (size_t i = 0; i < pixels; ++i)
                for (int b = 0; b < bytes; ++b)
                    expected[(comp * pixels + i) * size_t(bytes) + size_t(b)] =
                        plain[(i * size_t(c.mComponents) + comp) * size_t(bytes) + size_t(b)];
        EXPECT_TRUE(planar == expected);
    }
    std::remove((base + ".jp2").c_str());
    std::remove((base + ".rawl").c_str());
}

TEST(JPXFilter, TheEncoderTakesExactlyTheImageSamples) {
    LPdfJPXFilter filter(nullptr);
    ASSERT_TRUE(filter.SetupEncoder(300, 200, 3, 8)); // more than one step of samples
    Chain chain(filter);
    // The filter is driven directly here, not through the chain's Encode, so the test has to start
    // the encoding itself.
    filter.ResetFilter(true);
    const std::string plain = Samples(300 * 200 * 3 + 1, 3);
    // Goes in as the number of bytes offered and comes back as the number taken.
    int64_t length = int64_t(plain.size());
    // One byte too many gives -1, yet the 180,000 samples before it are kept, and FinishOutput can
    // still complete a decodable image from them.
    EXPECT_EQ(filter.WriteBytes(reinterpret_cast<const uint8_t*>(plain.data()), length), -1);
    EXPECT_EQ(length, 300 * 200 * 3);
    EXPECT_TRUE(filter.FinishOutput());
    LPdfJPXFilter decoder(nullptr);
    Chain back(decoder, chain.mBottom.Written());
    EXPECT_TRUE(back.Decode() == plain.substr(0, 300 * 200 * 3));

    LPdfJPXFilter shortImage(nullptr);
    ASSERT_TRUE(shortImage.SetupEncoder(4, 4, 1, 8));
    Chain shortChain(shortImage);
    // The image needs 4 * 4 = 16 samples, so 15 must fail at the end instead of yielding a file
    // with a made-up last sample.
    EXPECT_EQ(FailureOf([&] { shortChain.Encode(Samples(15, 1)); }),
              "LPdfJPXFilter: could not encode (missing samples)");
    // Without SetupEncoder even empty input is an error, with the same text as missing samples.
    LPdfJPXFilter notSetUp(nullptr);
    Chain notSetUpChain(notSetUp);
    EXPECT_EQ(FailureOf([&] { notSetUpChain.Encode(""); }),
              "LPdfJPXFilter: could not encode (missing samples)");
}

TEST(JPXFilter, NameHasNoInlineForm) {
    auto filter = LPdfFilterManager::MakeFilter(nullptr, "JPXDecode", TPdfElement<LPdfDict>());
    ASSERT_NE(dynamic_cast<LPdfJPXFilter*>(filter.get()), nullptr);
    EXPECT_EQ(filter->GetFilterName(false), "JPXDecode");
    EXPECT_EQ(FailureOf([&] { filter->GetFilterName(true); }), "inInlineName");
    StPdfThrowRefused refused;
    // With throwing refused, asking for the inline form falls back to the full name.
    EXPECT_EQ(filter->GetFilterName(true), "JPXDecode");
}

} // namespace
