// Tests of the Unicode converters, text functions, string map and ByteBuffer.
#include "utils/string/TextHelpers.h"
#include "utils/string/Utf8Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the length from the vector, so NUL bytes and ill-formed sequences reach the ustring
// constructor in full.
ustring u8(const Bytes& b) {
    return ustring(reinterpret_cast<const char*>(b.data()), b.size());
}

// ---- is_legal_utf8 ----------------------------------------------------------------

TEST(TextUtf8Legal, OnlyWellFormedSequencesAreLegal) {
    // The length passed with the bytes must be that of exactly one sequence. The cases sit on both
    // sides of each limit: ED 9F BF is the last code point before the surrogates, and ED A0 80 is
    // the first surrogate.
    struct Case {
        Bytes b;
        bool legal;
    } cases[] = {
        {{0x41}, true},
        {{0x00}, true},
        {{0xC3, 0xA9}, true},
        {{0xE2, 0x82, 0xAC}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},  // U+10FFFF
        {{0xF0, 0x90, 0x80, 0x80}, true},  // U+10000
        {{0xED, 0x9F, 0xBF}, true},        // U+D7FF
        {{0xC0, 0x80}, false},             // overlong
        {{0xC1, 0xBF}, false},             // overlong
        {{0xE0, 0x9F, 0xBF}, false},       // overlong
        {{0xF0, 0x8F, 0xBF, 0xBF}, false}, // overlong
        {{0xED, 0xA0, 0x80}, false},       // encoded surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false}, // above U+10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0x80}, false},       // stray continuation
        {{0xC3}, false},       // incomplete
        {{0xC3, 0x41}, false}, // bad continuation
        {{0x41, 0x42}, false}, // two characters are not one sequence
        {{0xF8, 0x88, 0x80, 0x80}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_legal_utf8(c.b.data(), c.b.size()), c.legal) << ::testing::PrintToString(c.b);
    // Lengths outside 1 to 4 are refused as well, here five bytes behind a five-byte lead and then
    // no bytes at all.
    const UTF8 five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    EXPECT_FALSE(is_legal_utf8(five, 5));
    EXPECT_FALSE(is_legal_utf8(five, 0));
}

TEST(TextUtf8OrLatin1, WellFormedTextStaysAndAnythingElseReadsAsLatin1) {
    // Text that is not well formed is reread byte by byte as Latin-1, where bytes from 80 up
    // become two. For C3 A9 E9 the stray E9 makes the whole text Latin-1, so C3 gives C3 83, A9
    // gives C2 A9 and E9 gives C3 A9.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"Helvetica", "Helvetica"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"}, // UTF-8 stays
        {"Caf\xE9", "Caf\xC3\xA9"},                               // Latin-1 e acute
        {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},             // one bad byte: all Latin-1
        {"a\xC3", "a\xC3\x83"},                                   // cut sequence
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},             // encoded surrogate
        {std::string("\x01\0\xFF", 3), std::string("\x01\0\xC3\xBF", 4)}, // NUL kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        // Ill-formed input contains a byte of 80 or above, which the conversion changes, so
        // unchanged text is the same as well-formed text and the table needs no separate column
        // for it.
        EXPECT_EQ(is_well_formed_utf8(c.in), c.in == c.out);
        const ustring out = utf8_or_latin1(c.in);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_TRUE(is_well_formed_utf8(out.view()));
    }
}

// ---- converters ---------------------------------------------------------------------

TEST(TextConvert, Utf8ToUtf16ResultsAndCursors) {
    // On failure the source cursor stays at the start of the sequence that could not be converted,
    // so consumed counts only complete characters. For the emoji U+1F600, subtracting 10000 leaves
    // F600; its upper ten bits, 3D, give D83D and its lower ten, 200, give DE00. A lead byte is
    // first checked for its full length, which is why F8 88 is exhausted while the complete five
    // bytes are illegal.
    struct Case {
        const char* name;
        Bytes in;
        std::size_t room;
        ConversionResult result;
        std::size_t consumed;
        std::u16string out;
    } cases[] = {
        {"ascii and accents", {0x61, 0xC3, 0xA9}, 8, conversion_ok, 3, u"a\u00E9"},
        {"emoji", {0xF0, 0x9F, 0x98, 0x80}, 8, conversion_ok, 4, {0xD83D, 0xDE00}},
        {"emoji without room", {0xF0, 0x9F, 0x98, 0x80}, 1, target_exhausted, 0, u""},
        {"cut sequence", {0x41, 0xE2, 0x82}, 8, source_exhausted, 1, u"A"},
        {"overlong", {0x41, 0xC0, 0x80}, 8, source_illegal, 1, u"A"},
        {"encoded surrogate", {0xED, 0xA0, 0x80}, 8, source_illegal, 0, u""},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 8, source_illegal, 0, u""},
        {"stray continuation", {0x41, 0x80, 0x41}, 8, source_illegal, 1, u"A"},
        {"five-byte lead cut short", {0xF8, 0x88}, 8, source_exhausted, 0, u""},
        {"five-byte lead complete", {0xF8, 0x88, 0x80, 0x80, 0x80}, 8, source_illegal, 0, u""},
        {"room for part", {0x61, 0x62, 0x63}, 2, target_exhausted, 2, u"ab"},
    };
    for (const Case& c : cases) {
        // Eight units cover the largest room in the table; a case with more room would need a
        // larger buffer.
        UTF16 buf[8] = {};
        const UTF8* src = c.in.data();
        UTF16* tgt = buf;
        const ConversionResult r =
            convert_utf8_to_utf16(&src, c.in.data() + c.in.size(), &tgt, buf + c.room);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(src - c.in.data()), c.consumed) << c.name;
        // The target cursor ends behind the last unit written, so this range is exactly the
        // output, without the unused zeros.
        EXPECT_EQ(std::u16string(buf, tgt), c.out) << c.name;
    }
}

// A high surrogate at the end could still be completed by further input, so it is exhausted and
// not illegal. With room for 3 bytes, "A" takes one and the euro sign needs three, so nothing of
// it is written. The widths case has the limits of the one, two and three byte forms: 1 + 2 + 2 +
// 3 + 3 = 11 bytes.
TEST(TextConvert, Utf16ToUtf8ResultsAndCursors) {
    struct Case {
        const char* name;
        std::u16string in;
        std::size_t room;
        ConversionResult result;
        std::size_t consumed;
        Bytes out;
    } cases[] = {
        {"pair", {0xD83D, 0xDE00}, 8, conversion_ok, 2, {0xF0, 0x9F, 0x98, 0x80}},
        {"high surrogate last", {0x41, 0xD83D}, 8, source_exhausted, 1, {0x41}},
        {"low surrogate alone", {0xDE00, 0x41}, 8, source_illegal, 0, {}},
        {"high then letter", {0xD83D, 0x41}, 8, source_illegal, 0, {}},
        {"no room for three bytes", {0x41, 0x20AC}, 3, target_exhausted, 1, {0x41}},
        {"widths",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         16,
         conversion_ok,
         5,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        UTF8 buf[16] = {};
        const UTF16* src = c.in.data();
        UTF8* tgt = buf;
        const ConversionResult r =
            convert_utf16_to_utf8(&src, c.in.data() + c.in.size(), &tgt, buf + c.room);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(src - c.in.data()), c.consumed) << c.name;
        EXPECT_EQ(Bytes(buf, tgt), c.out) << c.name;
    }
}

TEST(TextConvert, Utf32OutOfRangeBecomesReplacementAndGoesOn) {
    // 110000 is the first value past the Unicode range. It is written as U+FFFD, the bytes EF BF
    // BD, and the conversion carries on to the end, yet the result still reports source_illegal.
    const std::u32string in = {0x110000, 0x41, 0x1F600};
    UTF8 buf[16];
    const UTF32* src = in.data();
    UTF8* tgt = buf;
    EXPECT_EQ(convert_utf32_to_utf8(&src, in.data() + in.size(), &tgt, buf + 16), source_illegal);
    EXPECT_EQ(src, in.data() + in.size());
    EXPECT_EQ(Bytes(buf, tgt), (Bytes{0xEF, 0xBF, 0xBD, 0x41, 0xF0, 0x9F, 0x98, 0x80}));

    // A surrogate is handled differently from a value out of range: the conversion stops in front
    // of it, and the B behind it is not converted.
    const std::u32string surrogate = {0x41, 0xD800, 0x42};
    // Both cursors were moved by the first call and have to be set back before the next one.
    src = surrogate.data();
    tgt = buf;
    EXPECT_EQ(convert_utf32_to_utf8(&src, surrogate.data() + 3, &tgt, buf + 16), source_illegal);
    EXPECT_EQ(src, surrogate.data() + 1);
    EXPECT_EQ(Bytes(buf, tgt), Bytes{0x41});

    EXPECT_EQ(utf32_to_utf8(std::u32string{0x61, 0x110000, 0x62}),
              u8({0x61, 0xEF, 0xBF, 0xBD, 0x62}));
    // The whole-string converter returns what came before the ill-formed C0 and drops the rest
    // without an error.
    EXPECT_EQ(utf8_to_utf32(u8({0x61, 0xF0, 0x9F, 0x98, 0x80, 0xC0})), U"a\U0001F600");
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(ustring("h\xC3\xA9llo"))), "h\xC3\xA9llo");
}

// ---- text functions ----------------------------------------------------------------

TEST(TextTrim, TrimSetIsWhitespaceAndTypographicSpaces) {
    // The trim set goes beyond ASCII but leaves out the no-break space U+00A0. Inner spaces are
    // kept.
    struct Case {
        ustring in;
        ustring out;
    } cases[] = {
        {"\xE3\x80\x80"
         "inner text\t",
         "inner text"},                             // U+3000 and TAB
        {" \r\n\t\xE2\x80\x83\xE2\x80\x8B", ""},    // only trim characters
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // U+00A0 stays
        {"\xE2\x80\xAF"
         "a b\xE2\x81\x9F",
         "a b"}, // U+202F, U+205F
        {"", ""},
        {"  ok \xC0\x80 lost", "ok"}, // stops at ill-formed UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(ustring::trimmed(c.in), c.out) << c.in;
    EXPECT_EQ(trim_std_string(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim_std_string("\r\n"), "");
    // The vertical tab is not in the set of trim_std_string, so trimming stops at once and the
    // space behind it stays too.
    EXPECT_EQ(trim_std_string("\v x"), "\v x");
}

TEST(TextSplit, EmptyPiecesAreDropped) {
    using V = std::vector<ustring>;
    // Separators at the start, at the end and next to each other yield no empty strings, so the
    // number of pieces says nothing about the number of separators.
    EXPECT_EQ(ustring::split(",a,,b,", ','), (V{"a", "b"}));
    EXPECT_EQ(ustring::split("abc", ','), (V{"abc"}));
    EXPECT_EQ(ustring::split("", ','), V{});
    EXPECT_EQ(ustring::split(",,,", ','), V{});
    EXPECT_EQ(ustring("a b").split(' '), (V{"a", "b"}));
}

TEST(TextSubstringAfterLast, TextAfterTheLastSeparator) {
    EXPECT_EQ(substringAfterLast("report.final.pdf", "."), "pdf");
    // Without a separator the result is empty rather than the whole text, so a caller cannot tell
    // this case from a trailing separator.
    EXPECT_EQ(substringAfterLast("README", "."), "");
    EXPECT_EQ(substringAfterLast("trailing.", "."), "");
    EXPECT_EQ(substringAfterLast("the last word", " "), "word");
    EXPECT_EQ(substringAfterLast("abc", ""), ""); // no crash on an empty separator
}

TEST(TextBase64, StandardAlphabetWithPadding) {
    // For "ab" the bits 01100001 01100010 split into 24, 22 and, padded with two zero bits, 8,
    // which are Y, W and I, and one "=" fills the group. The bytes FB FF BF give 62, 63, 62, 63
    // and so reach the last two characters of the alphabet.
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="},         {"a", "YQ=="},
        {"", ""},        {"Man is", "TWFuIGlz"}, {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64_encode(c.in.data(), c.in.size()), c.out) << c.in;
        EXPECT_EQ(base64_encode_ustring(ustring(c.in)), c.out) << c.in;
    }
    // Only ASCII letters are lowered; the two bytes of the capital A with diaeresis pass
    // unchanged.
    EXPECT_EQ(lower_std_string("MiXeD \xC3\x84"), "mixed \xC3\x84");
}

TEST(TextFullwidth, FullwidthFormsBecomeAscii) {
    // The fullwidth forms lie FEE0 above their ASCII counterparts: U+FF21 becomes 41, "A", and
    // U+FF11 becomes 31, "1". U+FF5E is the last one converted.
    EXPECT_EQ(fullwidth_to_ascii("\xEF\xBC\xA1\xEF\xBC\x91"), "A1");              // Ａ１
    EXPECT_EQ(fullwidth_to_ascii("\xEF\xBD\x9E\xE3\x80\x80x"), "~\xE3\x80\x80x"); // ～ and U+3000
    EXPECT_EQ(fullwidth_to_ascii("\xEF\xBD\x9F"), "\xEF\xBD\x9F");                // U+FF5F stays
}

TEST(TextKanji, NumeralsParseByPlaceValue) {
    // A digit multiplies the unit after it, and a unit without a digit counts once, so 千二百 is 1000
    // + 2 * 100. 万 multiplies everything before it: 二千万 is 2000 * 10000. The largest case is 9999
    // * 10000 + 9999.
    struct Case {
        std::u16string text;
        int value;
    } cases[] = {
        {u"二十三", 23},      {u"十五", 15},
        {u"千二百", 1200},    {u"二千万", 20000000},
        {u"三万五千", 35000}, {u"九", 9},
        {u"十", 10},          {u"百一", 101},
        {u"万", 10000},       {u"九千九百九十九万九千九百九十九", 99999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_kanji_number(c.text), c.value);

    // Rejected are two digits in a row, a larger unit directly after a smaller one, a repeated
    // unit, and a character that is no numeral.
    for (const std::u16string& bad :
         {std::u16string(u"一一"), std::u16string(u"百千"), std::u16string(u"十十"),
          std::u16string(u"二四"), std::u16string(u"一x")}) {
        try {
            parse_kanji_number(bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid kanji number");
        }
    }
}

TEST(TextKanji, RunsAreReplacedAndInvalidRunsKept) {
    // 〇 does not belong to a run, so it splits the year: 二 alone becomes 2, and 二四, two digits in
    // a row, is invalid and stays. 十二 and 三 are converted as 12 and 3.
    EXPECT_EQ(replace_kanji_numerals(ustring("二〇二四年十二月三日")), "2〇二四年12月3日");
    EXPECT_EQ(replace_kanji_numerals(ustring("平成三十一年")), "平成31年");
    EXPECT_EQ(replace_kanji_numerals(ustring("abc")), "abc");
}

TEST(TextPercent, EscapesAreDecodedWhenComplete) {
    // An escape is % with two hexadecimal digits, or %u or %U with four; anything shorter or
    // malformed stays as it is written. Only the low byte of a four-digit escape is kept, so
    // %u20AC yields the single byte AC and not a euro sign.
    struct Case {
        const char* in;
        ustring out;
    } cases[] = {
        {"a%20b", "a b"},       {"%u0041", "A"},
        {"%U0041x", "Ax"},      {"%zz", "%zz"},
        {"a%4", "a%4"},         {"%u004", "%u004"},
        {"%u00zz1", "%u00zz1"}, {"% 41", "% 41"},
        {"%41%42", "AB"},       {"%u20AC", ustring("\xAC", 1)},
        {"%+1x", "%+1x"}, // only hexadecimal digits count
        {"100%", "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percent_unescape(c.in), c.out) << c.in;
    EXPECT_TRUE(is_list_separator(u','));
    EXPECT_TRUE(is_list_separator(0x3001));
    EXPECT_FALSE(is_list_separator(u';'));
}

// ---- string map and ByteBuffer ------------------------------------------------------

TEST(TextStringMap, GetOrInsertKeepsKeysSortedAndUnique) {
    ustring_map map = {{"a", "1"}, {"c", "3"}};
    // The reference is used before the next insertion, which may move the entries of the map.
    ustring& b = ustring_map_get_or_insert(map, "b");
    EXPECT_TRUE(b.empty());
    b = "2";
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[1].first, "b");
    EXPECT_EQ(map[1].second, "2");
    EXPECT_EQ(ustring_map_get_or_insert(map, "c"), "3");
    EXPECT_EQ(map.size(), 3u);

    for (const char* k : {"\xC3\xA9", "Z", "", "aa", "c"})
        ustring_map_get_or_insert(map, k);
    std::vector<ustring> keys;
    for (const auto& e : map)
        keys.push_back(e.first);
    // The order is by unsigned byte value: "Z" (5A) comes before "a" (61), and C3 A9 comes last.
    // Compared as signed characters, it would come first.
    EXPECT_EQ(keys, (std::vector<ustring>{"", "Z", "a", "aa", "b", "c", "\xC3\xA9"}));
    // The loop above inserted "aa" with an empty value, so a found key is told from a missing one
    // by the pointer and not by the text.
    ASSERT_NE(ustring_map_find(map, "aa"), nullptr);
    EXPECT_EQ(ustring_map_find(map, "zz"), nullptr);
}

TEST(TextByteBuffer, ResizeToAnotherSizeReplacesTheBlock) {
    ByteBuffer buf;
    EXPECT_EQ(buf.data(), nullptr);
    buf.resize(4);
    std::memcpy(buf.data(), "abcd", 4);
    // Remembers the address to show that resizing to the current size keeps both the block and its
    // contents.
    const unsigned char* block = buf.data();
    buf.resize(4);
    EXPECT_EQ(buf.data(), block);
    EXPECT_EQ(std::memcmp(buf.data(), "abcd", 4), 0);
    buf.resize(8);
    EXPECT_EQ(buf.size(), 8u);
    buf.resize(0);
    EXPECT_EQ(buf.data(), nullptr);

    ByteBuffer src("xyz", 3);
    ByteBuffer copy(src);
    EXPECT_NE(copy.data(), src.data());
    EXPECT_EQ(std::memcmp(copy.data(), "xyz", 3), 0);
    ByteBuffer moved(std::move(src));
    EXPECT_EQ(src.size(), 0u); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.size(), 3u);
    // The source overlaps the buffer's own block, so assign must copy the two bytes before it
    // gives up the old storage.
    moved.assign(moved.data() + 1, 2); // source inside the buffer
    EXPECT_EQ(std::memcmp(moved.data(), "yz", 2), 0);
}

} // namespace

TEST(TextHelpers, HtmlEscapedWritesEntitiesAndNoControlBytes) {
    // NUL is dropped, other control bytes and DEL become a space, and tab, newline and carriage
    // return stay. The bell literal is split because the d and e of "del" would otherwise extend
    // the \x07 escape.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        {std::string("x\0y", 3), "xy"},
        {"tab\tline\nret\r", "tab\tline\nret\r"},
        {"bell\x07" "del\x7f", "bell del "},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_escaped(c.in), c.out) << c.in;
}
