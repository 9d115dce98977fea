// The file-object parser: tables of PDF object syntax and the element trees
// they give, streams, the expected decoded size of images, failures of
// damaged input and the bounds that keep hostile input from running away.
#include "Base/LPdfException.h"
#include "Element/PdfRect.h"
#include "Element/StPdfKeepLoaded.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "memory_stream_fixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// A compact text of an element tree, independent of the writers: dictionary
// entries in insertion order, a stream's data in braces.
std::string Describe(const StPdfElement& e) {
    // An empty holder gets a text of its own, so that it is not mistaken for a parsed PDF null
    // object, which prints as "null".
    if (e.IsEmpty())
        return "<empty>";
    char buf[64];
    switch (e.GetType()) {
    case kPdfTypeInt:
        return std::to_string(e.getInt());
    case kPdfTypeReal:
        // std::to_chars writes no terminating zero, so the string is cut at the pointer it
        // returns. With six significant digits the longest result, such as "-1.23457e+308", fits
        // easily in the buffer, and 3000000000.0 prints as "3e+09".
        return std::string(
            buf,
            std::to_chars(buf, buf + sizeof buf, e.getReal(), std::chars_format::general, 6).ptr);
    case kPdfTypeBool:
        return e.getBool() ? "true" : "false";
    case kPdfTypeNull:
        return "null";
    case kPdfTypeError:
        return "erro";
    case kPdfTypeEOF:
        return "eof";
    case kPdfTypeName:
        return "/" + e.getName();
    // The prefix tells a stray keyword from a name, so an R that formed no reference shows up as
    // "comm:R".
    case kPdfTypeCommand:
        return "comm:" + e.getName();
    case kPdfTypeRef: {
        SPdfObjRef r = e.getRef();
        return std::to_string(r.mObjNum) + " " + std::to_string(r.mGenNum) + " R";
    }
    case kPdfTypeString:
    case kPdfTypeHexString: {
        // The delimiters show how the string was written, but the bytes between them are the
        // decoded ones, without escaping: <4142> prints as <AB>.
        auto* s = static_cast<LPdfString*>(e.get());
        return (s->IsHex() ? "<" : "(") + s->GetBytes() + (s->IsHex() ? ">" : ")");
    }
    case kPdfTypeArray: {
        auto* a = static_cast<LPdfArray*>(e.get());
        std::string out = "[";
        for (int64_t i = 0; i < a->GetCount(); ++i) {
            StPdfElement item;
            // Passing false hands back a reference as it stands. Expected texts such as "[1 2 0 R
            // 3]" need this, since they show the reference and not its target.
            a->FetchElementAt(i, item, false);
            out += (i ? " " : "") + Describe(item);
        }
        return out + "]";
    }
    case kPdfTypeDict:
    case kPdfTypeStreamDict: {
        auto* d = static_cast<LPdfDict*>(e.get());
        std::string out = "<<";
        // Going by index makes the position of an entry part of the text, which lets a case check
        // where a repeated key ends up.
        for (int64_t i = 0; i < d->GetCount(); ++i) {
            StPdfElement value;
            d->FetchElementAt(i, value, false);
            out += (i ? " /" : "/") + d->KeyAt(i).str() + " " + Describe(value);
        }
        out += ">>";
        if (d->HasStream()) {
            // Data held by another kind of stream, or no data object at all, prints as "{?}",
            // which differs from the "{}" of an empty stream.
            auto data = std::dynamic_pointer_cast<MemoryPdfStream>(d->GetStreamData());
            out += "{" + (data ? data->mData : std::string("?")) + "}";
        }
        return out;
    }
    default:
        return "?";
    }
}

// Reads objects one after the other until the end of input; each object's
// text, joined by " | ".
std::string ParseAll(const std::string& input, TestPdfDoc* doc = nullptr) {
    // Callers that want to look at what the document was told pass their own; the others get a
    // fresh one, so nothing carries over between cases.
    TestPdfDoc localDoc;
    if (!doc)
        doc = &localDoc;
    std::istringstream in(input);
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(doc, &tokenizer);
    std::string out;
    // The parser stands one token ahead, so the end of input is seen before a read is tried, and
    // empty input gives an empty text. The guard ends the loop after 1000 reads if the parser ever
    // stops advancing, which then shows as a wrong text and not as a hang.
    for (int guard = 0; guard < 1000 && !parser.GetCurrentToken().isEOF(); ++guard) {
        StPdfElement e;
        // A read is expected to succeed on damaged input too: with throwing refused, the fallback
        // cases come through here and still require true.
        EXPECT_TRUE(parser.ReadElement(e));
        out += (out.empty() ? "" : " | ") + Describe(e);
    }
    return out;
}

// One input and the text ParseAll must give for it. The well-formed table and the fallback table
// share this type.
struct ParseCase {
    std::string input;
    std::string objects;
};

class ParserTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParserTable, BuildsTheElements) {
    EXPECT_EQ(ParseAll(GetParam().input), GetParam().objects) << GetParam().input;
}

// "12 0" and "12 0 R" differ only in the third token, so the parser must look two tokens past an
// integer. In "<</A 1 2>>" the 2 stands where a key is due: it is dropped, the dictionary ends
// there, and its ">>" comes out as a loose command. A repeated key keeps its first position and
// takes the last value, hence /Z 3 before /A. A /Length of 3 over five bytes still gives all of
// ABCDE, while the entry itself keeps its 3.
INSTANTIATE_TEST_SUITE_P(
    Objects, ParserTable,
    ::testing::Values(
        ParseCase{"12 0 R", "12 0 R"}, ParseCase{"12 0", "12 | 0"},
        ParseCase{"12 R", "12 | comm:R"}, ParseCase{"[1 2 0 R 3]", "[1 2 0 R 3]"},
        ParseCase{"<< /A 1 /B [true] >>", "<</A 1 /B [true]>>"},
        ParseCase{"<</A 1 2>> /N", "<</A 1>> | comm:>> | /N"},
        ParseCase{"<</Z 1 /A 2 /Z 3>>", "<</Z 3 /A 2>>"},
        // Integers beyond 32 bits keep their value as reals.
        ParseCase{"[3000000000 -4000000000 2147483647 -2147483648]",
                  "[3e+09 -4e+09 2147483647 -2147483648]"},
        ParseCase{"[/A<</B(x)/C<4142>>>[[]]-1.5 null false]",
                  "[/A <</B (x) /C <AB>>> [[]] -1.5 null false]"},
        ParseCase{"obj endobj ] >>", "comm:obj | comm:endobj | comm:] | comm:>>"},
        ParseCase{"<< /Length 5 >>\nstream\nABCDE\nendstream 7", "<</Length 5>>{ABCDE} | 7"},
        ParseCase{"<< /Length 3 >> stream\r\nABCDE\r\nendstream", "<</Length 3>>{ABCDE}"},
        ParseCase{"[<</Length 0>>stream\nendstream]", "[<</Length 0>>{}]"}));

// Two integers must stand directly before the R. If the keyword were missed, the text would read
// "1 2 comm:R", so the comparison tells both readings apart.
TEST(Parser, ReadsAReferenceOnlyWithTheKeywordR) {
    EXPECT_EQ(ParseAll("1 2 R 3"), "1 2 R | 3");
    EXPECT_EQ(ParseAll("[1 2 R 3 4]"), "[1 2 R 3 4]");
    // One integer is not enough, so both tokens stay separate items of the array.
    EXPECT_EQ(ParseAll("[1 R]"), "[1 comm:R]");
}

TEST(Parser, GivesEveryElementOfATreeTheRootAsHolder) {
    TestPdfDoc doc;
    std::istringstream in("<< /K [ << /D 1 >> ] >>");
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(&doc, &tokenizer);
    StPdfElement root;
    parser.ReadElement(root);
    ASSERT_TRUE(root.isDict());
    auto* dict = static_cast<LPdfDict*>(root.get());
    StPdfElement array, inner, value;
    ASSERT_TRUE(dict->FetchElementWithKey("K", array, false));
    static_cast<LPdfArray*>(array.get())->FetchElementAt(0, inner, false);
    static_cast<LPdfDict*>(inner.get())->FetchElementWithKey("D", value, false);
    // The root has no holder itself. Everything below points straight to the root, however deep it
    // lies, while the parent pointer names the direct container: the value of /D has the inner
    // dictionary as parent but the outer one as holder.
    EXPECT_EQ(root->GetHolder(), nullptr);
    EXPECT_EQ(array->GetHolder(), root.get());
    EXPECT_EQ(inner->GetHolder(), root.get());
    EXPECT_EQ(value->GetHolder(), root.get());
    EXPECT_EQ(value->GetParentPtr(), inner.get());
    // Filling the containers while parsing must not count as a change to the object.
    EXPECT_FALSE(root->IsModified());
}

TEST(Parser, TellsTheDocumentOfEachNameReadAsWritten) {
    // Keys and values, at any depth, are read as written and told of with
    // the object they belong to; well-formed names are not told of.
    TestPdfDoc doc;
    // In G#zz, A#2x, B# and Next# no two hex digits follow the #, so these names keep it. A#20B is
    // a proper escape and becomes "A B".
    std::istringstream in("<< /G#zz 1 /K [/A#2x /Ok /A#20B] /V /B# >> /Next#");
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(&doc, &tokenizer);
    const SPdfObjRef id(4, 0);
    StPdfElement root;
    parser.ReadElement(root, &id);
    EXPECT_EQ(Describe(root), "<</G#zz 1 /K [/A#2x /Ok /A B] /V /B#>>");
    using Noted = std::vector<std::pair<SPdfObjRef, std::string>>;
    // The notes come in reading order, keys and values mixed, and the order is part of the
    // comparison.
    EXPECT_EQ(doc.mNamesAsWritten, Noted({{id, "G#zz"}, {id, "A#2x"}, {id, "B#"}}));
    // The name after the object, read ahead, is not told of with it.
    EXPECT_TRUE(parser.GetCurrentToken().isName());
}

TEST(Parser, TellsTheDocumentOfEachMendedHexString) {
    // Values at any depth are mended and told of with the object they belong
    // to; a dictionary whose hex string lacks its '>' keeps the entries
    // after it; well-formed strings are not told of.
    TestPdfDoc doc;
    // <41zz42> loses its two z and gives 41 42, "AB". <4142 ends at the slash of /B, and <4z1 ends
    // at the bracket with its z skipped, giving 41, "A". The space in <4 1> is allowed, so that
    // string is well formed and adds no note.
    std::istringstream in("<< /A <41zz42> /K [<4142 /B <4 1> (x) <4z1] /C <4344 /D 1 >> <4z>");
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(&doc, &tokenizer);
    const SPdfObjRef id(4, 0);
    StPdfElement root;
    parser.ReadElement(root, &id);
    EXPECT_EQ(Describe(root), "<</A <AB> /K [<AB> /B <A> (x) <A>] /C <CD> /D 1>>");
    using Noted = std::vector<std::pair<SPdfObjRef, uint8_t>>;
    // The repairs are bit flags: a string that needed both mends yields one note with the two bits
    // joined, not two notes.
    EXPECT_EQ(doc.mHexStringRepairs,
              Noted({{id, LPdfToken::kHexSkippedBytes},
                     {id, LPdfToken::kHexUnclosed},
                     {id, LPdfToken::kHexSkippedBytes | LPdfToken::kHexUnclosed},
                     {id, LPdfToken::kHexUnclosed}}));
    // The string after the object, read ahead, is not told of with it.
    EXPECT_TRUE(parser.GetCurrentToken().isHexString());
}

TEST(Parser, ReadsNamesOfAnyLengthAsKeysAndValues) {
    // The lengths are far beyond ordinary names, so a fixed-size buffer or a cut anywhere on the
    // way would show in the text. The long key is used once more as a value in the array.
    const std::string key(1000, 'k');
    const std::string value(100000, 'v');
    std::istringstream in("<< /" + key + " /" + value + " /N [/" + key + "] >>");
    LPdfTokenizer tokenizer(in);
    TestPdfDoc doc;
    LPdfIParser parser(&doc, &tokenizer);
    StPdfElement root;
    parser.ReadElement(root);
    EXPECT_EQ(Describe(root), "<</" + key + " /" + value + " /N [/" + key + "]>>");
    EXPECT_TRUE(doc.mNamesAsWritten.empty());
}

// A damaged input and the whole text of the exception it must raise.
struct FailureCase {
    std::string input;
    std::string message;
};

class ParserFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParserFailure, RaisesTheMessage) {
    try {
        ParseAll(GetParam().input);
        // Reached when parsing returns normally. An exception of another type is not caught here
        // and fails the test through the framework.
        ADD_FAILURE() << "no failure for " << GetParam().input;
    } catch (const LPdfException& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// The end of input inside a dictionary is reported alike after a complete entry and after a key
// without its value. The 300 levels of the last two cases lie above the limit of 256 that the
// fallback table shows, once for arrays and once for dictionaries.
INSTANTIATE_TEST_SUITE_P(
    Damaged, ParserFailure,
    ::testing::Values(
        FailureCase{"[1 2", "End of file inside array"},
        FailureCase{"[[[", "End of file inside array"},
        // An array left open stops where its object ends
        // instead of taking in the objects after it.
        FailureCase{"[1 2\nendobj\n6 0 obj\n[3]\nendobj", "Array not closed within its object"},
        FailureCase{"[1 [2]\n6 0 obj\n(six)]", "Array not closed within its object"},
        FailureCase{"<< /A [1 /B 2 >>\ntrailer\n<< /Size 1 >> ]",
                    "Array not closed within its object"},
        FailureCase{"<< /A 1", "End of file inside dictionary"},
        FailureCase{"<< /A", "End of file inside dictionary"},
        FailureCase{"<< /Length 5 >>\nstream\nABCDE\nendobj", "missing endstream"},
        FailureCase{"[1 )]", "Illegal character ')'"},
        FailureCase{std::string(300, '['), "Nesting of arrays and dictionaries is too deep"},
        FailureCase{[] {
                        std::string s;
                        for (int i = 0; i < 300; ++i)
                            s += "<</A ";
                        return s;
                    }(),
                    "Nesting of arrays and dictionaries is too deep"}));

TEST(Parser, AcceptsNestingUpToTheLimit) {
    // These 200 levels stay below the limit, and the input has no spaces, so the text of the tree
    // must equal the input exactly.
    std::string deep = std::string(200, '[') + "1" + std::string(200, ']');
    std::string text = ParseAll(deep);
    EXPECT_EQ(text, deep);
}

// With throwing refused, damaged input still gives a result and reading
// goes on with the next token.
class ParserFallback : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParserFallback, ContinuesAfterTheFailure) {
    // Throwing is refused for as long as this object lives, so it has to exist before ParseAll
    // runs.
    StPdfThrowRefused refused;
    EXPECT_EQ(ParseAll(GetParam().input), GetParam().objects);
}

// A container cut off by the end of input is closed with what it has. An illegal character is kept
// as an error item in an array, but as a dictionary value it drops the key and ends the
// dictionary, so "/B", "2" and ">>" come out as separate objects. Of 300 opening brackets 256
// become arrays and 44 become errors; 256 of the closing ones then match, and 44 are left over as
// commands.
INSTANTIATE_TEST_SUITE_P(
    Damaged, ParserFallback,
    ::testing::Values(ParseCase{"[1 2", "[1 2]"}, ParseCase{"<< /A 1", "<</A 1>>"},
                      ParseCase{"[1 ) 2]", "[1 erro 2]"},
                      ParseCase{"<< /A ) /B 2 >> 3", "<<>> | /B | 2 | comm:>> | 3"},
                      // The array left open ends at the endobj of its object.
                      ParseCase{"[<< /Length 5 >>\nstream\nABCDE\nendobj 1]",
                                "[erro comm:ABCDE] | comm:endobj | 1 | comm:]"},
                      // Past the nesting limit each bracket becomes an error element.
                      [] {
                          std::string inner;
                          for (int i = 0; i < 44; ++i)
                              inner += i ? " erro" : "erro";
                          std::string rest;
                          for (int i = 0; i < 44; ++i)
                              rest += " | comm:]";
                          return ParseCase{std::string(300, '[') + std::string(300, ']'),
                                           std::string(256, '[') + inner + std::string(256, ']') +
                                               rest};
                      }()));

TEST(Parser, KeepsGoingInTheInlineImageMode) {
    // ID switches the look-ahead off; the next read starts afresh and the
    // bytes after ID are passed over as tokens.
    EXPECT_EQ(ParseAll("[ID 5 6]"), "[comm:ID 5 6]");
    EXPECT_EQ(ParseAll("[ID\n7]"), "[comm:ID 7]");
    // The 1 after ID stands where a key is due, so the dictionary ends there and its ">>" is left
    // as a command, as with "<</A 1 2>>".
    EXPECT_EQ(ParseAll("<</K ID 1>> [2 3]"), "<</K comm:ID>> | comm:>> | [2 3]");
    EXPECT_THROW(ParseAll("[<</K ID"), LPdfException);
    StPdfThrowRefused refused;
    // Both containers are still open at the end of input, and both are closed with what they hold.
    EXPECT_EQ(ParseAll("[<</K ID"), "[<</K comm:ID>>]");
}

TEST(Parser, DecryptsStringsOfAnEncryptedDocument) {
    TestPdfDoc doc;
    SPdfObjRef id(7, 1);
    // The id is passed in both rounds, so the second one shows that strings stay as they are when
    // the document is not encrypted, whatever id is given.
    for (bool encrypted : {true, false}) {
        doc.mEncrypted = encrypted;
        std::istringstream in("[(ab) <6364>]");
        LPdfTokenizer tokenizer(in);
        LPdfIParser parser(&doc, &tokenizer);
        StPdfElement e;
        parser.ReadElement(e, &id, nullptr, &id);
        // The suffix carries the object and generation number that reached the decryption, here 7
        // and 1. Literal and hex strings are both decrypted, the hex string after its digits are
        // decoded.
        EXPECT_EQ(Describe(e), encrypted ? "[(ab@7.1) <cd@7.1>]" : "[(ab) <cd>]");
    }
}

TEST(Parser, StopsOnTheTokenAfterTheObject) {
    TestPdfDoc doc;
    std::istringstream in("3 0 obj << /A 1 >> endobj");
    LPdfTokenizer tokenizer(in);
    // Offset 8 is the first byte after "3 0 obj ". The seek comes before the parser is made,
    // because the parser reads tokens ahead.
    tokenizer.Seek(8);
    LPdfIParser parser(&doc, &tokenizer);
    StPdfElement e;
    parser.ReadElement(e);
    EXPECT_EQ(Describe(e), "<</A 1>>");
    EXPECT_TRUE(parser.GetCurrentToken().isCmd("endobj"));
    // The dictionary takes up offsets 8 to 17. The position of the next token is the 18 right
    // behind it, where the space stands, not the 19 where the letters of endobj begin.
    EXPECT_EQ(parser.GetCurrentTokenPos(), 18);
}

// The stream's services learn whether the dictionary is the root read or
// stands in an array or a dictionary (a direct stream, which no "endobj"
// follows, so that the next item of its container ends its data).
TEST(Parser, TellsWhatHoldsAStream) {
    TestPdfDoc doc;
    // The document is passed in so that its record of containers can be read after ParseAll
    // returns. The three streams are alike except for what holds them.
    ParseAll("<</Length 1>>stream\nx\nendstream"
             " [<</Length 1>>stream\nx\nendstream]"
             " <</A <</Length 1>>stream\nx\nendstream>>",
             &doc);
    EXPECT_EQ(doc.mContainers, (std::vector<PdfStreamContainer>{PdfStreamContainer::kObject,
                                                                PdfStreamContainer::kArray,
                                                                PdfStreamContainer::kDictionary}));
}

// The entries of a stream dictionary and the decoded size its data is expected to have, in bytes;
// -1 stands for no limit.
struct SizeCase {
    std::string dict;
    int32_t expected;
};

class ExpectedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ExpectedSize, LimitsOnlyImagesOfTheKnownFilters) {
    TestPdfDoc doc;
    // The two data bytes are the same in every case, so the expected size can come only from the
    // dictionary.
    std::istringstream in(GetParam().dict + "\nstream\nxx\nendstream");
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(&doc, &tokenizer);
    StPdfElement e;
    parser.ReadElement(e);
    EXPECT_TRUE(e.isStream());
    EXPECT_EQ(doc.mLastExpectedSize, GetParam().expected) << GetParam().dict;
}

// Rows are rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes, times 2 rows is 4. Indexed
// counts the components of its base, so 3 pixels by 3 components by 2 rows give 18. CCF needs
// neither depth nor colour space: 9 pixels make 2 bytes, times 3 rows is 6. /Colors 2 wins over
// the four components of DeviceCMYK, giving 8. Separation counts its alternate space, giving 16.
// An unknown space, DeviceN, a form, DCTDecode or a negative width gives no limit.
INSTANTIATE_TEST_SUITE_P(
    Images, ExpectedSize,
    ::testing::Values(
        SizeCase{"<</Subtype/Image/Filter/FlateDecode/Width 10/Height 2/BitsPerComponent 1"
                 "/ColorSpace/DeviceGray>>",
                 4},
        SizeCase{"<</Subtype/Image/Filter/DCTDecode/Width 10/Height 2/BitsPerComponent 8"
                 "/ColorSpace/DeviceRGB>>",
                 -1},
        SizeCase{"<</Subtype/Image/Filter[/A85/Fl]/Width 3/Height 2/BitsPerComponent 8"
                 "/ColorSpace[/Indexed/DeviceRGB 1<00>]>>",
                 18},
        SizeCase{"<</Subtype/Image/Filter/CCF/Width 9/Height 3>>", 6},
        SizeCase{"<</Subtype/Image/Filter/LZWDecode/Width 5/Height 2/BitsPerComponent 8"
                 "/ColorSpace/DeviceRGB>>",
                 30},
        SizeCase{"<</Subtype/Image/Filter[/AHx/RL]/Width 5/Height 2/BitsPerComponent 4"
                 "/ColorSpace/DeviceGray>>",
                 6},
        SizeCase{"<</Subtype/Image/Filter/Fl/Width 4/Height 1/BitsPerComponent 8"
                 "/DecodeParms<</Colors 2>>/ColorSpace/DeviceCMYK>>",
                 8},
        SizeCase{"<</Subtype/Image/Filter/Fl/Width 4/Height 1/BitsPerComponent 8"
                 "/ColorSpace/Foo>>",
                 -1},
        SizeCase{"<</Subtype/Image/Filter/Fl/Width 4/Height 1/BitsPerComponent 8"
                 "/ColorSpace[/Separation/Spot/DeviceCMYK 0 0 R]>>",
                 16},
        SizeCase{"<</Subtype/Image/Filter/Fl/Width 2/Height 2/BitsPerComponent 8"
                 "/ColorSpace[/DeviceN[/Cyan]/DeviceCMYK 0 0 R]>>",
                 -1},
        SizeCase{"<</Subtype/Form/Filter/Fl/Width 4/Height 1/BitsPerComponent 8"
                 "/ColorSpace/DeviceGray>>",
                 -1},
        // Beyond 32 bits the limit is held at the largest value, not wrapped.
        SizeCase{"<</Subtype/Image/Filter/Fl/Width 2000000/Height 2000000/BitsPerComponent 16"
                 "/ColorSpace/DeviceCMYK>>",
                 2147483647},
        SizeCase{"<</Subtype/Image/Filter/Fl/Width -4/Height 1/BitsPerComponent 8"
                 "/ColorSpace/DeviceGray>>",
                 -1}));

TEST(ExpectedSize, CountsComponentsThroughReferencesWithoutLooping) {
    TestPdfDoc doc;
    // Object 5 is an Indexed space whose base is object 5 itself.
    std::istringstream cs("[/Indexed 5 0 R 1 <00>]");
    LPdfTokenizer csTokens(cs);
    LPdfIParser csParser(&doc, &csTokens);
    StPdfElement space;
    csParser.ReadElement(space);
    // The object is stored after parsing, which works because the reference inside it is followed
    // only when the components are counted.
    doc.mObjects[SPdfObjRef(5, 0)] = space;
    // Following the base leads back to the same array, so the count has to stop by itself; 0 means
    // that no number was found.
    EXPECT_EQ(LPdfIParser::ColorComponentCount(space), 0);

    std::istringstream icc("[/ICCBased 6 0 R]");
    LPdfTokenizer iccTokens(icc);
    LPdfIParser iccParser(&doc, &iccTokens);
    StPdfElement iccSpace;
    iccParser.ReadElement(iccSpace);
    // The stream has no data, so the count of 3 comes from its dictionary, where /N and /Alternate
    // agree on it.
    std::istringstream profile("<</N 3/Alternate/DeviceRGB/Length 0>>stream\n\nendstream");
    LPdfTokenizer profileTokens(profile);
    LPdfIParser profileParser(&doc, &profileTokens);
    StPdfElement profileStream;
    profileParser.ReadElement(profileStream);
    doc.mObjects[SPdfObjRef(6, 0)] = profileStream;
    EXPECT_EQ(LPdfIParser::ColorComponentCount(iccSpace), 3);
    // Drops the stored elements while the document is still whole, so its destructor finds none
    // left in the map.
    doc.mObjects.clear();
}

// ---- rectangles of arrays and the keep guard ---------------------------------

StPdfElement ParseOne(TestPdfDoc& doc, const std::string& input) {
    // The document comes from the caller, because the returned element is used after the stream,
    // tokenizer and parser made here are gone.
    std::istringstream in(input);
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(&doc, &tokenizer);
    StPdfElement e;
    parser.ReadElement(e);
    return e;
}

TEST(PdfRect, ReadsNormalisedAndSnappedRectangles) {
    TestPdfDoc doc;
    struct {
        const char* array;
        Rect2D rect;
    } cases[] = {
        {"[0 0 612 792]", Rect2D(0, 0, 612, 792)},
        {"[612 792 0 0]", Rect2D(0, 0, 612, 792)},
        {"[0.1 0 10 10]", Rect2D(102.0 / 1024, 0, 10 - 102.0 / 1024, 10)},
        {"[-5.5 10 4.5 -10]", Rect2D(-5.5, -10, 10, 20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfRectFromArray(ParseOne(doc, c.array)), c.rect) << c.array;
}

TEST(PdfRect, RefusesWhatIsNoRectangle) {
    TestPdfDoc doc;
    struct {
        const char* input;
        // The number in the message is the index of the bad coordinate counted from zero: three
        // items lack index 3, and /x stands at index 1.
        const char* message;
    } cases[] = {{"<</A 1>>", "Invalid paramaters"},
                 {"[0 0 612]", "Invalid Rect Coord 3"},
                 {"[0 /x 1 1]", "Invalid Rect Coord 1"}};
    for (const auto& c : cases) {
        Rect2D r(1, 2, 3, 4);
        try {
            PdfRectFromArray(r, ParseOne(doc, c.input));
            ADD_FAILURE() << c.input;
        } catch (const LPdfException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.code(), PdfFourCC("Gfx "));
        }
    }
    // Stands after the loop, since the cases above rely on the exceptions being thrown.
    StPdfThrowRefused refused;
    Rect2D r(1, 2, 3, 4);
    // Input that is no array leaves the rectangle untouched, whereas a short array, checked next,
    // still overwrites it although the result is false as well.
    EXPECT_FALSE(PdfRectFromArray(r, ParseOne(doc, "<</A 1>>")));
    EXPECT_EQ(r, Rect2D(1, 2, 3, 4));
    EXPECT_FALSE(PdfRectFromArray(r, ParseOne(doc, "[0 0 612]")));
    EXPECT_EQ(r, Rect2D(0, 0, 612, 0)); // the missing coordinate counts as 0
}

TEST(PdfRect, SetsEdgesWithoutNormalising) {
    Rect2D r(10, 20, 5, 6);
    EXPECT_EQ(PdfRectGetEdge(r, kPdfRectRight), 15);
    EXPECT_EQ(PdfRectGetEdge(r, kPdfRectTop), 26);
    // An edge number that is not known reads as 0.
    EXPECT_EQ(PdfRectGetEdge(r, 7), 0);
    // Moving the right edge changes only the width: 4 minus 10 is -6, and the negative size is
    // kept.
    PdfRectSetEdge(r, kPdfRectRight, 4);
    EXPECT_EQ(r, Rect2D(10, 20, -6, 6));
    // Moving the left edge keeps the right one in place, which stood at 10 - 6 = 4, so the width
    // becomes 4.
    PdfRectSetEdge(r, kPdfRectLeft, 0);
    EXPECT_EQ(r, Rect2D(0, 20, 4, 6));
    // The new edge snaps to 25 while the top stays at 26, which leaves a height of 1.
    PdfRectSetEdge(r, kPdfRectBottom, 25.0001);
    EXPECT_EQ(r.y, 25.0);
    EXPECT_EQ(r.height, 1.0);
    Rect2D before = r;
    PdfRectSetEdge(r, 9, 100);
    EXPECT_EQ(r, before);
}

TEST(KeepGuard, SetsTheFlagForItsLifetimeOnly) {
    TestPdfDoc doc;
    StPdfElement root = ParseOne(doc, "<</A [1]>>");
    StPdfElement item;
    static_cast<LPdfDict*>(root.get())->FetchElementWithKey("A", item, false);
    {
        // The second argument makes the guard mark the holders too, and its destructor takes the
        // flag off the whole chain again.
        StPdfKeepLoaded keep(item.get(), true);
        EXPECT_TRUE(item->IsKeptLoaded());
        EXPECT_TRUE(root->IsKeptLoaded()); // set up the holder chain
    }
    EXPECT_FALSE(item->IsKeptLoaded());
    EXPECT_FALSE(root->IsKeptLoaded());

    // The second argument tells whether to clear: false sets the flag, true takes it off.
    LPdfObject::SetKeepLoaded(root.get(), false);
    { StPdfKeepLoaded keep(root.get()); }
    EXPECT_TRUE(root->IsKeptLoaded()); // it carried the flag before
    {
        StPdfKeepLoaded keep(root.get());
        // The guard puts back the state it found at its start, so the flag returns even though it
        // was cleared inside the scope.
        LPdfObject::SetKeepLoaded(root.get(), true); // cleared meanwhile
    }
    EXPECT_TRUE(root->IsKeptLoaded());
    LPdfObject::SetKeepLoaded(root.get(), true);
    // A null object is accepted, even with the holder chain asked for.
    StPdfKeepLoaded nothing(nullptr, true);
}

} // namespace
