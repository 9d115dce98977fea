// The legacy comment block of an output, and its way back through the
// information dictionary and the reader.
#include "EngineTestSupport.h"
#include "Metadata/LegacyCommentBlock.h"
#include "Metadata/LegacyComments.h"

#include <gtest/gtest.h>

namespace {

using enginetest::Record;

// The operator's tab has to come out as a space, because tabs separate the fields of the
// shared-data lines. The first destination gives a width and the second a column count, so both
// forms of the booked width are covered. Bleed 3,1,2,4 is written as 3 4 2 1, the second and
// fourth values changing places.
const char kTicket[] = R"({"operator":"Kim\tLee","local":"ads.tsprofile","destinations":[
    {"publisher":["ABC","Example Press"],"publication":["DT1","Daily Times"],
     "section":["NEWS","News"],"country":["NO","Norway"],"width":595.276,"depth":841.89,
     "bleed":[3,1,2,4],"style":"hifi","namedSize":"Full page",
     "userFields":{"1RDt":{"format":"\\DATE*","psformat":"YM00","title":"Repeat Dates",
                           "value":"2024-01-31,2024-02-07"},
                   "RnDt":{"format":"\\DATE","psformat":"yZ00","title":"Publication Date",
                           "value":"not a date"},
                   "ACNm":{"format":".*","psformat":"nZ00","title":"Advertiser","value":"Acme"},
                   "RDts":{"value":"skipped"}}},
    {"publisher":["XYZ"],"publication":["P2"],"section":["S2"],"columns":3}]})";

// The input holds pointers to both records, so they must live until the block is built. The lines
// are copied into plain strings that refer to neither record.
std::vector<std::string> Block(const umessage& inTicket, const umessage& inReport) {
    LegacyBlockInput input;
    input.appVersion = "1.0.0.0";
    input.dbVersion = "7";
    input.ticket = &inTicket;
    input.runTime = UDateTime(UDateTime::kLocal);
    // A fixed local time makes the date line predictable: 2024-02-07 09:05:03 becomes
    // 20240207090503.
    input.runTime.set(2024, 2, 7, 9, 5, 3);
    input.firstPageTrim = Rect2D(0, 0, 595.276, 841.89);
    input.printerMarksSize = 12.5;
    input.printerMarksOffset = 3;
    input.checkReport = &inReport;
    // True means the problem is left out. A problem without a page compares unequal to "2" and is
    // written.
    input.skipProblem = [](const umessage& p) { return p.string_value("page") == "2"; };
    std::vector<std::string> lines;
    for (const ustring& line : BuildLegacyCommentBlock(input))
        lines.push_back(line.str());
    return lines;
}

// Whole lines are compared, so a trailing tab in an expected line matters.
bool Has(const std::vector<std::string>& inLines, const std::string& inLine) {
    return std::find(inLines.begin(), inLines.end(), inLine) != inLines.end();
}

TEST(LegacyBlock, LinesOfATicketWithTwoDestinations) {
    // With its full stop a sentence is 100 characters long, so the description can be split after
    // a stop. The blank that follows the stop belongs to neither piece.
    const std::string sentence(99, 'x');
    // Three cases in one report: a long text to be split, a fault on the page that the filter
    // drops, and a description built from a template, where p0 replaces %0 to give "3 fonts".
    const umessage report = Record(R"({"problems":[{"sev":"warn","desc":")" + sentence + ". " +
                                   sentence + ". " + sentence +
                                   R"("},{"sev":"fault","desc":"other page","page":"2"},)"
                                   R"({"sev":"note","desc":{"t":"%0 fonts","p0":"3"}}]})");
    const std::vector<std::string> lines = Block(Record(kTicket), report);
    // Stops the test here if the block is too short, before the fixed indices below are used.
    ASSERT_GE(lines.size(), 40u);
    EXPECT_EQ(lines[0], "%ZVNBeginComments: 2 1.0.0.0/Linux 7");
    EXPECT_EQ(lines[2], "%ZVNJStyle: 5:HiFi");
    EXPECT_EQ(lines[3], "%ZVNJOperator: Kim Lee");
    EXPECT_EQ(lines.back(), "%ZVNEndComments:");
    // The last field of a destination's shared data joins its publisher, publication and section
    // codes, as in ABC:DT1:NEWS. The width of 595.276 pt is written in millimetres: 595.276 / 72 *
    // 25.4 = 210.00.
    for (const char* expected : {
             "%ZVNJBleed: 3 4 2 1",
             "%ZVNJWidth: 595.276",
             "%ZVNNamedSize: Full page",
             "%ZVNJColumns: 3",
             "%%TSColorStyle: HiFi",
             "%%TSOperatorID: Kim Lee",
             "%MVSharedData: 1\tStor\t0QDt\tYz00\tTessarined Date\t20240207090503\t",
             "%MVSharedData: 1\tStor\tTrim\tPZ00\tTrim box\t0,0,595.276,841.89\t",
             "%MVSharedData: 1\tStor\tPMsz\tFp06\tPrinter marks size\t12.5\t",
             "%MVSharedData: 1\tStor\t1PNm\tPZ00\tPublication name\tDaily Times\tABC:DT1:NEWS",
             "%MVSharedData: 1\tStor\tColm\tpZ00\tBooked width\t210.00mm\tABC:DT1:NEWS",
             "%MVSharedData: 1\tStor\tColm\tpZ00\tBooked width\t3 Columns\tXYZ:P2:S2",
             "%MVSharedData: 1\tStor\t1RDt\tYM00\tRepeat "
             "Dates\t31-Jan-2024,7-Feb-2024\tABC:DT1:NEWS",
             "%MVSharedData: 1\tStor\tRDts\tCP00\tMultiple Rundates\t1\tABC:DT1:NEWS",
             "%MVSharedData: 1\tStor\tACNm\tnZ00\tAdvertiser\tAcme\tABC:DT1:NEWS",
             "%MVSharedData: 1\tStor\t1Trm\tPZ00\tTrim box "
             "destination\t0,0,595.276,841.89\tABC:DT1:NEWS",
             "%ZVNWarning: Note: 3 fonts",
         })
        EXPECT_TRUE(Has(lines, expected)) << expected;
    // The unparsable date is not written, no bleed box was given, and the
    // problem of another page stays out.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Publication Date"), std::string::npos) << line;
        EXPECT_EQ(line.find("Bleed box"), std::string::npos) << line;
        EXPECT_EQ(line.find("other page"), std::string::npos) << line;
    }
    // The 300-byte description gives three lines, the first two ending with ".".
    std::vector<std::string> warnings;
    // rfind with position 0 tests for the prefix at the start of the line. The prefix is 22
    // characters long, so substr(22) leaves the bare text.
    for (const std::string& line : lines)
        if (line.rfind("%ZVNWarning: Warning: ", 0) == 0)
            warnings.push_back(line.substr(22));
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], sentence + ".");
    EXPECT_EQ(warnings[2], sentence);
}

TEST(LegacyBlock, DateFormsAndStyleLabels) {
    EXPECT_EQ(FormatLegacyDate("2024-02-07"), "7-Feb-2024");
    EXPECT_EQ(FormatLegacyDate("7 Feb"), "");
    // An unreadable date leaves its place empty between the commas, so the later dates keep their
    // positions.
    EXPECT_EQ(FormatLegacyDateList("2024-01-31,nope,2024-12-01"), "31-Jan-2024,,1-Dec-2024");
    // An empty style and a ticket without destinations both fall back to Process. With false as
    // the second argument the label carries its number.
    const std::pair<const char*, const char*> styles[] = {
        {R"({"destinations":[{"style":"mono"}]})", "1:Mono/B&W"},
        {R"({"destinations":[{"style":""}]})", "3:Process"},
        {R"({"destinations":[{"style":"spot_as_process"}]})", "4:Spot as Process"},
        {R"({})", "3:Process"},
    };
    for (const auto& [ticket, label] : styles) {
        const umessage record = Record(ticket);
        EXPECT_EQ(ColourStyleLabel(&record, false), label) << ticket;
    }
}

// Writes the block and reads it back. The tab in the operator is the visible loss: it returns as a
// space.
TEST(LegacyBlock, AWrittenBlockReadsBackAsItsTicket) {
    const umessage ticket = Record(kTicket);
    std::vector<ustring> lines;
    for (const std::string& line : Block(ticket, umessage()))
        lines.emplace_back(std::string_view(line));
    const std::shared_ptr<umessage> entry = ConvertLegacyComments(lines);
    // The version is the third word of the header line; the database version 7 after it is not
    // part of it.
    EXPECT_EQ(entry->string_value("TSVersion"), "1.0.0.0/Linux");
    const umessage read = entry->get_message("ticket");
    EXPECT_EQ(read.string_value("operator"), "Kim Lee");
    EXPECT_EQ(read.string_value("local"), "ads.tsprofile");
    uint64_t count = 0;
    ASSERT_TRUE(read.value_count("destinations", count));
    ASSERT_EQ(count, 2u);
    const umessage first = read.message_at("destinations", 0);
    // Index 0 holds the code and index 1 the name. The names travel in shared-data lines, so these
    // checks fail if the reader can't match ABC:DT1:NEWS to the first destination.
    EXPECT_EQ(first.string_or("publisher", 1, ""), "Example Press");
    EXPECT_EQ(first.string_or("publication", 1, ""), "Daily Times");
    EXPECT_EQ(first.string_or("country", 1, ""), "Norway");
    EXPECT_EQ(first.double_value("width"), 595.276);
    EXPECT_EQ(first.string_value("namedSize"), "Full page");
    EXPECT_EQ(first.string_value("style"), "hifi");
    EXPECT_EQ(read.message_at("destinations", 1).int_value("columns"), 3);
    double size = 0, offset = 0;
    // The printer marks are read from the lines themselves, not from the converted entry. The
    // expected 12.5 and 3 are the values set in Block.
    ReadLegacyPrinterMarks(lines, size, offset);
    EXPECT_EQ(size, 12.5);
    EXPECT_EQ(offset, 3);
}

} // namespace
