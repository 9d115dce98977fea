// LZW filter: code streams built by hand for the code-width and table rules,
// data from an independent encoder (both EarlyChange values, with a PNG
// predictor), undefined codes, random codes against a reference decoder, and
// the encoder read back at every length around the width changes and the
// full table.
#include "IO/Filters/LPdfLZWFilter.h"

#include "Element/PdfElements.h"
#include "element_fixture.h"
#include "filter_chain_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using filtertest::Chain;
using filtertest::ReadFixture;

namespace {

// Packs (code, width) pairs most significant bit first, zero bits to the
// byte boundary.
std::string Pack(const std::vector<std::pair<unsigned, unsigned>>& inCodes) {
    std::string out;
    uint32_t acc = 0;
    unsigned bits = 0;
    for (const auto& [code, width] : inCodes) {
        acc = (acc << width) | code;
        bits += width;
        while (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xFF));
        }
        acc &= (1u << bits) - 1u;
    }
    if (bits > 0)
        out.push_back(char((acc << (8 - bits)) & 0xFF));
    return out;
}

TPdfElement<LPdfDict> Parms(std::initializer_list<std::pair<const char*, int32_t>> inEntries) {
    TPdfElement<LPdfDict> dict(new LPdfDict(nullptr));
    for (const auto& [key, value] : inEntries)
        dict->SetIntWithKey(key, value);
    return dict;
}

std::string DecodeLzw(const std::string& inCodes, int32_t inEarlyChange = 1) {
    LPdfLZWFilter lzw(nullptr, inEarlyChange);
    Chain chain(lzw, inCodes);
    return chain.Decode();
}

// LZW as the format describes it, kept apart from the filter: each table
// entry holds its whole string. Reading stops at the end code, at the end of
// the bytes and before the first undefined code.
std::string ReferenceDecode(const std::string& inCodes, int32_t inEarlyChange) {
    std::vector<std::string> table;
    auto clearTable = [&table] {
        table.assign(258, std::string());
        for (unsigned code = 0; code < 256; ++code)
            table[code] = std::string(1, char(code));
    };
    clearTable();
    unsigned width = 9;
    size_t bitPos = 0;
    const size_t bitCount = inCodes.size() * 8;
    std::string out;
    std::string previous; // empty: no code since the last Clear
    while (bitPos + width <= bitCount) {
        unsigned code = 0;
        for (unsigned i = 0; i < width; ++i, ++bitPos)
            code = (code << 1) | ((uint8_t(inCodes[bitPos / 8]) >> (7 - bitPos % 8)) & 1u);
        if (code == 256) {
            clearTable();
            width = 9;
            previous.clear();
            continue;
        }
        if (code == 257)
            break;
        std::string entry;
        if (previous.empty()) {
            if (code > 255)
                break;
            entry = table[code];
        } else {
            if (code < table.size())
                entry = table[code];
            else if (code == table.size())
                entry = previous + previous[0];
            else
                break;
            if (table.size() < 4096) {
                table.push_back(previous + entry[0]);
                if (width < 12 && table.size() + unsigned(inEarlyChange) == (1u << width))
                    ++width;
            }
        }
        out += entry;
        previous = entry;
    }
    return out;
}

// Codes defined at the point where they appear, now and then a Clear (more
// often once the table is full), packed at the width a reader expects, and
// ended by the end code, an undefined code or nothing.
std::string RandomCodeStream(std::mt19937& ioRng, int32_t inEarlyChange, size_t inCodes) {
    std::vector<std::pair<unsigned, unsigned>> codes;
    unsigned next = 258;
    unsigned width = 9;
    bool first = true;
    for (size_t i = 0; i < inCodes; ++i) {
        unsigned code;
        if (ioRng() % 5000 == 0 || (next == 4096 && ioRng() % 512 == 0))
            code = 256;
        else if (first)
            code = ioRng() % 256;
        else
            code = ioRng() % (next < 4096 ? next + 1 : next);
        if (code == 257)
            code = 'e';
        codes.emplace_back(code, width);
        if (code == 256) {
            next = 258;
            width = 9;
            first = true;
            continue;
        }
        if (!first && next < 4096) {
            ++next;
            if (width < 12 && next + unsigned(inEarlyChange) == (1u << width))
                ++width;
        }
        first = false;
    }
    switch (ioRng() % 3) {
    case 0:
        codes.emplace_back(257, width);
        break;
    case 1:
        if (next + 1 < (1u << width))
            codes.emplace_back(next + 1, width);
        break;
    default:
        break;
    }
    return Pack(codes);
}

} // namespace

TEST(PdfLZWFilter, CodeStreams) {
    struct Case {
        const char* name;
        std::string codes;
        std::string expected;
    } cases[] = {
        {"two bytes", Pack({{256, 9}, {65, 9}, {66, 9}, {257, 9}}), "AB"},
        {"code being defined", Pack({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), "AAA"},
        {"no end code", Pack({{256, 9}, {65, 9}, {66, 9}, {258, 9}}), "ABAB"},
        {"no Clear first", Pack({{72, 9}, {105, 9}, {257, 9}}), "Hi"},
        {"Clear again", Pack({{256, 9}, {65, 9}, {256, 9}, {66, 9}, {258, 9}, {257, 9}}), "ABBB"},
        {"only end", Pack({{256, 9}, {257, 9}}), ""},
        {"nothing", "", ""},
        {"data after the end", Pack({{65, 9}, {257, 9}, {66, 9}}), "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeLzw(c.codes), c.expected) << c.name;
}

TEST(PdfLZWFilter, CodeWidthGrowsOneCodeEarly) {
    // After a Clear, 254 single-byte codes at 9 bits define entries 258 to
    // 510. With EarlyChange 1 the 255th code is the first of 10 bits; with
    // EarlyChange 0 the 256th.
    for (const int32_t early : {1, 0}) {
        std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}};
        std::string expected;
        const int nineBitCodes = early == 1 ? 254 : 255;
        for (int i = 0; i < nineBitCodes + 3; ++i) {
            const unsigned byte = unsigned('a' + i % 26);
            codes.emplace_back(byte, i < nineBitCodes ? 9 : 10);
            expected.push_back(char(byte));
        }
        codes.emplace_back(257, 10);
        EXPECT_EQ(DecodeLzw(Pack(codes), early), expected) << early;
        LPdfLZWFilter fromParms(nullptr, Parms({{"EarlyChange", early}}));
        Chain chain(fromParms, Pack(codes));
        EXPECT_EQ(chain.Decode(), expected) << early;
    }
}

TEST(PdfLZWFilter, DecodesIndependentData) {
    const std::string text = ReadFixture("text.txt");
    ASSERT_FALSE(text.empty());
    // Long enough to fill the table several times; that encoder clears as
    // soon as its table is full.
    for (const size_t piece : {size_t(1), size_t(4096)}) {
        LPdfLZWFilter lzw(nullptr, Parms({}));
        Chain chain(lzw, ReadFixture("text.lzw"), piece);
        EXPECT_EQ(chain.Decode(), text) << piece;
        EXPECT_EQ(chain.mRawCount, ReadFixture("text.lzw").size());
    }
    LPdfLZWFilter early0(nullptr, Parms({{"EarlyChange", 0}}));
    Chain chain0(early0, ReadFixture("text_ec0.lzw"));
    EXPECT_EQ(chain0.Decode(), text);

    LPdfLZWFilter png(nullptr, Parms({{"Predictor", 15}, {"Columns", 37}, {"Colors", 3}}));
    Chain pngChain(png, ReadFixture("rgb8_c37_png.lzw"));
    EXPECT_EQ(pngChain.Decode(), ReadFixture("rgb8_c37.raw"));
}

TEST(PdfLZWFilter, UndefinedCodeEndsTheData) {
    const std::string cases[] = {
        Pack({{256, 9}, {65, 9}, {300, 9}, {257, 9}}), // beyond the next free code
        Pack({{256, 9}, {258, 9}, {257, 9}}),          // first code of a table
    };
    for (const std::string& codes : cases) {
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText([&] { DecodeLzw(codes); }, &code), "inCode >= mCodeCount");
        EXPECT_EQ(code, kPdfErrAssert);
    }
    elemtest::LogCapture log;
    StPdfThrowRefused refuse;
    EXPECT_EQ(DecodeLzw(cases[0]), "A");
    EXPECT_NE(log.Text().find("Throw not allowed"), std::string::npos);
}

TEST(PdfLZWFilter, RandomCodesDecodeAsAPlainReferenceDecoderReadsThem) {
    // Arbitrary bytes, and code streams that mostly use defined codes (so the
    // table fills, is cleared and the width changes), decode exactly as the
    // reference decoder below reads them, up to the first undefined code.
    std::mt19937 rng(7);
    StPdfThrowRefused refuse;
    elemtest::LogCapture log;
    for (int round = 0; round < 400; ++round) {
        const int32_t early = round & 1;
        std::string raw;
        if (round % 4 < 2) {
            raw.assign(size_t(rng() % 20000), '\0');
            for (char& c : raw)
                c = char(rng());
        } else {
            raw = RandomCodeStream(rng, early, 1 + rng() % 12000);
        }
        const std::string expected = ReferenceDecode(raw, early);
        ASSERT_EQ(DecodeLzw(raw, early), expected) << "round " << round;
    }
}

TEST(PdfLZWFilter, EncoderIsReadBackAtEveryLength) {
    // Every length from 0 to 5000 random bytes: the code widths change at
    // 511, 1023 and 2047 entries and the table fills at 4096, so the last
    // code and the end code land on each boundary somewhere in the sweep.
    std::mt19937 rng(3);
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = char(rng() % 251);
    for (const int32_t early : {1, 0}) {
        for (size_t length = 0; length <= noise.size(); ++length) {
            const std::string plain = noise.substr(0, length);
            LPdfLZWFilter writer(nullptr, early);
            Chain out(writer);
            bool ok = false;
            const std::string codes = out.Encode(plain, 4194304, &ok);
            ASSERT_TRUE(ok);
            LPdfLZWFilter reader(nullptr, early);
            Chain in(reader, codes);
            ASSERT_EQ(in.Decode(), plain) << "length " << length << " EarlyChange " << early;
            ASSERT_EQ(in.mRawCount, codes.size()) << length;
        }
    }
}

TEST(PdfLZWFilter, EncoderFraming) {
    // Clear first; the last prefix, 257 and zero bits at the end.
    LPdfLZWFilter lzw(nullptr);
    Chain chain(lzw);
    EXPECT_EQ(chain.Encode("AB"), Pack({{256, 9}, {65, 9}, {66, 9}, {257, 9}}));
    EXPECT_EQ(chain.Encode("AAAA"), Pack({{256, 9}, {65, 9}, {258, 9}, {65, 9}, {257, 9}}));
    EXPECT_EQ(chain.Encode(""), Pack({{256, 9}, {257, 9}}));

    // Text written in small pieces and in one piece gives the same codes.
    const std::string text = ReadFixture("text.txt");
    LPdfLZWFilter other(nullptr);
    Chain otherChain(other);
    const std::string whole = otherChain.Encode(text);
    EXPECT_EQ(chain.Encode(text, 3), whole);
    EXPECT_LT(whole.size(), text.size() / 2);
}

TEST(PdfLZWFilter, WriteFailureIsReported) {
    LPdfLZWFilter lzw(nullptr);
    Chain chain(lzw);
    chain.mBottom.FailWrites();
    std::mt19937 rng(5);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = char(rng());
    int32_t code = 0;
    EXPECT_EQ(elemtest::FailureText([&] { chain.Encode(noise); }, &code), "");
    EXPECT_EQ(code, -1);
}

TEST(PdfLZWFilter, DecodeParmsAndNames) {
    elemtest::Doc doc;
    TPdfElement<LPdfArray> container(new LPdfArray(&doc));
    struct Case {
        TPdfElement<LPdfDict> parms;
        bool hasParms;
        int32_t earlyChange;
        bool predictor;
    } cases[] = {
        {Parms({}), false, 1, false},
        {Parms({{"EarlyChange", 0}}), true, 0, false},
        {Parms({{"EarlyChange", 1}, {"Predictor", 12}, {"Columns", 4}}), true, 1, true},
    };
    for (const Case& c : cases) {
        LPdfLZWFilter lzw(nullptr, c.parms);
        EXPECT_EQ(lzw.HasDecodeParms(), c.hasParms);
        auto clone = lzw.Clone(nullptr);
        EXPECT_EQ(clone->HasDecodeParms(), c.hasParms);
        if (!c.hasParms)
            continue;
        StPdfElement written;
        bool changed = false;
        ASSERT_TRUE(clone->GetDecodeParms(container.get(), written, changed));
        EXPECT_TRUE(changed);
        ASSERT_TRUE(written.isDict());
        EXPECT_EQ(written.getDict()->GetIntWithKey("EarlyChange"), c.earlyChange);
        int32_t predictor = 0;
        EXPECT_EQ(written.getDict()->FetchIntWithKey("Predictor", predictor), c.predictor);
        // The parameters are made for the container, which takes them as the
        // stream writer's array does (and frees them with itself).
        container->Append(written.get());
    }
    LPdfLZWFilter lzw(nullptr);
    EXPECT_EQ(lzw.GetFilterName(false), "LZWDecode");
    EXPECT_EQ(lzw.GetFilterName(true), "LZW");
    EXPECT_FALSE(lzw.CanReencode());
    EXPECT_TRUE(lzw.IsImplemented());
    EXPECT_TRUE(lzw.IsCompactEncoding());
}
