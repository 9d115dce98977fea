// Lexical rules of the PDF tokenizer: tables of input bytes and the tokens
// they give, the failures of damaged input, and the continuation of every
// failure when throwing is refused.
#include "Base/LPdfException.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfToken.h"
#include "Parsing/LPdfTokenizer.h"
#include "element_fixture.h"
#include "memory_stream_fixture.h"
#include "utils/string/ustring.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tokenizer_test {

namespace {

// Bytes are walked as unsigned char so that one above 0x7F stays two digits: "\xFF" gives FF,
// where a negative char would be widened and print as more. The three-byte buffer holds the two
// digits and the closing NUL. The tests also use this to show unprintable input in their failure
// messages.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// One token as text: kind and value, e.g. "inte:7", "name:AB", "strX:48"; an
// integer whose whole value differs from its 32 bits adds it: "inte:5=4294967301".
std::string Describe(const LPdfToken& t) {
    char buf[64];
    switch (t.getKind()) {
    case LPdfToken::kBool:
        return t.getBool() ? "bool:true" : "bool:false";
    case LPdfToken::kInt:
        // The 64-bit value is added only when the 32-bit one has lost something, so ordinary
        // integers stay short in the tables: 7 gives "inte:7", while 4294967301 is 2^32 + 5 and
        // gives "inte:5=4294967301".
        return "inte:" + std::to_string(t.getInt()) +
               (t.getInt64() != t.getInt() ? "=" + std::to_string(t.getInt64()) : "");
    case LPdfToken::kReal:
        // to_chars writes no terminating NUL, so the string is built from the start of the buffer
        // to the returned end pointer. Six significant digits in general form hide the last-digit
        // noise of a double and drop trailing zeros: 4.0 becomes "4".
        return "doub:" + std::string(buf, std::to_chars(buf, buf + sizeof buf, t.getNum(),
                                                        std::chars_format::general, 6)
                                              .ptr);
    case LPdfToken::kName:
        return "name:" + std::string(t.getTextView());
    case LPdfToken::kCommand:
        return "comm:" + std::string(t.getTextView());
    case LPdfToken::kString:
        return "stri:" + std::string(t.getTextView());
    case LPdfToken::kHexString:
        return "strX:" + Hex(t.getTextView());
    case LPdfToken::kNull:
        return "null";
    case LPdfToken::kError:
        return "erro";
    case LPdfToken::kEOF:
        return "eof";
    // A kind without its own case, such as that of a token never filled, still leaves a visible
    // mark in the output, so a comparison fails instead of passing over it.
    default:
        return "?";
    }
}

// Every token up to the end of input, joined by blanks (the eof left out).
std::string TokenizeAll(const std::string& bytes, int32_t* outLines = nullptr) {
    std::istringstream in(bytes);
    LPdfTokenizer tokenizer(in);
    std::string out;
    LPdfToken tok;
    // The bound turns a tokenizer that stops advancing into a failed comparison instead of a test
    // that hangs. Input of more than 10000 tokens would be cut off here.
    for (int guard = 0; guard < 10000; ++guard) {
        tokenizer.GetNextToken(tok);
        if (tok.isEOF())
            break;
        // An empty name or string still adds its prefix, so out is empty only before the first
        // token and the blank count matches the token count.
        if (!out.empty())
            out += ' ';
        out += Describe(tok);
    }
    // The counter is read after the loop, so it takes in line ends that come after the last token
    // too.
    if (outLines)
        *outLines = tokenizer.GetLineNumber();
    return out;
}

// The mark (read by inMark) on the first token of inInput: as expected, kept
// by a copy of the token, cleared when the copy is given new text of
// inKind.
template <typename Mark>
void ExpectMarkOnFirstToken(const std::string& inInput, Mark (LPdfToken::*inMark)() const,
                            Mark inExpected, uint32_t inKind) {
    // The mark is reached through a pointer to member, so the same steps serve the bool of a name
    // and the repair bits of a hex string. Mark is deduced from both the getter and the expected
    // value, and the two types must agree exactly or the call does not compile.
    std::istringstream in(inInput);
    LPdfTokenizer tokenizer(in);
    LPdfToken first;
    tokenizer.GetNextToken(first);
    EXPECT_EQ((first.*inMark)(), inExpected) << "input: " << Hex(inInput);
    LPdfToken copy;
    copy = first;
    EXPECT_EQ((copy.*inMark)(), inExpected);
    // The new text comes with no damage of its own, so a mark left from the old text would be
    // wrong. Mark{} is false for a bool and 0 for the bits.
    copy.SetText(inKind, "N", 1);
    EXPECT_EQ((copy.*inMark)(), Mark{});
}

struct TokenCase {
    std::string input;
    // Written in the form TokenizeAll returns: Describe texts joined by one blank, with no eof at
    // the end.
    std::string tokens;
};

class TokenizerTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTable, GivesTheTokens) {
    EXPECT_EQ(TokenizeAll(GetParam().input), GetParam().tokens)
        << "input: " << Hex(GetParam().input);
}

// A keyword counts only as a whole word in exact case. A plus sign does not begin a number, and
// there are no exponents, so "5e3" is the integer 5 and a command. The byte 0x0B is an ordinary
// one inside a command, though it cannot begin a token. The last input needs its length given,
// because the NUL between its digits would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Keywords, TokenizerTable,
    ::testing::Values(TokenCase{"true false null", "bool:true bool:false null"},
                      TokenCase{"truex nul True", "comm:truex comm:nul comm:True"},
                      TokenCase{"+1", "comm:+1"}, TokenCase{"5e3", "inte:5 comm:e3"},
                      TokenCase{"BT/F1 12 Tf", "comm:BT name:F1 inte:12 comm:Tf"},
                      TokenCase{"a\x0B"
                                "b",
                                "comm:a\x0B"
                                "b"},
                      TokenCase{"[/A 1]", "comm:[ name:A inte:1 comm:]"},
                      TokenCase{"<</A 1>>", "comm:<< name:A inte:1 comm:>>"},
                      TokenCase{"%c\r\n5", "inte:5"},
                      TokenCase{std::string("1\0002", 3), "inte:1 inte:2"}));

// The two widths treat overflow differently. The 32-bit value is the digits modulo 2^32, the
// 64-bit one stops at its maximum: twenty nines give 1661992959 beside 9223372036854775807, where
// cutting the capped value down would give -1. A second dot or minus sign ends the number and
// begins another, so "1.2.3" is 1.2 and 0.3, and "--5" is 0 and -5. A lone sign or dot counts as
// zero.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TokenizerTable,
    ::testing::Values(TokenCase{"-.5", "doub:-0.5"}, TokenCase{"4.", "doub:4"},
                      TokenCase{".", "doub:0"}, TokenCase{"-", "inte:0"},
                      TokenCase{"007", "inte:7"}, TokenCase{"-17", "inte:-17"},
                      TokenCase{"2147483648", "inte:-2147483648=2147483648"},
                      TokenCase{"-2147483648", "inte:-2147483648"},
                      TokenCase{"4294967301", "inte:5=4294967301"},
                      TokenCase{"-5368709120", "inte:-1073741824=-5368709120"},
                      TokenCase{"99999999999999999999", "inte:1661992959=9223372036854775807"},
                      TokenCase{"1.2.3", "doub:1.2 doub:0.3"}, TokenCase{"--5", "inte:0 inte:-5"},
                      TokenCase{"0.125", "doub:0.125"}));

// A slash with nothing after it is a valid empty name. An escaped slash belongs to the name, a
// plain one starts the next. The literals with \xFF are split because the escape would otherwise
// take the following b as a further hex digit.
INSTANTIATE_TEST_SUITE_P(Names, TokenizerTable,
                         ::testing::Values(TokenCase{"/A#42", "name:AB"},
                                           TokenCase{"/a#2f", "name:a/"}, TokenCase{"/ ", "name:"},
                                           TokenCase{"/a/b", "name:a name:b"},
                                           TokenCase{"/a\xFF"
                                                     "b",
                                                     "name:a\xFF"
                                                     "b"},
                                           TokenCase{"/a(b)", "name:a stri:b"}));

// An octal escape takes one to three digits and keeps the low eight bits: \777 is 511 and gives
// FF, and \0012 is the byte 1 followed by the character 2. An unknown escape loses only its
// backslash. A backslash before a line end removes both, CR LF counting as one, while an unescaped
// CR LF stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Strings, TokenizerTable,
    ::testing::Values(TokenCase{"(a(b)c)", "stri:a(b)c"}, TokenCase{"(a\\)b)", "stri:a)b"},
                      TokenCase{"(\\101\\7)", "stri:A\x07"}, TokenCase{"(\\777)", "stri:\xFF"},
                      TokenCase{"(\\0012)", "stri:\x01"
                                            "2"},
                      TokenCase{"(\\q)", "stri:q"}, TokenCase{"(a\\\nb)", "stri:ab"},
                      TokenCase{"(a\\\r\nb)", "stri:ab"},
                      TokenCase{"(\\b\\f\\n\\r\\t\\\\)", "stri:\b\f\n\r\t\\"},
                      TokenCase{"(a\r\nb)", "stri:a\r\nb"}, TokenCase{"()", "stri:"},
                      TokenCase{"<48 65 6C6C 6F>", "strX:48656C6C6F"}, TokenCase{"<>", "strX:"},
                      TokenCase{"<ABC>", "strX:ABC0"}, TokenCase{"<a\r\nb>", "strX:AB"},
                      TokenCase{"<<", "comm:<<"}));

// A '#' followed by two hex digits stands for one byte; any other '#' stands
// as written, the bytes after it read as ordinary name bytes (a delimiter
// or white space after it still ends the name), and the name token is
// marked. The mark is checked on the first token.
struct NameCase {
    std::string input;
    std::string tokens;
    // What IsNameAsWritten must give for the first token of the input.
    bool asWritten;
};

class NameAsWritten : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameAsWritten, KeepsTheHashAndMarksTheName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(TokenizeAll(c.input), c.tokens) << "input: " << Hex(c.input);
    ExpectMarkOnFirstToken(c.input, &LPdfToken::IsNameAsWritten, c.asWritten, LPdfToken::kName);
}

// Reading resumes right after a '#' that is kept, so a later escape still counts. In "/A#2#41" the
// first '#' has only one digit behind it and stays, then #41 becomes A, which gives A#2A. One kept
// '#' marks the whole name even when other escapes in it were decoded.
INSTANTIATE_TEST_SUITE_P(
    Names, NameAsWritten,
    ::testing::Values(
        NameCase{"/G#zz", "name:G#zz", true}, NameCase{"/G# 1", "name:G# inte:1", true},
        NameCase{"/G#/H", "name:G# name:H", true}, NameCase{"/G#>>", "name:G# comm:>>", true},
        NameCase{"/G#(x)", "name:G# stri:x", true},
        NameCase{std::string("/G#\0001", 5), "name:G# inte:1", true},
        NameCase{"/G#", "name:G#", true}, NameCase{"/G#4 1", "name:G#4 inte:1", true},
        NameCase{"/G#4", "name:G#4", true}, NameCase{"/A#2x", "name:A#2x", true},
        NameCase{"/A#4G", "name:A#4G", true}, NameCase{"/A#2#41", "name:A#2A", true},
        NameCase{"/G##41", "name:G#A", true}, NameCase{"/#", "name:#", true},
        NameCase{"/A#20B", "name:A B", false}, NameCase{"/a#2F", "name:a/", false},
        NameCase{"/A#20B#zz", "name:A B#zz", true}, NameCase{"/AB", "name:AB", false}));

TEST(Tokenizer, CountsLineEndsOnceForCrLf) {
    int32_t lines = 0;
    TokenizeAll("a\rb\r\nc\nd %x\r\n(x\r\ny\rz\\\r\nw) <4\r\n1>", &lines);
    // a|b|c|d, the comment's CR LF, inside the string CR LF, CR and the
    // continuation, and the CR LF inside the hex string.
    EXPECT_EQ(lines, 8);
}

TEST(Tokenizer, ReportsThePositionBeforeWhiteSpace) {
    std::istringstream in("  12 %c\n /N");
    LPdfTokenizer tokenizer(in);
    LPdfToken tok;
    int64_t pos = -1;
    tokenizer.GetNextToken(tok, &pos);
    // The position is where the tokenizer stood when the call began, not where the token starts: 0
    // here although the digits begin at 2.
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(tok.getInt(), 12);
    tokenizer.GetNextToken(tok, &pos);
    // The number covers bytes 2 and 3, so the next call starts at 4, ahead of the blank, the
    // comment and the line end before the name.
    EXPECT_EQ(pos, 4);
    EXPECT_TRUE(tok.isName());
    // The name ran to the end of the input, so the seek must also work once the end has been met.
    // Offset 2 is the first digit of 12.
    tokenizer.Seek(2);
    tokenizer.GetNextToken(tok);
    EXPECT_EQ(tok.getInt(), 12);
}

TEST(Tokenizer, SkipsToEndOfLineAfterStreamKeyword) {
    for (const char* input : {"stream\r\nDATA", "stream\nDATA", "stream \r\nDATA"}) {
        std::istringstream in(input);
        LPdfTokenizer tokenizer(in);
        LPdfToken tok;
        tokenizer.GetNextToken(tok);
        EXPECT_TRUE(tok.isCmd("stream"));
        // The rest is then read from the stream itself, past the tokenizer, so no byte of DATA may
        // have been taken from it. The third input has a blank before its line end, which must be
        // skipped as well.
        tokenizer.SkipToEndOfLine();
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "DATA") << input;
    }
}

TEST(Tokenizer, AcceptsKeywordsAndNamesOf127Bytes) {
    // 127 bytes is the longest command that is accepted; one byte more raises "Command token too
    // long". Names have no such limit.
    std::string k127(127, 'k');
    EXPECT_EQ(TokenizeAll(k127), "comm:" + k127);
    EXPECT_EQ(TokenizeAll("/" + k127), "name:" + k127);
    std::string escaped;
    for (int i = 0; i < 127; ++i)
        escaped += "#41";
    // The 127 escapes take 381 bytes of input and give 127 bytes of name.
    EXPECT_EQ(TokenizeAll("/" + escaped), "name:" + std::string(127, 'A'));
}

// A name is as long as the input holds it: every byte is kept, "#" escapes
// and bytes read as written too, and what follows is the next token.
struct LongNameCase {
    // Names the case in failure messages, since printing up to 100,000 bytes would help nobody.
    std::string what;
    std::string written; // after the slash
    std::string name;    // the bytes read
    bool asWritten;
};

class LongName : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongName, IsReadWhole) {
    const LongNameCase& c = GetParam();
    EXPECT_EQ(TokenizeAll("/" + c.written + " 5"), "name:" + c.name + " inte:5") << c.what;
    // The second reading puts a slash directly after the name, so the name must end at a delimiter
    // without taking it, where the first reading ended it at a blank.
    std::istringstream in("/" + c.written + "/Next");
    LPdfTokenizer tokenizer(in);
    LPdfToken tok;
    tokenizer.GetNextToken(tok);
    // The stored length must be that of the decoded bytes: 128 escapes count 128, not the 384
    // bytes written.
    EXPECT_EQ(tok.getTextLength(), c.name.size()) << c.what;
    EXPECT_EQ(tok.IsNameAsWritten(), c.asWritten) << c.what;
    tokenizer.GetNextToken(tok);
    EXPECT_EQ(Describe(tok), "name:Next") << c.what;
}

std::string Repeat(const std::string& inPiece, size_t inTimes) {
    std::string out;
    for (size_t i = 0; i < inTimes; ++i)
        out += inPiece;
    return out;
}

// The lengths lie on both sides of 127 and far above it. In the sixth case the '#' is the 127th
// byte and its only digit the 128th, so the undecided escape falls just where the length passes
// 127.
INSTANTIATE_TEST_SUITE_P(
    Names, LongName,
    ::testing::Values(
        LongNameCase{"127 bytes", std::string(127, 'n'), std::string(127, 'n'), false},
        LongNameCase{"128 bytes", std::string(128, 'n'), std::string(128, 'n'), false},
        LongNameCase{"1,000 bytes", std::string(1000, 'n'), std::string(1000, 'n'), false},
        LongNameCase{"100,000 bytes", std::string(100000, 'n'), std::string(100000, 'n'), false},
        LongNameCase{"128 escaped bytes", Repeat("#41", 128), std::string(128, 'A'), false},
        LongNameCase{"a '#' read as written at byte 127", std::string(126, 'n') + "#4",
                     std::string(126, 'n') + "#4", true},
        LongNameCase{"1,000 bytes with a '#' read as written",
                     std::string(500, 'n') + "#zz" + std::string(497, 'n'),
                     std::string(500, 'n') + "#zz" + std::string(497, 'n'), true}));

// A hex string passes over white space between its digits and counts a
// final odd digit as followed by 0. Any other byte that is no hex digit is
// skipped (a stray delimiter too), and a '/' or a ']' ends a string whose
// '>' is missing, left for the next token; the token is marked with what
// was mended. The mark is checked on the first token.
struct HexCase {
    std::string input;
    std::string tokens;
    // Bits of kSkipped and kUnclosed, or 0 for a string that needed no mending. White space and an
    // odd last digit set neither.
    uint8_t repairs;
};

class HexStringRepair : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexStringRepair, MendsTheStringAndMarksIt) {
    const HexCase& c = GetParam();
    EXPECT_EQ(TokenizeAll(c.input), c.tokens) << "input: " << Hex(c.input);
    ExpectMarkOnFirstToken(c.input, &LPdfToken::HexRepairs, c.repairs, LPdfToken::kHexString);
}

// These must be constants. Joining two of them with | gives an int, and a braced initializer lets
// that into the uint8_t field only because the value is known when compiling and fits.
constexpr uint8_t kSkipped = LPdfToken::kHexSkippedBytes;
constexpr uint8_t kUnclosed = LPdfToken::kHexUnclosed;

// Digits pair up across whatever is skipped: "<4z1/X" gives 41. In "<41[1]" the '[' is skipped,
// the digit 1 is left alone and becomes 10, and the ']' ends the string and is read again as a
// command. White space may fall inside a pair, and NUL counts as white space, which is why that
// input is given its length of 22. The byte 0x0B does not count and sets the skipped mark.
INSTANTIATE_TEST_SUITE_P(
    Strings, HexStringRepair,
    ::testing::Values(
        HexCase{"<41zz42>", "strX:4142", kSkipped}, HexCase{"<4g>", "strX:40", kSkipped},
        HexCase{"<41)42>", "strX:4142", kSkipped}, HexCase{"<41%42>", "strX:4142", kSkipped},
        HexCase{"<41}\xCA\xFF\x0B"
                "42>",
                "strX:4142", kSkipped},
        HexCase{std::string("<41 4\n2\t43\r\n44\f45\0004 6>", 22), "strX:414243444546", 0},
        HexCase{"<414>", "strX:4140", 0}, HexCase{"<4142>", "strX:4142", 0},
        HexCase{"<41<42>", "strX:4142", kSkipped}, HexCase{"<41(x)>", "strX:41", kSkipped},
        HexCase{"<4142 /X 1 >>", "strX:4142 name:X inte:1 comm:>>", kUnclosed},
        HexCase{"<41]", "strX:41 comm:]", kUnclosed},
        HexCase{"<41[1]", "strX:4110 comm:]", kSkipped | kUnclosed},
        HexCase{"<4z1/X", "strX:41 name:X", kSkipped | kUnclosed},
        HexCase{"<4<</A 1>>", "strX:40 name:A inte:1 comm:>>", kSkipped | kUnclosed}));

// Damaged input raises a message failure with code 'erro'.
struct FailureCase {
    std::string input;
    std::string message;
};

class TokenizerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TokenizerFailure, RaisesTheMessage) {
    try {
        TokenizeAll(GetParam().input);
        // Reached only when the whole input was read without a failure; otherwise the test would
        // pass with nothing checked.
        ADD_FAILURE() << "no failure for " << Hex(GetParam().input);
    } catch (const LPdfException& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
        EXPECT_EQ(e.code(), PdfFourCC("erro"));
    }
}

// Raised for a byte that cannot begin any token, where the other messages name the character or
// the unfinished token.
const char* const kCorrupt = "There was a problem parsing this file. This document could be "
                             "corrupt or you could be out of memory.";

// A single '>' fails both before another byte and at the end of the input, where there is no
// second byte to look at. The keyword of 128 bytes is the shortest that is too long.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TokenizerFailure,
    ::testing::Values(
        FailureCase{")", "Illegal character ')'"}, FailureCase{"{", "Illegal character '{'"},
        FailureCase{"> ", "Illegal character '>'"}, FailureCase{">", "Illegal character '>'"},
        FailureCase{"(abc", "Unterminated string"}, FailureCase{"(abc\\", "Unterminated string"},
        FailureCase{"<41", "Unterminated hex string"},
        FailureCase{std::string(128, 'k'), "Command token too long"}, FailureCase{"\x0B", kCorrupt},
        FailureCase{"\xCA", kCorrupt}, FailureCase{"\xFF", kCorrupt}));

// With throwing refused, each failure is logged and reading goes on.
class TokenizerFallback : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerFallback, ContinuesAfterTheFailure) {
    // Has to be in place before the tokenizing starts, and stays in force to the end of the test.
    StPdfThrowRefused refused;
    EXPECT_EQ(TokenizeAll(GetParam().input), GetParam().tokens);
}

// A stray delimiter turns into an error token, while an unfinished string is returned with what
// was read, the odd hex digit filled up as usual. The long command is cut at 127 bytes; the byte
// that broke the limit, x, is lost and y starts a new command.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TokenizerFallback,
    ::testing::Values(TokenCase{") 1", "erro inte:1"}, TokenCase{"> 1", "erro inte:1"},
                      TokenCase{"(abc", "stri:abc"}, TokenCase{"<414", "strX:4140"},
                      TokenCase{std::string(127, 'k') + "xy",
                                "comm:" + std::string(127, 'k') + " comm:y"},
                      // Bytes that cannot begin a token are consumed, never met again.
                      TokenCase{"\x0B 5 \xFF\xCA/A", "erro inte:5 erro erro name:A"}));

TEST(TokenText, CopiesShareTheTextBlock) {
    LPdfToken a;
    a.SetText(LPdfToken::kName, "Font", 4);
    {
        LPdfToken b(a);
        EXPECT_EQ(b.mText, a.mText);
        // The block counts the tokens that hold it: a and b.
        EXPECT_EQ(a.mText->mCount, 2);
        LPdfToken& same = b;
        // An assignment that gave up the old block before taking the new one could free the text
        // it is about to share. Going through a reference keeps the compiler from warning about
        // plain self-assignment.
        b = same; // copying onto itself changes nothing
        EXPECT_EQ(a.mText->mCount, 2);
    }
    // The end of the inner block destroyed b, which gave back its share and left the text to a.
    EXPECT_EQ(a.mText->mCount, 1);
    LPdfToken c;
    // The target holds an integer first, so the assignment has to change the kind as well as the
    // text.
    c.SetInt(3);
    c = a;
    EXPECT_TRUE(c.isName());
    EXPECT_EQ(c.getTextView(), "Font");
    EXPECT_TRUE(LPdfToken().isNone());
    // A token that was never filled has no object number, shown as -1, since 0 could be taken for
    // a number.
    EXPECT_EQ(LPdfToken().getRef(), -1);
}

TEST(PdfNameFromText, DecodesUpToTheNameEnd) {
    ustring name;
    // The text begins after the slash. The result points at the byte that ended the name, so a
    // caller can go on from there.
    const char* text = "Type#20One/Next";
    const char* end = PdfNameFromText(text, name);
    EXPECT_EQ(name, "Type One");
    // Ten source bytes were used for a name of eight, because #20 is three bytes for one blank.
    EXPECT_EQ(end, text + 10);
    end = PdfNameFromText("Plain", name);
    // The output is replaced, not added to; otherwise this would read "Type OnePlain".
    EXPECT_EQ(name, "Plain");
    EXPECT_EQ(*end, '\0');
}

// ---- the content lexer ----------------------------------------------------

std::string LexAll(LPdfLexer& lexer) {
    std::string out;
    LPdfToken tok;
    // Same bound as in TokenizeAll, for a lexer that never reports the end.
    for (int guard = 0; guard < 10000; ++guard) {
        lexer.GetNextToken(tok);
        if (tok.isEOF())
            break;
        out += (out.empty() ? "" : " ") + Describe(tok);
    }
    return out;
}

// A content array of stream dictionaries holding the given bytes.
StPdfElement ContentArray(TestPdfDoc& doc, std::initializer_list<std::string> streams) {
    auto* array = new LPdfArray(&doc);
    StPdfElement handle(array);
    for (const std::string& bytes : streams) {
        // Every string gets a dictionary and a stream of its own, in list order, which is the
        // order the lexer reads them in.
        auto* dict = new LPdfDict(&doc, array, array);
        dict->SetStream(std::make_shared<MemoryPdfStream>(bytes));
        array->Append(dict, true);
    }
    return handle;
}

struct ContentCase {
    std::vector<std::string> streams;
    std::string tokens;
};

class ContentLexer : public ::testing::TestWithParam<ContentCase> {};

// Each seam reads as one line break, also beside an empty stream. In the case {"", "(a", "", "b)",
// ""} two seams lie inside the string, so its text is a, two line feeds, b. A number cut by a seam
// becomes two: "10 1" and "0 l" give 10, 1, 0.
TEST_P(ContentLexer, JoinsTheStreamsWithNothingBetween) {
    TestPdfDoc doc;
    auto* array = new LPdfArray(&doc);
    StPdfElement content(array);
    for (const std::string& bytes : GetParam().streams) {
        auto* dict = new LPdfDict(&doc, array, array);
        dict->SetStream(std::make_shared<MemoryPdfStream>(bytes));
        array->Append(dict, true);
    }
    LPdfLexer lexer(content);
    EXPECT_EQ(LexAll(lexer), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ContentLexer,
    // Two streams are joined by a line break: tokens never merge at a seam.
    ::testing::Values(
        ContentCase{{"1 2 r", "e 0 0 m"}, "inte:1 inte:2 comm:r comm:e inte:0 inte:0 comm:m"},
        ContentCase{{"q", "Q"}, "comm:q comm:Q"},
        ContentCase{{"10 1", "0 l"}, "inte:10 inte:1 inte:0 comm:l"},
        ContentCase{{"", "(a", "", "b)", ""}, "stri:a\n\nb"}, ContentCase{{"", ""}, ""},
        ContentCase{{"/F1 12 Tf"}, "name:F1 inte:12 comm:Tf"},
        // The line break at the seam ends a name after its '#'.
        ContentCase{{"/G#", "41 g"}, "name:G# inte:41 comm:g"},
        ContentCase{{"/G#4", "1 g"}, "name:G#4 inte:1 comm:g"},
        // Names of any length, hex strings mended.
        ContentCase{{"/" + std::string(1000, 'T') + " BMC EMC"},
                    "name:" + std::string(1000, 'T') + " comm:BMC comm:EMC"},
        ContentCase{{"<48zz65> Tj <4142 /X Do"}, "strX:4865 comm:Tj strX:4142 name:X comm:Do"}));

TEST(ContentLexerInput, LogsNamesReadAsWrittenTheFirstOnesOneByOne) {
    TestPdfDoc doc;
    std::string bytes;
    for (int i = 0; i < 12; ++i)
        bytes += "/F#z 12 Tf ";
    StPdfElement content = ContentArray(doc, {bytes});
    // The capture starts before the lexer exists and is read while the lexer is still alive, so
    // the closing summary must be logged by the end of the reading, not when the lexer is
    // destroyed.
    elemtest::LogCapture log;
    LPdfLexer lexer(content);
    std::string tokens;
    for (int i = 0; i < 12; ++i)
        tokens += std::string(i ? " " : "") + "name:F#z inte:12 comm:Tf";
    EXPECT_EQ(LexAll(lexer), tokens);
    const std::string text = log.Text();
    // Counts how often a text occurs in the log, moving on one byte after each find.
    auto count = [&](const std::string& inPart) {
        size_t n = 0;
        for (size_t at = text.find(inPart); at != std::string::npos; at = text.find(inPart, at + 1))
            ++n;
        return n;
    };
    // Of the twelve marked names eight are logged singly; the other four share the one summary
    // line checked next.
    EXPECT_EQ(count("content name /F#z has a '#' not followed by two hex digits; read as written"),
              8u)
        << text;
    EXPECT_EQ(count("more content names with a '#'"), 1u) << text;
}

TEST(ContentLexerInput, LogsMendedHexStringsTheFirstOnesOneByOne) {
    TestPdfDoc doc;
    // One string without its '>' and eleven with a skipped byte make twelve mended strings of two
    // sorts.
    std::string bytes = "<4142 /X Do ";
    for (int i = 0; i < 11; ++i)
        bytes += "<4z1> Tj ";
    StPdfElement content = ContentArray(doc, {bytes});
    elemtest::LogCapture log;
    LPdfLexer lexer(content);
    std::string tokens = "strX:4142 name:X comm:Do";
    for (int i = 0; i < 11; ++i)
        tokens += " strX:41 comm:Tj";
    EXPECT_EQ(LexAll(lexer), tokens);
    const std::string text = log.Text();
    auto count = [&](const std::string& inPart) {
        size_t n = 0;
        for (size_t at = text.find(inPart); at != std::string::npos; at = text.find(inPart, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("content hex string has no '>' before the next token; ended there"), 1u)
        << text;
    // Both sorts draw on one allowance of eight: the unclosed string comes first and uses one,
    // which leaves seven for the skipped bytes. The remaining four are covered by the summary.
    EXPECT_EQ(count("content hex string has a byte that is no hex digit; skipped"), 7u) << text;
    EXPECT_EQ(count("more content hex strings"), 1u) << text;
}

TEST(ContentLexerInput, ReadsAStreamNamedTwiceOncePerMention) {
    TestPdfDoc doc;
    auto* array = new LPdfArray(&doc);
    StPdfElement content(array);
    auto* dict = new LPdfDict(&doc);
    StPdfElement stream(dict);
    dict->SetStream(std::make_shared<MemoryPdfStream>("7"));
    for (int i = 0; i < 3; ++i) {
        auto* ref = LPdfSimpleElement::NewRef(&doc, SPdfObjRef(9, 0), array, array);
        array->Append(ref, true);
    }
    // The references were made before the document knew this object, so they are looked up when
    // the lexer reads, not when they are created.
    doc.mObjects[SPdfObjRef(9, 0)] = stream;
    {
        LPdfLexer lexer(content);
        // Looking ahead across a boundary into the same stream must not
        // rewind the stream being read.
        EXPECT_EQ(LexAll(lexer), "inte:7 inte:7 inte:7");
    }
    // The inner block has already destroyed the lexer, so nothing is reading the stream when the
    // table lets go of it.
    doc.mObjects.clear();
}

TEST(ContentLexerInput, PassesOverItemsThatAreNoStreams) {
    TestPdfDoc doc;
    StPdfElement content = ContentArray(doc, {"1 ", "2"});
    // The integer goes between the two streams, so the lexer meets it only after it has a valid
    // stream to start from.
    static_cast<LPdfArray*>(content.get())
        ->InsertAt(1, LPdfSimpleElement::NewInt(&doc, 5, content.get(),
                                                static_cast<LPdfArray*>(content.get())));
    try {
        // Construction and reading share the try block, so the test does not fix which of them
        // raises the failure.
        LPdfLexer lexer(content);
        LexAll(lexer);
        ADD_FAILURE() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "TPdfElement<T>::operator -> - mElement == nullptr");
    }
    // From here to the end of the test the same content must be read with the integer left out:
    // the second stream still follows the first.
    StPdfThrowRefused refused;
    StPdfElement again = ContentArray(doc, {"1 ", "2"});
    static_cast<LPdfArray*>(again.get())
        ->InsertAt(1, LPdfSimpleElement::NewInt(&doc, 5, again.get(),
                                                static_cast<LPdfArray*>(again.get())));
    LPdfLexer lexer(again);
    EXPECT_EQ(LexAll(lexer), "inte:1 inte:2");
}

TEST(ContentLexerInput, RefusesWhatIsNoContent) {
    TestPdfDoc doc;
    struct Case {
        StPdfElement element;
        const char* message;
        int32_t code;
    } cases[] = {
        {StPdfElement(), "( inElem ) == NULL", PdfFourCC("pNul")},
        {StPdfElement(LPdfSimpleElement::NewName(&doc, "Foo")),
         "LPdfLexer can only read a stream or an array of streams.", PdfFourCC("erro")},
        {StPdfElement(new LPdfArray(&doc)), "TPdfElement<T>::operator -> - mElement == nullptr",
         PdfFourCC("erro")},
    };
    for (const Case& c : cases) {
        try {
            // Only the constructor stands in the try block, so unusable content must be refused
            // before anything is read. An array with no items is refused like a null element or a
            // name.
            LPdfLexer lexer(c.element);
            ADD_FAILURE() << c.message;
        } catch (const LPdfException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
        // Destroyed at the end of each round, so the next case can throw again in its try block.
        // While it exists, the constructor returns and leaves a lexer that behaves like one at the
        // end of its input.
        StPdfThrowRefused refused;
        LPdfLexer lexer(c.element);
        LPdfToken tok;
        lexer.GetNextToken(tok);
        EXPECT_TRUE(tok.isEOF());
        EXPECT_EQ(lexer.GetByte(), -1);
    }
}

TEST(ContentLexerInput, SkipsInlineImageDataToEI) {
    TestPdfDoc doc;
    auto* dict = new LPdfDict(&doc);
    StPdfElement content(dict);
    dict->SetStream(std::make_shared<MemoryPdfStream>("BI /W 1 ID xE\nEI Q\n"));
    LPdfLexer lexer(content);
    LPdfToken tok;
    // Stops at the end of input too, so content without an ID cannot loop forever. No token may be
    // read between ID and SkipToEI, since the image bytes would be taken for tokens.
    do {
        lexer.GetNextToken(tok);
    } while (!tok.isCmd("ID") && !tok.isEOF());
    int64_t pos = -1;
    lexer.SkipToEI(tok, &pos);
    EXPECT_TRUE(tok.isCmd("EI"));
    // Byte 14 is the E of EI itself. The E at byte 12 is image data: a line feed follows it, not
    // an I.
    EXPECT_EQ(pos, 14);
    int64_t tokenPos = -1;
    lexer.GetNextToken(tok, &tokenPos);
    EXPECT_TRUE(tok.isCmd("Q"));
    // GetNextToken reports the place before white space, so this is the blank right after EI and
    // not the Q at 17.
    EXPECT_EQ(tokenPos, 16);
    // With no further EI the search runs to the end and gives an eof token.
    lexer.SkipToEI(tok, &pos);
    EXPECT_TRUE(tok.isEOF());
}

} // namespace

} // namespace tokenizer_test
