// The written form of PDF syntax: reals, integers, names, keywords and
// strings, through the output-stream writer and the text functions.
#include "Base/LPdfException.h"
#include "IO/LPdfOLexer.h"
#include "IO/LPdfPersistent.h"
#include "IO/PdfSyntaxText.h"
#include "Parsing/LPdfLexer.h"
#include "memory_stream_fixture.h"
#include "utils/string/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Runs the given writing code on an LPdfOLexer over a string stream and returns the text. An
// exception from the writing code leaves this helper with it, and the text so far is lost; the
// test of non-finite values catches it outside.
template <class F> std::string Written(F write) {
    std::ostringstream out;
    LPdfOLexer lexer(out);
    write(lexer);
    return out.str();
}

// The same written through a content lexer's output stream.
template <class F> std::string WrittenToContent(F write) {
    // The stream is shared with the lexer, so the test can still read the written bytes through
    // its own pointer once the lexer has used it.
    auto out = std::make_shared<MemoryPdfStream>();
    LPdfLexer lexer(nullptr, out);
    write(lexer);
    return out->Current();
}

// Both writers must give the same text.
#define EXPECT_WRITTEN(WRITE, TEXT)                                                                \
    do {                                                                                           \
        EXPECT_EQ(Written(WRITE), TEXT);                                                           \
        EXPECT_EQ(WrittenToContent(WRITE), TEXT);                                                  \
    } while (0)

// The two texts differ for -0.000001 alone: PutDouble keeps the sign and gives "-0", PdfAppendReal
// gives "0". A true negative zero has no sign in either.
struct RealCase {
    double value;
    const char* written;
    const char* appended; // PdfAppendReal drops the sign of all-zero digits
};

class RealForm : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealForm, WritesFixedPointWithFiveDigits) {
    const RealCase& c = GetParam();
    // The lambda takes auto& because the macro runs it on two unrelated lexer types. The macro
    // expands it twice, so it must not change what it captures.
    EXPECT_WRITTEN([&](auto& l) { l.PutDouble(c.value); }, std::string(c.written));
    ustring text;
    PdfAppendReal(text, c.value);
    EXPECT_EQ(text.str(), c.appended);
}

// The values go round the fifth digit. 2.000004 becomes 2.00000 and loses its trailing zeros,
// 0.000005 rounds up to 0.00001, and 0.999996 carries into the integer part and gives "1".
// Exponents do not appear, even for -1e20.
INSTANTIATE_TEST_SUITE_P(
    Values, RealForm,
    ::testing::Values(RealCase{1, "1", "1"}, RealCase{0.5, "0.5", "0.5"},
                      RealCase{1.25, "1.25", "1.25"}, RealCase{0.1, "0.1", "0.1"},
                      RealCase{12.3, "12.3", "12.3"}, RealCase{2.000004, "2", "2"},
                      RealCase{0.000005, "0.00001", "0.00001"}, RealCase{0.999996, "1", "1"},
                      RealCase{-3.5, "-3.5", "-3.5"}, RealCase{0.000004, "0", "0"},
                      RealCase{-0.000001, "-0", "0"}, RealCase{-0.0, "0", "0"},
                      RealCase{0.05, "0.05", "0.05"}, RealCase{0.1234567, "0.12346", "0.12346"},
                      RealCase{100000.25, "100000.25", "100000.25"},
                      RealCase{-1.999999, "-2", "-2"},
                      // Beyond 32 bits the integer part keeps every digit.
                      RealCase{5000000000.5, "5000000000.5", "5000000000.5"},
                      RealCase{-1e20, "-100000000000000000000", "-100000000000000000000"}));

// A value without a finite form has two outcomes: an exception as long as throwing is allowed, and
// the text "0" while StPdfThrowRefused is alive.
TEST(RealForm, NonFiniteValuesFailTheAssertion) {
    for (double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        try {
            Written([&](LPdfOLexer& l) { l.PutDouble(v); });
            ADD_FAILURE() << "no failure for " << v;
        } catch (const LPdfException& e) {
            EXPECT_EQ(e.code(), PdfFourCC("pAsr"));
            // The exception's text is compared literally, so a reworded condition in the writer
            // must be changed here too.
            EXPECT_STREQ(e.what(), "theIntegerPart > inNum");
        }
        // Declared after the try block, so that the first half of the pass still throws. It ends
        // with the loop body, which lets the next value throw again.
        StPdfThrowRefused refused;
        EXPECT_WRITTEN([&](auto& l) { l.PutDouble(v); }, "0");
    }
}

// The second argument is a least width, not a limit: 3 at width 20 gets nineteen zeros, while
// 123456 at width 3 keeps its six digits.
TEST(IntegerForm, PadsWithZerosToTheWidth) {
    EXPECT_WRITTEN([](auto& l) { l.PutInt(0); }, std::string("0"));
    EXPECT_WRITTEN([](auto& l) { l.PutInt(-17); }, std::string("-17"));
    EXPECT_WRITTEN([](auto& l) { l.PutInt(17, 10); }, std::string("0000000017"));
    EXPECT_WRITTEN([](auto& l) { l.PutInt(3, 20); }, std::string(std::string(19, '0') + "3"));
    EXPECT_WRITTEN([](auto& l) { l.PutInt(65535, 5); }, std::string("65535"));
    // The smallest 32-bit integer has no positive counterpart in 32 bits, so a writer that simply
    // negated it in that type would overflow.
    EXPECT_WRITTEN([](auto& l) { l.PutInt(INT32_MIN); }, std::string("-2147483648"));
    EXPECT_WRITTEN([](auto& l) { l.PutInt(123456, 3); }, std::string("123456"));

    // The result of PdfFormatInt marks how much of the buffer is text, so the test does not depend
    // on a terminating zero.
    char buf[32];
    // The sign counts towards the width: -42 at width 5 is the sign, two zeros and two digits.
    EXPECT_EQ(std::string(buf, PdfFormatInt(buf, -42, 5)), "-0042");
    EXPECT_EQ(std::string(buf, PdfFormatInt(buf, 7, 0)), "7");
}

// Both members are std::string rather than char pointers, so that a case can hold a zero byte in
// its middle, given with an explicit length.
struct BytesCase {
    std::string bytes;
    std::string written;
};

class NameForm : public ::testing::TestWithParam<BytesCase> {};

TEST_P(NameForm, EscapesDelimitersAndNonPrintingBytes) {
    EXPECT_WRITTEN([&](auto& l) { l.PutName(GetParam().bytes); }, GetParam().written);
}

// The number sign is escaped as well, since a plain one would read back as the start of an escape.
// A zero byte ends the name, so the three bytes A, 0, B give "/A", and an empty name is still
// written as a lone slash.
INSTANTIATE_TEST_SUITE_P(
    Names, NameForm,
    ::testing::Values(BytesCase{"A B", "/A#20B"}, BytesCase{"a#b", "/a#23b"},
                      BytesCase{"caf\xE9", "/caf#E9"},
                      BytesCase{"()<>[]{}/%", "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
                      BytesCase{"Tab\t\x7F", "/Tab#09#7F"}, BytesCase{std::string("A\0B", 3), "/A"},
                      BytesCase{"", "/"}));

class KeywordForm : public ::testing::TestWithParam<BytesCase> {};

TEST_P(KeywordForm, EscapesOnlyNonPrintingBytes) {
    EXPECT_WRITTEN([&](auto& l) { l.PutString(GetParam().bytes); }, GetParam().written);
}

// Unlike in names, "[" stays as it is and no slash is put in front. The space does become #20,
// because a plain one would split the keyword in two. A zero byte ends the text here too.
INSTANTIATE_TEST_SUITE_P(Keywords, KeywordForm,
                         ::testing::Values(BytesCase{"BDC", "BDC"}, BytesCase{"a b", "a#20b"},
                                           BytesCase{"\x80", "#80"}, BytesCase{"T*", "T*"},
                                           BytesCase{"[", "["},
                                           BytesCase{std::string("R\0x", 3), "R"}));

struct StringCase {
    std::string bytes;
    // Chooses between the two string forms: true for hexadecimal digits in angle brackets, false
    // for the bytes in parentheses.
    bool hex;
    std::string written;
};

class StringForm : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringForm, EscapesOnlyTheSixBytes) {
    const StringCase& c = GetParam();
    EXPECT_WRITTEN([&](auto& l) { l.PutPdfString(c.bytes, c.hex); }, c.written);
}

// The six bytes are both parentheses, the backslash, tab, line feed and carriage return. Others go
// out raw, even a zero byte, which does not end a string as it ends a name. The hexadecimal form
// has two upper-case digits per byte, so 0A FF gives <0AFF>.
INSTANTIATE_TEST_SUITE_P(Strings, StringForm,
                         ::testing::Values(StringCase{"a(b)c", false, "(a\\(b\\)c)"},
                                           StringCase{"\\", false, "(\\\\)"},
                                           StringCase{"\t\n\r", false, "(\\t\\n\\r)"},
                                           StringCase{std::string("\0\xFF\f\b", 4), false,
                                                      std::string("(\0\xFF\f\b)", 6)},
                                           StringCase{"\x0A\xFF", true, "<0AFF>"},
                                           StringCase{"", true, "<>"},
                                           StringCase{std::string("\0", 1), true, "<00>"}));

TEST(WriterPrimitives, BoolCharAndBlock) {
    EXPECT_WRITTEN(
        [](auto& l) {
            l.PutBool(true);
            l.PutChar(' ');
            l.PutBool(false);
            l.WriteBlock(" R", 2);
        },
        "true false R");
    std::ostringstream out;
    LPdfOLexer lexer(out);
    // PutChar answers with the byte as an unsigned value, 233 here. A sign-extended char would be
    // negative and could be taken for the failure answer -1.
    EXPECT_EQ(lexer.PutChar(0xE9), 0xE9);
    // With badbit set the standard stream refuses further output, which makes the next PutChar
    // fail.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(lexer.PutChar('x'), -1);
}

TEST(TextFunctions, AppendNamesAndSpaces) {
    ustring text;
    // The length 4 takes the zero byte into the view. PdfAppendName escapes it as #00, where
    // PutName would stop at it.
    PdfAppendName(text, std::string_view("F 1\0", 4));
    PdfAppendSpace(text);
    // PdfAppendEscapedName applies the same escapes but adds no leading slash, so the only slash
    // is the one inside the text, written as #2F.
    PdfAppendEscapedName(text, "Font/x");
    EXPECT_EQ(text.str(), "/F#201#00 Font#2Fx");
}

TEST(TextFunctions, PutLineCharBreaksAfter65Bytes) {
    char buf[200];
    char* p = buf;
    // The running length of the current line. PdfPutLineChar updates it through the argument, so
    // one variable must serve all calls for the same text.
    int count = 0;
    for (int i = 0; i < 131; ++i)
        p = PdfPutLineChar(p, 'x', count);
    // 131 bytes make lines of 65, 65 and 1 with two breaks, 133 bytes in all, which fits the
    // buffer. The count then holds the single byte of the third line.
    std::string text(buf, p);
    EXPECT_EQ(text, std::string(65, 'x') + "\n" + std::string(65, 'x') + "\nx");
    EXPECT_EQ(count, 1);
}

// ---- the content lexer's own output operations ------------------------------

TEST(ContentWriter, WritesOperatorsFromTheirCodes) {
    // An operator code packs its letters with the first one highest: 0x546A is 0x54 "T" and 0x6A
    // "j". Zero bytes write nothing, in front or at the end, so 0x42444300 still gives "BDC", and
    // a non-printing byte is escaped as in a keyword.
    struct {
        uint32_t code;
        const char* text;
    } cases[] = {{0x546A, "Tj"}, {0x424443, "BDC"}, {0x71, "q"},
                 {1, "#01"},     {0, ""},           {0x42444300, "BDC"}};
    for (const auto& c : cases)
        EXPECT_EQ(WrittenToContent([&](LPdfLexer& l) { l.PutOperator(c.code); }), c.text) << c.code;
    // PutSeparator(true) gives a space, PutSeparator(false) a space and a line feed.
    EXPECT_EQ(WrittenToContent([](LPdfLexer& l) {
                  l.PutInt(1);
                  l.PutSeparator(true);
                  l.PutInt(2);
                  l.PutSeparator(false);
              }),
              "1 2 \n");
}

TEST(ContentWriter, RaisesFailedWritesWithTheStreamStatus) {
    auto out = std::make_shared<MemoryPdfStream>();
    LPdfLexer lexer(nullptr, out);
    // The stream takes two more bytes and then fails with status -5. "/ABCD" has five, so "/A"
    // gets through before the exception.
    out->mFailAfter = 2;
    try {
        lexer.PutName("ABCD");
        ADD_FAILURE() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.code(), -5);
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_EQ(out->Current(), "/A");
    // A single byte reports its status and raises nothing.
    EXPECT_EQ(lexer.PutChar('x'), -5);
    EXPECT_THROW(lexer.PutInt(12), LPdfException);
    {
        // Not thrown: the writer goes on with the next byte.
        StPdfThrowRefused refused;
        // The limit counts from here, not from the start of the stream: one more byte is taken,
        // the opening parenthesis, and the remaining ones are refused. The call then returns the
        // status instead of raising it.
        out->mFailAfter = 1;
        EXPECT_EQ(lexer.PutPdfString("xy", false), -5);
        EXPECT_EQ(out->Current(), "/A(");
    }
}

// An object that writes ten bytes and then fails with a given code.
class FailingObject : public LPdfPersistent {
  public:
    explicit FailingObject(int32_t inCode) : mCode(inCode) {}
    bool CommitSelf(LPdfOLexer& outLexer, bool, int64_t inStartPos) override {
        // Kept so that the test can see which start position Commit passed in.
        mStart = inStartPos;
        outLexer.WriteBlock("0123456789", 10);
        return Fail();
    }
    bool CommitSelf(LPdfLexer& outLexer, bool) override {
        outLexer.WriteBlock("0123456789", 10);
        return Fail();
    }
    // Stays -1 until the output-stream form of CommitSelf has run; the content form does not set
    // it.
    int64_t mStart = -1;

  private:
    // Ends both forms of CommitSelf: it throws for a nonzero code and returns false for zero, so
    // one class covers both kinds of failure.
    bool Fail() {
        if (mCode)
            throw LPdfException(ustring(), ustring("failed"), mCode);
        return false;
    }
    int32_t mCode;
};

// Commit wraps CommitSelf. When that throws, the position goes back to where the object began and
// the answer is false, except for the code "pNul", which is passed on to the caller.
TEST(GuardedCommit, RollsTheOutputStreamBack) {
    std::ostringstream out;
    LPdfOLexer lexer(out);
    lexer.WriteBlock("head ", 5);
    FailingObject failing(PdfFourCC("erro"));
    EXPECT_FALSE(failing.Commit(lexer, false));
    EXPECT_EQ(failing.mStart, 5);
    EXPECT_EQ(lexer.GetPosition(), 5);
    // Going back moves the position but does not shorten the string stream. These nine bytes cover
    // nine of the ten left behind, so the last old digit still follows, and the comparison below
    // stops at 14 bytes.
    lexer.WriteBlock("tail#tail", 9);
    EXPECT_EQ(out.str().substr(0, 14), "head tail#tail");

    FailingObject nullFailure(PdfFourCC("pNul"));
    EXPECT_THROW(nullFailure.Commit(lexer, false), LPdfException);
    EXPECT_EQ(lexer.GetPosition(), 14);

    FailingObject quiet(0); // answers false without an exception
    // The result of CommitSelf does not decide the answer of Commit: without an exception it is
    // true.
    EXPECT_TRUE(quiet.Commit(lexer, true));
    EXPECT_EQ(PdfLiveExceptionCount(), 0);
}

TEST(GuardedCommit, CutsTheContentOutputBack) {
    auto out = std::make_shared<MemoryPdfStream>();
    LPdfLexer lexer(nullptr, out);
    lexer.PutString("q");
    FailingObject failing(PdfFourCC("Gfx "));
    EXPECT_FALSE(failing.Commit(lexer, false));
    lexer.PutString("Q");
    // The content stream really loses the ten bytes, so here the whole text can be compared.
    EXPECT_EQ(out->Current(), "qQ");

    FailingObject nullFailure(PdfFourCC("pNul"));
    try {
        nullFailure.Commit(lexer, false);
        ADD_FAILURE() << "pNul not passed on";
    } catch (const LPdfException& e) {
        EXPECT_EQ(e.code(), PdfFourCC("pNul"));
    }
    // The output is cut back before the exception is passed on, so a caller that catches it finds
    // no half-written object.
    EXPECT_EQ(out->Current(), "qQ");
}

} // namespace
