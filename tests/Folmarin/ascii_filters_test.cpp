// ASCIIHex, ASCII85 and RunLength filters: decoding tables and fixtures made
// by independent encoders, and the encoders' exact output and round trips.
#include "IO/Filters/LPdfASCII85Filter.h"
#include "IO/Filters/LPdfASCIIHexFilter.h"
#include "IO/Filters/LPdfRunLengthFilter.h"

#include "element_fixture.h"
#include "filter_chain_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace ascii_filters_test {

using filtertest::Bytes;
using filtertest::Chain;
using filtertest::ReadFixture;

namespace {

// Runs inRaw through a new filter of type F and returns the decoded bytes. Filter and chain live
// for one call, so no state carries over between cases. outRaw, when given, receives the chain's
// mRawCount, which the tests compare with the length of the raw data up to and including the end
// mark.
template <class F> std::string DecodeWith(const std::string& inRaw, uint64_t* outRaw = nullptr) {
    F filter(nullptr);
    Chain chain(filter, inRaw);
    std::string out = chain.Decode();
    if (outRaw != nullptr)
        *outRaw = chain.mRawCount;
    return out;
}

// inPiece is handed on to Chain::Encode. Tests pass small values such as 1, 3, 7 or 13 so that
// groups and records straddle the pieces.
template <class F> std::string EncodeWith(const std::string& inPlain, int64_t inPiece = 4194304) {
    F filter(nullptr);
    Chain chain(filter);
    return chain.Encode(inPlain, inPiece);
}

// Repeatable data with runs in it: about one byte in four is drawn anew, the others copy the byte
// before them. The C++ standard fixes the generator's sequence, so a failure with a given seed can
// be reproduced.
std::string Noise(size_t inSize, unsigned inSeed) {
    std::mt19937 rng(inSeed);
    std::string out(inSize, '\0');
    // Byte 0 has no predecessor; unless it is drawn anew it keeps the zero it was filled with.
    for (size_t i = 0; i < inSize; ++i)
        out[i] = (rng() % 4 == 0) ? char(rng()) : out[i > 0 ? i - 1 : 0];
    return out;
}

// raw and expected are std::string because they may hold zero bytes. A plain literal ends at its
// first zero, so such cases use Bytes or spell out the length.
struct DecodeCase {
    const char* name;
    std::string raw;
    std::string expected;
};

} // namespace

TEST(PdfASCIIHexFilter, Decoding) {
    // A missing last digit counts as 0, so 414 gives 0x41 0x40. The white space case contains a
    // zero byte and therefore states its length, 13; its literal is split because the 2 would
    // otherwise become part of the \x0b escape.
    const DecodeCase cases[] = {
        {"pairs and space", "4a 6B>", Bytes({0x4A, 0x6B})},
        {"odd digit", "7>", Bytes({0x70})},
        {"odd digit at the end of the input", "414", Bytes({0x41, 0x40})},
        {"only the end", ">", ""},
        {"empty", "", ""},
        {"white space of every kind",
         std::string("\t4\r\n1\f \0 4\x0b"
                     "2>",
                     13),
         "AB"},
        {"data after the end", "41>42", "A"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeWith<LPdfASCIIHexFilter>(c.raw), c.expected) << c.name;

    // The expected count of 5 is the four digits plus the > mark; the nine bytes after it are not
    // counted.
    uint64_t raw = 0;
    EXPECT_EQ(DecodeWith<LPdfASCIIHexFilter>("4a6B> trailing", &raw), "Jk");
    EXPECT_EQ(raw, 5u);

    // A bad digit ends the data with an error record, not an exception.
    for (const char* bad : {"4G", "G4", "41 zz"}) {
        // A new capture for each input, so a message logged for one bad string cannot satisfy the
        // check for the next.
        elemtest::LogCapture log;
        // A lone digit before a bad character yields no byte, unlike a lone digit before >. Bytes
        // completed earlier are kept, such as the A of "41 zz".
        EXPECT_EQ(DecodeWith<LPdfASCIIHexFilter>(bad), std::string(bad) == "41 zz" ? "A" : "");
        EXPECT_NE(log.Text().find("Illegal character in ASCIIHex stream"), std::string::npos);
    }

    // An outside encoding catches a mistake that encoder and decoder share, which a round trip
    // would hide.
    EXPECT_EQ(DecodeWith<LPdfASCIIHexFilter>(ReadFixture("blob.ahx")), ReadFixture("blob.bin"));
}

TEST(PdfASCIIHexFilter, Encoding) {
    EXPECT_EQ(EncodeWith<LPdfASCIIHexFilter>(Bytes({0x00, 0xFF})), "00FF>");
    EXPECT_EQ(EncodeWith<LPdfASCIIHexFilter>(""), ">");
    const std::string blob = ReadFixture("blob.bin");
    const std::string encoded = EncodeWith<LPdfASCIIHexFilter>(blob, 7);
    // Two digits a byte and the closing >, so the output has no line breaks.
    EXPECT_EQ(encoded.size(), 2 * blob.size() + 1);
    EXPECT_EQ(DecodeWith<LPdfASCIIHexFilter>(encoded), blob);
}

TEST(PdfASCII85Filter, Decoding) {
    // A short last group of n characters gives n - 1 bytes and is filled up with the highest
    // digit, 84. For 5l the digits 20 and 75 then make 1090685999, whose top byte is 0x41, "A";
    // filling with zeros would give 0x40.
    const DecodeCase cases[] = {
        {"z", "z~>", std::string(4, '\0')},
        {"full groups", "87cURD]j7BEbo7~>", "Hello world"},
        {"two characters", "5l~>", "A"},
        {"three characters", "5sb~>", "AB"},
        {"four characters", "5sdp~>", "ABC"},
        {"cut off without ~>", "5sdp", "ABC"},
        {"one character stands for nothing", "5~>", ""},
        {"largest group", "s8W-!~>", "\xFF\xFF\xFF\xFF"},
        {"leading and inner white space", std::string(" \n\t87cUR D]j7B\r\nEb\0o7~>", 23),
         "Hello world"},
        {"z between groups", "5sdp\"z5l~>", std::string("ABB\xE5") + std::string(4, '\0') + "A"},
        {"empty", "", ""},
        {"only the end", "~>", ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeWith<LPdfASCII85Filter>(c.raw), c.expected) << c.name;

    EXPECT_EQ(DecodeWith<LPdfASCII85Filter>(ReadFixture("blob.a85")), ReadFixture("blob.bin"));
    // Characters out of range are not rejected, and never crash.
    EXPECT_EQ(DecodeWith<LPdfASCII85Filter>("\x7f\xff\xff\xff\xff~>").size(), 4u);
}

TEST(PdfASCII85Filter, Encoding) {
    EXPECT_EQ(EncodeWith<LPdfASCII85Filter>(std::string(4, '\0')), "z~>");
    EXPECT_EQ(EncodeWith<LPdfASCII85Filter>("Hello world"), "87cURD]j7BEbo7~>");
    EXPECT_EQ(EncodeWith<LPdfASCII85Filter>("A"), "5l~>");
    EXPECT_EQ(EncodeWith<LPdfASCII85Filter>(""), "~>");

    // 52 full groups: 260 digits, a line feed after every 65th.
    const std::string groups = EncodeWith<LPdfASCII85Filter>(std::string(208, 'x'), 3);
    // 208 bytes make 52 groups of 5 digits, plus 4 line feeds and the end mark: 266. The assertion
    // stops the test here because the indexing below relies on this size.
    ASSERT_EQ(groups.size(), 260u + 4 + 2);
    for (size_t line = 0; line < 4; ++line) {
        // A line is 65 digits and its line feed, so the feeds stand at 65, 131, 197 and 263, the
        // last one directly before the end mark.
        EXPECT_EQ(groups[line * 66 + 65], '\n') << line;
        EXPECT_EQ(groups.substr(line * 66, 65).find('\n'), std::string::npos);
    }
    EXPECT_EQ(groups.substr(groups.size() - 2), "~>");

    const std::string blob = ReadFixture("blob.bin");
    EXPECT_EQ(DecodeWith<LPdfASCII85Filter>(EncodeWith<LPdfASCII85Filter>(blob)), blob);
    // Lengths 0 to 8 cover tails of 0 to 3 bytes, both alone and after a full group.
    for (size_t n = 0; n < 9; ++n) {
        const std::string part = blob.substr(0, n);
        EXPECT_EQ(DecodeWith<LPdfASCII85Filter>(EncodeWith<LPdfASCII85Filter>(part)), part) << n;
    }
}

TEST(PdfRunLengthFilter, Decoding) {
    // A length byte below 0x80 announces that many plus one literal bytes; one above 0x80 repeats
    // the next byte 257 minus its value times, so 0xFE gives 3 and 0x81 gives 128. 0x80 ends the
    // data.
    const DecodeCase cases[] = {
        {"run", Bytes({0xFE, 0x41}), "AAA"},
        {"literal", Bytes({0x02, 'x', 'y', 'z', 0x80}), "xyz"},
        {"end byte", Bytes({0x00, 'A', 0x80, 0x00, 'B'}), "A"},
        {"longest records", Bytes({0x81, 'r'}) + Bytes({0x7F}) + std::string(128, 'l'),
         std::string(128, 'r') + std::string(128, 'l')},
        {"literal cut short", Bytes({0x05, 'A', 'B'}), "AB"},
        {"run cut short", Bytes({0xFE}), ""},
        {"empty", "", ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeWith<LPdfRunLengthFilter>(c.raw), c.expected) << c.name;

    uint64_t raw = 0;
    const std::string fixture = ReadFixture("blob.rl");
    // EI is the operator that closes an inline image in PDF. The raw count must stop at the end
    // byte, before those two letters.
    EXPECT_EQ(DecodeWith<LPdfRunLengthFilter>(fixture + "EI", &raw), ReadFixture("blob.bin"));
    EXPECT_EQ(raw, fixture.size());
}

TEST(PdfRunLengthFilter, Encoding) {
    // A run holds at most 128 bytes: 0x81 stands for 128 and 0xB9 (185) for 257 - 185 = 72,
    // together 200.
    EXPECT_EQ(EncodeWith<LPdfRunLengthFilter>(std::string(200, 'X')),
              Bytes({0x81, 'X', 0xB9, 'X', 0x80}));
    // Two equal bytes end a literal and start a run.
    EXPECT_EQ(EncodeWith<LPdfRunLengthFilter>("ABCCD"),
              Bytes({0x01, 'A', 'B', 0xFF, 'C', 0x00, 'D', 0x80}));
    EXPECT_EQ(EncodeWith<LPdfRunLengthFilter>(""), Bytes({0x80}));
    // Records grow across the pieces in which bytes arrive.
    std::string literal(300, '\0');
    // Neighbouring values modulo 7 always differ, so no run can form and the output is literals
    // throughout.
    for (size_t i = 0; i < literal.size(); ++i)
        literal[i] = char(i % 7);
    const std::string whole = EncodeWith<LPdfRunLengthFilter>(literal);
    EXPECT_EQ(EncodeWith<LPdfRunLengthFilter>(literal, 1), whole);
    // 300 bytes split into literals of 128, 128 and 44, which cost three length bytes; the end
    // byte adds one more.
    EXPECT_EQ(whole.size(), 300u + 3 + 1);

    for (const std::string& plain : {ReadFixture("blob.bin"), Noise(100000, 2)}) {
        const std::string encoded = EncodeWith<LPdfRunLengthFilter>(plain, 13);
        EXPECT_EQ(DecodeWith<LPdfRunLengthFilter>(encoded), plain);
    }
}

TEST(PdfByteFilters, NamesFlagsAndFailedWrites) {
    struct Case {
        std::function<std::unique_ptr<LPdfFilter>()> make;
        const char* name;
        const char* inlineName;
        int64_t bufferSize;
    } cases[] = {
        {[] { return std::make_unique<LPdfASCIIHexFilter>(nullptr); }, "ASCIIHexDecode", "AHx", 1},
        {[] { return std::make_unique<LPdfASCII85Filter>(nullptr); }, "ASCII85Decode", "A85", 4},
        {[] { return std::make_unique<LPdfRunLengthFilter>(nullptr); }, "RunLengthDecode", "RL",
         128},
    };
    for (const Case& c : cases) {
        auto filter = c.make();
        EXPECT_EQ(filter->GetFilterName(false), c.name);
        EXPECT_EQ(filter->GetFilterName(true), c.inlineName);
        EXPECT_EQ(filter->Clone(nullptr)->GetFilterName(false), c.name);
        EXPECT_FALSE(filter->IsCompactEncoding());
        EXPECT_TRUE(filter->CanReencode());
        EXPECT_TRUE(filter->IsImplemented());
        EXPECT_FALSE(filter->HasDecodeParms());
        // The sizes match the plain bytes of one coding unit: one for a pair of hex digits, four
        // for an ASCII85 group, 128 for the longest RunLength record.
        EXPECT_EQ(filter->GetBufferSizeSelf(), c.bufferSize);

        Chain chain(*filter);
        chain.mBottom.FailWrites();
        // Starts as true, so the check below passes only if Encode itself reports the failed
        // write.
        bool ok = true;
        chain.Encode(Noise(20000, 4), 4194304, &ok);
        EXPECT_FALSE(ok) << c.name;
    }
}

} // namespace ascii_filters_test
