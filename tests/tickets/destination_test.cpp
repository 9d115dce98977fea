// Destinations resolved against the reference database: the setter cascade,
// sizes with their bleeds, styles and colours, booking replies and the
// read-only test.
#include "ticketHandling/Destination.h"

#include "ticket_database.h"
#include "ticket_test_support.h"

using namespace tickettest;

namespace {

// The message is handed to a BDestination as a shared pointer and kept by the caller as well, so a
// test can read back from it what resolution wrote into the ticket.
std::shared_ptr<umessage> destination(const std::string& json) {
    return std::make_shared<umessage>(fromJson(json));
}

// Reads by index until get_double fails, so an absent key gives an empty vector. The Variable size
// below relies on that when it compares its bleed with {}.
std::vector<double> numbers(const umessage& message, const char* key) {
    std::vector<double> out;
    double value = 0;
    for (uint64_t i = 0; message.get_double(key, i, value); ++i)
        out.push_back(value);
    return out;
}

class Destinations : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use reader
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(reader) << "reference database did not open"; }
    std::shared_ptr<TSDBReader> reader = TicketDatabase::reader();
};

TEST_F(Destinations, ResolutionCascades) {
    auto message = destination(R"({"publisher":"R1","publication":"N1_2","section":"S1",
        "columns":2,"style":"process","colourName":"Fernblau 412"})");
    // Construction alone resolves the ticket's codes, level by level from the publisher down. No
    // setter is called before the checks that follow.
    BDestination d(reader, message);
    ASSERT_TRUE(d.publisher() && d.publication() && d.section() && d.mechSpec());
    // Index 0 of a level holds the code and index 1 the name. The ticket gave only the code R1, so
    // this name, and the country below, can only have been added from the database.
    EXPECT_EQ(message->string_or("publisher", 1, ""), "Publisher R1");
    EXPECT_EQ(message->string_or("country", 0, ""), "DE");
    ASSERT_TRUE(d.size());
    EXPECT_EQ(message->string_value("namedSize"), "Size 2");
    // Only the left side of this size has a bleed. The numbers are in the order left, top, right,
    // bottom.
    EXPECT_EQ(numbers(*message, "bleed"), (std::vector<double>{3, 0, 0, 0}));
    EXPECT_EQ(message->double_value("printerMarkSize"), 8.5);
    EXPECT_EQ(message->string_value("style"), "process");
    EXPECT_FALSE(message->has_field("colourName")); // only spot_as_process keeps a colour
    EXPECT_FALSE(usesGwgTicket(&d));
    // The settings belong to the resolved publication and carry its code in their title, so this
    // depends on the cascade above having reached N1_2.
    auto settings = d.databaseCheckSettings(reader);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->what(), "Publication N1_2");
    EXPECT_TRUE(settings->has_field("checks"));
}

TEST_F(Destinations, UnknownCodesAndHostileCodesResolveToNothing) {
    // The first three codes hold quotes, a semicolon or comment dashes, which mean something in
    // SQL, and two of them begin with the existing code R1. They have to be compared as plain text
    // and so find nothing, just like the ordinary unknown code NOPE.
    const char* codes[] = {"R1' OR '1'='1", "R1;--", "' OR '1'='1", "NOPE"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        auto message = std::make_shared<umessage>();
        message->append<ustring>("publisher", umessage_details::type_string, ustring(code), true);
        message->append<ustring>("publication", umessage_details::type_string, "N1_1", true);
        message->append<ustring>("style", umessage_details::type_string, "spot");
        // N1_1 and spot are valid values on their own. They stay unresolved here because the level
        // above them, the publisher, was not found.
        BDestination d(reader, message);
        EXPECT_FALSE(d.publisher());
        EXPECT_EQ(message->string_value("publisher"), code); // the unknown code stays
        // and so does what the ticket named below it
        EXPECT_EQ(message->string_value("publication"), "N1_1");
        EXPECT_EQ(message->string_value("style"), "spot");
        EXPECT_FALSE(message->has_field("columns"));
        // The state records the level at which resolution stopped. The values from there down are
        // kept as the ticket named them, and no size is chosen, hence no columns.
        EXPECT_EQ(d.unresolved(), BDestination::Unresolved::fromPublisher);
    }
    // With no publisher there is nothing to look the publication up under, so even the odd style
    // "x" must be left alone. The copy is taken before construction, so the comparison shows any
    // write to the message.
    auto untouched = destination(R"({"publication":"N1_1","style":"x","width":7})");
    const umessage before = *untouched;
    BDestination d(reader, untouched);
    EXPECT_EQ(*untouched, before);
    // A null reader is accepted: the object is built, and the publisher stays null although the
    // ticket names a code.
    BDestination noDatabase(nullptr, destination(R"({"publisher":"R1"})"));
    EXPECT_FALSE(noDatabase.publisher());
}

// Asymmetric bleeds of a size are kept in the order left, top, right, bottom.
TEST_F(Destinations, SizesKeepTheirBleedAndTypeIndent) {
    // The sizes with 1 and 2 columns take width and bleed from the database: one column gives left
    // 3, top 5, right 4, bottom 6 and width 100. The Variable size has no bleed of its own and
    // keeps the ticket's width of 77.
    struct Case {
        const char* json;
        std::vector<double> bleed;
        double width;
    } cases[] = {
        {R"({"publisher":"G1","publication":"GP","section":"S1","columns":1})", {3, 5, 4, 6}, 100},
        {R"({"publisher":"G1","publication":"GP","section":"S1","columns":2})", {3, 5, 3, 5}, 150},
        {R"({"publisher":"G1","publication":"GP","section":"S1","namedSize":"Variable",
             "width":77})",
         {},
         77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto message = destination(c.json);
        BDestination d(reader, message);
        ASSERT_TRUE(d.size());
        EXPECT_EQ(numbers(*message, "bleed"), c.bleed);
        EXPECT_EQ(message->double_value("width"), c.width);
        // This holds for the publication GP whatever size is chosen, while N1_2 in the first test
        // gives false.
        EXPECT_TRUE(usesGwgTicket(&d));
    }
    auto message =
        destination(R"({"publisher":"G1","publication":"GP","section":"S1","columns":1})");
    BDestination d(reader, message);
    // Four different numbers are used so that two swapped sides would show.
    EXPECT_EQ(numbers(*message, "typeIndent"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(message->string_or("country", 0, ""), "FR");
}

TEST_F(Destinations, StylesAndColours) {
    auto spotAsProcess = destination(R"({"publisher":"G1","publication":"GP","section":"S1",
        "style":"spot_as_process","colourName":"Spot Red"})");
    // With spot_as_process the colour name survives, and its makeup is filled in as four values,
    // the first being 0.
    BDestination kept(reader, spotAsProcess);
    EXPECT_EQ(spotAsProcess->string_value("colourName"), "Spot Red");
    EXPECT_EQ(spotAsProcess->int_value("colourMakeup"), 0);
    // Starts at 0, so a missing colourMakeup key fails the check instead of leaving a stray number
    // in count.
    uint64_t count = 0;
    spotAsProcess->value_count("colourMakeup", count);
    EXPECT_EQ(count, 4u);
    auto spot = destination(R"({"publisher":"G1","publication":"GP","section":"S1",
        "style":"spot","colourName":"Spot Red"})");
    // The same place and colour with the plain spot style lose the name, which shows that the
    // style decides and not the colour.
    BDestination dropped(reader, spot);
    EXPECT_FALSE(spot->has_field("colourName"));
    EXPECT_EQ(spot->string_value("style"), "spot");
}

TEST_F(Destinations, CountryAndPublisherCascade) {
    auto message = destination(R"({"publisher":"R1","publication":"N1_1","section":"S1"})");
    BDestination d(reader, message);
    ASSERT_TRUE(d.section());
    // Built by hand, so the change of country needs no reader. R1 belongs to DE, and setting FR
    // therefore drops the publisher and with it the publication and section below.
    auto france = std::make_shared<DBCountry>(DBCountry{"FR", "Country FR", ""});
    d.setCountry(france);
    EXPECT_FALSE(d.publisher());
    EXPECT_FALSE(d.section());
    EXPECT_FALSE(message->has_field("publisher"));
    EXPECT_FALSE(message->has_field("section"));
    EXPECT_EQ(message->string_or("country", 1, ""), "Country FR");

    // The publisherID leads to no publisher, so setPublication cannot place this publication under
    // one. It must then set neither the object nor the message, rather than leave a publication
    // without its parent.
    auto orphan = std::make_shared<DBPublication>();
    orphan->publicationID = 5;
    orphan->publisherID = 12345;
    orphan->code = "ORPH";
    d.setPublication(reader, orphan);
    EXPECT_FALSE(d.publication());
    EXPECT_FALSE(message->has_field("publication"));
}

TEST_F(Destinations, BookingRepliesMatchOnlyWhenPublicationAndSectionAgree) {
    // A value the destination already has must equal the one in the reply, while a value it lacks
    // agrees with anything. That is why the empty destination matches N1_2 and S3, and why an
    // equal section does not make up for a different publication.
    struct Case {
        const char* destination;
        const char* reply;
        bool matched;
    } cases[] = {
        {R"({"publication":"N1_1"})", R"({"publication":"N1_2"})", false},
        {R"({"publication":"N1_1","section":"S1"})", R"({"publication":"N1_2","section":"S1"})",
         false},
        {R"({"publication":"N1_1","section":"S1"})", R"({"publication":"N1_1","section":"S2"})",
         false},
        {R"({"publication":"N1_1","section":"S1"})", R"({"publication":"N1_1","section":"S1"})",
         true},
        {R"({})", R"({"publication":"N1_2","section":"S3"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " " + c.reply);
        auto message = destination(c.destination);
        BDestination d(reader, message);
        EXPECT_EQ(d.applyBookingReply(reader, fromJson(c.reply)), c.matched);
        // The ro mark follows the result, so only a matched destination is locked.
        EXPECT_EQ(message->bool_at_path_or("ro", false), c.matched);
        // The publication of the reply is taken over in either case, so a failed match still
        // changes the ticket.
        EXPECT_EQ(message->string_value("publication"),
                  fromJson(c.reply).string_value("publication"));
    }
}

TEST_F(Destinations, BookingReplyValues) {
    auto message = destination(R"({"publisher":"G1","userFields":{"Cmts":{"value":"x"}}})");
    BDestination d(reader, message);
    // The reply asks for 2 columns, a size whose own bleed is 3, 5, 3, 5, and also brings four
    // bleeds. The four from the reply win because they are applied over those of the size.
    ASSERT_TRUE(d.applyBookingReply(reader, fromJson(R"({"publication":"GP","section":"S1",
        "colour_name":"Blue.1.2.3.4.5","columns":2,"bleed":[1.0,2.0,3.0,4.0],
        "userFields":{"BkNo":{"value":"B1"},"ACNm":{"value":"Acme"},"Cmts":{"value":""}}})")));
    EXPECT_EQ(numbers(*message, "bleed"), (std::vector<double>{1, 2, 3, 4}));
    // The defaults are the opposite of what is expected, so a missing ro key fails in both lines.
    // The booking number stays editable after a match while the other field is locked.
    EXPECT_FALSE(findUserField(*message, "BkNo")->bool_at_path_or("ro", true));
    EXPECT_TRUE(findUserField(*message, "ACNm")->bool_at_path_or("ro", false));
    // An empty value in the reply does not wipe out what the user has entered.
    EXPECT_EQ(findUserField(*message, "Cmts")->string_value("value"), "x");
    EXPECT_TRUE(d.isReadOnly());

    // Three bleeds do not make a full set of left, top, right and bottom. They are ignored as a
    // whole, and the bleed of the 2-column size stays in place.
    auto threeBleeds = destination(R"({"publisher":"G1"})");
    BDestination t(reader, threeBleeds);
    t.applyBookingReply(reader, fromJson(R"({"publication":"GP","section":"S1","columns":2,
        "colour_name":"a.b","bleed":[1.0,2.0,3.0]})"));
    EXPECT_EQ(numbers(*threeBleeds, "bleed"), (std::vector<double>{3, 5, 3, 5}));
}

TEST_F(Destinations, ReadOnlyTest) {
    // Either a non-empty dtkey or a true ro is enough: the key wins over ro false, and an empty
    // key counts as none. The answer comes from the message alone, so no reader is needed.
    EXPECT_TRUE(BDestination(nullptr, destination(R"({"dtkey":"K","ro":false})")).isReadOnly());
    EXPECT_TRUE(BDestination(nullptr, destination(R"({"ro":true})")).isReadOnly());
    EXPECT_FALSE(BDestination(nullptr, destination(R"({"dtkey":""})")).isReadOnly());
}

// A database error during resolution is logged and reaches the caller: a
// job must report it, not an unknown publisher.
TEST_F(Destinations, DatabaseErrorsReachTheCaller) {
    // Holds both the plain database and its encoded copy.
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("broken.db");
    {
        // The page pad comes from the same default keys that are used below to write the encoded
        // copy and to open it.
        SQLiteDB::Options o;
        o.pad = DBKeySettings::defaults().pagePad();
        // The inner scope destroys the connection before writeEncodedCopy reads the file.
        SQLiteDB db(UFileSpecCore(path.c_str()), o);
        tsdb::createUserTable(db);
        // The publisher table exists but has only the column x, so looking up a code is an error
        // in the statement and not an empty result. Opening the database must still succeed, which
        // leaves the lookup as the step that fails.
        db.exec("CREATE TABLE publisher(x);");
    }
    TSDBAccess::Options options;
    options.keys = DBKeySettings::defaults();
    TSDBSpec spec;
    spec.path = UFileSpecCore(scratch.file("shared.db").c_str());
    tsdb::writeEncodedCopy(UFileSpecCore(path.c_str()), spec.path, options.keys);
    auto access = TSDBAccess::open(spec, options);
    ASSERT_TRUE(access);
    auto broken = access->getReader();
    // Capturing starts before the constructor runs, because the constructor both logs the error
    // and throws.
    LogCapture log;
    EXPECT_THROW(BDestination(broken, destination(R"({"publisher":"R1"})")), std::exception);
    EXPECT_TRUE(log.contains("[ERROR]")) << log.text();
}

} // namespace
