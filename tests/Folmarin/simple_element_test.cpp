// Simple elements and strings: their written text, their cache records, text
// conversion, and the setters' kind checks.
#include "element_fixture.h"
#include "memory_stream_fixture.h"

#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfToken.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <climits>
#include <cmath>
#include <limits>

using namespace elemtest;

namespace {

// The element is built by a function, not stored, so nothing is created until the test runs and
// the test owns what it makes. The label in what also becomes part of the test's name.
struct WrittenCase {
    const char* what;
    std::function<LPdfElement*()> make;
    std::string text;
};

class SimpleWritten : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(SimpleWritten, Text) {
    const WrittenCase& c = GetParam();
    StPdfElement element(c.make());
    // Marked as modified first, so that the last check proves a successful write clears the flag.
    element->SetModified(true);
    bool ok = false;
    EXPECT_EQ(Written(*element, false, &ok), c.text);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(element->IsModified());
}

using S = LPdfSimpleElement;
// Takes a std::string so that bytes after a zero survive when the caller gives a length. hex
// selects the <...> form over the (...) form.
LPdfElement* Str(const std::string& bytes, bool hex) {
    return LPdfString::NewFromBytes(nullptr, bytes, hex);
}

// Reals are rounded to five decimals and lose trailing zeros: 0.1234567 becomes 0.12346 and
// 1.999999 becomes 2. Names write spaces, #, delimiters and high bytes as # and two hex digits.
// Literal strings escape parentheses, backslash, tab, newline and return, but keep other bytes
// raw; the explicit lengths 4 and 6 are needed because a zero byte would end the text early. The
// end-of-file and error kinds write nothing and still count as success.
INSTANTIATE_TEST_SUITE_P(
    Elements, SimpleWritten,
    ::testing::Values(
        WrittenCase{"true", [] { return S::NewBool(nullptr, true); }, "true"},
        WrittenCase{"false", [] { return S::NewBool(nullptr, false); }, "false"},
        WrittenCase{"zero", [] { return S::NewInt(nullptr, 0); }, "0"},
        WrittenCase{"negative", [] { return S::NewInt(nullptr, -17); }, "-17"},
        WrittenCase{"int max", [] { return S::NewInt(nullptr, INT32_MAX); }, "2147483647"},
        WrittenCase{"int min", [] { return S::NewInt(nullptr, INT32_MIN); }, "-2147483648"},
        WrittenCase{"-0.5", [] { return S::NewReal(nullptr, -0.5); }, "-0.5"},
        WrittenCase{"1.999999", [] { return S::NewReal(nullptr, 1.999999); }, "2"},
        WrittenCase{"100000.25", [] { return S::NewReal(nullptr, 100000.25); }, "100000.25"},
        WrittenCase{"0.1234567", [] { return S::NewReal(nullptr, 0.1234567); }, "0.12346"},
        WrittenCase{"3.000001", [] { return S::NewReal(nullptr, 3.000001); }, "3"},
        WrittenCase{"0.05", [] { return S::NewReal(nullptr, 0.05); }, "0.05"},
        WrittenCase{"name", [] { return S::NewName(nullptr, "Type"); }, "/Type"},
        WrittenCase{"name with space", [] { return S::NewName(nullptr, "A B"); }, "/A#20B"},
        WrittenCase{"name with #", [] { return S::NewName(nullptr, "a#b"); }, "/a#23b"},
        WrittenCase{"name delimiters", [] { return S::NewName(nullptr, "()<>[]{}/%"); },
                    "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
        WrittenCase{"name high byte", [] { return S::NewName(nullptr, "caf\xE9"); }, "/caf#E9"},
        WrittenCase{"empty name", [] { return S::NewName(nullptr, ""); }, "/"},
        WrittenCase{"command", [] { return S::NewCommand(nullptr, "BDC"); }, "(BDC)"},
        WrittenCase{"reference", [] { return S::NewRef(nullptr, SPdfObjRef(5, 0)); }, "5 0 R"},
        WrittenCase{"null", [] { return S::NewDefault(nullptr, kPdfTypeNull); }, "null"},
        WrittenCase{"eof", [] { return S::NewDefault(nullptr, kPdfTypeEOF); }, ""},
        WrittenCase{"error", [] { return S::NewOfKind(nullptr, kPdfTypeError); }, ""},
        WrittenCase{"literal escapes", [] { return Str("a ( b ) c \\", false); },
                    "(a \\( b \\) c \\\\)"},
        WrittenCase{"literal controls", [] { return Str("\t\n\r", false); }, "(\\t\\n\\r)"},
        WrittenCase{"literal kept bytes", [] { return Str(std::string("\x80\f\0z", 4), false); },
                    std::string("(\x80\f\0z)", 6)},
        WrittenCase{"empty literal", [] { return Str("", false); }, "()"},
        WrittenCase{"hex", [] { return Str("\x0A\xFF", true); }, "<0AFF>"},
        WrittenCase{"empty hex", [] { return Str("", true); }, "<>"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "-0.5" becomes "_0_5".
        // Labels that differ only in punctuation would clash. The cast to uint8_t is needed
        // because isalnum is undefined for negative char values.
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(uint8_t(c)) ? c : '_';
        return name;
    });

// A keyword is an operator in content and is written as it was read there; in
// a file object (the output-stream writer above) it is no value and is kept
// as a string of its bytes.
TEST(PdfSimpleElement, KeywordsKeepTheirBytesInContentOnly) {
    // In content a keyword is escaped like a name but has no leading slash, so a space becomes #20
    // and the byte 0x80 becomes #80. In an object the same bytes stand unescaped between
    // parentheses.
    const struct {
        const char* bytes;
        const char* content;
        const char* object;
    } cases[] = {{"BDC", "BDC", "(BDC)"},
                 {"?Type1", "?Type1", "(?Type1)"},
                 {"a b\x80", "a#20b#80", "(a b\x80)"}};
    for (const auto& c : cases) {
        StPdfElement keyword(S::NewCommand(nullptr, c.bytes));
        EXPECT_EQ(Written(*keyword), c.object) << c.bytes;
        auto out = std::make_shared<MemoryPdfStream>();
        {
            // The lexer is destroyed at the end of this block, before the stream is compared, so
            // whatever it may still write by then is included.
            LPdfLexer lexer(nullptr, out);
            EXPECT_TRUE(keyword->Commit(lexer, true)) << c.bytes;
        }
        EXPECT_EQ(out->Current(), c.content) << c.bytes;
    }
}

TEST(PdfSimpleElement, RealWithoutFixedPointFormIsNotWritten) {
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    array->SetRealAt(0, std::nan(""));
    // Starts as true, so the false checked below must come from the failed write.
    bool ok = true;
    TPdfElement<LPdfSimpleElement> nan(LPdfSimpleElement::NewReal(nullptr, std::nan("")));
    EXPECT_EQ(Written(*nan, false, &ok), "");
    EXPECT_FALSE(ok);
    // The failure of one item fails the array's write as a whole and the
    // output is put back to where the array began.
    std::ostringstream out;
    // One byte stands before the array, so going back to position 1 shows that only the array's
    // output was dropped and earlier output was kept.
    out << "x";
    LPdfOLexer lexer(out);
    EXPECT_FALSE(array->Commit(lexer, false));
    EXPECT_EQ(lexer.GetPosition(), 1);
}

// A record is one byte for the kind followed by the value, lowest byte first. Ints take four
// bytes, so -2 is FE FF FF FF; a reference takes two such numbers, and a real the eight bytes of
// its double. Names, commands and strings put an eight-byte length before their bytes, which lets
// them hold zero bytes. The hex and literal forms differ only in the kind byte.
TEST(PdfSimpleElement, CacheRecords) {
    const struct {
        const char* what;
        std::function<LPdfElement*()> make;
        std::string bytes;
    } cases[] = {
        {"int 7", [] { return S::NewInt(nullptr, 7); }, Bytes({2, 7, 0, 0, 0})},
        {"int -2", [] { return S::NewInt(nullptr, -2); }, Bytes({2, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"name Ab", [] { return S::NewName(nullptr, "Ab"); },
         Bytes({4, 2, 0, 0, 0, 0, 0, 0, 0, 'A', 'b'})},
        {"command q", [] { return S::NewCommand(nullptr, "q"); },
         Bytes({5, 1, 0, 0, 0, 0, 0, 0, 0, 'q'})},
        {"true", [] { return S::NewBool(nullptr, true); }, Bytes({1, 1})},
        {"null", [] { return S::NewDefault(nullptr, kPdfTypeNull); }, Bytes({0})},
        {"ref 5 1", [] { return S::NewRef(nullptr, SPdfObjRef(5, 1)); },
         Bytes({6, 5, 0, 0, 0, 1, 0, 0, 0})},
        {"real 1.0", [] { return S::NewReal(nullptr, 1.0); },
         Bytes({3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"literal", [] { return Str("x", false); }, Bytes({7, 1, 0, 0, 0, 0, 0, 0, 0, 'x'})},
        {"hex", [] { return Str("x", true); }, Bytes({8, 1, 0, 0, 0, 0, 0, 0, 0, 'x'})},
    };
    for (const auto& c : cases) {
        StPdfElement element(c.make());
        BytesSink sink;
        element->WriteToCache(sink);
        EXPECT_EQ(sink.mBytes, c.bytes) << c.what;
    }
    StPdfElement eof(S::NewDefault(nullptr, kPdfTypeEOF));
    BytesSink sink;
    // The kind is checked before anything is written, so a refused element leaves no partial
    // record in the sink.
    EXPECT_EQ(FailureText([&] { eof->WriteToCache(sink); }), "Not a simple element");
    EXPECT_TRUE(sink.mBytes.empty());
}

TEST(PdfSimpleElement, SettersCheckTheKind) {
    TPdfElement<LPdfSimpleElement> real(S::NewReal(nullptr, 1.5));
    EXPECT_EQ(FailureText([&] { real->SetInt(3); }), "Not an Int");
    // The getters have no check with a text of their own; reading the wrong type throws boost's
    // bad_get.
    EXPECT_THROW(real->getInt(), boost::bad_get);
    {
        // Only logged: the value is not stored, so kind and value still agree.
        LogCapture log;
        StPdfThrowRefused refuse;
        real->SetInt(3);
    }
    EXPECT_EQ(real->getReal(), 1.5);
    EXPECT_EQ(Written(*real), "1.5");

    TPdfElement<LPdfSimpleElement> cmd(S::NewCommand(nullptr, "Tj"));
    // Cleared first, so the flag seen afterwards can only come from SetName.
    cmd->SetModified(false);
    // SetName serves names and commands alike, hence the text "Not a Name or Cmd" when a Bool
    // refuses it below.
    cmd->SetName("TJ");
    EXPECT_TRUE(cmd->IsModified());
    EXPECT_EQ(cmd->getNameString().str(), "TJ");
    EXPECT_EQ(FailureText([&] { cmd->SetBool(true); }), "Not a Bool");
    EXPECT_EQ(FailureText([&] { cmd->SetRef(SPdfObjRef(1, 0)); }), "Not a Ref");
    EXPECT_EQ(FailureText([&] { cmd->SetReal(1); }), "Not a Real");
    TPdfElement<LPdfSimpleElement> flag(S::NewBool(nullptr, false));
    EXPECT_EQ(FailureText([&] { flag->SetName("x"); }), "Not a Name or Cmd");
}

TEST(PdfSimpleElement, NameTextStopsAtTheFirstZeroByte) {
    // The length 5 is given because a plain literal would end at the zero byte and leave just
    // "ab".
    TPdfElement<LPdfSimpleElement> name(S::NewName(nullptr, std::string("ab\0cd", 5)));
    EXPECT_EQ(name->getName().size(), 5u);
    EXPECT_EQ(name->getNameString().str(), "ab");
    // c_str() hands over what reads as "ab", yet the answer is false: the comparison uses all five
    // bytes of the name and not the shortened text from getNameString.
    EXPECT_TRUE(name->IsNameEqual(std::string("ab\0cd", 5).c_str()) == false);
}

// One token is reused throughout; each setter replaces its kind and value, so the order of the
// steps doesn't matter.
TEST(PdfSimpleElement, FromTokens) {
    LPdfToken token;
    token.SetInt(42);
    TPdfElement<LPdfSimpleElement> fromInt(S::NewFromToken(nullptr, token));
    EXPECT_EQ(fromInt->getInt(), 42);
    token.SetRef(12, 3);
    TPdfElement<LPdfSimpleElement> fromRef(S::NewFromToken(nullptr, token));
    EXPECT_EQ(fromRef->GetRef(), SPdfObjRef(12, 3));
    token.SetText(LPdfToken::kName, "F1", 2);
    TPdfElement<LPdfSimpleElement> fromName(S::NewFromToken(nullptr, token));
    EXPECT_EQ(Written(*fromName), "/F1");
    token.SetText(LPdfToken::kCommand, "re", 2);
    TPdfElement<LPdfSimpleElement> fromCommand(S::NewFromToken(nullptr, token));
    EXPECT_EQ(fromCommand->GetKind(), kPdfTypeCommand);
    token.SetKind(LPdfToken::kEOF);
    TPdfElement<LPdfSimpleElement> eof(S::NewFromToken(nullptr, token));
    EXPECT_EQ(eof->GetKind(), kPdfTypeEOF);
    // Strings have a class of their own, LPdfString, so a string token is refused here.
    token.SetText(LPdfToken::kString, "s", 1);
    EXPECT_EQ(FailureText([&] { S::NewFromToken(nullptr, token); }), "Not a simple element");
}

TEST(PdfSimpleElement, CopiesKeepKindAndValue) {
    TPdfElement<LPdfSimpleElement> ref(S::NewRef(nullptr, SPdfObjRef(4, 0)));
    TPdfElement<LPdfSimpleElement> copy(S::NewCopy(nullptr, *ref));
    EXPECT_EQ(copy->GetRef(), SPdfObjRef(4, 0));
    TPdfElement<LPdfArray> array(new LPdfArray(nullptr));
    // The source's kind decides: a container such as an array can't be copied as a simple element.
    EXPECT_EQ(FailureText([&] { S::NewCopy(nullptr, *array); }), "Not a simple element");
}

TEST(PdfString, TextConversion) {
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and \x9Fe would be read as one value.
    TPdfElement<LPdfString> unicode(LPdfString::NewFromText(nullptr, "Stra\xC3\x9F"
                                                                     "e"));
    EXPECT_TRUE(unicode->IsHex());
    // Text beyond ASCII is stored as UTF-16 with the high byte first, after the mark FE FF. The
    // UTF-8 pair C3 9F is U+00DF and becomes 00 DF, so six characters give 2 + 12 = 14 bytes.
    EXPECT_EQ(unicode->GetBytes(),
              Bytes({0xFE, 0xFF, 0, 'S', 0, 't', 0, 'r', 0, 'a', 0, 0xDF, 0, 'e'}));
    TPdfElement<LPdfString> ascii(LPdfString::NewFromText(nullptr, "Page 1"));
    EXPECT_EQ(Written(*ascii), "(Page 1)");
    TPdfElement<LPdfString> empty(LPdfString::NewFromText(nullptr, ""));
    EXPECT_EQ(empty->GetKind(), kPdfTypeString);

    TPdfElement<LPdfString> hex(LPdfString::NewFromBytes(nullptr, "zz", true));
    // ASCII text leaves the string in the form it had, so this one stays hex and is written as the
    // codes of its letters, 70 for p and so on.
    hex->SetText("plain");
    EXPECT_EQ(Written(*hex), "<706C61696E>");
    TPdfElement<LPdfString> literal(LPdfString::NewFromBytes(nullptr, "zz", false));
    // The character U+00E9 needs UTF-16, which turns a literal string into a hex one.
    literal->SetText("\xC3\xA9");
    EXPECT_EQ(Written(*literal), "<FEFF00E9>");
}

// The result is hex if either side is: a hex target keeps its form when given a literal source,
// and a literal target takes the form of a hex source. The bytes are copied unchanged in both
// cases.
TEST(PdfString, AssignKeepsOrTakesTheHexForm) {
    TPdfElement<LPdfString> hexTarget(LPdfString::NewFromBytes(nullptr, "", true));
    TPdfElement<LPdfString> literalSource(LPdfString::NewFromBytes(nullptr, "ab", false));
    hexTarget->Assign(*literalSource);
    EXPECT_EQ(Written(*hexTarget), "<6162>");
    TPdfElement<LPdfString> literalTarget(LPdfString::NewFromBytes(nullptr, "", false));
    literalTarget->Assign(*hexTarget);
    EXPECT_EQ(Written(*literalTarget), "<6162>");
    // Assigning a string to itself must not clear the bytes before they are copied.
    literalTarget->Assign(*literalTarget);
    EXPECT_EQ(literalTarget->GetBytes(), "ab");
}

TEST(PdfString, FreeFunctions) {
    EXPECT_EQ(HexEncodeBytes(Bytes({0x00, 0x7F, 0xAB, 0xFF})), "007FABFF");
    std::string text = "n=";
    // INT32_MIN has no positive counterpart in 32 bits, so code that simply negated it would
    // overflow. The text is appended to what is there with no separator, which is why the 0
    // follows the last 8 directly.
    AppendIntText(INT32_MIN, text);
    AppendIntText(0, text);
    EXPECT_EQ(text, "n=-21474836480");
}

} // namespace
