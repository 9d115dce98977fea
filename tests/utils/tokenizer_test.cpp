/*
 * Tests drive the character source, the line parser and the quoted-string, number and line
 * routines over in-memory streams, comparing what is delivered with literal tables. Input passes
 * from a stream through text-mode detection to get_char, and the higher routines take from that
 * same position. A routine that reads one character too far must push it back, so several tests
 * read on after the call to see what is left. The line counter and the pushed-back characters are
 * state shared by successive calls on one source, which makes the order of calls within a test
 * significant.
 */
#include "utils/parse/UAbstractParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mode = UAbstractParserBase::TextMode;

// A bare character source for exercising the base routines.
class Source : public UAbstractParserBase {
  public:
    // Without a name the source calls itself "stream" in error messages, which the last test
    // relies on.
    explicit Source(std::istream& in, const ustring& name = ustring())
        : UAbstractParserBase(in, name) {}
};

// Drains the source until get_char reports the end. Called after another routine, it returns
// exactly what that routine left unread.
std::string read_all(UAbstractParserBase& p) {
    std::string out;
    char c;
    while (p.get_char(c))
        out.push_back(c);
    return out;
}

// Collects the text of each token until the parser runs out. The line number is fetched only after
// the loop, so it reflects the whole input and not the last token's start.
std::vector<std::string> line_tokens(const std::string& bytes, uint64_t* last_line = nullptr) {
    std::istringstream in(bytes);
    ULineParser parser(in);
    std::vector<std::string> out;
    ULineParser::Token t;
    while (parser.next_token(t)) {
        EXPECT_TRUE(t.valid);
        EXPECT_EQ(t.kind, LineToken_t::line);
        out.push_back(t.text.str());
    }
    if (last_line)
        *last_line = parser.line();
    return out;
}

} // namespace

TEST(TokenizerSource, TextModeFromTheFirstBytes) {
    using namespace std::string_literals;
    // The inputs are std::string values built with the s suffix, because a plain literal would end
    // at the first zero byte of the UTF-16 cases.
    struct Case {
        std::string bytes;
        Mode mode;
        std::string text; // delivered UTF-8
    };
    // Without a byte-order mark, a zero in the first two bytes decides: "A\0" means little-endian
    // and "\0A" big-endian. Empty input counts as two zeros and so lands on big-endian. Partial
    // marks such as EF BB followed by x are ordinary bytes and must be delivered, not swallowed.
    // Some literals are split because a hex escape would otherwise absorb a following A as another
    // digit.
    const Case cases[] = {
        {"\xEF\xBB\xBFhi"s, Mode::bytes, "hi"},
        {"\xFF\xFE"
         "A\0B\0"s,
         Mode::utf16_le, "AB"},
        {"\xFE\xFF\0A\0B"s, Mode::utf16_be, "AB"},
        {"A\0B\0"s, Mode::utf16_le, "AB"},
        {"\0A\0B"s, Mode::utf16_be, "AB"},
        {""s, Mode::utf16_be, ""},
        {"a"s, Mode::utf16_le, "a"}, // the missing second byte counts as 0
        {"ab"s, Mode::bytes, "ab"},
        {"\xFE"
         "x"s,
         Mode::bytes,
         "\xFE"
         "x"},
        {"\xFE\0"
         "A\0"s,
         Mode::utf16_le, "A"},
        {"\xFF\0"
         "A\0"s,
         Mode::utf16_le, "A"},
        {"\xFF"
         "x"s,
         Mode::bytes,
         "\xFF"
         "x"},
        {"\xEF\xBB"
         "x"s,
         Mode::bytes,
         "\xEF\xBB"
         "x"},
        {"\xEF\xBB"s, Mode::bytes, "\xEF\xBB"},
        {"\xEF"
         "x"s,
         Mode::bytes,
         "\xEF"
         "x"},
        // UTF-16 is handed on as UTF-8: U+00E9 and U+20AC.
        {"\xFF\xFE\xE9\x00\xAC\x20"s, Mode::utf16_le, "\xC3\xA9\xE2\x82\xAC"},
        // A surrogate pair (U+1F600) ends the input there.
        {"\xFE\xFF\0A\xD8\x3D\xDE\x00\0B"s, Mode::utf16_be, "A"},
        // An odd trailing byte is not a character.
        {"\xFE\xFF\0A\0"s, Mode::utf16_be, "A"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        // The mode is checked before anything is read, so it must be known once the source exists.
        Source p(in);
        EXPECT_EQ(p.mode(), c.mode) << testing::PrintToString(c.bytes);
        EXPECT_EQ(read_all(p), c.text) << testing::PrintToString(c.bytes);
    }
}

// The failbit is set before construction, so the constructor itself has to throw. Reaching FAIL
// means a source was built on an unusable stream.
TEST(TokenizerSource, InvalidStreamIsRefused) {
    std::istringstream in("x");
    in.setstate(std::ios::failbit);
    try {
        Source p(in);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid stream");
    }
}

// A line end is counted when its first character is read, so that character already reports the
// new line. CR LF is one line end (2, 2), while LF CR is two (3, then 4).
TEST(TokenizerSource, LineEndsAndPushBack) {
    std::istringstream in("ab\r\nc\n\rd");
    Source p(in);
    char c;
    std::vector<uint64_t> lines;
    while (p.get_char(c))
        lines.push_back(p.line());
    //                                 a  b  CR LF c  LF CR d
    EXPECT_EQ(lines, (std::vector<uint64_t>{1, 1, 2, 2, 2, 3, 4, 4}));

    std::istringstream in2("x\ny");
    Source q(in2);
    ASSERT_TRUE(q.get_char(c));
    ASSERT_TRUE(q.get_char(c));
    EXPECT_EQ(c, '\n');
    EXPECT_EQ(q.line(), 2u);
    // The newline has already raised the count to 2. Reading it again must leave the count at 2,
    // or every pushed-back line end would shift later error positions.
    q.unget_char('\n'); // read again without counting a second line
    q.unget_char('\0'); // ignored
    ASSERT_TRUE(q.get_char(c));
    EXPECT_EQ(c, '\n');
    ASSERT_TRUE(q.get_nonspace_char(c));
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(q.line(), 2u);
}

// A token keeps the first character of its line end, so "a\r\n" gives "a\r" and the leftover "\n"
// is passed over as blank. Leading blanks are removed, but trailing ones stay, as in "key = v
// \n". Lines holding only blanks give no token.
TEST(TokenizerLines, OneTokenPerNonBlankLine) {
    uint64_t last = 0;
    EXPECT_EQ(line_tokens("a\r\nb\nc\rd", &last),
              (std::vector<std::string>{"a\r", "b\n", "c\r", "d"}));
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(line_tokens("  \n\t\n   key = v  \n\n\nlast\n"),
              (std::vector<std::string>{"key = v  \n", "last\n"}));
    EXPECT_TRUE(line_tokens("").empty());
    EXPECT_TRUE(line_tokens(" \r\n \t ").empty());
}

// Pushed-back tokens form a stack that is emptied before the stream is read again: one and two go
// back, then two, one and three come out. A failed read also resets the token passed in, so no old
// text survives in it.
TEST(TokenizerLines, PushedBackTokensComeBackLastFirst) {
    std::istringstream in("one\ntwo\nthree\n");
    ULineParser p(in);
    ULineParser::Token a, b, t;
    ASSERT_TRUE(p.next_token(a));
    ASSERT_TRUE(p.next_token(b));
    p.push_back_token(a);
    p.push_back_token(b);
    p.push_back_token(ULineParser::Token{}); // invalid: dropped
    ASSERT_TRUE(p.next_token(t));
    EXPECT_EQ(t.text, "two\n");
    ASSERT_TRUE(p.next_token(t));
    EXPECT_EQ(t.text, "one\n");
    ASSERT_TRUE(p.next_token(t));
    EXPECT_EQ(t.text, "three\n");
    EXPECT_FALSE(p.next_token(t));
    EXPECT_FALSE(t.valid);
    EXPECT_TRUE(t.text.empty());
}

TEST(TokenizerRoutines, QuotedStrings) {
    struct Case {
        std::string input;
        bool ok;
        std::string text;
        char next; // the character read after the routine, 0 for none
    };
    // Adjacent strings are joined, even across a line end, and the first other character is left
    // for the next reader. An escaped r yields a newline, and an unknown escape yields the
    // character itself. A missing closing quote is accepted at the end of input, where a lone
    // backslash is dropped.
    const Case cases[] = {
        {R"("ab" "cd";)", true, "abcd", ';'},
        {R"("ab""cd")", true, "abcd", 0},
        {"\"ab\"\r\n  \"cd\" x", true, "abcd", 'x'},
        {R"("a\rb\nc")", true, "a\nb\nc", 0},
        {R"("\t\b\f\"\\\/\'\u")", true, "\t\b\f\"\\/'u", 0},
        {R"(  "open)", true, "open", 0},
        {R"("ab\)", true, "ab", 0},
        {R"("")", true, "", 0},
        {"x\"a\"", false, "", 'x'},
        {"   ", false, "", 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        Source p(in);
        // Starting with "junk" shows that the output is cleared on failure as well as on success.
        ustring out("junk");
        EXPECT_EQ(p.read_quoted(out), c.ok) << c.input;
        EXPECT_EQ(out.str(), c.text) << c.input;
        char next = 0;
        if (!p.get_nonspace_char(next))
            next = 0;
        EXPECT_EQ(next, c.next) << c.input;
    }
}

TEST(TokenizerRoutines, Numbers) {
    struct Case {
        std::string input;
        bool ok;
        std::string text;
        bool real;
        std::string rest; // what is read afterwards
    };
    // A point or an exponent makes the number real, even without digits after it, as in "1." and
    // "1e". A number must have a digit before any point, so ".5" is refused. After a refusal
    // everything is still readable, which for "+x" means that two characters went back.
    const Case cases[] = {
        {"12", true, "12", false, ""},          {" -3,", true, "-3", false, ","},
        {"+7", true, "+7", false, ""},          {"1.", true, "1.", true, ""},
        {"1.5]", true, "1.5", true, "]"},       {"2e10", true, "2e10", true, ""},
        {"1e", true, "1e", true, ""},           {"1E+5x", true, "1E+5", true, "x"},
        {"1.5e-3 ", true, "1.5e-3", true, " "}, {"12abc", true, "12", false, "abc"},
        {".5", false, "", false, ".5"},         {"+x", false, "", false, "+x"},
        {"-", false, "", false, "-"},           {"", false, "", false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        Source p(in);
        ustring out;
        // Starting from the opposite value proves that the routine sets the flag in each case,
        // including the refused ones.
        bool real = !c.real;
        EXPECT_EQ(p.read_number(out, real), c.ok) << c.input;
        EXPECT_EQ(out.str(), c.text) << c.input;
        EXPECT_EQ(real, c.real) << c.input;
        EXPECT_EQ(read_all(p), c.rest) << c.input;
    }
}

TEST(TokenizerRoutines, RestOfLineAndSkipLine) {
    std::istringstream in("key value\r\n// note\n\n   next line\nlast");
    Source p(in);
    EXPECT_EQ(p.read_rest_of_line(), "key value");
    char c;
    ASSERT_TRUE(p.get_char(c));
    EXPECT_EQ(c, '\r'); // the line end was pushed back
    ASSERT_TRUE(p.get_nonspace_char(c));
    EXPECT_EQ(c, '/');
    p.skip_line();
    EXPECT_EQ(p.line(), 4u);
    EXPECT_EQ(p.read_rest_of_line(), "next line");
    p.skip_line();
    EXPECT_EQ(p.read_rest_of_line(), "last");
    p.skip_line(); // at the end: harmless
    EXPECT_FALSE(p.get_char(c));
}

TEST(TokenizerRoutines, UnexpectedElementNamesStreamAndLine) {
    std::istringstream in("a\nb\nc");
    Source named(in, ustring("config"));
    char c;
    while (named.get_char(c) && c != 'c') {
    }
    try {
        named.raise_unexpected();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unexpected element in config at line 3");
    }
    std::istringstream in2("");
    Source unnamed(in2);
    // The inner handler checks the text and then rethrows, so that the outer macro still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                unnamed.raise_unexpected();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "unexpected element in stream at line 1");
                throw;
            }
        },
        std::runtime_error);
}
