// Flate filter: zlib data made by an independent encoder, the header checks,
// the Adler-32 trailer, damaged and truncated data, the raw byte count that
// inline images rely on, and encoding read back by zlib itself.
#include "IO/Filters/LPdfFlateFilter.h"
#include "IO/LPdfPDFStream.h"

#include "Element/PdfElements.h"
#include "element_fixture.h"
#include "filter_chain_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>

using filtertest::Bytes;
using filtertest::Chain;
using filtertest::ReadFixture;

namespace {

std::string Zlib(const std::string& inData, int inLevel = 6) {
    uLongf size = compressBound(uLong(inData.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(inData.data()), uLong(inData.size()), inLevel);
    out.resize(size);
    return out;
}

// zlib's own reading of a complete zlib stream (header and Adler-32 checked);
// "<error>" when it refuses.
std::string Unzlib(const std::string& inData) {
    std::string out;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inData.data()));
    z.avail_in = uInt(inData.size());
    char buffer[4096];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && z.avail_in == 0 ? out : "<error>";
}

std::string Noise(size_t inSize, unsigned inSeed) {
    std::mt19937 rng(inSeed);
    std::string out(inSize, '\0');
    for (char& c : out)
        c = char(rng());
    return out;
}

} // namespace

TEST(PdfFlateFilter, DecodesIndependentData) {
    const std::string plain = ReadFixture("text.txt");
    const std::string zlib = ReadFixture("text.zlib");
    ASSERT_FALSE(plain.empty());
    // However the bytes arrive from below and however the consumer reads,
    // the data and the raw count come out the same.
    struct Case {
        size_t rawPiece;
        int64_t readPiece;
    } cases[] = {{1, 16384}, {7, 1}, {4096, 4096}, {100000, 333}};
    for (const Case& c : cases) {
        LPdfFlateFilter flate(nullptr);
        Chain chain(flate, zlib, c.rawPiece);
        EXPECT_EQ(chain.Decode(c.readPiece), plain) << c.rawPiece << " " << c.readPiece;
        EXPECT_EQ(chain.mRawCount, zlib.size()) << c.rawPiece;
    }
}

TEST(PdfFlateFilter, RawCountIsTheZlibStreamOnly) {
    // White space before the header counts; bytes after the trailer do not.
    const std::string zlib = Zlib("inline image bytes");
    LPdfFlateFilter flate(nullptr);
    Chain chain(flate, "\n" + zlib + "\nEI Q\n");
    EXPECT_EQ(chain.Decode(), "inline image bytes");
    EXPECT_EQ(chain.mRawCount, zlib.size() + 1);

    // Also when the consumer stops at the last byte of an output piece.
    const std::string exact(3 * LPdfFlateFilter::kPlainSize, 'q');
    const std::string exactZlib = Zlib(exact);
    LPdfFlateFilter again(nullptr);
    Chain exactChain(again, exactZlib + "EI");
    again.ResetFilter(false);
    std::string buffer(exact.size(), '\0');
    int64_t length = int64_t(exact.size());
    EXPECT_EQ(again.ReadBytes(reinterpret_cast<uint8_t*>(buffer.data()), length), 0);
    EXPECT_EQ(buffer, exact);
    EXPECT_EQ(again.GetRawCount(), exactZlib.size());
}

TEST(PdfFlateFilter, InlineImageOfUnknownLength) {
    const std::string pixels = Noise(3000, 5);
    const std::string zlib = Zlib(pixels);
    TPdfElement<LPdfDict> dict(new LPdfDict(nullptr));
    dict->SetNameWithKey("Filter", "Fl");
    std::istringstream input(zlib + "\nEI Q");
    int64_t length = -1;
    auto stream =
        LPdfPDFStream::NewInlineImage(input, nullptr, dict.get(), length, int64_t(pixels.size()));
    EXPECT_EQ(length, int64_t(zlib.size()));
    EXPECT_EQ(stream->GetDecodedBytes(), pixels);
}

TEST(PdfFlateFilter, HeaderChecks) {
    const std::string body = Zlib("abc").substr(2);
    struct Case {
        std::string header;
        const char* failure;
    } cases[] = {
        {Bytes({0x78, 0x9D}), "Bad FCHECK in flate stream"},
        {Bytes({0x79, 0x9C}), "Unknown compression method in flate stream"},
        {Bytes({0x78, 0x20}), "FDICT bit set in flate stream"},
    };
    for (const Case& c : cases) {
        LPdfFlateFilter flate(nullptr);
        Chain chain(flate, c.header + body);
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { chain.Decode(); }, &code), c.failure);
        EXPECT_EQ(code, kPdfErrAssert);
    }
    // When the failure cannot be thrown, inflating goes on after the header.
    elemtest::LogCapture log;
    StPdfThrowRefused refuse;
    LPdfFlateFilter flate(nullptr);
    Chain chain(flate, Bytes({0x78, 0x9D}) + body);
    EXPECT_EQ(chain.Decode(), "abc");
    EXPECT_NE(log.Text().find("Throw not allowed"), std::string::npos);
}

TEST(PdfFlateFilter, ShortInputIsEmptyData) {
    for (const std::string& raw : {std::string(), std::string("x"), std::string("  \n\t")}) {
        LPdfFlateFilter flate(nullptr);
        Chain chain(flate, raw);
        EXPECT_EQ(chain.Decode(), "");
        EXPECT_TRUE(flate.IsAtEnd());
    }
}

TEST(PdfFlateFilter, AdlerTrailerIsChecked) {
    const std::string plain = ReadFixture("text.txt");
    const std::string good = ReadFixture("text.zlib");
    std::string wrong = good;
    wrong.back() = char(wrong.back() ^ 0x55);
    const std::string missing = good.substr(0, good.size() - 4);
    struct Case {
        const char* name;
        std::string raw;
        bool warned;
    } cases[] = {{"good", good, false}, {"wrong", wrong, true}, {"missing", missing, false}};
    for (const Case& c : cases) {
        elemtest::LogCapture log;
        LPdfFlateFilter flate(nullptr);
        Chain chain(flate, c.raw, 4095); // the trailer arrives split
        // The data is kept either way.
        EXPECT_EQ(chain.Decode(), plain) << c.name;
        EXPECT_EQ(log.Text().find("Adler-32 checksum mismatch") != std::string::npos, c.warned)
            << c.name;
    }
}

TEST(PdfFlateFilter, DamagedAndTruncatedData) {
    const std::string plain = ReadFixture("text.txt");
    const std::string zlib = ReadFixture("text.zlib");

    // Truncated: the bytes produced so far, no failure.
    LPdfFlateFilter cut(nullptr);
    Chain cutChain(cut, zlib.substr(0, zlib.size() / 2));
    const std::string partial = cutChain.Decode();
    EXPECT_GT(partial.size(), 1000u);
    EXPECT_EQ(partial, plain.substr(0, partial.size()));

    // Damaged: zlib's message and status (Z_DATA_ERROR) as the failure.
    std::string damaged = Zlib("abc");
    damaged[2] = char(0xFF); // block type 3 does not exist
    LPdfFlateFilter flate(nullptr);
    Chain chain(flate, damaged);
    int32_t code = 0;
    EXPECT_EQ(elemtest::FailureText([&] { chain.Decode(); }, &code), "invalid block type");
    EXPECT_EQ(code, Z_DATA_ERROR);

    // Not thrown: the data ends where inflating stopped. The text is flushed
    // to a byte boundary, then an invalid block follows.
    std::string late(compressBound(uLong(plain.size())) + 16, '\0');
    z_stream z{};
    deflateInit(&z, 6);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(late.data());
    z.avail_out = uInt(late.size());
    deflate(&z, Z_FULL_FLUSH);
    late.resize(late.size() - z.avail_out);
    deflateEnd(&z);
    late += Bytes({0xFF, 0xFF, 0xFF});
    elemtest::LogCapture log;
    StPdfThrowRefused refuse;
    LPdfFlateFilter quiet(nullptr);
    Chain quietChain(quiet, late);
    EXPECT_EQ(quietChain.Decode(), plain);
    EXPECT_NE(log.Text().find("Throw not allowed"), std::string::npos);
}

TEST(PdfFlateFilter, EncodesWhatZlibReads) {
    const std::string text = ReadFixture("text.txt");
    const std::string noise = Noise(200000, 9);
    for (const std::string* plain : {&text, &noise}) {
        for (const int64_t piece : {int64_t(1), int64_t(4095), int64_t(4194304)}) {
            LPdfFlateFilter flate(nullptr);
            Chain chain(flate);
            bool ok = false;
            const std::string encoded = chain.Encode(*plain, piece, &ok);
            EXPECT_TRUE(ok);
            // The header names zlib's default level (FLEVEL 2), which the writer uses.
            EXPECT_EQ(encoded.substr(0, 2), Bytes({0x78, 0x9C}));
            EXPECT_EQ(Unzlib(encoded), *plain) << piece;
            // And back through the decoder.
            LPdfFlateFilter reader(nullptr);
            Chain back(reader, encoded);
            EXPECT_EQ(back.Decode(), *plain);
        }
    }
    // An empty input still gives a complete zlib stream.
    LPdfFlateFilter flate(nullptr);
    Chain chain(flate);
    EXPECT_EQ(chain.Encode(""), Bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(PdfFlateFilter, WriteFailureIsReported) {
    LPdfFlateFilter flate(nullptr);
    Chain chain(flate);
    chain.mBottom.FailWrites();
    int32_t code = 0;
    EXPECT_EQ(elemtest::FailureText([&] { chain.Encode(Noise(100000, 1)); }, &code), "");
    EXPECT_EQ(code, -1);
    flate.FinishInput();
}

TEST(PdfFlateFilter, NamesFlagsAndClone) {
    LPdfFlateFilter flate(nullptr);
    EXPECT_EQ(flate.GetFilterName(false), "FlateDecode");
    EXPECT_EQ(flate.GetFilterName(true), "Fl");
    EXPECT_TRUE(flate.IsCompactEncoding());
    EXPECT_TRUE(flate.IsImplemented());
    EXPECT_TRUE(flate.CanReencode());
    EXPECT_EQ(flate.GetBufferSizeSelf(), 4096);
    auto clone = flate.Clone(nullptr);
    EXPECT_EQ(clone->GetFilterName(false), "FlateDecode");
    // The same filter reads again after a reset.
    Chain chain(flate, Zlib("again"));
    EXPECT_EQ(chain.Decode(), "again");
    EXPECT_EQ(chain.Decode(), "again");
}
