// Ticket files: every generated job bag and AdsML/GWG ticket reads to the
// record its generator worked out, written tickets read back equal, and the
// readers fall through from one format to the next.
#include "ticketHandling/GWGAdTicketParser.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketParserBase.h"
#include "ticketHandling/UserFields.h"

#include "run_program.h"
#include "ticket_test_support.h"

#include "../support/pipe_watchdog.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

using namespace tickettest;
namespace fs = std::filesystem;

namespace {

// The destinations' identifiers are new UUIDs on every read.
umessage withoutIdentifiers(umessage ticket) {
    uint64_t count = 0;
    ticket.value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        // The pointer reaches the destination inside the ticket, so the erase takes effect there;
        // a message taken by value would leave the ticket as it was.
        if (ticket.get_message_ptr("destinations", i, destination))
            destination->erase("identifier");
    }
    return ticket;
}

// Gives the reader's verdict unchanged and takes JSON, XML or the binary form alike, since the
// reader sees just a stream of bytes.
bool readText(const std::string& text, WTicketT& ticket) {
    std::istringstream input(text);
    return readTicketFile(input, ticket, true);
}

// For texts that must be accepted. It uses EXPECT because ASSERT cannot be used in a function that
// returns a value; after a failure the test goes on with whatever the reader left in the ticket.
WTicketT readOk(const std::string& text) {
    WTicketT ticket;
    EXPECT_TRUE(readText(text, ticket)) << text;
    return ticket;
}

// GoogleTest builds a new fixture for each test, so the generator runs once per test into a folder
// of its own and no test sees files changed by another.
class GeneratedTickets : public ::testing::Test {
  protected:
    void SetUp() override {
        mOut = mData.path() + "/generated";
        auto run = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, std::string(TS_TEST_DATA_DIR) + "/tickets/make_tickets.py",
             mOut});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a missing
        // or partial set of files.
        ASSERT_TRUE(run.started && run.exitCode == 0) << run.output;
    }
    // Lists the generated inputs with one extension. Names such as a.expected.json are left out,
    // because they hold the answers. The list is sorted as a directory is walked in no fixed
    // order, and failures should come in the same order on each run.
    std::vector<fs::path> files(const std::string& extension) const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(mOut))
            if (entry.path().extension() == extension &&
                entry.path().stem().extension() != ".expected")
                out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    DataFolder mData;
    std::string mOut;
};

TEST_F(GeneratedTickets, XmlIsWellFormedAndReadsToTheExpectedRecord) {
    const auto xml = files(".xml");
    // Guards against a generator that writes too few files, which would let the loops below pass
    // with little or nothing tested.
    ASSERT_GE(xml.size(), 15u);
    std::vector<std::string> argv{"xmllint", "--noout"};
    for (const auto& path : xml)
        argv.push_back(path.string());
    // One run checks all the files together; the lint output names the file at fault.
    auto lint = pdfroundtrip::RunProgram(argv);
    // A program that could not be started is told apart from one that found an error, so a missing
    // tool is not mistaken for bad XML.
    ASSERT_TRUE(lint.started) << "xmllint is not installed (scripts/setup)";
    EXPECT_EQ(lint.exitCode, 0) << lint.output;

    for (const auto& path : xml) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream input(path, std::ios::binary);
        WTicketT ticket;
        ASSERT_TRUE(readTicketFile(input, ticket, true));
        umessage expected;
        fs::path expectedPath = path;
        // Turns a.xml into a.expected.json, the answer that the generator wrote beside it.
        expectedPath.replace_extension(".expected.json");
        ASSERT_TRUE(expected.read_file(UFileSpecCore(ustring(expectedPath.string()))));
        // The identifiers differ on every read, so they are taken out of the ticket that was read;
        // the expected record is compared as it stands.
        EXPECT_EQ(toJson(withoutIdentifiers(*ticket)), toJson(expected));
    }
}

TEST_F(GeneratedTickets, WrittenTicketsReadBackAndJqAccepts) {
    for (const auto& path : files(".xml")) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream input(path, std::ios::binary);
        WTicketT ticket;
        ASSERT_TRUE(readTicketFile(input, ticket, true));
        std::shared_ptr<umessage> first;
        ASSERT_TRUE(ticket->get_message_ptr("destinations", 0, first));
        // The two keys added here are transient, one on a destination and one on the ticket
        // itself. They are put in so that the comparison at the end shows the writer leaving them
        // out at both levels.
        first->append<bool>("exported", umessage_details::type_bool, true);
        ticket->append<int>("bookingMatched", umessage_details::type_int, 1);

        const std::string written = mData.path() + "/written.tsticket";
        {
            // The inner scope closes the file before jq and the reader open it; otherwise its last
            // bytes could still be in the buffer.
            std::ofstream output(written, std::ios::binary);
            ASSERT_TRUE(writeTicketFile(output, ticket));
        }
        // jq serves as an independent JSON parser: just its exit code counts, so its output is
        // thrown away.
        auto jq = pdfroundtrip::RunProgram({"jq", "-c", ".", written},
                                           {std::nullopt, /*discardStandardOutput=*/true});
        ASSERT_TRUE(jq.started) << "jq is not installed (scripts/setup)";
        EXPECT_EQ(jq.exitCode, 0) << jq.output;

        std::ifstream back(written, std::ios::binary);
        WTicketT reread;
        ASSERT_TRUE(readTicketFile(back, reread, true));
        // The ticket in memory may still hold the transient keys, so a copy is stripped before it
        // is compared. Without this step the reread ticket would look as if it had lost data.
        umessage original = *ticket;
        stripTransientTicketKeys(original);
        EXPECT_EQ(*reread, original);
    }
}

TEST(TicketSchemaFiles, GeneratedTextFilesBuildTheExpectedSchema) {
    DataFolder data;
    auto run = pdfroundtrip::RunProgram({pdfroundtrip::kPython3,
                                         std::string(TS_TEST_DATA_DIR) + "/tickets/make_tickets.py",
                                         data.path()});
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.output;
    const std::string schemaDir = data.path() + "/schema";
    // The ready-made schema is moved out of the way first, so that the schema has to be built from
    // the text files. It comes back further down for the second half.
    fs::rename(schemaDir + "/TSFields.mdschema", data.path() + "/ready.mdschema");
    TSPreferences::instance().setApplicationDataFolder(ustring(schemaDir));
    // The user schema is cached, so the reset must follow each change to the folder; otherwise the
    // call below could answer from an earlier state.
    resetUserSchemaCache("DatabaseSpec");
    umessage expected;
    ASSERT_TRUE(
        expected.read_file(UFileSpecCore(ustring(schemaDir + "/expected_user_schema.json"))));
    std::vector<UserFieldEntry> entries;
    // Must exist before the schema is built, since the message about the refused field is logged
    // during that call.
    LogCapture log;
    EXPECT_EQ(toJson(*MetadataHandling::UserSchema(entries)), toJson(expected));
    // A field that cannot be added is logged and left out, and the rest of the schema is still
    // built.
    EXPECT_TRUE(log.contains("cannot add Qbad"));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].values.size(), 2u); // "Acme" and "acme" collate equal

    fs::rename(data.path() + "/ready.mdschema", schemaDir + "/TSFields.mdschema");
    resetUserSchemaCache("DatabaseSpec");
    // With the ready-made file back in place, it is used instead of the text files, as its name
    // shows.
    EXPECT_EQ(MetadataHandling::UserSchema(entries)->what(), "ready");
    // The vector still held the five entries of the first call, so the call has to clear it and
    // not just add nothing.
    EXPECT_TRUE(entries.empty());
}

// Opens both the job bag and its first entry, so each text that starts with it must close both.
const char* kJobBagHead = "<jobbag><jobentry>";

TEST(TicketReaders, JobBagCases) {
    DataFolder data;
    // The ticket starts with a known style, so the check after the first refused read shows that a
    // failure leaves the caller's ticket alone.
    WTicketT untouched(std::make_shared<umessage>(fromJson(R"({"style":"keep"})")));
    // A publication code without a publisher code is not enough for a job bag.
    EXPECT_FALSE(readText("<jobbag><jobentry><publication_code>P</publication_code>"
                          "</jobentry></jobbag>",
                          untouched));
    EXPECT_EQ(untouched->string_value("style"), "keep");
    // Both codes are present here, but trim_width stands directly in the job entry and not inside
    // page_setup, and the read fails.
    EXPECT_FALSE(readText("<jobbag><jobentry><publication_code>P</publication_code>"
                          "<publisher_code>Q</publisher_code>"
                          "<trim_width>5</trim_width></jobentry></jobbag>",
                          untouched));

    // Each job entry becomes one destination, in the order of the file.
    WTicketT two =
        readOk(std::string(kJobBagHead) +
               "<publication_code>P1</publication_code><publisher_code>Q</publisher_code>"
               "<style>7</style><number_of_columns>0</number_of_columns></jobentry>"
               "<jobentry><publication_code>P2</publication_code>"
               "<publisher_code>Q</publisher_code></jobentry></jobbag>");
    uint64_t count = 0;
    two->value_count("destinations", count);
    ASSERT_EQ(count, 2u);
    const umessage first = two->message_at("destinations", 0);
    EXPECT_EQ(first.string_value("publication"), "P1");
    // The style of 7 and the column count of 0 do not make the read fail, but neither leaves a
    // field on the destination.
    EXPECT_FALSE(first.has_field("style"));
    EXPECT_FALSE(first.has_field("columns"));
    EXPECT_EQ(two->message_at("destinations", 1).string_value("publication"), "P2");
}

// Lengths that are not finite numbers count as not given: otherwise "inf"
// or "nan" would be written and the ticket would never read back.
TEST(TicketReaders, NonFiniteLengthsAreNotGiven) {
    DataFolder data;
    // Three of the four lengths are not finite: "nan", "-inf", and 1e999, which is too large for a
    // double. The fourth is a plain 2, to show that one bad length does not discard its neighbour.
    WTicketT jobBag =
        readOk(std::string(kJobBagHead) +
               "<publication_code>P</publication_code><publisher_code>Q</publisher_code>"
               "<page_setup><trim_width>nan</trim_width><trim_depth>1e999</trim_depth>"
               "<bleed_width>-inf</bleed_width><bleed_depth>2</bleed_depth>"
               "</page_setup></jobentry></jobbag>");
    const umessage destination = jobBag->message_at("destinations", 0);
    // A width that was never stored reads as 0.
    EXPECT_EQ(destination.double_value("width"), 0.0);
    EXPECT_EQ(destination.double_value("depth"), 0.0);
    // The depth of the bleed is kept at index 1 even though the width before it was dropped. The
    // default of -1 would show if nothing were stored there.
    EXPECT_EQ(destination.double_or("bleed", 1, -1), 2.0);
    std::stringstream file;
    ASSERT_TRUE(writeTicketFile(file, jobBag));
    EXPECT_EQ(file.str().find("inf"), std::string::npos) << file.str();
    EXPECT_EQ(file.str().find("nan"), std::string::npos) << file.str();
    WTicketT back;
    // The same stream is read again from its start, as the searches above worked on a copy of its
    // text.
    EXPECT_TRUE(readTicketFile(file, back, true));
}

// The own record: a number without a JSON text, read from the JSON or the
// binary form, makes the ticket ill formed; the writer never writes one, not
// even where the rules do not look (the profile).
TEST(TicketReaders, NonFiniteNumbersInTheOwnRecord) {
    DataFolder data;
    LogCapture quiet;
    // 1e999 is beyond the largest double, about 1.8e308. The second text hides it in the last of
    // four list elements, so checking just the first element would not be enough.
    for (const char* json : {R"({"destinations":[{"width":1e999}]})",
                             R"({"destinations":[{"typeIndent":[0,0,0,-1e999]}]})"}) {
        WTicketT read;
        EXPECT_FALSE(readText(json, read)) << json;
    }
    // JSON has no way to write NaN, so the value is appended to the record directly and reaches
    // the reader through the binary form.
    umessage nan = fromJson(R"({"destinations":[{"identifier":"a"}]})");
    std::shared_ptr<umessage> destination;
    ASSERT_TRUE(nan.get_message_ptr("destinations", 0, destination));
    destination->append<double>("depth", umessage_details::type_double,
                                std::numeric_limits<double>::quiet_NaN());
    std::ostringstream binary;
    nan.write_binary(binary);
    WTicketT fromBinary;
    EXPECT_FALSE(readText(binary.str(), fromBinary));

    WTicketT inProfile(std::make_shared<umessage>(
        fromJson(R"({"mvs":{"what":"p","limit":1e999},"destinations":[{"identifier":"a"}]})")));
    // The ticket rules accept this record although its profile holds an infinite limit, so the
    // refusal below must come from the writer's own check on numbers.
    ASSERT_TRUE(inProfile.isWellFormed());
    std::ostringstream written;
    EXPECT_FALSE(writeTicketFile(written, inProfile));
    // The check has to come before any output: a refused ticket leaves the stream empty, not half
    // written.
    EXPECT_EQ(written.str(), "");
}

// Wraps the body in a root that declares the prefixes a, g and t, so the cases can use them
// freely. The default profile is one that the reader accepts.
std::string adTicket(const std::string& body, const std::string& profile = "GWG_v1.1_AD") {
    return std::string("<a:AdTicket xmlns:a=\"") + TicketNamespaces::kAdsML + "\" xmlns:g=\"" +
           TicketNamespaces::kGWG + "\" xmlns:t=\"" + TicketNamespaces::kMaker + "\"><a:Profile>" +
           profile + "</a:Profile>" + body + "</a:AdTicket>";
}

TEST(TicketReaders, AdTicketCases) {
    DataFolder data;
    WTicketT ticket = readOk(adTicket("<a:Publication>ABC - Morning Star</a:Publication>"));
    umessage destination = ticket->message_at("destinations", 0);
    // The text is split at " - ": the code goes to index 0 and the name to index 1 of the same
    // field.
    EXPECT_EQ(destination.string_or("publication", 0, ""), "ABC");
    EXPECT_EQ(destination.string_or("publication", 1, ""), "Morning Star");

    WTicketT other;
    // Another profile name makes this no ticket for the reader, and the caller's ticket stays
    // null.
    EXPECT_FALSE(readText(adTicket("<a:Publication>ABC</a:Publication>", "Other"), other));
    EXPECT_TRUE(other.isNull());

    // Each row is one field element and what should be stored for it. With yZ00, 17-May-2024 is
    // kept as 2024-05-17, while 17.05.2024 is not understood and leaves no field. An unknown first
    // letter in psformat or an empty title also leaves none. In the last two rows the prefixed
    // pscode holds whichever stands first, since an attribute without a prefix has no namespace
    // and its empty URI sorts lowest.
    struct Field {
        const char* element;
        const char* value; // "" when nothing is stored
        bool required;
    } fields[] = {
        // The repair rebuilds date fields without "required".
        {"<t:F pscode=\"XDat\" psformat=\"yZ00\" pstitle=\"D\">17-May-2024</t:F>", "2024-05-17",
         false},
        {"<t:F pscode=\"XDat\" psformat=\"nZ00\" pstitle=\"D\">x</t:F>", "x", true},
        {"<t:F pscode=\"XDat\" psformat=\"yZ00\" pstitle=\"D\">17.05.2024</t:F>", "", false},
        {"<t:F pscode=\"XDat\" psformat=\"QZ00\" pstitle=\"D\">x</t:F>", "", false},
        {"<t:F pscode=\"XDat\" psformat=\"SZ00\" pstitle=\"\">x</t:F>", "", false},
        {"<t:F pscode=\"XDat\" psformat=\"SZ00\" pstitle=\"D\">x</t:F>", "x", false},
        // A name in several namespaces: the greatest namespace URI holds.
        {"<t:F pscode=\"Wrng\" t:pscode=\"XDat\" psformat=\"SZ00\" pstitle=\"D\">x</t:F>", "x",
         false},
        {"<t:F t:pscode=\"Wrng\" pscode=\"XDat\" psformat=\"SZ00\" pstitle=\"D\">x</t:F>", "",
         false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.element);
        WTicketT read =
            readOk(adTicket(std::string("<a:Publication>P</a:Publication>") + f.element));
        auto field = findUserField(read->message_at("destinations", 0), "XDat");
        // An empty expected value means that no field may exist at all, not one with an empty
        // text, so the checks on its content are skipped.
        if (!*f.value) {
            EXPECT_FALSE(field);
            continue;
        }
        ASSERT_TRUE(field);
        EXPECT_EQ(field->string_value("value"), f.value);
        EXPECT_EQ(field->bool_at_path_or("required", false), f.required);
    }
}

// A document under a job bag's root is read once, by both XML readers side
// by side: the job bag wins when it is one, else the ad ticket's verdict
// holds, also when the job-bag reader stopped half-way.
TEST(TicketReaders, JobBagRootGoesToBothReadersInOnePass) {
    DataFolder data;
    // There is no ad ticket root around these elements, so each must declare the namespace itself.
    const std::string adsml = std::string("<a:Profile xmlns:a=\"") + TicketNamespaces::kAdsML +
                              "\">GWG_v1.1_AD</a:Profile><a:Publication xmlns:a=\"" +
                              TicketNamespaces::kAdsML + "\">AD</a:Publication>";
    const std::string jobEntry =
        "<jobentry><publication_code>JB</publication_code><publisher_code>Q</publisher_code>"
        "</jobentry>";
    // With both kinds of content complete, the job bag wins and gives "JB". A trim_width outside a
    // job entry stops the job-bag reader, yet the ad ticket after it is still read and gives "AD".
    // A root that is never closed gives no ticket, although all the ad ticket's elements were
    // there.
    struct Case {
        const char* name;
        std::string xml;
        TicketFormat format;
        const char* publication;
    } cases[] = {
        {"job bag", "<jobbag>" + jobEntry + adsml + "</jobbag>", TicketFormat::jobBag, "JB"},
        {"no job entry", "<jobbag>" + adsml + "</jobbag>", TicketFormat::adTicket, "AD"},
        {"job bag stops", "<jobbag><trim_width>1</trim_width>" + adsml + "</jobbag>",
         TicketFormat::adTicket, "AD"},
        {"neither", "<jobbag><x/></jobbag>", TicketFormat::none, ""},
        {"not XML", "<jobbag>" + adsml, TicketFormat::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream input(c.xml);
        umessage ticket;
        ASSERT_EQ(readTicketStream(input, ticket), c.format);
        // When neither reader accepts the document, nothing they gathered on the way may show up
        // in the caller's record.
        if (*c.publication)
            EXPECT_EQ(ticket.message_at("destinations", 0).string_value("publication"),
                      c.publication);
        else
            EXPECT_TRUE(ticket.empty());
    }
}

TEST(TicketReaders, AdTicketInsertionsStartFromTheMainDestination) {
    DataFolder data;
    // The main destination has depth 10 and a buyer. An insertion starts with these values and
    // replaces just what it names itself.
    const std::string main = "<a:Publication>M</a:Publication><a:PrintHeightValue>10"
                             "</a:PrintHeightValue><a:BuyerName>Buyer</a:BuyerName>";
    // The second argument is placed behind the list of insertions, to test elements of the main ad
    // that arrive late.
    auto withInsertions = [&](const std::string& items, const std::string& after = "") {
        return adTicket(main + "<g:AdditionalInsertions><r:Seq xmlns:r=\"" +
                        TicketNamespaces::kRDF + "\">" + items +
                        "</r:Seq></g:AdditionalInsertions>" + after);
    };
    const std::string late = "<a:PrintHeightValue>20</a:PrintHeightValue>";
    // An insertion equal to the main destination adds none. In "size only, then empty" the first
    // item gives M with depth 20, and the empty one starts again from the main depth of 10, so it
    // adds nothing. An element after the list does not change the destinations already made: a
    // late depth of 20 gives a third one, M with 20, and a late colour gives a third M that still
    // has depth 10.
    struct Case {
        const char* name;
        std::string xml;
        // Per destination: publication, depth, whether the buyer is there.
        std::vector<std::tuple<std::string, double, bool>> expected;
    } cases[] = {
        {"empty insertion", withInsertions("<r:li></r:li>"), {{"M", 10, true}}},
        {"same as main",
         withInsertions("<r:li><a:Publication>M</a:Publication></r:li>"),
         {{"M", 10, true}}},
        {"two others",
         withInsertions("<r:li><a:Publication>P</a:Publication></r:li><r:li><a:Publication>Q"
                        "</a:Publication></r:li>"),
         {{"M", 10, true}, {"P", 10, true}, {"Q", 10, true}}},
        {"size only, then empty",
         withInsertions("<r:li>" + late + "</r:li><r:li></r:li>"),
         {{"M", 10, true}, {"M", 20, true}}},
        {"size after the insertions",
         withInsertions("<r:li><a:Publication>P</a:Publication></r:li>", late),
         {{"M", 10, true}, {"P", 10, true}, {"M", 20, true}}},
        {"field after the insertions",
         withInsertions("<r:li><a:Publication>P</a:Publication></r:li>", "<a:Color>BW</a:Color>"),
         {{"M", 10, true}, {"P", 10, true}, {"M", 10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WTicketT ticket = readOk(c.xml);
        uint64_t count = 0;
        ticket->value_count("destinations", count);
        // Fatal on purpose, because the loop below uses the ticket's count as an index into the
        // expected list.
        ASSERT_EQ(count, c.expected.size());
        for (uint64_t i = 0; i < count; ++i) {
            const umessage destination = ticket->message_at("destinations", i);
            const auto& [publication, depth, buyer] = c.expected[i];
            EXPECT_EQ(destination.string_or("publication", 0, "").str(), publication) << i;
            EXPECT_EQ(destination.double_or("depth", 0, 0), depth) << i;
            // The buyer's name is kept as the user field BYNm; finding it on each destination
            // shows that insertions inherit user fields as well as plain ones.
            EXPECT_EQ(static_cast<bool>(findUserField(destination, "BYNm")), buyer) << i;
        }
    }
}

TEST(TicketReaders, SplitCodeName) {
    // The split is at the first hyphen with a space on both sides, so "A-B - C - D" gives the code
    // "A-B" and the name "C - D". Text without such a separator is all code, and the name is
    // empty.
    struct Case {
        const char* text;
        const char* code;
        const char* name;
    } cases[] = {{"DN - Orvik News", "DN", "Orvik News"},
                 {"DN", "DN", ""},
                 {"A-B - C - D", "A-B", "C - D"},
                 {"two words", "two words", ""}};
    for (const Case& c : cases) {
        auto [code, name] = splitCodeName(c.text);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
    // A code of 1,048,576 letters must split just as well, so the search may not recurse once per
    // character or it could run out of stack.
    const std::string longText(1 << 20, 'x');
    EXPECT_EQ(splitCodeName(ustring(longText + " - y")).second, "y");
}

TEST(TicketReaders, OwnRecordDropsTransientKeysAndOperator) {
    DataFolder data;
    // bookingMatched is an object here and was a number in the written tickets above: the key is
    // dropped whatever its type. The single destination is given without a list and is still found
    // at index 0.
    WTicketT ticket = readOk(
        R"({"operator":"Bob","bookingMatched":{"x":1},"destinations":{"identifier":"D","exported":true}})");
    EXPECT_FALSE(ticket->has_field("operator"));
    EXPECT_FALSE(ticket->has_field("bookingMatched"));
    EXPECT_FALSE(ticket->message_at("destinations", 0).has_field("exported"));

    // The cleaned ticket is written in the binary form, and the same read function must recognise
    // it and give an equal record.
    std::ostringstream binary;
    ticket->write_binary(binary);
    WTicketT fromBinary = readOk(binary.str());
    EXPECT_EQ(*fromBinary, *ticket);

    std::ostringstream empty;
    // An empty record is not worth a file: the writer refuses it and leaves the stream untouched.
    EXPECT_FALSE(writeTicketFile(empty, WTicketT(std::make_shared<umessage>())));
    EXPECT_EQ(empty.str(), "");
    std::ostringstream illFormed;
    // The key "colour" makes the record ill formed. The writer checks this before any output, so
    // the stream stays empty here too.
    EXPECT_FALSE(writeTicketFile(
        illFormed, WTicketT(std::make_shared<umessage>(fromJson(R"({"colour":"red"})")))));
    EXPECT_EQ(illFormed.str(), "");
}

TEST(TicketReaders, MalformedFieldsFilePassesOut) {
    DataFolder data;
    // The quote is never closed, so the fields file cannot be parsed.
    data.write("TSFields.txt", "BkNo (\"open\n");
    WTicketT ticket;
    // A broken fields file is reported by an exception and not by a false result, so callers that
    // test just the return value must also be ready for it.
    EXPECT_THROW(readText(R"({"style":"spot"})", ticket), std::runtime_error);
}

} // namespace

// A ticket file is opened once and read only when what was opened is a
// regular file of at most 16 MiB: what is checked is what is read.
TEST(TicketFileAt, ReadsOnlyARegularFileWithinTheBound) {
    DataFolder data;
    const std::string record = R"({"destinations":{"identifier":"D"}})";
    data.write("good.tsticket", record);
    data.write("notes.xml", "<nothing/>");
    // The record has 35 bytes and is padded with spaces to 16,777,217, one byte past the bound. It
    // would still parse, so just its size can be the reason for the refusal.
    data.write("huge.tsticket", record + std::string((16u << 20) + 1 - record.size(), ' '));
    const std::string pipe = data.path() + "/pipe.tsticket";
    ASSERT_TRUE(testsupport::makePipe(pipe));
    fs::create_symlink(pipe, data.path() + "/link.tsticket");
    using R = TicketFileRead;
    // The result tells the causes apart: valid XML that is no ticket, a regular file that is too
    // large, and everything that is missing or no regular file. /dev/zero never ends, so it has to
    // be refused by its kind and not by reading up to the bound.
    const struct {
        std::string path;
        TicketFileRead result;
    } cases[] = {
        {data.path() + "/good.tsticket", R::read},
        {data.path() + "/notes.xml", R::notTicket},
        {data.path() + "/huge.tsticket", R::tooLarge},
        {pipe, R::cannotOpen},
        {data.path() + "/link.tsticket", R::cannotOpen},
        {data.path(), R::cannotOpen},
        {"/dev/zero", R::cannotOpen},
        {data.path() + "/missing.tsticket", R::cannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WTicketT ticket;
        // Starts as "read", which is wrong for all rows but the first, so a call that never
        // assigns it is noticed there.
        TicketFileRead result = R::read;
        // A blocked open of the pipe would otherwise hang the whole test program.
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            result = readTicketFileAt(UFileSpecCore(ustring(c.path)), ticket, true);
        }));
        EXPECT_EQ(result, c.result);
        // The ticket has a message exactly when the read succeeded. This also covers the first
        // row, where the starting value of the result alone would pass.
        EXPECT_EQ(ticket.message() != nullptr, c.result == R::read);
    }
}
