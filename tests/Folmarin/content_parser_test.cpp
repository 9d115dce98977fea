// Content parser: content bytes -> operator records -> content written back.
#include "content_parser_fixture.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <string>

namespace content_parser_test {

namespace {

// Packs up to four letters into one number, the first letter in the highest byte in use: "cm" is
// 0x636D. Longer names share the single code kGfxOp_LongName.
constexpr uint32_t Op(const char* inText) {
    return PdfGfxOperatorCode(inText);
}

std::string Bytes(std::initializer_list<int> inBytes) {
    std::string s;
    for (int b : inBytes)
        s.push_back(char(b));
    return s;
}
// Copies the value in the machine's own byte order, as do I32 and the header bytes compared
// further down.
std::string U64(uint64_t inValue) {
    return std::string(reinterpret_cast<const char*>(&inValue), 8);
}
std::string I32(int32_t inValue) {
    return std::string(reinterpret_cast<const char*>(&inValue), 4);
}

// mName becomes part of the test's name, so it must be unique within its suite and hold only
// letters, digits or underscores.
struct RoundTripCase {
    const char* mName;
    std::string mContent;
    std::string mWritten;
};

class ContentRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// RunAll writes each record back as soon as it is read, so the output shows what survived the way
// through the cache: one operator a line, with single spaces between the operands.
TEST_P(ContentRoundTrip, WritesEachOperatorOnALine) {
    ContentHarness h(GetParam().mContent);
    h.RunAll();
    EXPECT_EQ(h.Written(), GetParam().mWritten);
}

// Some less plain cases: two integers form a reference only if R follows, so "12 0 m" keeps two
// operands, and "3 R" with one integer makes R an operator. Bytes that are no hex digits are
// dropped from a hex string, and an unclosed one ends where the next token starts. Operands with
// no operator behind them are not written. A closer that closes nothing counts as an operator.
INSTANTIATE_TEST_SUITE_P(
    ContentParser, ContentRoundTrip,
    ::testing::Values(
        RoundTripCase{"Basic", "q 1 0 0 1 72 144 cm BT /F1 12 Tf ET Q",
                      "q\n1 0 0 1 72 144 cm\nBT\n/F1 12 Tf\nET\nQ\n"},
        RoundTripCase{"DashArray", "[1 2] 0 d", "[ 1 2 ] 0 d\n"},
        RoundTripCase{"NestedContainers", "[[1] << /A [2] >>] TJ", "[ [ 1 ] << /A [ 2 ] >> ] TJ\n"},
        RoundTripCase{"MarkedContent", "/Span << /ActualText (x) >> BDC EMC",
                      "/Span << /ActualText (x) >> BDC\nEMC\n"},
        RoundTripCase{"Null", "null sh", "null sh\n"},
        RoundTripCase{"Reference", "/OC 12 0 R BDC", "/OC 12 0 R BDC\n"},
        RoundTripCase{"IntegersWithoutR", "12 0 m 3 R", "12 0 m\n3 R\n"},
        RoundTripCase{"LongOperator", "1 2 BDCXY", "1 2 BDCXY\n"},
        RoundTripCase{"RealsAndBooleans", "0.5 -1.25 true false x", "0.5 -1.25 true false x\n"},
        RoundTripCase{"Strings", "(a\\)b\\n) Tj <4142> Tj", "(a\\)b\\n) Tj\n<4142> Tj\n"},
        RoundTripCase{"EscapedName", "/A#20B Do", "/A#20B Do\n"},
        RoundTripCase{"LongNames",
                      "/" + std::string(1000, 'T') + " BMC /" + std::string(100000, 'F') +
                          " 24 Tf /P <</" + std::string(128, 'K') + " 1>> BDC",
                      "/" + std::string(1000, 'T') + " BMC\n/" + std::string(100000, 'F') +
                          " 24 Tf\n/P << /" + std::string(128, 'K') + " 1 >> BDC\n"},
        RoundTripCase{"MendedHexStrings", "<48zz65> Tj <4142 /X Do [<41]TJ",
                      "<4865> Tj\n<4142> /X Do\n[ <41> ] TJ\n"},
        RoundTripCase{"Comments", "q % save\nQ%restore", "q\nQ\n"},
        RoundTripCase{"TrailingOperands", "q 1 2", "q\n"},
        RoundTripCase{"StrayClosers", "] >> Q", "]\n>>\nQ\n"},
        RoundTripCase{"StreamInContent", "/X << /Length 3 >> stream\nabc\nendstream BDC",
                      "/X << /Length 3 >>\nstream\nabc\nendstream BDC\n"}),
    [](const auto& inInfo) { return std::string(inInfo.param.mName); });

TEST(ContentParser, RecordsCodesAndOperandCounts) {
    ContentHarness h("q 1 0 0 1 72 144 cm BT /F1 12 Tf ET Q");
    // An operator without operands still gets a record, with the count 0.
    const std::vector<ContentOp> expected = {{Op("q"), 0},  {Op("cm"), 6}, {Op("BT"), 0},
                                             {Op("Tf"), 2}, {Op("ET"), 0}, {Op("Q"), 0}};
    EXPECT_EQ(h.RunAll(), expected);
    EXPECT_EQ(Op("q"), 0x71u);
    EXPECT_EQ(Op("cm"), 0x636Du);
    EXPECT_EQ(Op("BDC"), 0x424443u);
    // Five letters do not fit the four bytes of a code.
    EXPECT_EQ(Op("BDCXY"), kGfxOp_LongName);
}

// Checks a whole record byte by byte: the operator tag, the header, then the operand records in
// the order they were read.
TEST(ContentParser, MarkedContentRecordLayout) {
    ContentHarness h("/Span << /ActualText (x) >> BDC");
    ASSERT_EQ(h.Next(), Op("BDC"));
    const std::string name = Bytes({4}) + U64(4) + "Span";
    // The key takes 8 + 10 bytes and the string 1 + 8 + 1, a body of 28. With 17 bytes in front
    // the dictionary record is 45, and the name record adds 13.
    const std::string dictBody = U64(10) + "ActualText" + Bytes({7}) + U64(1) + "x";
    const std::string dict = Bytes({10}) + U64(1) + U64(dictBody.size()) + dictBody;
    const std::string body = name + dict;
    SPdfGfxOpHeader header;
    header.mOperator = Op("BDC");
    // The size covers the operands only, 13 + 45 = 58 here, and leaves out the tag and the header
    // itself.
    header.mSize = int64_t(body.size());
    header.mCount = 2;
    const std::string expected =
        Bytes({13}) + std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + body;
    EXPECT_EQ(h.mCache.GetBytes(), expected);
}

TEST(ContentParser, ReferenceAndNullRecords) {
    ContentHarness h("12 0 R null Do");
    ASSERT_EQ(h.Next(), Op("Do"));
    const std::string bytes = h.mCache.GetBytes();
    // The operands start at 25, behind one tag byte and 24 bytes of header. A reference keeps both
    // its numbers; null is a bare tag.
    EXPECT_EQ(bytes.substr(25), Bytes({6}) + I32(12) + I32(0) + Bytes({0}));
}

TEST(ContentParser, OperandsAtTheEndGiveCodeZeroAndStayInTheCache) {
    ContentHarness h("1 2");
    // The content ends before an operator comes, so the code is 0 and the header stays all zeros,
    // although both operands were already put into the cache.
    EXPECT_EQ(h.Next(), kGfxOp_None);
    // Tag, zero header and the two operand records; the caller cuts them.
    EXPECT_EQ(h.mCache.GetBytes(),
              Bytes({13}) + std::string(24, '\0') + Bytes({2}) + I32(1) + Bytes({2}) + I32(2));
    // Asking again at the end is allowed and gives the same answer.
    EXPECT_EQ(h.Next(), kGfxOp_None);
}

TEST(ContentParser, StreamDictionaryOperandBecomesStreamRecord) {
    ContentHarness h("<< /Length 3 >> stream\nabc\nendstream BDC Q");
    ASSERT_EQ(h.Next(), Op("BDC"));
    // Skips the tag and the header, so that the operand can be loaded as an ordinary element.
    h.mCache.SetMarker(25, 0);
    StPdfElement element;
    h.mCache.LoadElement(element);
    ASSERT_TRUE(element.isStream());
    auto* dict = static_cast<LPdfDict*>(element.get());
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(dict->GetStreamPtr(stream));
    EXPECT_EQ(stream->GetEncodedBytes(), "abc");
    EXPECT_EQ(h.mCache.GetRemaining(), 0);
    // The data has to be passed over together with its endstream, or the next read would take
    // bytes of the stream for operators.
    EXPECT_EQ(h.Next(), Op("Q"));
}

// An operand's stream is held by nothing; one inside an array or a
// dictionary is held by it (the next item there may end its data).
TEST(ContentParser, TellsWhatHoldsAStream) {
    ContentHarness h("<< /Length 1 >> stream\nx\nendstream BDC"
                     " [<< /Length 1 >> stream\nx\nendstream] BDC"
                     " << /A << /Length 1 >> stream\nx\nendstream >> BDC");
    h.RunAll();
    // The test document notes the holder of each stream in the order they are met: a bare operand,
    // an array item, a dictionary value.
    EXPECT_EQ(h.mDoc.mContainers, (std::vector<PdfStreamContainer>{
                                      PdfStreamContainer::kObject, PdfStreamContainer::kArray,
                                      PdfStreamContainer::kDictionary}));
}

// The message is compared in full. Where a check failed, it is the text of the condition itself,
// as in KeyWithoutValue.
struct FailureCase {
    const char* mName;
    std::string mContent;
    std::string mMessage;
};

class ContentFailure : public ::testing::TestWithParam<FailureCase> {};

// Each failure is raised, and the parser goes on past it: reading on reaches
// the end of the content.
TEST_P(ContentFailure, RaisesAndMovesOn) {
    ContentHarness h(GetParam().mContent);
    std::string message;
    // Reads up to the first failure. Operators ahead of it, such as the q in OpenArray, are read
    // normally. If no failure comes, the message stays empty and the comparison fails.
    for (int i = 0; i < 100 && message.empty(); ++i) {
        try {
            if (h.Next() == kGfxOp_None)
                break;
        } catch (const LPdfException& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, GetParam().mMessage);
    int calls = 0;
    // Further failures on the way are allowed; what counts is that each call moves forward. A
    // parser that stuck at the bad byte would throw the same failure for ever, which the limit of
    // 100 calls turns into a test failure.
    for (;; ++calls) {
        ASSERT_LT(calls, 100) << "no progress after the failure";
        try {
            if (h.Next() == kGfxOp_None)
                break;
        } catch (const LPdfException&) {
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ContentParser, ContentFailure,
    ::testing::Values(FailureCase{"OpenArray", "q [1 2", "End of file inside array"},
                      FailureCase{"OpenDict", "<< /A 1", "End of file inside dictionary"},
                      FailureCase{"KeyWithoutValue", "<< /A", "mTok1.isEOF() || mTok1.isError()"},
                      FailureCase{"IllegalByte", "q 1 2 ) m Q", "Illegal character ')'"},
                      FailureCase{"MissingEndstream", "<< /Length 1 >> stream\nx\nQ",
                                  "Missing 'endstream'"},
                      FailureCase{"TooDeep", std::string(300, '[') + " d",
                                  "Nesting of arrays and dictionaries is too deep"}),
    [](const auto& inInfo) { return std::string(inInfo.param.mName); });

// With throwing refused the failures are only logged; reading goes on along
// each fallback and every record stays whole.
TEST(ContentParser, FallbacksKeepRecordsWhole) {
    // Stays in force to the end of the test and so covers all three blocks.
    StPdfThrowRefused refused;
    {
        ContentHarness h("1 ) 2 m Q");
        // The stray bracket is passed over and the operands on both sides of it still belong to m,
        // hence the count 2.
        EXPECT_EQ(h.RunAll(), (std::vector<ContentOp>{{Op("m"), 2}, {Op("Q"), 0}}));
        EXPECT_EQ(h.Written(), "1 2 m\nQ\n");
    }
    {
        // The key without a value is taken back.
        ContentHarness h("/P << /A 1 /B");
        EXPECT_EQ(h.Next(), kGfxOp_None);
        // 25 bytes of tag and header, then 10 for the name record of /P (1 + 8 + 1), lead to the
        // dictionary.
        h.mCache.SetMarker(25 + 10, 0);
        StPdfElement element;
        h.mCache.LoadElement(element);
        ASSERT_TRUE(element.isDict());
        // Only /A is left. The bytes of /B must be gone from the body as well, or the record would
        // not end where the cache does, as checked next.
        EXPECT_EQ(static_cast<LPdfDict*>(element.get())->GetCount(), 1);
        EXPECT_EQ(h.mCache.GetRemaining(), 0);
    }
    {
        // Too deep: the brackets beyond the limit are passed over.
        ContentHarness h(std::string(300, '[') + " 1 " + std::string(300, ']') + " d");
        // Opening brackets past the limit build no array, so the closing ones outnumber the
        // arrays. The first closer left over becomes an operator and takes the finished array as
        // its one operand; the later ones and d have none.
        const std::vector<ContentOp> ops = h.RunAll();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), (ContentOp{Op("]"), 1}));
        EXPECT_EQ(ops.back(), (ContentOp{Op("d"), 0}));
    }
}

TEST(ContentParser, WriterRefusesRecordsOtherThanOperators) {
    ContentHarness h("");
    // A complete and valid int record, but the writer starts at an operator tag and nothing else.
    h.mCache.Put<uint8_t>(kPdfData_Int);
    h.mCache.Put<int32_t>(5);
    try {
        h.WriteBack();
        FAIL() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "theOp != kPdfData_GfxOperator");
        EXPECT_EQ(e.code(), kPdfErrAssert);
    }
    h.mCache.Clear();
    h.mCache.Put<uint8_t>(kPdfData_GfxOperator);
    // The right tag with a zero header is what the reader leaves at the end of the content. It
    // names no operator, so it is refused too.
    const SPdfGfxOpHeader zero;
    h.mCache.WriteBlock(&zero, sizeof(zero));
    try {
        h.WriteBack();
        FAIL() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "opHeader.mOperator == kGfxOp_None");
    }
    // Both refusals come before any output.
    EXPECT_EQ(h.Written(), "");
}

// A damaged record never makes the writer read beyond the cache.
TEST(ContentParser, WriterHoldsToTheBytesPresent) {
    ContentHarness h("");
    h.mCache.Put<uint8_t>(kPdfData_GfxOperator);
    SPdfGfxOpHeader header;
    header.mOperator = Op("Tj");
    // Size and count claim far more than the cache holds, and the string below claims 2^60 bytes
    // with two present.
    header.mSize = INT64_MAX;
    header.mCount = INT64_MAX;
    h.mCache.WriteBlock(&header, sizeof(header));
    h.mCache.Put<uint8_t>(kPdfData_String);
    h.mCache.Put<uint64_t>(uint64_t(1) << 60);
    h.mCache.WriteBlock("ab", 2);
    EXPECT_THROW(h.WriteBack(), LPdfException);
    StPdfThrowRefused refused;
    // Without throwing, the string is cut to the two bytes present and the operator is still
    // written. The exact text also shows that the attempt that threw added nothing.
    h.WriteBack();
    EXPECT_EQ(h.Written(), "(ab) Tj\n");
}

TEST(ContentParser, ReadElementBuildsElements) {
    TestPdfDoc doc;
    LPdfParser parser(
        &doc, std::make_unique<LPdfLexer>(
                  std::make_shared<MemoryPdfStream>("<< /A [1 2 0 R 3] /B (s) >> 7"), nullptr));
    StPdfElement element;
    parser.ReadElement(element);
    ASSERT_TRUE(element.isDict());
    auto* dict = static_cast<LPdfDict*>(element.get());
    TPdfElement<LPdfArray> array;
    ASSERT_TRUE(dict->FetchArrayWithKey("A", array));
    // Five tokens stand between the brackets, but "2 0 R" joins into one reference, which leaves
    // three items with the reference at index 1.
    EXPECT_EQ(array->GetCount(), 3);
    SPdfObjRef ref;
    EXPECT_TRUE(array->FetchRefAt(1, ref));
    EXPECT_EQ(ref, SPdfObjRef(2, 0));
    // Filling a container while parsing must not mark it as changed.
    EXPECT_FALSE(element->IsModified());
    // Reads on behind the closing brackets and replaces what the same holder held before.
    parser.ReadElement(element);
    EXPECT_TRUE(element.isInt());
}

// The content parser passes over a bracket before it checks the nesting, so
// that reading on after a thrown nesting failure starts behind that bracket.
TEST(ContentParser, NestingFailureLeavesTheBracketBehind) {
    TestPdfDoc doc;
    LPdfParser parser(&doc, std::make_unique<LPdfLexer>(
                                std::make_shared<MemoryPdfStream>(std::string(300, '[')), nullptr));
    StPdfElement element;
    EXPECT_THROW(parser.ReadElement(element), LPdfException);
    // The content is nothing but one-byte brackets, so the position equals the number passed over:
    // those within the limit and the one that was refused.
    EXPECT_EQ(parser.GetCurrentTokenPos(), kPdfMaxNesting + 1);
}

TEST(ContentParser, NullDocumentIsAnAssertion) {
    // Building the parser stands outside the try block: a null document must be accepted here and
    // is reported only when an element is read.
    LPdfParser parser(nullptr,
                      std::make_unique<LPdfLexer>(std::make_shared<MemoryPdfStream>("1"), nullptr));
    StPdfElement element;
    try {
        parser.ReadElement(element);
        FAIL() << "no failure";
    } catch (const LPdfException& e) {
        EXPECT_STREQ(e.what(), "!( doc != nullptr )");
    }
}

} // namespace

} // namespace content_parser_test
