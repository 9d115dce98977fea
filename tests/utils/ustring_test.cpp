// Tests of ustring: storage forms and growth, editing with aliased sources,
// range errors, search, comparison, UTF-16 conversions, encoding detection,
// placeholders and formatting.
#include "utils/string/ustring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Taking unsigned char lets callers write values such as 0xF0 in braces without a narrowing error,
// and passing pointer and size keeps zero bytes that a C string constructor would stop at.
ustring bytes(std::initializer_list<unsigned char> b) {
    std::string s(b.begin(), b.end());
    return ustring(s.data(), s.size());
}

// Gives two uppercase digits and a space per byte, so the result ends in a space and the expected
// strings must too: "FE FF ".
std::string hex(const std::string& s) {
    std::string out;
    // Two digits, the space and the terminating NUL fill the four bytes exactly.
    char buf[4];
    // Reading through unsigned char matters: a negative char would be widened to int and print as
    // FFFFFFFE instead of FE.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// ---- storage forms and growth ---------------------------------------------------------

TEST(UstringLayout, ShortFormHoldsUpTo22BytesInsideTheValue) {
    // The 24-byte copies into raw depend on this size, so a change of layout stops the build here
    // before the checks below can mislead.
    static_assert(sizeof(ustring) == 24);
    ustring empty;
    unsigned char raw[24];
    std::memcpy(raw, &empty, 24);
    for (unsigned char b : raw)
        EXPECT_EQ(b, 0); // the all-zero value is the empty text

    const ustring s(std::string(22, 'k'));
    EXPECT_FALSE(s.is_long());
    EXPECT_EQ(s.capacity(), 22u);
    std::memcpy(raw, &s, 24);
    // 22 * 2 = 44 leaves the lowest bit clear. The long form sets that bit in its first word,
    // which is how the two forms are told apart.
    EXPECT_EQ(raw[0], 44); // length * 2
    EXPECT_EQ(raw[1], 'k');
    EXPECT_EQ(raw[23], 0); // NUL after the text
    // The text starts right after the length byte, inside the object: 1 length byte + 22 text
    // bytes + 1 NUL = 24. A pointer from c_str() to short text therefore points into the value
    // itself.
    EXPECT_EQ(static_cast<const void*>(s.c_str()),
              static_cast<const void*>(reinterpret_cast<const char*>(&s) + 1));
}

// The block needs room for the NUL, so 23 bytes ask for 24, rounded up to 32, giving capacity 31.
// One byte past a full block takes the next step: 32 + 1 = 33 becomes 48, capacity 47.
TEST(UstringLayout, BuiltTextGetsBlockOfLengthPlusOneRoundedTo16) {
    struct Case {
        std::size_t length;
        std::size_t capacity;
    } cases[] = {{23, 31}, {31, 31}, {32, 47}, {47, 47}, {48, 63}, {1000, 1007}};
    for (const Case& c : cases) {
        const ustring s(c.length, 'x');
        EXPECT_TRUE(s.is_long()) << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.size(), c.length);
        EXPECT_EQ(s.c_str()[c.length], '\0');
        std::uint64_t word0;
        std::memcpy(&word0, &s, 8);
        // Block sizes are multiples of 16, so the lowest bit is free to mark the long form. For
        // length 23 the word is 32 | 1 = 33.
        EXPECT_EQ(word0, (c.capacity + 1) | 1) << "block size | 1";
    }
}

TEST(UstringLayout, GrowthAtLeastDoublesTheCapacity) {
    ustring s(22, 'a');
    // The short form is full at 22, so this byte forces a move. Doubling gives 44, plus the NUL
    // 45, rounded to 48, hence capacity 47.
    s.push_back('x');
    EXPECT_EQ(s.capacity(), 47u);

    ustring t;
    std::vector<std::size_t> caps{t.capacity()};
    for (int i = 0; i < 200; ++i) {
        t.push_back(static_cast<char>('a' + i % 26));
        // Only changes are recorded, so the list shows each step of growth once, starting from the
        // short form's 22.
        if (t.capacity() != caps.back())
            caps.push_back(t.capacity());
    }
    // Each step is twice the old capacity plus one, rounded up to 16, less one: 47 gives 94 + 1 =
    // 95, rounded to 96, so 95. The 200 bytes pass 191, so the last step is 383.
    EXPECT_EQ(caps, (std::vector<std::size_t>{22, 47, 95, 191, 383}));
    // The text has moved four times by now; reading it back shows that no move lost or shifted a
    // byte.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(t[i], static_cast<char>('a' + i % 26));
}

TEST(UstringLayout, CopyOfLongTextIsSizedForItsLength) {
    ustring s(22, 'a');
    s.push_back('b');
    // 90 + 1 = 91 rounds up to 96, leaving far more room than the 30 bytes stored below need.
    s.reserve(90);
    s.append_fill(7, 'c'); // length 30
    ASSERT_EQ(s.capacity(), 95u);
    const ustring copy(s);
    // Spare room is not copied: 30 + 1 = 31 rounds up to 32, so the copy has capacity 31 against
    // the source's 95.
    EXPECT_EQ(copy.capacity(), 31u);
    EXPECT_EQ(copy, s);
    // Each value owns its block; a shared one would let an edit of one text show in the other.
    EXPECT_NE(copy.c_str(), s.c_str());
}

TEST(UstringLayout, EraseKeepsBlockAndReserveZeroReturnsToShortForm) {
    ustring s(40, 'q');
    // The count npos is clamped to the 40 bytes present. The block stays for reuse, so an empty
    // text can still be in the long form and is_long() says nothing about the length.
    s.erase(0, ustring::npos);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.is_long());
    EXPECT_EQ(s.capacity(), 47u);
    s.append("abc", 3);
    // Reserving less than the length cannot cut the text. Zero asks for the smallest storage that
    // holds it, and 3 bytes fit the short form.
    s.reserve(0);
    EXPECT_FALSE(s.is_long());
    EXPECT_EQ(s, "abc");
}

TEST(UstringLayout, ReserveToTheSameBlockKeepsIt) {
    ustring s(40, 'q');
    const char* before = s.c_str();
    // 35 is below the length of 40, so the length decides: 40 + 1 rounds to 48, the size already
    // held. Pointers into the text survive such a call.
    s.reserve(35); // same 48-byte block
    EXPECT_EQ(s.c_str(), before);
    // 100 + 1 = 101 rounds up to 112, so the text moves to a block with capacity 111.
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 111u);
    EXPECT_EQ(s, ustring(40, 'q'));
}

TEST(UstringLayout, MoveLeavesTheSourceEmpty) {
    // 30 bytes exceed the short form, so the move has a block to hand over. The source must give
    // it up, or two values would own the same one.
    ustring a(30, 'm');
    ustring b(std::move(a));
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.size(), 30u);
    ustring c("short");
    // Here the target already holds text, which the move has to replace.
    c = std::move(b);
    EXPECT_EQ(c, ustring(30, 'm'));
}

TEST(UstringLimits, BuildingOrGrowingBeyondTheLimitsThrowsAndKeepsTheText) {
    const char dummy[1] = {0};
    // Checks both the exception type and its text. An exception of another type is not caught here
    // and fails the test as well.
    auto expectLength = [](const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "ustring");
        }
    };
    // The source has one byte, so the length must be refused before anything is read from it;
    // otherwise the copy would run far past dummy.
    expectLength([&] { ustring s(dummy, 0xFFFFFF); });
    expectLength([] { ustring s(0xFFFFFF, 'a'); });
    expectLength([] { ustring().reserve(0xFFFFFF); });

    ustring s("base");
    // Growth stops one byte earlier than building at once: 4 + (0xFFFFFE - 4) = 0xFFFFFE is
    // refused here, although a new text of that length can be built below.
    expectLength([&] { s.append_fill(0xFFFFFE - 4, 'x'); }); // would reach 0xFFFFFE
    // The length is checked before the text is touched, so a failed append leaves the old content
    // in place.
    EXPECT_EQ(s, "base");
    s.append_fill(0xFFFFFD - 4, 'x'); // exactly the growth ceiling
    EXPECT_EQ(s.size(), 0xFFFFFDu);

    const ustring big(0xFFFFFE, 'b'); // the largest text built at once
    // The joined length would be 0xFFFFFE + 1 = 0xFFFFFF, one over the limit for a text built at
    // once.
    expectLength([&] { (void)ustring::concat(big, ustring("z")); });
}

TEST(UstringLimits, PositionsBeyondTheLengthThrowOutOfRangeAndKeepTheText) {
    const ustring original("hello");
    // The smallest position that is refused: 6 for "hello". Position 5, just after the last byte,
    // is valid and names the empty rest of the text.
    const std::size_t past = original.size() + 1;
    // Only positions throw; a count reaching past the end is clamped. The exception is
    // compare_range with npos as the length of the other text, which is refused even though its
    // position 0 is valid.
    const std::vector<std::pair<const char*, std::function<void(ustring&)>>> ops = {
        {"substr", [&](ustring& s) { (void)s.substr(past); }},
        {"erase", [&](ustring& s) { s.erase(past, 1); }},
        {"insert", [&](ustring& s) { s.insert(past, "x", 1); }},
        {"insert_cstr", [&](ustring& s) { s.insert_cstr(past, "x"); }},
        {"insert_fill", [&](ustring& s) { s.insert_fill(past, 2, 'x'); }},
        {"replace_range", [&](ustring& s) { s.replace_range(past, 1, "x", 1); }},
        {"replace_cstr", [&](ustring& s) { s.replace_cstr(past, 1, "x"); }},
        {"compare_range", [&](ustring& s) { (void)s.compare_range(past, 1, "x", 1); }},
        {"compare_range npos",
         [&](ustring& s) { (void)s.compare_range(0, 1, "x", ustring::npos); }},
        {"compare_range_cstr", [&](ustring& s) { (void)s.compare_range_cstr(past, 1, "x"); }},
    };
    for (const auto& [name, op] : ops) {
        // A fresh copy for each operation, so that one which wrongly changed the text could not
        // disturb the next.
        ustring s(original);
        try {
            op(s);
            ADD_FAILURE() << name << ": no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "ustring") << name;
        }
        EXPECT_EQ(s, original) << name;
    }
    EXPECT_EQ(original.substr(original.size()), "");
}

// ---- editing ----------------------------------------------------------------------------

// Each edit takes its source bytes from the string itself. Every case runs
// with texts that leave room in place, that fill the short form, and that
// fill a long block exactly, since each path moves the bytes differently.
TEST(UstringEdit, SourceInsideTheStringIsReadBeforeItMoves) {
    // The expected texts follow from the bytes as they stood before the edit. Replacing a range
    // that overlaps its source: from "abcdef", "cde" goes and "bcdef" comes in, so "ab" + "bcdef"
    // + "f" = "abbcdeff".
    struct Case {
        const char* name;
        std::function<void(ustring&, std::size_t)> op; // offset of "abcdef"
        const char* expected;                          // after the prefix
    } cases[] = {
        {"insert own head", [](ustring& s, std::size_t o) { s.insert(o + 1, s.c_str() + o, 3); },
         "aabcbcdef"},
        {"insert own tail",
         [](ustring& s, std::size_t o) { s.insert(o + 1, s.c_str() + o + 3, 3); }, "adefbcdef"},
        {"insert at end", [](ustring& s, std::size_t o) { s.insert(o + 6, s.c_str() + o, 6); },
         "abcdefabcdef"},
        {"append own part", [](ustring& s, std::size_t o) { s.append(s.c_str() + o, 6); },
         "abcdefabcdef"},
        {"replace longer from head",
         [](ustring& s, std::size_t o) { s.replace_range(o + 1, 2, s.c_str() + o, 6); },
         "aabcdefdef"},
        {"replace longer from tail",
         [](ustring& s, std::size_t o) { s.replace_range(o, 2, s.c_str() + o + 2, 4); },
         "cdefcdef"},
        {"replace shorter",
         [](ustring& s, std::size_t o) { s.replace_range(o, 4, s.c_str() + o + 4, 2); }, "efef"},
        {"replace overlapping range",
         [](ustring& s, std::size_t o) { s.replace_range(o + 2, 3, s.c_str() + o + 1, 5); },
         "abbcdeff"},
    };
    // The prefix sets the length: 16 + 6 = 22 fills the short form and 25 + 6 = 31 fills a 32-byte
    // block, so an edit that lengthens the text must move it while its source still points into
    // the old storage.
    struct Variant {
        const char* name;
        std::size_t prefix;
        std::size_t reserve;
    } variants[] = {{"in place", 0, 64}, {"short form full", 16, 0}, {"long block full", 25, 0}};
    for (const Case& c : cases) {
        for (const Variant& v : variants) {
            const std::string prefix(v.prefix, '.');
            ustring s((prefix + "abcdef").c_str());
            if (v.reserve)
                s.reserve(v.reserve);
            // Guards the setup: if block rounding changed and left spare room here, the cases
            // would still pass but no longer test the move out of a full block.
            ASSERT_TRUE(v.prefix != 25 || s.size() == s.capacity());
            c.op(s, v.prefix);
            EXPECT_EQ(s, (prefix + c.expected).c_str()) << c.name << " (" << v.name << ")";
        }
    }
    ustring s("abcdef");
    // The source overlaps the target, so the bytes must be shifted to the front in an overlap-safe
    // way, without clearing the text first.
    s.assign_bytes(s.c_str() + 2, 3);
    EXPECT_EQ(s, "cde");
    // Assigning a text to itself must not release or empty the storage it is about to read.
    s.assign(s);
    EXPECT_EQ(s, "cde");
}

TEST(UstringEdit, EraseReplaceResizeClampToTheText) {
    ustring s("abcdef");
    // Only two bytes follow position 4, so the count of 100 is cut to 2.
    s.erase(4, 100);
    EXPECT_EQ(s, "abcd");
    s.erase(4, 1); // zero bytes at the end
    EXPECT_EQ(s, "abcd");
    // The count is clamped to the three bytes "bcd", leaving "a" + "XY".
    s.replace_range(1, 100, "XY", 2);
    EXPECT_EQ(s, "aXY");
    // Position 3 is the end and the count is 0, so this replacement works as an append.
    s.replace_cstr(3, 0, "!");
    EXPECT_EQ(s, "aXY!");
    s.resize(6, '*');
    EXPECT_EQ(s, "aXY!**");
    s.resize(2);
    EXPECT_EQ(s, "aX");
    s.insert_fill(1, 3, '-');
    EXPECT_EQ(s, "a---X");
    s.assign_fill(2, 'z');
    EXPECT_EQ(s, "zz");
}

TEST(UstringEdit, EmbeddedNulCountsInLengthButCStringOperationsStopAtIt) {
    const char raw[] = {'a', '\0', 'b'};
    ustring s(raw, 3);
    EXPECT_EQ(s.size(), 3u);
    // Comparison with a literal uses the full length, 3 against 1, and so sees the bytes behind
    // the NUL.
    EXPECT_NE(s, "a");
    EXPECT_EQ(ustring::from_cstr(s.c_str()), "a");
    std::ostringstream os;
    // Stream output goes through the C string and loses what follows the NUL; writing such text
    // whole needs data and size.
    os << s;
    EXPECT_EQ(os.str(), "a");
}

// ---- search -----------------------------------------------------------------------------

TEST(UstringSearch, PositionsFollowTheByteStringRules) {
    // Arguments are needle, position, needle length. For the reverse searches the position is the
    // highest allowed start: rfind("abc", 2, 3) skips the match at 3 and gives 0. An empty needle
    // matches at the end, 6, but a forward search from 7 finds nothing.
    const ustring s("abcabc");
    const auto npos = ustring::npos;
    struct Case {
        const char* what;
        std::size_t got, want;
    } cases[] = {
        {"find_char", s.find_char('c'), 2},
        {"find_char from", s.find_char('c', 3), 5},
        {"find_char past end", s.find_char('a', 6), npos},
        {"find", s.find("bc", 0, 2), 1},
        {"find from", s.find("bc", 2, 2), 4},
        {"find empty needle", s.find("", 6, 0), 6},
        {"find empty needle past end", s.find("", 7, 0), npos},
        {"find needle too long", s.find("abcabcx", 0, 7), npos},
        {"rfind_char", s.rfind_char('a'), 3},
        {"rfind_char bounded", s.rfind_char('a', 2), 0},
        {"rfind_char empty text", ustring().rfind_char('a'), npos},
        {"rfind", s.rfind("abc", npos, 3), 3},
        {"rfind starting before pos", s.rfind("abc", 2, 3), 0},
        {"rfind empty needle", s.rfind("", 4, 0), 4},
        {"rfind empty needle clamps", s.rfind("", 99, 0), 6},
        {"find_first_of", s.find_first_of("xc", 0, 2), 2},
        {"find_first_of empty set", s.find_first_of("", 0, 0), npos},
        {"find_first_not_of", s.find_first_not_of("ab", 0, 2), 2},
        {"find_first_not_of empty set", s.find_first_not_of("", 3, 0), 3},
        {"find_first_not_of empty set at end", s.find_first_not_of("", 6, 0), npos},
        {"find_last_of", s.find_last_of("ab", npos, 2), 4},
        {"find_last_of bounded", s.find_last_of("c", 4, 1), 2},
        {"find_last_of empty set", s.find_last_of("", npos, 0), npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// ---- comparison -------------------------------------------------------------------------

TEST(UstringCompare, ByteOrderIsUnsignedAndShorterIsSmaller) {
    // operator< is a strict order, so equal texts give false; sorted containers rely on that.
    EXPECT_TRUE(ustring("abc") < ustring("abd"));
    EXPECT_TRUE(ustring("ab") < ustring("abc"));
    EXPECT_FALSE(ustring("abc") < ustring("abc"));
    // As a signed char 0x80 would be -128 and come before 'z'; the comparison has to treat bytes
    // as unsigned.
    EXPECT_TRUE(ustring("z") < bytes({0x80})); // 0x80 sorts after ASCII
    EXPECT_TRUE(ustring("B") < ustring("a"));
}

TEST(UstringCompare, CompareRangeAndCString) {
    const ustring s("abcdef");
    // A count past the end is clamped, so (2, 99) compares "cdef". Position 6 is the end and gives
    // an empty range, equal to "".
    struct Case {
        int got, want;
    } cases[] = {
        {s.compare_cstr("abcdef"), 0},
        {s.compare_cstr("abcdeg"), -1},
        {s.compare_cstr("abc"), 1},
        {s.compare_cstr("abcdefg"), -1},
        {s.compare_range(2, 2, "cd", 2), 0},
        {s.compare_range(2, 99, "cdef", 4), 0},
        {s.compare_range(2, 2, "cde", 3), -1},
        {s.compare_range_cstr(6, 1, ""), 0},
        {bytes({0xE9}).compare_cstr("e"), 1},
    };
    // Only the sign of a result is fixed, not its size, so it is reduced to -1, 0 or 1 before the
    // check.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got < 0 ? -1 : cases[i].got > 0 ? 1 : 0, cases[i].want) << "case " << i;
}

// A digit run counts as one number, so "file2" comes before "file10" and "v1.10" after "v1.9".
// Letter case and leading zeros are ignored, so a result of 0 does not mean equal bytes. Unlike
// operator<, this order puts bytes from 0x80 up before ASCII.
TEST(UstringCompare, NaturalOrderComparesNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"file2", "file10", -1}, {"page9", "page10", -1}, {"a01", "a1", 0},     {"x1y", "x01z", 0},
        {"abc", "abc5", -1},     {"a5", "ab", -1},        {"Abc", "aBC", 0},    {"abc", "abc", 0},
        {"abcd", "abc", 1},      {"10", "9", 1},          {"v1.10", "v1.9", 1}, {"", "a", -1},
        {"\xC3\xA9", "a", -1}, // bytes 0x80 and above sort before ASCII
    };
    for (const Case& c : cases) {
        const int r = ustring(c.a).compare_natural(ustring(c.b));
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << c.a << " vs " << c.b;
    }
    // Very long digit runs saturate instead of overflowing.
    const ustring huge1(("n" + std::string(40, '9')).c_str()),
        huge2(("n1" + std::string(40, '0')).c_str());
    EXPECT_GT(huge1.compare_natural(ustring("n1")), 0);
    // Both numbers are too long to hold, so their order is left open; the call only has to finish
    // without throwing.
    EXPECT_NO_THROW((void)huge1.compare_natural(huge2));
}

TEST(UstringCompare, CaseInsensitiveComparisonGoesThroughUtf16) {
    EXPECT_EQ(ustring("Hello World").compare_nocase(ustring("hELLO wORLD")), 0);
    // Plain byte order would put "Banana" first, since 'B' is 0x42 and 'a' is 0x61.
    EXPECT_LT(ustring("apple").compare_nocase(ustring("Banana")), 0);
    EXPECT_GT(ustring("b").compare_nocase(ustring("A")), 0);
    EXPECT_EQ(ustring("Mixed").collate_nocase(ustring("mIXED")), 0);
    EXPECT_LT(ustring("abc").collate_nocase(ustring("ABD")), 0);
}

TEST(UstringCase, OnlyAsciiLettersChange) {
    // The literal is split because a hex escape takes as many hex digits as follow: "\x84BC" would
    // be read as one escape that includes B and C.
    EXPECT_EQ(ustring("\xC3\x84"
                      "BC")
                  .lower(),
              "\xC3\x84"
              "bc"); // Ä stays
    // '{' is 0x7B, directly after 'z' at 0x7A, so it catches a range check that is one too wide.
    EXPECT_EQ(ustring("\xC3\xA4"
                      "bc~{")
                  .upper(),
              "\xC3\xA4"
              "BC~{");
    EXPECT_EQ(ustring("MiXeD 123").lower(), "mixed 123");
}

TEST(UstringConcat, ConcatenationSizesTheBlockOnce) {
    const ustring a(20, 'a'), b(20, 'b');
    const ustring ab = a + b;
    EXPECT_EQ(ab.size(), 40u);
    // The combined length decides the block: 40 + 1 = 41 rounds up to 48, so the capacity is 47.
    EXPECT_EQ(ab.capacity(), 47u);
    EXPECT_EQ(ustring::concat_cstr(ustring("x"), "yz"), "xyz");
    EXPECT_EQ(ustring::cstr_concat("xy", ustring("z")), "xyz");
    EXPECT_EQ("pre" + ustring("fix") + "ed", "prefixed");
}

// ---- UTF-16 conversions and encoding detection ----------------------------------------

TEST(UstringUtf16, ConversionStopsAtFirstIllFormedUnitAndKeepsThePrefix) {
    struct Case {
        const char* name;
        std::u16string units;
        ustring expected;
    } cases[] = {
        {"lone low surrogate", {u'A', char16_t(0xDC00), u'B'}, "A"},
        {"high surrogate last", {u'A', u'B', char16_t(0xD83D)}, "AB"},
        {"high surrogate then letter", {u'A', char16_t(0xD83D), u'B'}, "A"},
        {"pair", {char16_t(0xD83D), char16_t(0xDE00)}, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"two and three bytes",
         {char16_t(0xE9), char16_t(0x20AC)},
         bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ustring::from_wstring(c.units), c.expected) << c.name;

    // from_wchars stops at the zero unit, while from_wchars_n takes the count as given and keeps
    // the NUL and the 'x' behind it.
    const char16_t withNul[] = {u'h', u'i', 0, u'x'};
    EXPECT_EQ(ustring::from_wchars(withNul), "hi");
    EXPECT_EQ(ustring::from_wchars_n(withNul, 4).size(), 4u);
}

// Bad input yields neither an exception nor a replacement character, only a shorter result, so a
// caller cannot tell it from a complete conversion without comparing lengths. E2 82 lacks its
// third byte, and C0 80 is an overlong form.
TEST(UstringUtf16, Utf8ToUtf16StopsAtIncompleteOrIllegalSequence) {
    struct Case {
        const char* name;
        ustring text;
        std::u16string expected;
    } cases[] = {
        {"fourth byte starts incomplete sequence", bytes({'a', 'b', 'c', 0xE2, 0x82}), u"abc"},
        {"illegal after non-ASCII", bytes({0xC3, 0xA9, 0xC0, 0x80, 'x'}), u"\u00E9"},
        {"NUL in leading ASCII ends", bytes({'a', 0, 'b'}), u"a"},
        {"emoji", bytes({'x', 0xF0, 0x9F, 0x98, 0x80}), u"x\U0001F600"},
        {"stray continuation first", bytes({0x80, 'a'}), u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.to_wstring(), c.expected) << c.name;
}

TEST(UstringUtf16, LongTextsRoundTripAcrossConversionBlocks) {
    // Mixed widths so that characters straddle the 512-unit/512-byte blocks.
    std::u16string w;
    // Each round of four adds 5 units and 10 bytes. Counted from the start, unit 1024 is then the
    // low half of a pair (204 * 5 + 4) and byte 512 the second byte of an é (51 * 10 + 2), so a
    // cut there splits a character.
    for (int i = 0; i < 1500; ++i) {
        switch (i % 4) {
        case 0:
            w += u'a';
            break;
        case 1:
            w += char16_t(0xE9);
            break;
        case 2:
            w += char16_t(0x4E2D);
            break;
        default:
            w += u"\U0001F600";
            break;
        }
    }
    const ustring s = ustring::from_wstring(w);
    // The division runs first: 375 rounds of 1 + 2 + 3 + 4 bytes make 3750.
    EXPECT_EQ(s.size(), 1500u / 4 * (1 + 2 + 3 + 4));
    EXPECT_EQ(s.to_wstring(), w);
    // Starting with non-ASCII takes the converter path from the first byte.
    const ustring t = ustring::from_wstring(w.substr(1));
    EXPECT_EQ(t.to_wstring(), w.substr(1));
}

TEST(UstringUtf16, Utf16BigEndianBytesStartWithMark) {
    // The mark FE FF comes first even for empty text, so the result is never shorter than two
    // bytes. Characters above U+FFFF follow as a surrogate pair, high unit first.
    EXPECT_EQ(hex(ustring("\xC3\xA9").to_utf16be_bytes()), "FE FF 00 E9 ");
    EXPECT_EQ(hex(ustring(bytes({0xF0, 0x9F, 0x98, 0x80})).to_utf16be_bytes()),
              "FE FF D8 3D DE 00 ");
    EXPECT_EQ(hex(ustring().to_utf16be_bytes()), "FE FF ");
}

TEST(UstringDetect, EncodingIsTakenFromMarkOrZeroBytes) {
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark, so the longer one has to be
    // tried first; the same holds for zeros, where 41 00 00 00 also starts like UTF-16LE. Marks
    // are removed, and incomplete units at the end are ignored.
    struct Case {
        const char* name;
        std::vector<unsigned char> in;
        ustring expected;
    } cases[] = {
        {"UTF-16LE mark", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, "AB"},
        {"UTF-16LE by zeros", {0x41, 0x00, 0x42, 0x00}, "AB"},
        {"UTF-16BE by zeros", {0x00, 0x41}, "A"},
        {"UTF-16BE mark", {0xFE, 0xFF, 0x00, 0xE9}, "\xC3\xA9"},
        {"UTF-16 odd last byte ignored", {0xFF, 0xFE, 0x41, 0x00, 0x42}, "A"},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 0x61}, "a"},
        {"plain bytes", {0x41, 0x42}, "AB"},
        {"one byte", {0x41}, "A"},
        {"UTF-8 unchecked", {0xC0, 0x80}, bytes({0xC0, 0x80})},
        {"UTF-32LE mark", {0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, "A"},
        {"UTF-32BE mark",
         {0x00, 0x00, 0xFE, 0xFF, 0x00, 0x01, 0xF6, 0x00},
         bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"UTF-32LE by zeros", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x01}, "AB"},
        {"UTF-32BE by zeros", {0x00, 0x00, 0x00, 0x41}, "A"},
        {"UTF-32 out of range becomes U+FFFD",
         {0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 0x41, 0, 0, 0},
         bytes({0xEF, 0xBF, 0xBD, 0x41})},
        {"UTF-32 surrogate ends",
         {0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0, 0x00, 0xD8, 0, 0, 0x42, 0, 0, 0},
         "A"},
    };
    for (const Case& c : cases) {
        // Built from iterators, since the zero bytes that decide the encoding would end a C
        // string.
        const std::string in(c.in.begin(), c.in.end());
        EXPECT_EQ(ustring::from_std_string(in), c.expected) << c.name;
    }
}

// ---- placeholders ---------------------------------------------------------------------

TEST(UstringPlaceholders, TableListsRightmostOccurrenceOfEachNumberInNumberOrder) {
    // Entries are packed without gaps: no %3 to %8 occurs, so %9 takes entry 3, and npos ends the
    // list. The final '%' has no digit after it and is not listed.
    const auto t = ustring::find_placeholders(ustring("%2 %0 %1 %0 %%9 100%"));
    EXPECT_EQ(t[0], 9u);  // rightmost %0
    EXPECT_EQ(t[1], 6u);  // %1
    EXPECT_EQ(t[2], 0u);  // %2
    EXPECT_EQ(t[3], 13u); // %9 after a literal '%'
    EXPECT_EQ(t[4], ustring::npos);
}

TEST(UstringPlaceholders, EachFillReplacesTheLowestNumberedPlaceholder) {
    // A number is a single digit, so "%10" is %1 followed by "0". With "%0 %1" the first value
    // gives "a%1b %1"; the second fills the rightmost %1, giving "a%1b x", and the third fills the
    // one that came in with the first value.
    struct Case {
        const char* tmpl;
        std::vector<ustring> values;
        const char* expected;
    } cases[] = {
        {"%1 and %0", {"x"}, "%1 and x"},
        {"%1 and %0", {"x", "y"}, "y and x"},
        {"%1, %1", {"a", "b"}, "b, a"},
        {"%10", {"x"}, "x0"},
        {"100%", {"x"}, "100%"},
        {"%%2", {"x"}, "%x"},
        {"%0 %1", {"a%1b", "x", "y"}, "ayb x"}, // filled text is scanned again
        {"no placeholder", {"x"}, "no placeholder"},
    };
    for (const Case& c : cases) {
        ustring s(c.tmpl);
        for (const ustring& v : c.values)
            s = s.arg(v);
        EXPECT_EQ(s, c.expected) << c.tmpl;
    }
    const ustring tmpl("[%0]");
    // With two arguments the number is the length of the text; with a fill character after it, as
    // below, it is a minimum width and pads on the left.
    EXPECT_EQ(tmpl.arg("abcdef", 3), "[abc]");
    EXPECT_EQ(tmpl.arg("ab", 4, '*'), "[**ab]");
    EXPECT_EQ(tmpl, "[%0]"); // the template is left alone
}

TEST(UstringPlaceholders, NumbersAreWrittenLikeAStream) {
    // Integers take width, base and fill; doubles take precision, format letter, width and fill.
    // Fill goes before the sign, so -5 in width 4 is "00-5". Negative hex shows the type's own
    // width, 8 or 16 digits. A base of 7 falls back to decimal.
    const ustring t("<%0>");
    struct Case {
        ustring got;
        const char* want;
    } cases[] = {
        {t.arg_int(255, 0, 16), "<ff>"},
        {t.arg_int(7, 3, 10, '0'), "<007>"},
        {t.arg_int(-5, 4, 10, '0'), "<00-5>"},
        {t.arg_int(-1, 0, 16), "<ffffffff>"},
        {t.arg_int(8, 0, 8), "<10>"},
        {t.arg_int(42, 0, 7), "<42>"},
        {t.arg_uint(4000000000u), "<4000000000>"},
        {t.arg_long(-1234567890123L), "<-1234567890123>"},
        {t.arg_ulong(255ul, 4, 16, '.'), "<..ff>"},
        {t.arg_int64(INT64_MIN), "<-9223372036854775808>"},
        {t.arg_int64(-1, 0, 16), "<ffffffffffffffff>"},
        {t.arg_uint64(UINT64_MAX), "<18446744073709551615>"},
        {t.arg_double(12.345, 2, 'g'), "<12>"},
        {t.arg_double(123.4, 2, 'g'), "<1.2e+02>"},
        {t.arg_double(0.5, 2, 'g'), "<0.5>"},
        {t.arg_double(12.345, 2, 'f'), "<12.35>"},
        {t.arg_double(12.345, 2, 'e'), "<1.23e+01>"},
        {t.arg_double(1.0 / 3), "<0.333333>"},
        {t.arg_double(2.5, 1, 'f', 6, '_'), "<___2.5>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(UstringPlaceholders, PairAndTripleFillFromTheTemplateTableAtOnce) {
    // Values go by placeholder number, not by place in the text: "a" fills %0 although %1 comes
    // first.
    EXPECT_EQ(ustring("%1 then %0").arg_pair("a", "b"), "b then a");
    // Chained arg calls would find the inserted "%1" and fill it; these calls look up all
    // positions before inserting anything.
    EXPECT_EQ(ustring("%0-%1").arg_pair("%1", "x"), "%1-x"); // not scanned again
    EXPECT_EQ(ustring("%0%1%2").arg_triple("long", "", "xx"), "longxx");
    EXPECT_EQ(ustring("%2/%0/%1").arg_triple("a", "bb", "ccc"), "ccc/a/bb");
    // The lowest number present takes the first value, whatever that number is; the values left
    // over are dropped without an error.
    EXPECT_EQ(ustring("only %3").arg_triple("a", "b", "c"), "only a");
    EXPECT_EQ(ustring("none").arg_pair("a", "b"), "none");
}

// ---- printf-style formatting ---------------------------------------------------------

TEST(UstringFormat, DirectivesPositionsAndStrings) {
    // Formats the compiler would flag are passed through variables.
    const char* volatile nullText = nullptr;
    const char* fmtS = "%s";
    const char* fmt8S = "%8s";
    const char* fmtZeroS = "%05s";
    const char* fmtTrailing = "abc%";
    // Null text prints as "(null)" even when a width of 8 is given, and the 0 flag pads strings
    // with spaces. "%2$*1$d" takes its width from argument 1 and its value from argument 2. "%hd"
    // keeps 16 bits: 70000 - 65536 = 4464.
    struct Case {
        ustring got;
        const char* want;
    } cases[] = {
        {ustring::format("%2$s-%1$s", "a", "b"), "b-a"},
        {ustring::format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
        {ustring::format(fmtS, nullText), "(null)"},
        {ustring::format(fmt8S, nullText), "(null)"},
        {ustring::format("%.2s", "abcdef"), "ab"},
        {ustring::format(fmtZeroS, "ab"), "   ab"},
        {ustring::format("50%%"), "50%"},
        {ustring::format(fmtTrailing), "abc"},
        {ustring::format("%d/%i/%u", -3, 4, 5u), "-3/4/5"},
        {ustring::format("%05.1f", 3.14159), "003.1"},
        {ustring::format("%+d % d", 5, 5), "+5  5"},
        {ustring::format("%-4d|", 7), "7   |"},
        {ustring::format("%x %X %#o", 255, 255, 8), "ff FF 010"},
        {ustring::format("%*d", 5, 42), "   42"},
        {ustring::format("%-*d|", 4, 42), "42  |"},
        {ustring::format("%.*f", 2, 1.0), "1.00"},
        {ustring::format("%*.*s|", 6, 2, "abcdef"), "    ab|"},
        {ustring::format("%2$*1$d", 5, 42), "   42"},
        {ustring::format("%c%c", 'o', 'k'), "ok"},
        {ustring::format("%ld", 1099511627776L), "1099511627776"},
        {ustring::format("%lld %zu", (long long)INT64_MIN, (size_t)7), "-9223372036854775808 7"},
        {ustring::format("%hd", 70000), "4464"},
        {ustring::format("%g %e", 0.5, 1.0), "0.5 1.000000e+00"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(UstringFormat, UnknownLettersAndOutOfRangePositions) {
    // Non-literal formats keep the compiler from checking these on purpose.
    const char* unknown = "%F|%5k|%";
    EXPECT_EQ(ustring::format(unknown), "F|5|");
    // A position beyond the bound gives empty text, not an exception or a read past the arguments.
    const char* tooFar = "%9$s";
    EXPECT_EQ(ustring::format(tooFar, "a"), ""); // 9 > 3 * 1 + 2
    EXPECT_EQ(ustring::format("%3$s%1$s%2$s", "a", "b", "c"), "cab");
}

TEST(UstringFormat, ManyDirectivesAndLongOutput) {
    // Format and expected text grow in step; the call below must pass exactly 40 values, matching
    // the loop count.
    std::string fmt, expected;
    for (int i = 0; i < 40; ++i) {
        fmt += "%d,";
        expected += std::to_string(i) + ",";
    }
    const ustring r = ustring::format(fmt.c_str(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                      30, 31, 32, 33, 34, 35, 36, 37, 38, 39);
    EXPECT_EQ(r, expected.c_str());
    EXPECT_EQ(ustring::format("%300d", 1).size(), 300u);
    // The temporary string lives until the whole expression ends, so its pointer is valid while
    // format reads it.
    EXPECT_EQ(ustring::format("%s", std::string(1000, 'w').c_str()).size(), 1000u);
}

TEST(UstringFormat, ShortFixedPointTextOfNumbers) {
    // Zeros after the decimal point are cut, and the point with them, but zeros before it stay:
    // 100.00 becomes "100". The flag looks at the rounded text, so -0.001 at 2 digits is "0"
    // without a sign, and false. A negative precision gives six digits, uncut.
    struct Case {
        double x;
        int precision;
        const char* text;
        bool nonZero;
    } cases[] = {
        {2.5, 3, "2.5", true},         {3.0, 2, "3", true},     {0.0004, 2, "0", false},
        {-0.001, 2, "0", false},       {10.0, 0, "10", true},   {100.0, 2, "100", true},
        {1.25, 2, "1.25", true},       {-7.5, 1, "-7.5", true}, {0.0, 3, "0", false},
        {12.0, -1, "12.000000", true},
    };
    for (const Case& c : cases) {
        // Old content shows that assign_double replaces the text and does not append to it.
        ustring s("old");
        EXPECT_EQ(s.assign_double(c.x, c.precision), c.nonZero) << c.x;
        EXPECT_EQ(s, c.text) << c.x << " at " << c.precision;
        EXPECT_EQ(ustring::from_double(c.x, c.precision), c.text);
    }
}

} // namespace
