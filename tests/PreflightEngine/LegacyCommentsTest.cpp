// Legacy comment blocks read back into history entries.
#include "Metadata/LegacyComments.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "log_sink_guard.h"
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using enginetest::SourcePath;

// The expected texts list the keys in byte order, capitals first, so TSVersion stands before
// problems. Comparing the whole text also catches a field that should not be there.
std::string Json(const umessage& inRecord) {
    std::ostringstream text;
    inRecord.write(text);
    return text.str();
}

std::vector<ustring> Lines(std::initializer_list<const char*> inLines) {
    return std::vector<ustring>(inLines.begin(), inLines.end());
}

// The committed field descriptions, loaded once for the user-field cases.
void LoadCommittedFields() {
    // The static runs the load on the first call and later calls reuse it, so the tests that need
    // the fields can run alone or in either order.
    static const bool loaded = [] {
        std::ostringstream log; // the start-up's file list
        // Declared after the stream it writes to, so the guard is gone before the stream is
        // destroyed.
        testsupport::LogSinkGuard quiet(&log);
        // Maps the names the loader asks for to the source tree: "md" lies in the English folder,
        // the others directly under resources.
        LoadEngineData([](const ustring& inRelative) {
            if (inRelative == "md")
                return UFileSpecCore(
                    ustring(std::string_view(SourcePath("resources/English.lproj/md"))));
            return UFileSpecCore(
                ustring(std::string_view(SourcePath("resources/" + inRelative.str()))));
        });
        return true;
    }();
    // A failed ASSERT here returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(loaded);
    ASSERT_EQ(MetadataFieldDescriptions().count("1RDt"), 1u) << "committed md descriptions missing";
}

TEST(LegacyComments, LinesAreClassifiedByTheirPrefix) {
    // Kind 0 stands for a line that is not recognised, as when a further letter follows the prefix
    // name. Runs of blanks between words give no empty pieces, nor does the tab that ends a
    // shared-data line. "Warning:" and "Warn:" share kind 6, "Note:" has 7 and a warning without a
    // level has 8.
    const std::tuple<const char*, unsigned, std::vector<std::string>> cases[] = {
        {"%MVSharedData: 1\tStor\t0QDt\tYz00\tDate\t20240207\t",
         1,
         {"%MVSharedData: 1", "Stor", "0QDt", "Yz00", "Date", "20240207"}},
        {"%%TSOperatorID: jd", 2, {"jd"}},
        {"%ZVNJOperator: kim", 3, {"kim"}},
        {"%%TSColorStyle:", 4, {""}}, // the prefix alone gives an empty text
        {"%ZVNBeginComments:  2 5.0/Win  7", 5, {"%ZVNBeginComments:", "2", "5.0/Win", "7"}},
        {"%ZVNWarning: Warning: a", 6, {"a"}},
        {"%ZVNWarning: Warn: b", 6, {"b"}},
        {"%ZVNWarning: Note: c", 7, {"c"}},
        {"%ZVNWarning: d", 8, {"d"}},
        {"%ZVNJBleed: 3  5 ", 15, {"3", "5"}},
        {"%ZVNDestinationStart", 18, {}},
        {"%ZVNJWidthx", 0, {}},
    };
    for (const auto& [line, kind, fields] : cases) {
        // 99 is no kind in the table, so the check also shows that a rejected line sets the kind
        // to 0 and does not leave it untouched.
        unsigned int got = 99;
        std::vector<ustring> pieces;
        EXPECT_EQ(ReadLegacyComments(line, got, pieces), kind != 0) << line;
        EXPECT_EQ(got, kind) << line;
        std::vector<std::string> texts;
        for (const ustring& piece : pieces)
            texts.push_back(piece.str());
        EXPECT_EQ(texts, fields) << line;
    }
}

TEST(LegacyComments, HeaderWarningsAndVersion) {
    const auto entry = ConvertLegacyComments(Lines(
        {"%ZVNBeginComments: 5 2.1", "%%TSOperatorID: jd", "%ZVNWarning: Note: fonts missing"}));
    // The version is the word after the first number. Without a date line or a publisher the entry
    // has neither a date nor destinations.
    EXPECT_EQ(Json(*entry),
              R"({"TSVersion":"2.1","problems":[{"desc":"fonts missing","sev":"note"}],)"
              R"("ticket":{"operator":"jd"}})");

    // A "%%+" line after a warning becomes a problem of its own. One leading blank is dropped and
    // trailing blanks stay. After a note such a line is ignored, so the count is first, second,
    // third and n.
    const auto continued = ConvertLegacyComments(
        Lines({"%ZVNBeginComments: 2 4.2/Mac", "%ZVNWarning: first", "%%+ second", "%%+third  ",
               "%ZVNWarning: Note: n", "%%+ not a continuation"}));
    uint64_t count = 0;
    ASSERT_TRUE(continued->value_count("problems", count));
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(continued->message_at("problems", 1).string_value("desc"), "second");
    EXPECT_EQ(continued->message_at("problems", 2).string_value("desc"), "third  ");
    EXPECT_EQ(continued->message_at("problems", 3).string_value("sev"), "note");

    // The first block has no header line, and the header of the second ends before the version.
    // Both must throw.
    for (const auto& lines :
         {Lines({"%ZVNWarning: w", "%ZVNJPublisher: ABC"}), Lines({"%ZVNBeginComments: 2"})})
        EXPECT_THROW(ConvertLegacyComments(lines), std::runtime_error);
    // A bare operator line is an empty operator, not a failed run.
    EXPECT_NO_THROW(ConvertLegacyComments(Lines({"%ZVNBeginComments: 2 5", "%%TSOperatorID:"})));
}

TEST(LegacyComments, DatesOfTheBlock) {
    const auto dated = ConvertLegacyComments(Lines(
        {"%ZVNBeginComments: 2 5", "%MVSharedData: 1\tStor\t0QDt\tYz00\tD\t20240207153000\t"}));
    // The expected value is built in local time as well, so the test holds in whatever time zone
    // it runs.
    UDateTime expected(UDateTime::kLocal);
    expected.set(2024, 2, 7, 15, 30, 0);
    EXPECT_EQ(dated->string_value("date"), expected.iso8601(true));
    const auto odd = ConvertLegacyComments(
        Lines({"%ZVNBeginComments: 2 5", "%MVSharedData: 1\tStor\t0QDt\tYz00\tD\t2024020715\t"}));
    // A stamp of 10 digits instead of 14 leaves the date present but empty. has_field is needed
    // because the text alone would not tell this from a missing date.
    EXPECT_TRUE(odd->has_field("date"));
    EXPECT_EQ(odd->string_value("date"), "");
}

TEST(LegacyComments, DestinationsAndTheirSharedData) {
    LoadCommittedFields();
    // A publisher line opens a destination and the lines after it fill that one, so the
    // publication before it is lost. Later, each "%ZVNDestinationStart" moves on to the next
    // destination, and shared data is taken if its codes fit that destination: the name sent for
    // SPORT does not replace Daily Times.
    const auto entry = ConvertLegacyComments(Lines({
        "%ZVNBeginComments: 2 5.2.0/Win 7",
        "%%TSColorStyle: Process",
        "%ZVNJPublication: ignored before any publisher",
        "%ZVNJPublisher: ABC",
        "%ZVNJPublication: DT1",
        "%ZVNJSection: NEWS",
        "%ZVNJWidth: 595.276pt",
        "%ZVNJDepth: x",
        "%ZVNJBleed: 3 5",
        "%ZVNJColumns: 4",
        "%ZVNJPublisher: XYZ",
        "%ZVNJBleed: 3",
        "%MVSharedData: 1\tStor\t0CkS\tPZ00\tCheck\tsettings.tsprofile\t",
        "%ZVNDestinationStart",
        "%MVSharedData: 1\tStor\t1PNm\tPZ00\tPublication name\tDaily Times\tABC:DT1:NEWS",
        "%MVSharedData: 1\tStor\tCNam\tPZ00\tCountry name\tNorway\tABC:DT1:NEWS",
        "%MVSharedData: 1\tStor\tCCod\tmZ00\tCountry code\tNO\tABC:DT1:NEWS",
        "%MVSharedData: 1\tStor\t1RDt\tYM00\tRepeat\t7-Feb-2024,2024-03-01\tABC:DT1:NEWS",
        "%MVSharedData: 1\tStor\t1PNm\tPZ00\tPublication name\tWrong\tABC:DT1:SPORT",
        "%ZVNDestinationStart",
        "%MVSharedData: 1\tStor\tCNam\tPZ00\tCountry name\tDenmark\tXYZ::",
        "%MVSharedData: 1\tStor\tCCod\tmZ00\tCountry code\tDK\tXYZ::",
        "%MVSharedData: 1\tStor\tNoSuchId\tPZ00\tUnknown\tvalue\tXYZ::",
    }));
    const umessage ticket = entry->get_message("ticket");
    EXPECT_EQ(ticket.string_value("local"), "settings.tsprofile");
    uint64_t count = 0;
    ASSERT_TRUE(ticket.value_count("destinations", count));
    ASSERT_EQ(count, 2u);
    // A copy is taken so that the identifier can be checked for its length and then removed; its
    // text is not part of the expected record.
    umessage first = ticket.message_at("destinations", 0);
    EXPECT_EQ(first.string_value("identifier").size(), 36u);
    first.erase("identifier");
    // "595.276pt" keeps its number and "x" gives 0. Two bleed values are repeated to make four: 3
    // 5 becomes 3,5,3,5. The title comes from the field description, not from the line's "Repeat",
    // and both date forms end as ISO dates. The country is code first, although its name came
    // first.
    EXPECT_EQ(Json(first),
              R"({"bleed":[3.0,5.0,3.0,5.0],"columns":4,"country":["NO","Norway"],"depth":0.0,)"
              R"("publication":["DT1","Daily Times"],"publisher":["ABC"],"section":["NEWS"],)"
              R"("style":"process","userFields":{"1RDt":{"format":"\\DATE*","psformat":"YM00",)"
              R"("title":"Repeat Dates","value":"2024-02-07,2024-03-01"}},"width":595.276})");
    umessage second = ticket.message_at("destinations", 1);
    second.erase("identifier");
    // A single bleed value is not enough, so there is no bleed here. The unknown field is dropped,
    // and the style given before the publishers reaches this destination too. The codes "XYZ::"
    // match empty publication and section.
    EXPECT_EQ(Json(second),
              R"({"country":["DK","Denmark"],"publisher":["XYZ"],"style":"process"})");
}

TEST(LegacyComments, PrinterMarksAndDestinationLookUp) {
    // Start values that no line contains show that a block without printer marks leaves both
    // arguments as they were.
    double size = 7, offset = 8;
    ReadLegacyPrinterMarks(Lines({"%ZVNBeginComments: 2 5", "%ZVNWarning: x"}), size, offset);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(offset, 8);
    // A later size replaces an earlier one, 14 over 12.5, until the offset has been read as well.
    // The 99 comes after both are known and is not taken.
    ReadLegacyPrinterMarks(Lines({"%MVSharedData: 1\tStor\tPMsz\tFp06\tS\t12.5\t",
                                  "%MVSharedData: 1\tStor\tPMsz\tFp06\tS\t14\t",
                                  "%MVSharedData: 1\tStor\tPMof\tFp06\tO\t3\t",
                                  "%MVSharedData: 1\tStor\tPMsz\tFp06\tS\t99\t"}),
                           size, offset);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(offset, 3);

    std::vector<std::shared_ptr<umessage>> destinations;
    for (const char* code : {"A", "B", "C"})
        destinations.push_back(std::make_shared<umessage>(
            enginetest::Record(std::string(R"({"publisher":[")") + code +
                               R"("],"publication":["P"],"section":["S"]})")));
    // The index picks the destination and the codes must then confirm it. A text with two of the
    // three codes fails, and so does an index outside 0 to 2.
    EXPECT_EQ(FindLegacyDestination(destinations, 1, "B:P:S"), destinations[1]);
    EXPECT_EQ(FindLegacyDestination(destinations, 1, "B:P"), nullptr);
    EXPECT_EQ(FindLegacyDestination(destinations, 0, "B:P:S"), nullptr); // only the index
    EXPECT_EQ(FindLegacyDestination(destinations, 3, "B:P:S"), nullptr);
    EXPECT_EQ(FindLegacyDestination(destinations, -1, "B:P:S"), nullptr);
}

TEST(LegacyComments, UserFieldsNeedADescriptionAndAValue) {
    LoadCommittedFields();
    umessage destination;
    SetLegacyUserField(destination, "NoSuchId", "x");
    SetLegacyUserField(destination, "RnDt", "not a date");
    // The record must be wholly empty: a rejected field may not leave an empty userFields behind.
    EXPECT_TRUE(destination.empty());
    SetLegacyUserField(destination, "ACNm", "Acme");
    // Setting the same field again replaces its value.
    SetLegacyUserField(destination, "ACNm", "Acme Ltd");
    SetLegacyUserField(destination, "RnDt", "7-Feb-2024");
    const umessage fields = destination.get_message("userFields");
    EXPECT_EQ(fields.get_message("ACNm").string_value("value"), "Acme Ltd");
    EXPECT_EQ(fields.get_message("ACNm").string_value("title"), "Advertiser");
    EXPECT_EQ(fields.get_message("RnDt").string_value("value"), "2024-02-07");
}

} // namespace
