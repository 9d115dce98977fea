// The lookup ticket model: duplicates, database references, saving, the
// booking plug-in table, lookups against a loopback booking peer, and the
// validation of destinations with its messages.
#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/LongOperation.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MetadataDefinition.h"
#include "ticketHandling/TicketFiles.h"

#include "peers/LoopbackServer.h"
#include "ticket_database.h"
#include "ticket_test_support.h"
#include "tsdb/source/FileSync.h"
#include "utils/file/UserSettings.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

using namespace tickettest;

namespace {

// A null pcode leaves the key out, and so does an empty list for ncode. The booking table gives a
// meaning to both absences, so they differ from an empty string.
umessage entry(const char* pcode, std::initializer_list<const char*> ncodes, const char* plugin) {
    umessage e;
    if (pcode)
        e.add_string("pcode", pcode);
    for (const char* n : ncodes)
        e.append<ustring>("ncode", umessage_details::type_string, n, true);
    e.add_string("plugin", plugin);
    return e;
}

class Lookup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(reader);
        // The settings file and the two preferences have to exist before load, because loading and
        // validating refer to the settings named Mine and to millimetres.
        std::filesystem::create_directories(data.path() + "/Settings");
        data.write("Settings/Mine.mvs", R"({"what":"Mine"})");
        TSPreferences::instance().setValue("UserUnits", "mm");
        TSPreferences::instance().setValue("LocalProfileName", "Mine");
        // The factory captures this fixture and counts its calls, so a test can tell how often
        // destinations were grouped.
        registerGroupingEngineFactory([this](const ustring&, const umessage&) {
            ++groupingCalls;
            return std::make_unique<OneGroup>();
        });
    }
    void TearDown() override {
        // The factory is registered globally and holds a pointer to this fixture, so it has to go
        // before the fixture is destroyed.
        registerGroupingEngineFactory(nullptr);
        // Drops the address and timeout that a BookingPeer has set, so the next test does not
        // query a server that is gone.
        clearConfigValues();
    }
    // Replaces the whole ticket and rebuilds the model's destinations from it. Destinations found
    // before a load belong to the old ticket, so tests call findDestination again afterwards.
    void load(const std::string& json) {
        ticket = WTicketT(std::make_shared<umessage>(fromJson(json)));
        // The model works on the fixture's own ticket, so a test sees the model's changes by
        // reading ticket.
        model.setTicket(&ticket);
        model.loadDestinations(UFileSpecCore(ustring(data.path())), "mm", reader, true);
    }
    // Puts all destinations into a single group by index: three tickets give {{0, 1, 2}}, and no
    // tickets give one empty group.
    struct OneGroup : DestinationGroupingEngine {
        void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                               std::vector<std::vector<int>>& groups) override {
            groups.assign(1, {});
            for (int i = 0; i < static_cast<int>(tickets.size()); ++i)
                groups[0].push_back(i);
        }
    };

    DataFolder data;
    std::shared_ptr<TSDBReader> reader = TicketDatabase::reader();
    // Declared before the model, which holds a pointer to it. Members are destroyed in reverse
    // order, so the ticket outlives the model.
    WTicketT ticket;
    LookupTicketModel model;
    int groupingCalls = 0;
};

TEST_F(Lookup, DuplicateDestinations) {
    load(
        R"({"destinations":[{"identifier":"a","publisher":"R1","publication":"N1_1","section":"S1"},
        {"identifier":"b","publisher":"R1","publication":"N1_1","section":"S1"},
        {"identifier":"c","publisher":"R1","publication":"N1_1","section":"S1"},
        {"identifier":"d","publisher":"R1","publication":"N1_1","section":"S2"}]})");
    // The first three destinations name the same place and d differs only in its section. All
    // three form one group, not one group per pair.
    model.findDuplicateDestinations();
    ASSERT_EQ(model.duplicateGroups().size(), 1u);
    EXPECT_EQ(model.duplicateGroups()[0], (std::set<ustring>{"a", "b", "c"}));
    EXPECT_FALSE(model.isDuplicateDestination("d"));
    // Searching again after a new load must drop the groups of the previous ticket. A single
    // destination has nothing to be a duplicate of.
    load(R"({"destinations":[{"identifier":"a"}]})");
    model.findDuplicateDestinations();
    EXPECT_FALSE(model.hasDuplicateDestinations());
}

// Unknown publishers and publications are erased from the ticket (saved
// tickets and job-list jobs rely on it) and named in the messages.
TEST_F(Lookup, DatabaseReferences) {
    // Destination a has a known publisher and a lost publication, b an unknown publisher, c a lost
    // publication with an empty name, and d is complete.
    load(R"({"destinations":[
        {"identifier":"a","publisher":["R1","P"],"publication":["NOPE","Lost Times"],"country":["DE","Germany"]},
        {"identifier":"b","publisher":["ZZ","Nobody"],"publication":"N1_1"},
        {"identifier":"c","publisher":"R1","publication":["NOPE",""]},
        {"identifier":"d","publisher":"R1","publication":"N1_1","section":"S1"}]})");
    std::vector<ustring> messages;
    LogCapture log;
    // Three references are erased but two messages result: c has no name to show, and for b only
    // the publisher is reported, not the publication below it. The text uses the name from index 1
    // and not the code.
    EXPECT_FALSE(model.checkDatabaseReferences(messages));
    EXPECT_EQ(messages,
              (std::vector<ustring>{"Missing publication: \"Lost Times\" from Country DE.",
                                    "Missing publisher: \"Nobody\"."}));
    EXPECT_FALSE(model.findDestination("a")->message()->has_field("publication"));
    EXPECT_FALSE(model.findDestination("b")->message()->has_field("publisher"));
    EXPECT_FALSE(model.findDestination("c")->message()->has_field("publication"));
    EXPECT_TRUE(model.findDestination("d")->message()->has_field("publication"));
    EXPECT_FALSE(log.contains("Key missing"));
}

// The file is checked first and replaced by a rename: an ill-formed ticket
// leaves the existing file as it was.
TEST_F(Lookup, SaveTicketFile) {
    load(R"({"destinations":[{"identifier":"a","exported":true}],"bookingMatched":{"a":{}}})");
    const std::string target = data.path() + "/saved.tsticket";
    // The name given ends in .xml, yet the file is written as .tsticket: the extension is
    // replaced.
    ASSERT_TRUE(model.saveTicketFile(ustring(data.path() + "/saved.xml")));
    std::ifstream saved(target, std::ios::binary);
    WTicketT back;
    ASSERT_TRUE(readTicketFile(saved, back, true));
    // The results of booking lookups live in the ticket while it is open and are left out when it
    // is saved.
    EXPECT_FALSE(back->has_field("bookingMatched"));
    const auto size = std::filesystem::file_size(target);

    // A key that is unknown to the format makes the whole ticket ill-formed, so the save is
    // refused and the earlier file keeps its size.
    ticket->add_string("colour", "red"); // not a ticket key
    EXPECT_FALSE(model.saveTicketFile(ustring(target)));
    EXPECT_EQ(std::filesystem::file_size(target), size);
    // A folder that does not exist gives false, like an ill-formed ticket.
    EXPECT_FALSE(model.saveTicketFile(ustring(data.path() + "/no/such/folder/x.tsticket")));
    // The new content goes to a .part file first. After one good save and two refused ones none of
    // these may remain.
    for (const auto& file : std::filesystem::directory_iterator(data.path()))
        EXPECT_EQ(file.path().string().find(".part"), std::string::npos) << file.path();
}

// A ticket holding a number that has no JSON text is refused before the
// good file is touched; the new file reaches the storage before its rename.
TEST_F(Lookup, SaveTicketFileKeepsTheGoodFile) {
    load(R"({"destinations":[{"identifier":"a","width":100}]})");
    const std::string target = data.path() + "/kept.tsticket";
    std::vector<std::string> synced;
    // The observer records each path as it is synced, in order. It refers to a local vector and is
    // therefore removed directly after the one save it watches.
    tsdb::setSyncObserver([&synced](const std::string& path) { synced.push_back(path); });
    ASSERT_TRUE(model.saveTicketFile(ustring(target)));
    tsdb::setSyncObserver(nullptr);
    ASSERT_FALSE(synced.empty());
    // The first path synced is still the temporary one, which shows that the content was flushed
    // before the file got its final name.
    EXPECT_NE(synced.front().find(".part"), std::string::npos) << synced.front();
    std::ifstream kept(target, std::ios::binary);
    // Keeps the full text of the good file, so a change that leaves the size the same would be
    // noticed too.
    const std::string good((std::istreambuf_iterator<char>(kept)), {});

    std::shared_ptr<umessage> destination;
    // The pointer refers to the destination inside the ticket, so the edits below change what the
    // model will save.
    ASSERT_TRUE(ticket->get_message_ptr("destinations", 0, destination));
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // Erased first because append adds a further value to a key, and the good width would
        // otherwise stay at index 0.
        destination->erase("width");
        destination->append<double>("width", umessage_details::type_double, bad);
        LogCapture quiet;
        EXPECT_FALSE(model.saveTicketFile(ustring(target)));
        std::ifstream after(target, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), good);
    }
}

// A ticket from a desk whose database holds publishers and publications
// that this one lacks: what cannot be resolved is saved as the ticket had
// it, until the user gives that destination another publisher, publication
// or country, which clears the levels below as for any destination.
TEST_F(Lookup, UnresolvedValuesSurviveLoadAndSave) {
    // Resolution stops at the publisher: the database knows neither ZZ nor the levels below it,
    // and the ticket carries its own size, marks and bleeds.
    const std::string otherDesk =
        R"({"identifier":"a","country":["DE","Country DE"],"publisher":["ZZ","Other Desk Verlag"],
        "publication":["ZN","Other Times"],"section":["ZS","Back Page"],"namedSize":"Half page",
        "columns":3,"style":"process","width":200.0,"printerMarkSize":6.0,"bleed":[3.0,3.0,3.0,3.0]})";
    // Resolution gets one level further: R1 is known, but its publication NOPE is not. The
    // section, size and style below have to survive as well.
    const std::string lostPublication =
        R"({"identifier":"a","country":["DE","Country DE"],"publisher":["R1","Publisher R1"],
        "publication":["NOPE","Lost Times"],"section":["S1","Section 1"],"namedSize":"Size 2",
        "columns":2,"style":"process"})";
    const auto r1 = reader->getPublisherByCode("R1");
    ASSERT_TRUE(r1);
    using Change = std::function<void(BDestination&)>;
    // For the ticket that already names R1 this sets the same publisher again, and for the one
    // with ZZ it sets a new one. Only the second counts as a change and clears the levels below.
    const Change sameOrR1 = [&](BDestination& d) { d.setPublisher(reader, r1); };
    const Change r2 = [&](BDestination& d) {
        d.setPublisher(reader, reader->getPublisherByCode("R2"));
    };
    // Chosen directly under a ticket whose publisher is unknown. The publisher then comes from the
    // publication, so ZZ becomes R1 while the section, size and style are cleared.
    const Change n11 = [&](BDestination& d) {
        d.setPublication(reader, reader->getPublicationByCode(r1->publisherID, "N1_1"));
    };
    // A country stands above the publisher, so changing it clears all the levels that are checked
    // here.
    const Change france = [](BDestination& d) {
        d.setCountry(std::make_shared<DBCountry>(DBCountry{"FR", "Country FR", ""}));
    };
    // The expected first strings after saving; "" for an absent key.
    struct Case {
        const char* name;
        // A reference to one of the two strings above, which outlive the table.
        const std::string& destination;
        Change change; // empty: loaded and saved untouched
        const char *publisher, *publication, *section, *namedSize, *style;
    } cases[] = {
        {"unknown publisher", otherDesk, {}, "ZZ", "ZN", "ZS", "Half page", "process"},
        {"unknown publication", lostPublication, {}, "R1", "NOPE", "S1", "Size 2", "process"},
        {"the same publisher again", lostPublication, sameOrR1, "R1", "NOPE", "S1", "Size 2",
         "process"},
        {"a publisher for the unknown one", otherDesk, sameOrR1, "R1", "", "", "", ""},
        {"another publisher", lostPublication, r2, "R2", "", "", "", ""},
        {"a publication", otherDesk, n11, "R1", "N1_1", "", "", ""},
        {"another country", otherDesk, france, "", "", "", "", ""},
    };
    // The first destination of the ticket read from its file, merged as
    // the editor loads it, changed and saved.
    const auto roundTrip = [&](const std::string& destination,
                               const std::shared_ptr<TSDBReader>& db, const Change& change) {
        // Starts from an unrelated destination, which the merge with replace set to true must
        // remove, so that the first destination in the saved file is the one under test.
        load(R"({"destinations":[{"identifier":"x"}]})");
        std::ifstream input(data.write("in.tsticket", R"({"destinations":[)" + destination + "]}"),
                            std::ios::binary);
        WTicketT read;
        EXPECT_TRUE(readTicketFile(input, read, false));
        ustring first;
        // Takes the reader as a parameter so that the same path can run with a null database for
        // comparison.
        model.mergeTickets(db, {read}, true, first);
        const auto d = model.findDestination("a");
        EXPECT_TRUE(d);
        // An empty function is skipped here, because calling one would throw
        // std::bad_function_call.
        if (d && change)
            change(*d);
        EXPECT_TRUE(model.saveTicketFile(ustring(data.path() + "/out.tsticket")));
        // Reads the result from the file and not from the model, so values lost on writing or
        // reading would show.
        std::ifstream saved(data.path() + "/out.tsticket", std::ios::binary);
        WTicketT back;
        EXPECT_TRUE(readTicketFile(saved, back, false));
        umessage out;
        EXPECT_TRUE(back.message() && back->get_message_at("destinations", 0, out));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The untouched cases do a second round trip without a database and compare the whole
        // JSON. This also covers the keys that have no column in the table.
        const umessage saved = roundTrip(c.destination, reader, c.change);
        EXPECT_EQ(saved.string_or("publisher", 0, ""), c.publisher);
        EXPECT_EQ(saved.string_or("publication", 0, ""), c.publication);
        EXPECT_EQ(saved.string_or("section", 0, ""), c.section);
        EXPECT_EQ(saved.string_or("namedSize", 0, ""), c.namedSize);
        EXPECT_EQ(saved.string_or("style", 0, ""), c.style);
        // Untouched, the destination is written as a desk without a
        // database writes it: names, size keys and all.
        if (!c.change)
            EXPECT_EQ(toJson(saved), toJson(roundTrip(c.destination, nullptr, {})));
    }
}

// Reads the order from the ticket message itself and not from the model's list. The count starts
// at 0, so a ticket without destinations gives an empty vector.
std::vector<ustring> identifiersInOrder(const umessage& ticket) {
    std::vector<ustring> out;
    uint64_t count = 0;
    ticket.value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i)
        out.push_back(ticket.message_at("destinations", i).string_value("identifier"));
    return out;
}

// Merged tickets replace the model's ticket, or are appended to it when it
// already names a publisher; the first merged destination is reported.
TEST_F(Lookup, MergeTicketsReplacesOrAppends) {
    // The two starting tickets differ only in the publisher. With replace false the named one is
    // appended to, while the blank one holds nothing worth keeping and is replaced.
    const std::string named = R"({"destinations":[{"identifier":"x","publisher":"R1"}]})";
    const std::string blank = R"({"destinations":[{"identifier":"x"}]})";
    struct Case {
        const char* name;
        std::string current;
        bool replace;
        std::vector<ustring> expected;
    } cases[] = {
        {"replace", named, true, {"a", "b", "c"}},
        {"append", named, false, {"x", "a", "b", "c"}},
        {"nothing named yet", blank, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.current);
        // The empty ticket in the middle must be skipped without ending the merge, and the last
        // ticket brings two destinations. Together they give a, b and c in that order.
        const std::vector<WTicketT> tickets{
            WTicketT(std::make_shared<umessage>(
                fromJson(R"({"destinations":[{"identifier":"a","publisher":"R1","dtkey":"K"}]})"))),
            WTicketT(),
            WTicketT(std::make_shared<umessage>(
                fromJson(R"({"destinations":[{"identifier":"b"},{"identifier":"c"}]})")))};
        ustring first;
        model.mergeTickets(reader, tickets, c.replace, first);
        EXPECT_EQ(first, "a");
        EXPECT_EQ(identifiersInOrder(*ticket), c.expected);
        // The ticket and the model's own list have to be updated together. The line above checks
        // one and this line the other.
        EXPECT_EQ(model.destinationIdentifiers().size(), c.expected.size());
        EXPECT_EQ(model.findDestination("a")->firstString("dtkey"), "K");
    }
}

// A destination added like another takes over only its shared user fields.
TEST_F(Lookup, AddDestinationLikeTakesSharedFields) {
    load(R"({"destinations":[{"identifier":"a","publisher":"R1","userFields":{
        "ACNm":{"value":"Acme"},"BkNo":{"value":"B1"}}}]})");
    // The new destination is modelled on the message of a but gets an identifier of its own, since
    // the model finds destinations by identifier.
    auto added = model.addDestinationLike(reader, model.findDestination("a")->message().get());
    ASSERT_TRUE(added);
    EXPECT_NE(added->firstString("identifier"), "a");
    EXPECT_EQ(model.destinationIdentifiers().size(), 2u);
    ASSERT_TRUE(added->userField("ACNm"));
    EXPECT_EQ(added->userField("ACNm")->string_value("value"), "Acme");
    // The booking number belongs to one booking and is not shared, so the field is absent and not
    // merely empty.
    EXPECT_FALSE(added->userField("BkNo"));
}

TEST_F(Lookup, SelectSettingsFallsBackToThePreference) {
    data.write("Settings/Other.mvs", R"({"what":"Other"})");
    // The names are tried in order on one model. Nope comes while Other is selected and must give
    // Mine, so the fallback is the preference and not the previous choice. The third name leads to
    // an existing file but contains a path, and is not accepted as a settings name.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Other", "Other"}, {"Nope", "Mine"}, {"../Settings/Other", "Mine"}, {"", "Mine"}};
    load(R"({"local":"Mine","destinations":[{"identifier":"a"}]})");
    for (const Case& c : cases) {
        model.selectSettings(c.name);
        EXPECT_EQ(model.localSettingsName(), c.expected) << c.name;
    }
}

TEST_F(Lookup, SetGroupingEnabledMarksTheTicketAndRemembersTheChoice) {
    // The choice is stored in the user settings, so they are pointed at the test folder first and
    // set back at the end.
    UserSettings::set_store_root(UFileSpecCore(ustring(data.path())));
    UserSettings::set_identity("Tests", "Tickets");
    load(R"({"destinations":[{"identifier":"a"},{"identifier":"b"}]})");
    for (bool enabled : {false, true}) {
        model.setGroupingEnabled(enabled);
        // Starts with the wrong answer, so a get_bool that does not write its result would fail
        // the check below. The ticket stores the negation of what the user chose.
        bool disabled = enabled;
        ASSERT_TRUE(ticket->get_bool("groupingDisabled", 0, disabled));
        EXPECT_EQ(disabled, !enabled);
        // The default passed is again the wrong answer, so a choice that was never stored is
        // noticed.
        EXPECT_EQ(UserSettings().get_bool("lookup_groupingEnabled", !enabled), enabled);
    }
    UserSettings::clear_identity();
    UserSettings::set_store_root(UFileSpecCore());
}

TEST_F(Lookup, BookingPluginTable) {
    load(R"({"destinations":[{"identifier":"a","publisher":"R1","publication":"N1_1"},
        {"identifier":"b","publisher":"R1"},
        {"identifier":"c","publisher":"R2","publication":"N2_1"}]})");
    auto a = model.findDestination("a"), b = model.findDestination("b"),
         c = model.findDestination("c");
    // An entry with "*" covers publications of R1 but not b, which has none yet. One without a
    // publisher code matches by publication alone and so finds c. One without publication codes
    // covers the publisher itself, so a and b are supported although no plug-in is found for the
    // publication of a.
    struct Case {
        std::vector<umessage> definition;
        bool a, b, c;
        const char* pluginA;
        const char* publisherPlugin;
    } cases[] = {
        {{entry("R1", {"*"}, "A")}, true, false, false, "A", "A"},
        {{entry(nullptr, {"N2_1"}, "B")}, false, false, true, "", ""},
        {{entry("R1", {}, "C")}, true, true, false, "", "C"},
        {{}, false, false, false, "", ""},
    };
    for (const Case& t : cases) {
        // Replaces the whole table each time, so the last case, with no entries, must undo what
        // the earlier ones allowed.
        model.setMetadataDefinition(t.definition);
        EXPECT_EQ(model.supportsBookingLookup(a.get()), t.a);
        EXPECT_EQ(model.supportsBookingLookup(b.get()), t.b);
        EXPECT_EQ(model.supportsBookingLookup(c.get()), t.c);
        // The pointers may be followed because the codes of a, R1 and N1_1, are both in the
        // reference database.
        EXPECT_EQ(model.bookingPluginForPublication(*a->publisher(), *a->publication()), t.pluginA);
        EXPECT_EQ(model.bookingPluginForPublisher(*a->publisher()), t.publisherPlugin);
    }
}

// Answers with one prepared reply and points the configuration at itself. It has to stay alive
// until the lookup is done, because it owns the server.
struct BookingPeer {
    explicit BookingPeer(std::string body, int status = 200)
        : server(peers::answerWith(peers::httpReply(status, "R", body, "HTTP/1.1"))) {
        // The server member is set up before the constructor body runs, so its address is already
        // known here.
        setConfigValue("METADATAQUERYURL", ustring(server.url("/q")));
        setConfigValue("TIMEOUT", "2");
    }
    peers::LoopbackServer server;
};

// Builds a reply with n insertions that share one booking number, their publications running from
// N1_1 to N1_4 and then starting again. The size with bleed is 6 mm larger than the size without
// in both directions, which makes 3 mm a side.
std::string insertions(int n, const char* number = "BK1") {
    std::string body = R"({"destinations":[)";
    for (int i = 0; i < n; ++i)
        body +=
            std::string(i ? "," : "") + R"({"publication":"N1_)" + std::to_string(i % 4 + 1) +
            R"(","section":"S1","uom":"mm","width":100,"depth":50,"bleed-width":106,"bleed-depth":56,"BkNo":{"value":")" +
            number + R"("}})";
    return body + "]}";
}

// Names just the publisher and the booking number. With no publication or section of its own, the
// destination agrees with whatever place the first insertion names.
constexpr const char* kBooked =
    R"({"destinations":[{"identifier":"a","publisher":"R1","userFields":{"BkNo":{"value":"BK1"}}}]})";

TEST_F(Lookup, ThreeInsertionsTakeAll) {
    BookingPeer peer(insertions(3));
    load(kBooked);
    // An entry without publication codes supports the whole publisher, which is needed because the
    // destination has no publication yet.
    model.setMetadataDefinition({entry("R1", {}, "P")});
    // Loading may have grouped already, so the count starts again and covers the lookup alone.
    groupingCalls = 0;
    // The last argument asks for all insertions to be taken. The first goes into the destination
    // that was looked up and the other two become new destinations, three in all.
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupMatched);
    EXPECT_EQ(groupingCalls, 1); // grouped once, not per added destination
    auto identifiers = model.destinationIdentifiers();
    ASSERT_EQ(identifiers.size(), 3u);
    for (const ustring& id : identifiers) {
        auto d = model.findDestination(id);
        EXPECT_TRUE(model.isBookingMatched(d.get())) << id;
        EXPECT_TRUE(d->isReadOnly());
        // The bleed is half the difference between the two widths, (106 - 100) / 2 = 3 mm, and the
        // ticket holds it in points: 3 * 72 / 25.4 is about 8.5.
        EXPECT_DOUBLE_EQ(d->message()->double_or("bleed", 0, 0), 3 * 72 / 25.4);
    }
    // The server runs beside the test, so the request has to have been recorded before it is read.
    ASSERT_TRUE(peer.server.waitForRequests(1));
    const umessage sent = fromJson(peer.server.requests().front().body);
    // The query carries the values the destination has and no empty ones: the booking number and
    // the publisher.
    EXPECT_EQ(sent.get_message("parameters").names(), (std::vector<ustring>{"BkNo", "publisher"}));
}

// The further insertions are modelled on the looked-up destination once it
// has taken the first insertion over: the shared user fields that insertion
// brought reach them too; the booking number is not shared.
TEST_F(Lookup, SharedFieldsOfTheFirstInsertionReachTheOthers) {
    std::string body = insertions(3);
    const std::string first = R"("BkNo":{"value":"BK1"}})";
    // find gives the first occurrence, so only the first insertion gets the extra field. If the
    // text were not there, replace would throw instead of leaving the reply as it was.
    body.replace(body.find(first), first.size(),
                 R"("BkNo":{"value":"BK1"},"ACNm":{"value":"Acme"}})");
    BookingPeer peer(body);
    load(kBooked);
    model.setMetadataDefinition({entry("R1", {}, "P")});
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupMatched);
    const auto identifiers = model.destinationIdentifiers();
    ASSERT_EQ(identifiers.size(), 3u);
    for (const ustring& id : identifiers) {
        SCOPED_TRACE(id.str());
        auto d = model.findDestination(id);
        ASSERT_TRUE(d->userField("ACNm"));
        EXPECT_EQ(d->userField("ACNm")->string_value("value"), "Acme");
        ASSERT_TRUE(d->userField("BkNo"));
        // This value is not copied from the first destination. Each insertion in the reply carries
        // the number itself.
        EXPECT_EQ(d->userField("BkNo")->string_value("value"), "BK1");
    }
}

// A take-over that fails ends the distribution before the destinations of
// the later insertions are made: none is left blank in the ticket.
TEST_F(Lookup, FailedTakeOverLeavesNoBlankDestinations) {
    BookingPeer peer(insertions(3)); // the first insertion is for N1_1
    // The destination already names N1_2 while the first insertion is for N1_1, so the booking
    // reply does not agree and the take-over fails.
    load(R"({"destinations":[{"identifier":"a","publisher":"R1","publication":"N1_2",
        "userFields":{"BkNo":{"value":"BK1"}}}]})");
    model.setMetadataDefinition({entry("R1", {}, "P")});
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupNotMatched);
    EXPECT_EQ(model.destinationIdentifiers(), (std::vector<ustring>{"a"}));
    uint64_t count = 0;
    // The model's list and the ticket message are separate records. A blank destination could be
    // left in the message even when the list looks right.
    ticket->value_count("destinations", count);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(model.isBookingMatched(model.findDestination("a").get()));
}

TEST_F(Lookup, InsertionsPerReplyAreBounded) {
    // The reply holds 150 insertions and at most 100 destinations may result, the one that was
    // looked up included. The surplus is dropped and the lookup still counts as matched.
    BookingPeer peer(insertions(150));
    load(kBooked);
    model.setMetadataDefinition({entry("R1", {}, "P")});
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupMatched);
    EXPECT_EQ(model.destinationIdentifiers().size(), 100u);
}

TEST_F(Lookup, ResultCodesAndStoredErrors) {
    model.setMetadataDefinition({});
    // The error is a part of the text expected in the ticket, and "" means that an empty error is
    // stored. An insertion with another booking number is thus a plain mismatch and no error,
    // while a refusal, a server status of 500 and cut-off JSON each leave their reason behind.
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool takeAll;
        int result;
        const char* error;
    } cases[] = {
        {"matched", insertions(1), 200, false, kLookupMatched, ""},
        {"other number", insertions(1, "BK9"), 200, false, kLookupNotMatched, ""},
        {"refusal", R"({"error":"No such booking"})", 200, true, kLookupNotMatched,
         "No such booking"},
        {"coded", R"({"ERROR":{"DESCRIPTION":"Ticket not found."}})", 200, true, kLookupNotMatched,
         " - Ticket not found."},
        {"server error", insertions(1), 500, true, kLookupNotMatched, "HTTP status 500"},
        {"not json", "{\"destinations\":[", 200, true, kLookupNotMatched, "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, which replaces the configured address. It lives to the
        // end of the loop body and so outlasts the lookup.
        BookingPeer peer(c.body, c.status);
        load(kBooked);
        model.setMetadataDefinition({entry("R1", {}, "P")});
        auto a = model.findDestination("a");
        EXPECT_EQ(model.lookupBooking(reader, a, c.takeAll), c.result);
        // The default "x" tells a missing key from an error stored as empty text, which is what
        // the cases without an error expect.
        const ustring error = stringAtPathOr(
            *ticket, "bookingMatched/" + a->firstString("identifier") + "/error", "x");
        if (*c.error) {
            EXPECT_NE(error.find(c.error), ustring::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
        // fieldStatus answers for the current row, so the row has to be chosen first.
        model.setCurrentRow(0);
        const FieldStatus status = model.fieldStatus("BkNo");
        // 1 stands for a matched booking, and 2 for one that was looked up and did not match,
        // whether or not there was an error.
        EXPECT_EQ(status.status, c.result == kLookupMatched ? 1 : 2);
        if (*c.error && std::string(c.error) != " - Ticket not found.")
            EXPECT_EQ(status.message, "Error: " + error);
    }
    // Stands in for the waiting dialog: it does not run the action, calls cancel and returns
    // false. The lookup must report this as cancelled and not as a mismatch.
    LOOMTDialog::setRunner(
        [](const LOOMTDialog::Action&, const LOOMTDialog::Action& cancel, const ustring&, int) {
            cancel();
            return false;
        });
    load(kBooked);
    model.setMetadataDefinition({entry("R1", {}, "P")});
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupCancelled);
    // The runner is global, so it is removed before the last lookup and before other tests use
    // dialogs.
    LOOMTDialog::setRunner(nullptr);
    // There is no booking number to ask for, so nothing is done. A state is still recorded for the
    // destination.
    load(R"({"destinations":[{"identifier":"a","publisher":"R1"}]})");
    model.setMetadataDefinition({entry("R1", {}, "P")});
    EXPECT_EQ(model.lookupBooking(reader, model.findDestination("a"), true), kLookupNothingDone);
    EXPECT_TRUE(model.hasBookingState(model.findDestination("a").get()));
}

TEST_F(Lookup, ReadOnlyBookingsAreMatchedWithoutQuery) {
    // Takes in a definition that is still being fetched from earlier, so that the fetch started
    // next is the one in use.
    metadataDefinitionEntries();
    startMetadataDefinitionFetch([] { return std::vector<umessage>{entry("R1", {}, "P")}; });
    // Both destinations have a booking number and a supported publisher and differ only in ro, so
    // ro alone decides that a is marked as matched.
    WTicketT saved(std::make_shared<umessage>(fromJson(R"({"destinations":[
        {"identifier":"a","publisher":"R1","ro":true,"userFields":{"BkNo":{"value":"B"}}},
        {"identifier":"b","publisher":"R1","userFields":{"BkNo":{"value":"B"}}}]})")));
    // Works on a ticket without a model, so the plug-in table has to come from the shared
    // definition fetched above and not from setMetadataDefinition.
    matchBookingsForTicket(reader, saved);
    EXPECT_TRUE(saved->bool_at_path_or("bookingMatched/a/matched", false));
    EXPECT_FALSE(saved->has_field("bookingMatched/b"));
    // The definition is shared by the whole program. An empty one is fetched and taken in here, so
    // that later tests do not find the entry for R1.
    startMetadataDefinitionFetch([] { return std::vector<umessage>(); });
    metadataDefinitionEntries();
}

TEST_F(Lookup, ChangingTheBookingNumberForgetsTheState) {
    load(kBooked);
    model.setMetadataDefinition({entry("R1", {}, "P")});
    model.setCurrentRow(0);
    auto a = model.currentDestination();
    ASSERT_TRUE(a);
    // An empty reply is enough to leave a booking state for the destination, which is all the
    // checks below need.
    model.recordBookingResult(reader, a, umessage());
    int signals = 0;
    model.userFieldChanged.connect([&signals](ustring, bool* result) {
        ++signals;
        *result = false;
    });
    // Writing the same number again still sends the signal but keeps the state.
    EXPECT_FALSE(model.setUserFieldValue("BkNo", "BK1"));
    EXPECT_TRUE(model.hasBookingState(a.get()));
    // The trailing blank makes it a different number, since the values are compared without
    // trimming. The recorded result no longer belongs to it and is dropped.
    model.setUserFieldValue("BkNo", "BK1 ");
    EXPECT_FALSE(model.hasBookingState(a.get()));
    EXPECT_EQ(signals, 2);
}

// Gives a local date relative to today, since a fixed future date would one day lie in the past.
// Days count as 86400 seconds, so a clock change can move the result by a day near midnight. The
// tests use dates ten days apart, which that does not upset.
std::string isoDay(int offsetDays) {
    const std::time_t t = std::time(nullptr) + offsetDays * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    // The text needs 10 characters and the closing zero, so 16 are enough.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST_F(Lookup, ValidationTable) {
    // A complete place without a style. Cases build on it or on good, so that each one lacks or
    // breaks only what its message is about.
    const std::string place = R"("publisher":"G1","publication":"GP","section":"S1")";
    const std::string good = place + R"(,"style":"process")";
    // In the order of the fields 1CDt comes before RnDt, and RnDt before 1RDt. With RnDt at +30
    // days, a 1CDt at +40 puts the focus on RnDt. A 1RDt of +20 and +40 puts it on 1RDt, because
    // one early date in the list is enough.
    const std::string future = isoDay(30), later = isoDay(40), earlier = isoDay(20);
    struct Case {
        // Holds the members of a JSON object without its braces, which are added when the ticket
        // is put together in the loop.
        std::string destination;
        // A true result does not mean there is no message: dates in the past or out of order are
        // warnings and do not stop the job, while the other messages come with false.
        bool result;
        // The first message expected, or "" for none. Limits are shown in the user's unit while
        // tickets hold points: 280 pt is 98.78 mm, and 45 pt is 15.875 mm, shown as 15.87. A width
        // of 40 therefore passes and one of 50 does not.
        const char* message;
        const char* focus;
    } cases[] = {
        {R"("publisher":"R1")", false, "Please choose a publication and section.", "publication"},
        {R"("publication":"N1_1")", false, "Please choose a publisher, publication and section.",
         "publisher"},
        {R"("publisher":"G1","publication":"GP","style":"process")", false,
         "Please choose a section.", "section"},
        {place + R"(,"style":"hifi")", false, "Please specify the job style.", "style"},
        // R1's section S1 has sizes of 1 to 5 columns (45 pt a column,
        // 280 pt high, neither fixed) and no variable sizes.
        {R"("publisher":"R1","publication":"N1_1","section":"S1","style":"process",)"
         R"("columns":9,"width":40,"depth":100)",
         false, "Please specify a size from the size list for the destination.", "size_name"},
        {R"("publisher":"R1","publication":"N1_1","section":"S1","style":"process",)"
         R"("columns":1,"width":40,"depth":300)",
         false, "Please re-enter the height. The maximum for this section is 98.78.",
         "size_value.height"},
        {R"("publisher":"R1","publication":"N1_1","section":"S1","style":"process",)"
         R"("columns":1,"width":50,"depth":100)",
         false, "Please re-enter the width. The maximum for this section is 15.87.",
         "size_value.width"},
        {good + R"(,"namedSize":"Variable","depth":100)", false, "Please specify width.",
         "size_value.width"},
        {good + R"(,"namedSize":"Variable","width":50)", false, "Please specify height.",
         "size_value.height"},
        {place + R"(,"columns":1,"style":"spot_as_process")", false,
         "Please select a colour from the choice available.", "colour"},
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":""}})", false,
         "The field \"Booking #\" must be filled.", "BkNo"},
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":"B"},"RnDt":{"value":"2001-01-01"}})",
         true, "Some dates are set in the past.", "RnDt"},
        // A date that does not parse is neither in the past nor part of the order.
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":"B"},"RnDt":{"value":")" + future +
             R"("},"1CDt":{"value":"not a date"}})",
         true, "", ""},
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":"B"},"RnDt":{"value":")" + future +
             R"("},"1CDt":{"value":")" + later + R"("}})",
         true, "Dates should be set in this order:", "RnDt"},
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":"B"},"RnDt":{"value":")" + future +
             R"("},"1RDt":{"value":")" + earlier + "," + later + R"("}})",
         true, "Dates should be set in this order:", "1RDt"},
        {good + R"(,"columns":1,"userFields":{"BkNo":{"value":"B"},"RnDt":{"value":")" + future +
             R"("}})",
         true, "", ""},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // The settings name Mine is valid in each case, so validation gets past the settings and
        // reaches the destination.
        load(R"({"local":"Mine","destinations":[{"identifier":"x",)" + c.destination + "}]}");
        std::vector<ustring> messages;
        ustring remember;
        ValidationFocus focus;
        EXPECT_EQ(model.validateDestinations(false, messages, remember, focus), c.result);
        if (*c.message) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.front(), c.message);
        } else {
            // front() is evaluated only when the check fails, and then there is at least one
            // message.
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
        EXPECT_EQ(focus.fieldCode, c.focus);
        if (std::string(c.message) == "Dates should be set in this order:") {
            // The heading is followed by four lines, the first of them naming the field that comes
            // first in the order.
            EXPECT_EQ(messages.size(), 5u);
            EXPECT_EQ(messages[1], "- Material Deadline");
            // This key belongs to the warning about the order and lets the caller store the user's
            // choice for it.
            EXPECT_EQ(remember, "lookup_wrongdateorder");
        }
    }
    EXPECT_FALSE(log.contains("Key missing")) << log.text();

    // Both the settings and the destinations are wrong here. The focus shows that the settings are
    // looked at first.
    load(R"({"local":"Nope","destinations":[]})");
    std::vector<ustring> messages;
    ustring remember;
    ValidationFocus focus;
    EXPECT_FALSE(model.validateDestinations(false, messages, remember, focus));
    EXPECT_EQ(focus.fieldCode, "settings");
    // A destination that has been exported no longer counts as a job, so a ticket holding only
    // such destinations has nothing left to export.
    load(R"({"local":"Mine","destinations":[{"identifier":"x","exported":true}]})");
    // Emptied because the message is read from the front, where one from the call before might
    // still stand.
    messages.clear();
    EXPECT_FALSE(model.validateDestinations(false, messages, remember, focus));
    EXPECT_EQ(messages.front(), "There are no jobs to be exported.");
}

TEST_F(Lookup, DateFieldStatus) {
    // One date in the past, one text that is no date, and a list with one past and one far future
    // date.
    load(R"({"local":"Mine","destinations":[{"identifier":"x","publisher":"R1","userFields":{
        "RnDt":{"value":"2001-01-01"},"1ODt":{"value":"garbage"},"1RDt":{"value":"2001-01-01,2999-01-01"}}}]})");
    model.setCurrentRow(0);
    EXPECT_EQ(model.fieldStatus("RnDt").status, 2);
    // Text that does not parse has no status, just like the settings field, which is no date at
    // all.
    EXPECT_EQ(model.fieldStatus("1ODt").status, 0);
    // One past date in the list is enough for status 2, even though the other lies in the future.
    EXPECT_EQ(model.fieldStatus("1RDt").status, 2);
    EXPECT_EQ(model.fieldStatus("settings").status, 0);
}

} // namespace

namespace {

// Only the first model after a download started waits for it; later models
// take the cached copy at once, and earlier ones keep theirs.
TEST(MetadataWait, OnlyTheFirstModelWaits) {
    // Built before the download starts, so it keeps the definition that was current then. The
    // check that it is empty relies on earlier tests having put back an empty one.
    LookupTicketModel before;
    startMetadataDefinitionFetch([] {
        // Long enough to tell waiting from not waiting. The limit of 250 ms below leaves 50 ms for
        // the time that passes between the start of the download and the reading of the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::vector<umessage>{entry("R1", {}, "P")};
    });
    auto start = std::chrono::steady_clock::now();
    LookupTicketModel first;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(first.metadataDefinition().size(), 1u);
    start = std::chrono::steady_clock::now();
    LookupTicketModel second;
    // The definition has arrived by now, so the same limit works as an upper bound: a model that
    // started or awaited another download would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(second.metadataDefinition().size(), 1u);
    EXPECT_TRUE(before.metadataDefinition().empty());
    // Replaces the shared definition with an empty one and takes it in, so that the entry for R1
    // does not reach later tests.
    startMetadataDefinitionFetch([] { return std::vector<umessage>(); });
    metadataDefinitionEntries();
}

// Threads reading tickets while the database location changes: each read
// sees one whole schema, and the next one after the change is the new one.
TEST(UserSchemaThreads, DatabaseSpecChangesWhileTicketsAreRead) {
    DataFolder first, second;
    // The two schemas differ in their title, so a reader can tell from the title alone which one
    // it was given.
    first.write("TSFields.mdschema", R"({"what":"first"})");
    second.write("TSFields.mdschema", R"({"what":"second"})");
    // An empty file is enough, because only its location matters: the schema is taken from the
    // folder that holds the database.
    second.write("db", "");
    const std::string ticket = R"({"destinations":{"identifier":"a","publisher":"P"}})";
    // Atomic, as are the failures, because the reading threads and this one use them at the same
    // time.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // The threads refer to locals of this test. Up to the join only EXPECT is used, since an early
    // return would destroy threads that are still running and end the program.
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                std::istringstream input(ticket);
                WTicketT read;
                if (!readTicketFile(input, read, true))
                    ++failures;
                std::vector<UserFieldEntry> entries;
                // Asks for the schema anew on each pass, so the passes fall before, between and
                // after the changes made below.
                const ustring what = MetadataHandling::UserSchema(entries)->what();
                if (what != "first" && what != "second")
                    ++failures;
            }
        });
    TSPreferences::instance().setApplicationDataFolder(ustring(first.path()));
    // Even passes point at the second folder and odd ones clear the setting, which leads back to
    // the application data folder. The last pass, 49, leaves it cleared, so setting it after the
    // loop is a real change.
    for (int i = 0; i < 50; ++i) {
        TSPreferences::instance().setValue("DatabaseSpec",
                                           i % 2 ? ustring() : ustring(second.path() + "/db"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TSPreferences::instance().setValue("DatabaseSpec", ustring(second.path() + "/db"));
    std::vector<UserFieldEntry> entries;
    // Read directly after the change and without waiting: the new location has to apply to the
    // very next read.
    EXPECT_EQ(MetadataHandling::UserSchema(entries)->what(), "second");
    // Set before the join, because the readers loop until they see it.
    stop = true;
    for (auto& thread : readers)
        thread.join();
    EXPECT_EQ(failures, 0);
    // The preference is global and names a file in this test's folder, so it is cleared for the
    // tests that follow.
    TSPreferences::instance().setValue("DatabaseSpec", ustring());
}

} // namespace
