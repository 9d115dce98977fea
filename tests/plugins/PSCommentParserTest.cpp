/*
 * Feeds short PostScript texts, built in memory, to the comment parser and checks which hooks fire
 * and what state the parse leaves behind. Tests that need only the outcome go through parseText,
 * which runs a Recorder over the text and copies its results into one Parsed value. Tests that
 * expect an exception, or call single reading functions, build their own stream and parser.
 * Expected strings hold literal keyword numbers, such as 44 for %%Title: and -1 for an unknown
 * keyword, so renumbering the keywords breaks them.
 */
#include "plugins/PSCommentParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace PSCommentParserTest {

// Records what reaches the hooks, as "name:argument" lines.
class Recorder : public UPSCommentParser {
  public:
    explicit Recorder(std::istream& stream) : UPSCommentParser(stream) {}
    std::vector<std::string> calls;

  protected:
    void handleComment(std::int32_t keyword) override {
        calls.push_back("comment:" + std::to_string(keyword));
    }
    // The stream position goes into the text, so a test that cares only that a plate started has
    // to match the "plate@" prefix.
    void handlePlateStart() override { calls.push_back("plate@" + std::to_string(position())); }
    void handlePlateComment(std::int32_t keyword, const std::string& text) override {
        calls.push_back("platecomment:" + std::to_string(keyword) + ":" + text);
    }
    void handleImplicitDocument(bool begin) override {
        calls.push_back(begin ? "implicit:begin" : "implicit:end");
    }
};

// Snapshot of one finished parse. It holds copies because the parser and its stream are gone once
// parseText returns.
struct Parsed {
    std::vector<std::string> calls;
    DscRect box, hiRes;
    std::uint64_t limit = 0;
    // Nesting depth as counted by the parser. It can exceed the number of stored levels, which is
    // capped at kMaxLevels.
    std::int32_t depth = 0;
    std::size_t levels = 0;
    std::uint32_t preview = 0;
    DocumentLevel first;
    // The last stored level, which is not the level at the current depth once nesting has gone
    // past the cap.
    DocumentLevel innermost;
};

// Exceptions from parse() pass straight through to the caller. The text must parse with at least
// one document level left, since the first and last levels are read without a check.
Parsed parseText(const std::string& text) {
    std::istringstream in(text);
    Recorder parser(in);
    parser.parse();
    Parsed out;
    out.calls = parser.calls;
    out.box = parser.boundingBox;
    out.hiRes = parser.hiResBoundingBox;
    out.limit = parser.parseLimit;
    out.depth = parser.depth;
    out.levels = parser.levels.size();
    out.preview = parser.previewOffset;
    out.first = *parser.firstDocumentLevel();
    out.innermost = parser.levels.back();
    return out;
}

bool has(const Parsed& parsed, const std::string& call) {
    for (const std::string& c : parsed.calls)
        if (c == call)
            return true;
    return false;
}

// Builds a 30-byte DOS EPS header: 4 signature bytes, six 32-bit values and 2 closing bytes. This
// is why callers that append the PostScript directly pass 30 as its offset.
std::string dosEps(std::uint32_t psOffset, std::uint32_t psLength, std::uint32_t tiffOffset) {
    std::string header = "\xC5\xD0\xD3\xC6";
    auto put32 = [&](std::uint32_t v) {
        // Lowest byte first, whatever the host's byte order: 30 is written as 1E 00 00 00.
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(psOffset);
    put32(psLength);
    put32(0);
    put32(0);
    put32(tiffOffset);
    put32(16);
    header += "\xFF\xFF";
    return header;
}

// Prints with the stream's default six significant digits, so 2147483647 becomes 2.14748e+09.
// Small whole numbers compare exactly, but large ones only roughly.
std::string box(const DscRect& r) {
    std::ostringstream s;
    s << r.x << " " << r.y << " " << r.width << " " << r.height;
    return s.str();
}

TEST(PSCommentParser, BoundingBoxesAndLineEnds) {
    struct Case {
        const char* text;
        const char* box;
    } cases[] = {
        {"%!PS\n%%BoundingBox: 0 0 595 842\n", "0 0 595 842"},
        {"%!PS\r\n%%BoundingBox: 10 20 30 50\r\n", "10 20 20 30"},
        {"%!PS\r%%BoundingBox: 1 2 3 4\r", "1 2 2 2"},
        {"%!PS\n\r%%BoundingBox: 1 2 3 4\n\r", "1 2 2 2"},
        // (atend) reads as zeros: not the empty rectangle; a later line wins.
        {"%!PS\n%%BoundingBox: (atend)\n", "0 0 0 0"},
        {"%!PS\n%%BoundingBox: (atend)\n%%BoundingBox: 5 5 10 10\n", "5 5 5 5"},
        // Coordinates clamp to 32 bits, so do their differences.
        {"%!PS\n%%BoundingBox: -2147483648 0 2147483647 99999999999\n",
         "-2.14748e+09 0 2.14748e+09 2.14748e+09"},
    };
    // The file gives two corners, while the parser stores origin and size: "10 20 30 50" becomes x
    // 10, y 20, width 30 - 10 = 20 and height 50 - 20 = 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box(parseText(c.text).box), c.box);
    }
    // Without a bounding box line the rectangle keeps its empty state, marked by an infinite x.
    // That tells it apart from the all-zero rectangle that (atend) gives.
    const Parsed none = parseText("%!PS\n%%Title: x\n");
    EXPECT_TRUE(none.box.isEmpty());
    EXPECT_TRUE(std::isinf(none.box.x));
    const Parsed hiRes = parseText("%!PS\n%%HiResBoundingBox: 0 0 595.3 841.9\n");
    EXPECT_DOUBLE_EQ(hiRes.hiRes.width, 595.3);
    EXPECT_DOUBLE_EQ(hiRes.hiRes.height, 841.9);
}

TEST(PSCommentParser, HeadersThatAreNotPostScriptFail) {
    // The last text needs its explicit length of 8, because a plain C string would end at the
    // first zero byte. It has the DOS EPS signature but stops before the header is complete.
    for (const std::string& text :
         {std::string("%PDF-1.4\n%%BoundingBox: 0 0 1 1\n"), std::string(""), std::string("%!P"),
          std::string("\xC5\xD0\xD3\xC6\x1E\0\0\0", 8)}) {
        std::istringstream in(text);
        Recorder parser(in);
        try {
            parser.parse();
            ADD_FAILURE() << "parsed: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot parse EPS");
        }
    }
}

TEST(PSCommentParser, DosEpsStopsAtTheEndOfItsPostScript) {
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 200\n";
    // The preview bytes deliberately look like comments. Reading past the PostScript would replace
    // the box with 0 0 1 1 and report a Title.
    const std::string tiff = "%%BoundingBox: 0 0 1 1\n%%Title: preview\n";
    const std::string file =
        dosEps(30, std::uint32_t(ps.size()), std::uint32_t(30 + ps.size())) + ps + tiff;
    const Parsed parsed = parseText(file);
    EXPECT_EQ(box(parsed.box), "0 0 100 200");
    EXPECT_EQ(parsed.preview, 30 + ps.size());
    EXPECT_FALSE(has(parsed, "comment:44"));

    // Offset and length add up in 64 bits: a sum past 4 GiB does not wrap
    // round to a limit before the PostScript.
    const Parsed wide = parseText(dosEps(30, 0xFFFFFFF0u, 0) + ps);
    EXPECT_EQ(box(wide.box), "0 0 100 200");
    EXPECT_EQ(wide.limit, 30ull + 0xFFFFFFF0ull);
}

// The line "%%Title: " with its newline is exactly 10 bytes, so a count of 10 hides it and lands
// on %%EOF. A count without a unit is taken as bytes, while a count in Lines skips nothing and the
// Title is still reported.
TEST(PSCommentParser, CountedSectionsAreSkipped) {
    struct Case {
        const char* text;
        bool titleSeen;
    } cases[] = {
        {"%!PS\n%%BeginData: 10 Binary Bytes\n%%Title: \n%%EOF\n", false},
        {"%!PS\n%%BeginData: 10\n%%Title: \n%%EOF\n", false},
        {"%!PS\n%%BeginData: 1 Hex Lines\n%%Title: \n", true},
        {"%!PS\n%%BeginBinary: 10\n%%Title: \n%%EOF\n", false},
        // A negative count skips nothing (seeking back would loop forever).
        {"%!PS\n%%BeginBinary: -40\n%%Title: \n", true},
        {"%!PS\n%%BeginData: -2147483648 Binary Bytes\n%%Title: \n", true},
        // A count past the end ends the parse.
        {"%!PS\n%%BeginBinary: 2147483647\n%%Title: \n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has(parseText(c.text), "comment:44"), c.titleSeen);
    }
}

TEST(PSCommentParser, ContinuationRepeatsTheLastDefaultComment) {
    // The bounding box is handled inside the parser and does not become the last default comment,
    // so "%%+ c" still repeats Title. After the unknown keyword a continuation reports nothing,
    // which is why "%%+ e" adds no fifth call.
    const Parsed parsed =
        parseText("%!PS\n%%Title: a\n%%+ b\n%%BoundingBox: 0 0 1 1\n%%+ c\n%%Unknown: d\n%%+ e\n");
    EXPECT_EQ(parsed.calls,
              (std::vector<std::string>{"comment:44", "comment:44", "comment:44", "comment:-1"}));
}

TEST(PSCommentParser, TokensTooLongOrWithOtherBytesAreNotDispatched) {
    // The limit lies between these two lengths: 2 + 36 + 1 = 39 bytes is still looked up and
    // reported as unknown, while one byte more is dropped without a call.
    const std::string forty = "%%" + std::string(37, 'A') + ":"; // 40 bytes
    const std::string thirtyNine = "%%" + std::string(36, 'A') + ":";
    EXPECT_TRUE(parseText("%!PS\n" + forty + " x\n").calls.empty());
    EXPECT_EQ(parseText("%!PS\n" + thirtyNine + " x\n").calls,
              std::vector<std::string>{"comment:-1"});
    // An empty call list, rather than "comment:-1", shows that the whole token is dropped and not
    // cut at the odd byte and looked up.
    EXPECT_TRUE(parseText("%!PS\n%%Bounding-Box: 0 0 1 1\n").calls.empty());
    EXPECT_TRUE(parseText("%!PS\n%%Bounding\tBox: 0 0 1 1\n").calls.empty());
    // A second byte no keyword has.
    EXPECT_TRUE(parseText("%!PS\n%xTitle: a\n").calls.empty());
}

TEST(PSCommentParser, NestedDocumentsAndPlateComments) {
    // The outermost document counts as depth 1. An unmatched %%EndDocument leaves it there, so the
    // following begin gives 2.
    const Parsed open = parseText("%!PS\n%%EndDocument\n%%BeginDocument: a\n%%Title: x\n");
    EXPECT_EQ(open.depth, 2);
    EXPECT_EQ(open.levels, 2u);

    // Plate comments are reported only for the outermost document, so the magenta line inside the
    // nested one gives no call. The text keeps its parentheses.
    const Parsed plates = parseText("%!PS\n%%CyanPlate: (c.eps)\n%%BeginDocument: a\n"
                                    "%%MagentaPlate: (m.eps)\n%%EndDocument\n");
    EXPECT_EQ(plates.calls, std::vector<std::string>{"platecomment:14:(c.eps)"});

    // Sixty-four levels are kept, deeper ones only counted, and every end
    // still finds its level.
    std::string deep = "%!PS\n";
    for (int i = 0; i < 100; ++i)
        deep += "%%BeginDocument: x\n";
    deep += "%%Creator: Photoshop 7.0\n";
    // With 1 + 100 = 101 open documents and 64 stored levels, a creator line read at depth 101
    // goes to the innermost stored level.
    const Parsed inner = parseText(deep);
    EXPECT_EQ(inner.depth, 101);
    EXPECT_EQ(inner.levels, UPSCommentParser::kMaxLevels);
    EXPECT_EQ(inner.innermost.application, "Photoshop");
    for (int i = 0; i < 100; ++i)
        deep += "%%EndDocument\n";
    deep += "%%Creator: InDesign 3\n";
    // The first 101 - 64 = 37 ends may lower only the depth. If they also removed levels, the
    // stored ones would run out early and the last creator line would not reach the outermost
    // level.
    const Parsed closed = parseText(deep);
    EXPECT_EQ(closed.depth, 1);
    EXPECT_EQ(closed.levels, 1u);
    EXPECT_EQ(closed.first.application, "InDesign");
}

// Names match without regard to case and come back in a fixed spelling. An unknown name leaves the
// application empty, but its version is still read. Major and minor are separate whole numbers,
// each capped at 32767, so 4.11 gives 4 and 11. The stored line keeps the space after the colon.
TEST(PSCommentParser, CreatorLines) {
    struct Case {
        const char* line;
        const char* application;
        int major, minor;
    } cases[] = {
        {" Studio Illustrator(R) 8.0", "Illustrator", 8, 0},
        {" QuarkXPress(R) 4.11", "QuarkXPress", 4, 11},
        {" indesign v5", "InDesign", 5, 0},
        {" Tool 8", "", 8, 0},
        {" Helios 99999999.70000", "Helios", 32767, 32767},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed parsed = parseText(std::string("%!PS\n%%Creator:") + c.line + "\n");
        EXPECT_EQ(parsed.first.creatorLine, c.line);
        EXPECT_EQ(parsed.first.application, c.application);
        EXPECT_EQ(parsed.first.majorVersion, c.major);
        EXPECT_EQ(parsed.first.minorVersion, c.minor);
    }
}

TEST(PSCommentParser, QuarkPagesOpenALevelPerPlacedFile) {
    // After the setup section of a QuarkXPress file, each further "%!PS" header opens an implicit
    // level and %%EOF closes it. The Photoshop creator therefore lands on the inner level and the
    // outer application stays QuarkXPress.
    const Parsed parsed =
        parseText("%!PS\n%%Creator: QuarkXPress(R) 4.11\n%%BeginSetup\n%%EndSetup\n"
                  "%!PS-Adobe-3.0 EPSF\n%%Creator: Photoshop 5\n%%EOF\n"
                  "%!PS-Adobe-3.0 EPSF\n%%EOF\n");
    EXPECT_EQ(parsed.calls, (std::vector<std::string>{"implicit:begin", "implicit:end",
                                                      "implicit:begin", "implicit:end"}));
    EXPECT_EQ(parsed.depth, 1);
    EXPECT_EQ(parsed.first.application, "QuarkXPress");
}

TEST(PSCommentParser, PlateFiles) {
    // A plate in the file: its "%!PS" line starts it, the parse ends with it.
    std::string text = "%!PS\n%%PlateFile: (Cyan) EPS #40000 1200\n";
    // Padding to 39999 bytes plus one newline puts the next header exactly at offset 40000, as the
    // plate line states.
    text.resize(39999, ' ');
    text += "\n";
    text += "%!PS-Adobe-3.0\n%%Title: in plate\n";
    // Pads up to 40000 + 1200 = 41200, the end of the plate, so the Title that follows lies
    // outside it and must not be counted.
    text.resize(41200, ' ');
    text += "\n%%Title: after\n";
    const Parsed parsed = parseText(text);
    EXPECT_EQ(parsed.limit, 41200u);
    EXPECT_EQ(std::count(parsed.calls.begin(), parsed.calls.end(), "comment:44"), 1);
    EXPECT_EQ(std::count_if(parsed.calls.begin(), parsed.calls.end(),
                            [](const std::string& c) { return c.rfind("plate@", 0) == 0; }),
              1);

    // Offsets and lengths are 64-bit; negative or overflowing ones set no limit.
    struct Case {
        const char* line;
        std::uint64_t limit;
    } cases[] = {
        {"%%PlateFile: (C) EPS #5000000000 10\n", 5000000010ull},
        {"%%PlateFile: (C) EPS #-5 10\n", UPSCommentParser::kNoLimit},
        {"%%PlateFile: (C) EPS #5 -10\n", UPSCommentParser::kNoLimit},
        {"%%PlateFile: (C) EPS #99999999999999999999 1\n", UPSCommentParser::kNoLimit},
        {"%%PlateFile: (C) EPS #9223372036854775807 1\n", UPSCommentParser::kNoLimit},
        {"%%PlateFile: (C) EPS Local c.eps\n", UPSCommentParser::kNoLimit},
    };
    // The first offset lies far beyond this short text, yet the parse returns normally and keeps
    // 5000000010 as its limit. In the 9223372036854775807 case the offset itself fits a signed
    // 64-bit number, and only adding the length 1 overflows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseText(std::string("%!PS\n") + c.line).limit, c.limit);
    }
    // A plate type other than EPS, or a Remote location, aborts the parse. The nested check below
    // reuses the DCS line, since it would throw if it were read.
    for (const char* bad : {"%%PlateFile: (C) DCS #5 10\n", "%%PlateFile: (C) EPS Remote x\n"}) {
        std::istringstream in(std::string("%!PS\n") + bad);
        Recorder parser(in);
        EXPECT_THROW(parser.parse(), std::runtime_error) << bad;
    }
    // Inside a nested document the line is not read.
    EXPECT_NO_THROW(parseText("%!PS\n%%BeginDocument: x\n%%PlateFile: (C) DCS #5 10\n"));
}

TEST(PSCommentParser, InputParserStopsAtEndComments) {
    std::istringstream in("%!PS\n%%Creator: x\n%%EndComments\n%%BoundingBox: 0 0 1 1\n");
    AInputParser parser(in);
    parser.parse();
    // The box line comes after %%EndComments, so an empty box shows that parsing stopped there.
    EXPECT_TRUE(parser.boundingBox.isEmpty());
    EXPECT_EQ(parser.firstDocumentLevel()->creatorLine, " x");
}

// These calls share one stream position, so their order matters. Only the outer parentheses are
// removed; inner pairs stay, and a backslash makes the next character literal. readToken(2)
// returns "re" and also consumes "st", which is why the next token is empty.
TEST(PSCommentParser, ReadingPrimitives) {
    std::istringstream in("  (a(b)c\\)\\\\d) rest\n");
    Recorder parser(in);
    EXPECT_EQ(parser.readParenthesized(), "a(b)c)\\d");
    EXPECT_EQ(parser.readToken(2), "re");
    EXPECT_EQ(parser.readToken(1024), "");
    EXPECT_EQ(parser.readParenthesized(), "");
    parser.skipLine();
    EXPECT_TRUE(parser.atStreamEnd());
    // Lookup is case-sensitive and returns -1 for a miss. The table's 121 entries include an empty
    // one at the end.
    EXPECT_EQ(dsc::findKeyword("%%EndComments"), 25);
    EXPECT_EQ(dsc::findKeyword("%ZVNWarning:"), 119);
    EXPECT_EQ(dsc::findKeyword("%%endcomments"), -1);
    EXPECT_EQ(dsc::keywordTable().size(), 121u);
    EXPECT_TRUE(dsc::keywordTable().back().empty());
}

} // namespace PSCommentParserTest
