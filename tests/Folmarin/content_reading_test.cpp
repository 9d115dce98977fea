// Reading content into command streams and writing it back: tokens, operands,
// inline images, damaged content, stream seams, and the round trip through
// the writer.
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMContentStreamWriter.h"
#include "element_fixture.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <stdexcept>

using namespace FM;

namespace {

ContentReadStats Read(std::vector<std::string_view> inPieces, PDFCommandStream& outCommands) {
    ContentStreamReader reader(std::move(inPieces));
    readCommandStream(reader, nullptr, outCommands);
    return reader.Stats();
}

std::string Written(PDFCommandStream& inCommands) {
    std::ostringstream out;
    writeCommandStream(out, inCommands);
    return out.str();
}

// The commands as text, one "op(operands)" per command; operands printed by
// the writer, so kinds show (2 and 2.5, names with their slash).
std::string Listing(PDFCommandStream& inCommands) {
    std::string out;
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it) {
        out += std::string(it.GetOperator()) + "(";
        bool first = true;
        for (const auto& operand : it.GetOperands()) {
            std::ostringstream text;
            writeArgument(text, operand);
            out += (first ? "" : ",") + text.str();
            first = false;
        }
        out += ") ";
    }
    return out;
}

std::string ReadListing(std::vector<std::string_view> inPieces) {
    PDFCommandStream commands;
    Read(std::move(inPieces), commands);
    return Listing(commands);
}

} // namespace

TEST(ContentReading, TokensAndOperands) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 0 0 1 0 0cm", "cm(1,0,0,1,0,0) "},
        {"(a(b)c) Tj (a\\)b) Tj", "Tj((a(b)c)) Tj((a\\)b)) "},
        {"/A#20B /A#2 gs", "gs(/A#20B,/A#232) "},
        {"[1 null 2] 0 d", "d([1 null 2],0) "},
        {"null 5 /x MP", "MP(null,5,/x) "},
        {"1-2 3.5.25 -.5 +7 m", "m(1,-2,3.5,0.25,-0.5,7) "},
        {"99999999999 w", "w(99999999999) "},
        {"<</MCID 3 /K [1 2] /S /x>> BDC", "BDC(<</K [1 2] /MCID 3 /S /x >>) "},
        {"<</Z 1 /A 2 /Z 3>> BDC", "BDC(<</A 2 /Z 3 >>) "},
        {"<41 42> true false BX", "BX(<41 42>,true,false) "},
        {"% comment ( not a string\nq Q", "q() Q() "},
        {"T* ' \" b*", "T*() '() \"() b*() "},
        {"/ /#41 n", "n(/,/A) "},
    };
    for (const auto& [content, listing] : cases)
        EXPECT_EQ(ReadListing({content}), listing) << content;
}

TEST(ContentReading, DamagedBytesAreSkippedNotTheRest) {
    elemtest::LogCapture log;
    PDFCommandStream commands;
    const ContentReadStats stats = Read({"1 2 } 3 4 m > 5 w \x80\x01 q Q )0 g"}, commands);
    EXPECT_EQ(Listing(commands), "m(1,2,3,4) w(5) q() Q() g(0) ");
    EXPECT_EQ(stats.skippedBytes, 5);
    EXPECT_NE(log.Text().find("skipped byte 0x7D in content"), std::string::npos);
}

// Counts the non-overlapping occurrences of inPart in inText.
size_t Occurrences(const std::string& inText, const std::string& inPart) {
    size_t count = 0;
    for (size_t at = inText.find(inPart); at != std::string::npos;
         at = inText.find(inPart, at + inPart.size()))
        ++count;
    return count;
}

TEST(ContentReading, NamesWithAStrayHashAreReadAsWrittenAndLogged) {
    // The '#' stands as written, the bytes after it are read on as they
    // come: a NUL (white space) after it ends the name. The first names of
    // a content are logged one by one, the rest in one line.
    elemtest::LogCapture log;
    PDFCommandStream commands;
    std::string content = std::string("/G#") + '\0' + "x n /A#2x /B#4 gs ";
    for (int i = 0; i < 10; ++i)
        content += "/F# 12 Tf ";
    const ContentReadStats stats = Read({content}, commands);
    std::string listing = "x(/G#23) n() gs(/A#232x,/B#234) ";
    for (int i = 0; i < 10; ++i)
        listing += "Tf(/F#23,12) ";
    EXPECT_EQ(Listing(commands), listing);
    EXPECT_EQ(stats.namesAsWritten, 13);
    EXPECT_EQ(stats.skippedBytes, 0);
    const std::string text = log.Text();
    EXPECT_EQ(Occurrences(text, "content name /G# has a '#' not followed by two hex digits; "
                                "read as written"),
              1u)
        << text;
    EXPECT_EQ(Occurrences(text, "has a '#' not followed by two hex digits; read as written"), 8u);
    EXPECT_EQ(Occurrences(text, "more content names with a '#'"), 1u);
}

TEST(ContentReading, LongNamesAreReadWhole) {
    // A marked-content tag and a font resource name longer than 127 bytes,
    // a dictionary key too; the writer writes them back whole.
    const std::string tag(1000, 'T');
    const std::string font(100000, 'F');
    const std::string content =
        "/" + tag + " BMC /" + font + " 24 Tf /P <</" + tag + " 1>> BDC EMC EMC";
    PDFCommandStream commands;
    const ContentReadStats stats = Read({content}, commands);
    EXPECT_EQ(Listing(commands),
              "BMC(/" + tag + ") Tf(/" + font + ",24) BDC(/P,<</" + tag + " 1 >>) EMC() EMC() ");
    EXPECT_EQ(stats.skippedBytes, 0);
    EXPECT_EQ(stats.unknownArguments, 0);
}

TEST(ContentReading, HexStringsAreMendedAndLogged) {
    // Bytes that are no hex digits are left out; a delimiter ends a string
    // whose '>' is missing; white space and an odd digit stay for the
    // string's decoding. The first strings of a content are logged one by
    // one, the rest in one line.
    elemtest::LogCapture log;
    PDFCommandStream commands;
    std::string content = "<48zz65> Tj <4142 /X Do <4 14> Tj [<41]TJ ";
    for (int i = 0; i < 8; ++i)
        content += "<4z1> Tj ";
    const ContentReadStats stats = Read({content}, commands);
    std::string listing = "Tj(<4865>) Do(<4142 >,/X) Tj(<4 14>) TJ([<41>]) ";
    for (int i = 0; i < 8; ++i)
        listing += "Tj(<41>) ";
    EXPECT_EQ(Listing(commands), listing);
    EXPECT_EQ(stats.hexStringsMended, 11);
    EXPECT_EQ(stats.skippedBytes, 0);
    const std::string text = log.Text();
    EXPECT_EQ(Occurrences(text, "content hex string has a byte that is no hex digit; skipped"), 6u)
        << text;
    EXPECT_EQ(Occurrences(text, "content hex string has no '>' before the next token; ended "
                                "there"),
              2u)
        << text;
    EXPECT_EQ(Occurrences(text, "more content hex strings"), 1u) << text;
    // The strings decode as the file-object tokenizer reads them.
    auto it = commands.begin();
    ASSERT_TRUE(it != commands.end());
    const PDFObjectPtr first = it.GetOperands().front();
    ASSERT_NE(first->AsString(), nullptr);
    EXPECT_EQ(first->AsString()->Decode(), "He");
}

TEST(ContentReading, StreamsOfAnArrayDoNotMergeTokens) {
    EXPECT_EQ(ReadListing({"q", "Q"}), "q() Q() ");
    EXPECT_EQ(ReadListing({"0 0 m 10 1", "0 l"}), "m(0,0) l(10,1,0) ");
    // A string cut by the seam keeps the line break between the streams.
    EXPECT_EQ(ReadListing({"(open", ") Tj"}), "Tj((open\n)) ");
    EXPECT_EQ(ReadListing({"% comment", "q Q", "", "0 g"}), "q() Q() g(0) ");
}

TEST(ContentReading, UnbalancedQIsClosed) {
    elemtest::LogCapture log;
    EXPECT_EQ(ReadListing({"q 1 0 0 rg"}), "q() rg(1,0,0) Q() ");
    EXPECT_NE(log.Text().find("missing Q: 1"), std::string::npos);
    EXPECT_NE(log.Text().find("malformed Content stream"), std::string::npos);
    elemtest::LogCapture quiet;
    EXPECT_EQ(ReadListing({"Q q"}), "Q() q() ");
    EXPECT_EQ(quiet.Text(), "");
}

TEST(ContentReading, LongOperandRunsKeepTheirLastOperands) {
    std::string content;
    for (int i = 0; i < 70000; ++i)
        content += std::to_string(i) + " ";
    content += "SCN";
    PDFCommandStream commands;
    const ContentReadStats stats = Read({content}, commands);
    auto it = commands.begin();
    ASSERT_EQ(it.GetOperandCount(), size_t(1) << 16);
    EXPECT_EQ(PDFObject::GetNumber(it.GetOperand((size_t(1) << 16) - 1)), 69999);
    EXPECT_EQ(stats.droppedOperands, 70000 - (1 << 16));
}

TEST(ContentReading, DeepNestingIsBounded) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']') + " 0 d";
    PDFCommandStream commands;
    Read({deep}, commands);
    auto it = commands.begin();
    ASSERT_TRUE(it != commands.end());
    EXPECT_EQ(it.GetOperator(), "d");
}

TEST(ContentReading, InlineImages) {
    PDFCommandStream commands;
    // Unfiltered: the size comes from the dictionary.
    Read({"q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01"
          "E EI Q"},
         commands);
    auto it = commands.begin();
    ++it;
    ASSERT_EQ(it.GetOperator(), "BI");
    const PDFStream& image = PDFObject::GetStream(it.GetOperand(0));
    std::vector<std::string> keys;
    image.GetDictionary().GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"BPC", "CS", "H", "W"}));
    EXPECT_EQ(*image.GetData(), (std::vector<uint8_t>{1, 'E'}));
    ++it;
    EXPECT_EQ(it.GetOperator(), "Q");

    // Filtered: up to white space, EI and white space; CR LF left out.
    Read({"BI /W 4 /H 1 /BPC 8 /CS /RGB /F /AHx ID 0102EI03\r\nEI 0 g"}, commands);
    it = commands.begin();
    EXPECT_EQ(std::string(PDFObject::GetStream(it.GetOperand(0)).GetData()->begin(),
                          PDFObject::GetStream(it.GetOperand(0)).GetData()->end()),
              "0102EI03");
    ++it;
    EXPECT_EQ(it.GetOperator(), "g");

    // An Indexed space given inline as an array: one component.
    Read({"BI /W 3 /H 2 /BPC 4 /CS [/I /RGB 1 <000000FFFFFF>] ID \x10\x20\x30\x40 EI Q"}, commands);
    it = commands.begin();
    ASSERT_EQ(it.GetOperator(), "BI");
    EXPECT_EQ(PDFObject::GetStream(it.GetOperand(0)).GetLength(), 4);

    // An image mask needs no colour space.
    Read({"BI /W 8 /H 2 /IM true ID \xFF\x01 EI"}, commands);
    EXPECT_EQ(PDFObject::GetStream(commands.begin().GetOperand(0)).GetLength(), 2);

    // A declared size beyond 64 bits is no size: the data ends at EI.
    Read({"q BI /W 2147483647 /H 1 /BPC 2147483647 /CS /RGB ID \x01\x02 EI Q"}, commands);
    it = commands.begin();
    ++it;
    ASSERT_EQ(it.GetOperator(), "BI");
    EXPECT_EQ(*PDFObject::GetStream(it.GetOperand(0)).GetData(), (std::vector<uint8_t>{1, 2}));
    ++it;
    ASSERT_TRUE(it != commands.end());
    EXPECT_EQ(it.GetOperator(), "Q");

    // Without a usable size the image is invalid; commands before it stay.
    for (const char* bad :
         {"q BI /W 2 /H 1 /CS /G ID xx EI", "q BI /W 2 /H 1 /BPC 8 /CS /CS0 ID x"}) {
        try {
            Read({bad}, commands);
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid inline image");
        }
        EXPECT_EQ(commands.GetCount(), 1u);
    }
}

TEST(ContentWriting, PrintsValues) {
    const std::pair<PDFObjectPtr, const char*> cases[] = {
        {PDFNumber::NewReal(0.25), "0.25"},
        {PDFNumber::NewReal(2.0), "2"},
        {PDFNumber::NewReal(0.0000001), "0"},
        {PDFNumber::NewReal(-0.0000001), "-0"},
        {PDFNumber::NewReal(-12.5), "-12.5"},
        {PDFNumber::NewInteger(-7), "-7"},
        {PDFName::New("A B"), "/A#20B"},
        {PDFName::New("F1"), "/F1"},
        {PDFArray::New({PDFNumber::NewInteger(1), PDFString::New("(x)")}), "[1 (x)]"},
        {PDFArray::New({}), "[]"},
        {PDFDictionary::New({{"MCID", PDFNumber::NewInteger(3)}}), "<</MCID 3 >>"},
        {PDFNull::New(), "null"},
        {PDFBoolean::New(false), "false"},
    };
    for (const auto& [value, text] : cases) {
        std::ostringstream out;
        writeArgument(out, value);
        EXPECT_EQ(out.str(), text);
    }
}

TEST(ContentWriting, NumbersIgnoreTheStreamLocale) {
    struct Grouping : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new Grouping));
    writeArgument(out, PDFNumber::NewInteger(1234567));
    out << ' ';
    writeArgument(out, PDFNumber::NewReal(1234.5));
    EXPECT_EQ(out.str(), "1234567 1234.5");
}

TEST(ContentWriting, ReadingWrittenContentGivesTheSameCommands) {
    const char* const contents[] = {
        "q 1 0 0 1 72.5 100 cm /F1 12 Tf BT [(A) -250 (B\\)) 3] TJ ET Q",
        "/CS0 cs 0.1 0.2 /P1 scn 0 0 10 20 re W n /GS0 gs",
        "/OC <</MCID 3 /Alt (x y)>> BDC [1 null 2] 0 d EMC",
        "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q",
        "BI /W 1 /H 1 /BPC 8 /CS [/I /G 1 <00FF>] /F /AHx ID 00> EI",
        "/A#20B#2F gs (\\101\\n) Tj <00ff> Tj 1-2 3.5.25 m",
    };
    for (const char* content : contents) {
        PDFCommandStream first;
        Read({content}, first);
        const std::string text = Written(first);
        PDFCommandStream second;
        Read({text}, second);
        EXPECT_EQ(Listing(second), Listing(first)) << content;
        EXPECT_EQ(Written(second), text);
    }
    PDFCommandStream commands;
    Read({"q BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI Q"}, commands);
    EXPECT_EQ(Written(commands), "q\nBI\n/BPC 8\n/CS /G\n/H 1\n/W 2\nID\nab\nEI\nQ\n");
    commands.RemoveCommandAt(0);
    commands.Clear();
    EXPECT_EQ(Written(commands), "");
    commands.AddCommandWithObject("BI", PDFNumber::NewInteger(1));
    EXPECT_EQ(Written(commands), "1 BI\n");
}
