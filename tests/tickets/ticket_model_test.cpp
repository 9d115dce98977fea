// The effective profile and the ticket model: destinations completed with
// database settings, the local profile found by name only inside the
// profile folders, grouping through the engine (with a fake "pdf" engine),
// rows, shared user fields, adding and removing destinations.
#include "engineBridge/EngineGrouping.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketModel.h"

#include "PDFPreflight.h"
#include "ticket_database.h"
#include "ticket_test_support.h"

#include <filesystem>

using namespace tickettest;

namespace {

// Groups the destinations by a fixed answer and counts its calls.
class FakeEngine : public DestinationGroupingEngine {
  public:
    // The registered factory creates the engine, so a test has no instance to configure or
    // inspect. Static members carry the answer in and the call records out.
    static inline TicketModel::Groups answer;
    static inline int calls = 0;
    // Replaced on each call, so it holds the tickets of the latest one. FakeEngineScope resets the
    // call count but not this list, so check the count before reading it.
    static inline std::vector<WEffectiveProfileT> seen;
    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        ++calls;
        seen = tickets;
        groups = answer;
    }
};

// Makes FakeEngine the registered grouping engine for as long as the object lives. Registration
// outlives a test unless it is undone, so the destructor clears it; otherwise a later load would
// still be grouped with this scope's answer.
class FakeEngineScope {
  public:
    explicit FakeEngineScope(TicketModel::Groups answer) {
        FakeEngine::answer = std::move(answer);
        FakeEngine::calls = 0;
        // A type other than "pdf" gets a null engine, so the model has to ask for exactly that
        // name to reach the fake.
        registerGroupingEngineFactory([](const ustring& type, const umessage&) {
            return type == "pdf" ? std::make_unique<FakeEngine>() : nullptr;
        });
    }
    ~FakeEngineScope() { registerGroupingEngineFactory(nullptr); }
};

// Lays out the profile files the tests look up. outside.mvs really exists one level above
// Settings, so a lookup of "../outside" that returns nothing was refused because of its place and
// not because the file is absent.
class ProfileFolder : public DataFolder {
  public:
    ProfileFolder() {
        std::filesystem::create_directories(path() + "/Settings/Group");
        // Has no "what" on purpose: the tests expect the loaded profile to be called "Mine", which
        // can then come from the file name alone.
        write("Settings/Mine.mvs", R"({"checks":{"Check_A":{"sev":"warn"}}})");
        write("Settings/Fallback.mvs", R"({"what":"Fallback profile"})");
        write("Settings/Group/Inner.mvs", R"({"what":"inner"})");
        write("outside.mvs", R"({"what":"outside"})");
    }
    UFileSpecCore folder() const { return UFileSpecCore(ustring(path())); }
};

WTicketT ticketOf(const std::string& json) {
    return WTicketT(std::make_shared<umessage>(fromJson(json)));
}

TEST(ProfileNames, OnlyNamesInsideTheProfileFolders) {
    ProfileFolder data;
    // Names are relative to Settings and carry no extension; a subfolder such as Group is allowed.
    // The refused ones climb out with either kind of slash, climb out after entering a real
    // subfolder, give an absolute path, or are empty. "Mine\0x" is built with its length of 6,
    // because a name cut at the zero byte would become "Mine" and be found.
    struct Case {
        std::string name;
        bool found;
    } cases[] = {{"Mine", true},
                 {"Group/Inner", true},
                 {"../outside", false},
                 {"Group/../../outside", false},
                 {data.path() + "/outside", false},
                 {"..\\outside", false},
                 {std::string("Mine\0x", 6), false},
                 {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WMVS profile;
        // The length is passed along with the data so that the embedded zero byte reaches the
        // repository as part of the name.
        EXPECT_EQ(LocalProfileRepository::getProfileByName(
                      data.folder(), ustring(c.name.data(), c.name.size()), profile),
                  c.found);
    }
    WMVS mine;
    ASSERT_TRUE(LocalProfileRepository::getProfileByName(data.folder(), "Mine", mine));
    // Mine.mvs stores no "what", so the repository must have filled it in from the name.
    EXPECT_EQ(mine.profile->what(), "Mine");
    ASSERT_TRUE(mine.checks);
}

// Covers how the profile is put together: destinations receive their settings, the ticket's own
// "mvs" gives way to the local profile, and the fallback name, a missing reader and an uploaded
// file each change the outcome.
TEST(EffectiveProfile, DestinationsAndLocalProfile) {
    ProfileFolder data;
    auto reader = TicketDatabase::reader();
    ASSERT_TRUE(reader);
    // Destinations a and b share publisher and publication, and b has no section. c names things
    // the database is not expected to know but brings its own "mvs".
    WTicketT ticket = ticketOf(R"({"local":"Mine","mvs":{"what":"old"},"destinations":[
        {"identifier":"a","publisher":"R1","publication":["N1_1","Pub"],"section":"S1"},
        {"identifier":"b","publisher":"R1","publication":"N1_1"},
        {"identifier":"c","publisher":"XX","publication":"YY","section":"ZZ","mvs":{"what":"own"}}]})");
    // A deep comparison value, taken before the call, because the profile is built from the same
    // message and must not write into it.
    const umessage before = *ticket;
    const umessage report = fromJson(R"({"x":1})");
    WEffectiveProfileT profile =
        buildEffectiveProfile(data.folder(), reader, ticket, UFileSpecCore(), "Fallback", &report);
    EXPECT_EQ(*ticket, before); // the ticket itself is not touched
    uint64_t count = 0;
    profile->value_count("destinations", count);
    // Three destinations go in and two come out: a with the settings named "Pub", and c, which
    // keeps its own. b gets no entry of its own.
    ASSERT_EQ(count, 2u);
    const umessage first = profile->message_at("destinations", 0);
    EXPECT_EQ(first.get_message("mvs").what(), "Pub");
    EXPECT_TRUE(first.get_message("mvs").has_field("checks"));
    EXPECT_EQ(profile->message_at("destinations", 1).get_message("mvs").what(), "own");
    EXPECT_EQ(profile->string_value("local"), "Mine");
    // The ticket came in with an "mvs" called "old"; the profile loaded for "local" has replaced
    // it.
    EXPECT_EQ(profile->get_message("mvs").what(), "Mine");
    EXPECT_TRUE(profile->has_field("plugin_report"));

    // Here "destinations" is a single object and not an array, and there is no "local", so the
    // fallback name passed by the caller is used.
    WTicketT noLocal = ticketOf(R"({"destinations":{"identifier":"a"}})");
    EXPECT_EQ(
        buildEffectiveProfile(data.folder(), reader, noLocal, UFileSpecCore(), "Fallback", nullptr)
            ->string_value("local"),
        "Fallback");
    // A ticket's "local" naming a file outside the profile folders loads nothing.
    WTicketT escaping = ticketOf(R"({"local":"../outside","mvs":{"what":"kept"}})");
    WEffectiveProfileT kept =
        buildEffectiveProfile(data.folder(), reader, escaping, UFileSpecCore(), "x", nullptr);
    // Neither "../outside" nor the fallback "x" yields a profile, so the "mvs" already in the
    // ticket stays in place.
    EXPECT_EQ(kept->get_message("mvs").what(), "kept");

    LogCapture log;
    // A null reader is logged but is not fatal: the caller still gets a profile, with the ticket's
    // "local" and "mvs" carried over.
    WEffectiveProfileT none =
        buildEffectiveProfile(data.folder(), nullptr, escaping, UFileSpecCore(), "x", nullptr);
    EXPECT_EQ(none->string_value("local"), "../outside");
    EXPECT_EQ(none->get_message("mvs").what(), "kept");
    EXPECT_TRUE(log.contains("buildEffectiveProfile: localCheckSettings is null!")) << log.text();

    // The file lies beside Settings, yet it is accepted, because the caller passes it as an
    // explicit file and not as a name from the ticket. Its base name then takes the place of the
    // ticket's "local".
    const std::string file = data.write("Upload.mvs", R"({"what":"uploaded"})");
    EXPECT_EQ(buildEffectiveProfile(data.folder(), nullptr, escaping, UFileSpecCore(ustring(file)),
                                    "x", nullptr)
                  ->string_value("local"),
              "Upload");
}

// The model works on the address of the fixture's ticket, so tests can read changes straight from
// that member. The ticket is declared before the model and is therefore destroyed after it.
class Model : public ::testing::Test {
  protected:
    // Replaces the ticket and loads it again, so a test may call it repeatedly. A grouping engine
    // must be registered beforehand if the test expects engine groups. With regroup false the
    // model is left without groups.
    void load(const std::string& json, bool regroup = true) {
        ticket = ticketOf(json);
        model.setTicket(&ticket);
        model.loadDestinations(data.folder(), "mm", TicketDatabase::reader(), regroup);
    }
    ProfileFolder data;
    WTicketT ticket;
    TicketModel model;
};

// Sizes differ so that the common area of a group can be told from the size of a member: a is 100
// by 50, b is 80 by 60. c belongs to another publisher and publication and must end up in a group
// of its own.
constexpr const char* kThree = R"({"local":"Mine","operator":"Ann","destinations":[
    {"identifier":"a","publisher":"R1","publication":"N1_1","section":"S1","width":100,"depth":50},
    {"identifier":"b","publisher":"R1","publication":"N1_2","section":"S1","width":80,"depth":60},
    {"identifier":"c","publisher":"G1","publication":"GP","section":"S1","width":90,"depth":40}]})";

TEST_F(Model, GroupingDisabledNeedsNoEngine) {
    // The fake would put all three together, so single groups prove that the ticket's flag was
    // obeyed; the call count confirms that the engine was not asked.
    FakeEngineScope engine({{0, 1, 2}});
    load(R"({"groupingDisabled":true,"destinations":[{},{},{}]})");
    EXPECT_EQ(model.groups(), (TicketModel::Groups{{0}, {1}, {2}}));
    EXPECT_EQ(FakeEngine::calls, 0);
}

TEST_F(Model, EngineGroupsAndGwgDestinationsApart) {
    // One group in mixed order. The model has to take c (index 2) out of it and return the rest
    // sorted, giving {0, 1} and {2}.
    FakeEngineScope engine({{0, 2, 1}});
    load(kThree);
    EXPECT_EQ(FakeEngine::calls, 1);
    EXPECT_EQ(model.groups(), (TicketModel::Groups{{0, 1}, {2}}));
    // The engine receives one ticket per destination, each complete in itself: the local profile
    // in "mvs" and the destination with its own settings at index 0.
    ASSERT_EQ(FakeEngine::seen.size(), 3u);
    const umessage single = *FakeEngine::seen[0].message();
    EXPECT_EQ(single.get_message("mvs").what(), "Mine");
    EXPECT_TRUE(single.message_at("destinations", 0).has_field("mvs"));
    EXPECT_TRUE(model.allDestinationsResolved());
    // Each group adds a header row above its destinations: 0 header, 1 a, 2 b, 3 header, 4 c. That
    // makes two headers and three destinations, so b is at row 2 and c at row 4.
    EXPECT_EQ(model.rowCount(), 5);
    bool header = false;
    int group = -1;
    EXPECT_FALSE(model.destinationAtRow(0, header, group));
    EXPECT_TRUE(header);
    EXPECT_EQ(model.destinationAtRow(2, header, group)->string_value("identifier"), "b");
    EXPECT_EQ(model.rowOfDestination("c"), 4);
    double width = 0, depth = 0, x = 0, y = 0;
    auto a = ticket->message_at("destinations", 0);
    std::shared_ptr<umessage> first;
    ticket->get_message_ptr("destinations", 0, first);
    // The size is the smallest width in the group, min(100, 80) = 80. The offset centres that area
    // in the given destination: (100 - 80) / 2 = 10 across. In depth a is already the smaller one,
    // 50 against 60, so y is 0.
    ASSERT_TRUE(model.groupSizeAndOffset(first.get(), width, depth, x, y));
    EXPECT_EQ(width, 80);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);

    std::vector<WTicketT> perGroup;
    model.ticketsPerGroup(perGroup, 1);
    ASSERT_EQ(perGroup.size(), 2u);
    // The default is the opposite of the expected value, here and in the next check, so a ticket
    // lacking the "active" field fails the test.
    EXPECT_FALSE(perGroup[0]->bool_at_path_or("active", true));
    EXPECT_TRUE(perGroup[1]->bool_at_path_or("active", false));

    model.removeDestination("b");
    // Groups hold positions in the destinations list. With b gone, c moves from position 2 to 1
    // and its group has to follow.
    EXPECT_EQ(model.groups(), (TicketModel::Groups{{0}, {1}}));
}

// Groups that miss a destination, repeat one or name one that does not
// exist are not used: each destination is then checked on its own.
TEST_F(Model, EngineGroupsMustPartitionTheDestinations) {
    // In turn: destination 2 is missing, 1 appears twice, 3 is past the end, one group is empty
    // although the others cover everything, and -1 is no position.
    const TicketModel::Groups bad[] = {
        {{0, 1}}, {{0, 1}, {1, 2}}, {{0, 1, 2, 3}}, {{0, 1}, {}, {2}}, {{-1, 0, 1, 2}}};
    for (const auto& answer : bad) {
        // Lives inside the loop so that the factory is cleared after each answer; the load after
        // the loop depends on no engine being registered.
        FakeEngineScope engine(answer);
        LogCapture log;
        load(kThree);
        EXPECT_EQ(model.groups(), (TicketModel::Groups{{0}, {1}, {2}}));
        EXPECT_TRUE(log.contains("[ERROR]")) << log.text();
    }
    LogCapture log;
    load(kThree); // no engine registered
    EXPECT_EQ(model.groups(), (TicketModel::Groups{{0}, {1}, {2}}));
    EXPECT_TRUE(log.contains("no \"pdf\" engine"));
}

// The real "pdf" engine through the grouping the program registers. The
// engine may be told to answer groups that are no partition, to show that
// the model still refuses them.
class PdfEngineForTest : public PDFPreflight {
  public:
    using PDFPreflight::PDFPreflight;
    static inline TicketModel::Groups forced; // empty: the engine's own groups
    // Copied during the call, so a test can inspect the context without holding the engine.
    static inline umessage lastContext;
    void groupDestinations(const std::vector<WTicketT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        lastContext = context();
        // The real grouping runs even when an answer is forced, so the forced groups replace a
        // genuine result at the last step.
        PDFPreflight::groupDestinations(tickets, groups);
        if (!forced.empty())
            groups = forced;
    }
};

// Registers the test engine under "pdf" and then the program's own grouping on top of it, so a
// load passes through the real bridge. The destructor clears the grouping factory.
class RealEngineScope {
  public:
    explicit RealEngineScope(TicketModel::Groups forced = {}) {
        RegisterPreflightEngine(
            "pdf",
            [](const umessage* context) -> PEPreflightEngine* {
                return new PdfEngineForTest(context);
            },
            nullptr, nullptr);
        PdfEngineForTest::forced = std::move(forced);
        PdfEngineForTest::lastContext.clear();
        registerEngineGrouping();
    }
    ~RealEngineScope() { registerGroupingEngineFactory(nullptr); }
};

// a and c differ in publication alone; b matches a except for its "mono" style. Sizes and bleeds
// are equal, so they cannot be what separates b.
constexpr const char* kTwoAlike = R"({"destinations":[
    {"identifier":"a","publisher":"R1","publication":"N1_1","section":"S1","width":100,"depth":50,
     "bleed":[3,3,3,3]},
    {"identifier":"b","publisher":"R1","publication":"N1_1","section":"S1","style":"mono",
     "width":100,"depth":50,"bleed":[3,3,3,3]},
    {"identifier":"c","publisher":"R1","publication":"N1_2","section":"S1","width":100,"depth":50,
     "bleed":[3,3,3,3]}]})";

TEST_F(Model, RealEngineGroupsAreUsed) {
    testsupport::LogSinkGuard quiet(nullptr);
    RealEngineScope engine;
    load(kTwoAlike);
    // The mono destination cannot share a file with the process ones.
    EXPECT_EQ(model.groups(), (TicketModel::Groups{{0, 2}, {1}}));
    // The unit given to loadDestinations has to travel through the bridge into the engine's
    // context.
    EXPECT_EQ(PdfEngineForTest::lastContext.string_value("userUnits"), "mm");
}

TEST_F(Model, RealEngineGroupsMustPartitionTheDestinations) {
    // The first answer leaves out destination 1, the second uses it twice. The engine's own
    // result, {0, 2} and {1}, would be accepted, so single groups show that the forced answer was
    // seen and refused.
    for (const TicketModel::Groups& bad :
         {TicketModel::Groups{{0, 2}}, TicketModel::Groups{{0, 1}, {1, 2}}}) {
        RealEngineScope engine(bad);
        LogCapture log;
        load(kTwoAlike);
        EXPECT_EQ(model.groups(), (TicketModel::Groups{{0}, {1}, {2}}));
        EXPECT_TRUE(log.contains("[ERROR]")) << log.text();
    }
}

// An edit spreads to destinations of the group that held the same old value. c held it too but is
// read-only, and d had a different value, so both stay as they were.
TEST_F(Model, SharedUserFieldsSpreadUnlessReadOnly) {
    FakeEngineScope engine({{0, 1, 2, 3}});
    load(R"({"destinations":[
        {"identifier":"a","publisher":"R1","userFields":{"ACNm":{"value":"Old"}}},
        {"identifier":"b","publisher":"R1","userFields":{"ACNm":{"value":"Old"}}},
        {"identifier":"c","publisher":"R1","userFields":{"ACNm":{"value":"Old","ro":true}}},
        {"identifier":"d","publisher":"R1","userFields":{"ACNm":{"value":"Other"}}}]})");
    model.setCurrentRow(0);
    ASSERT_TRUE(model.currentDestination());
    // The surrounding blanks and the tab must be trimmed before the value is stored, since "New"
    // is expected.
    ASSERT_TRUE(model.setUserFieldValue("ACNm", "  New\t"));
    auto valueOf = [&](const char* id) {
        return findUserField(*model.findDestination(id)->message(), "ACNm")->string_value("value");
    };
    EXPECT_EQ(valueOf("a"), "New");
    EXPECT_EQ(valueOf("b"), "New");
    EXPECT_EQ(valueOf("c"), "Old");
    EXPECT_EQ(valueOf("d"), "Other");
    EXPECT_EQ(findUserField(*model.findDestination("a")->message(), "ACNm")->string_value("title"),
              "Advertiser");
}

TEST_F(Model, AddingToATicketWithoutPublisherReplacesIt) {
    load(R"({"operator":"Ann","local":"Mine","destinations":{"identifier":"x"}})");
    // The existing destination has no publisher, so the new one takes its place and the count
    // stays 1. The operator and profile passed here are for tickets that have none: "Ann" and
    // "Mine" win over "Bob" and "Fallback".
    auto added = model.addDestination(data.folder(), "mm", nullptr, nullptr, "Fallback", "Bob");
    ASSERT_TRUE(added);
    uint64_t count = 0;
    ticket->value_count("destinations", count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(model.operatorName(), "Ann");
    EXPECT_EQ(model.localSettingsName(), "Mine");
    // A name that leads out of the profile folders is not stored; the fallback name is used.
    model.setLocalSettings("../outside", data.folder(), "Fallback");
    EXPECT_EQ(model.localSettingsName(), "Fallback");
    // One past the last group is no valid selection, and the current group reads 0 afterwards.
    model.setCurrentGroup(static_cast<int>(model.groups().size()));
    EXPECT_EQ(model.currentGroup(), 0);
}

TEST_F(Model, RemoveGroupRemovesItsDestinations) {
    // Indexes 2 and -1 lie outside the two groups and must remove nothing. Removing group 0 leaves
    // c alone, renumbered from position 2 to 0.
    struct Case {
        int index;
        std::vector<std::string> left;
        TicketModel::Groups groups;
    } cases[] = {
        {0, {"c"}, {{0}}},
        {1, {"a", "b"}, {{0, 1}}},
        {2, {"a", "b", "c"}, {{0, 1}, {2}}},
        {-1, {"a", "b", "c"}, {{0, 1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        FakeEngineScope engine({{0, 1}, {2}});
        load(kThree);
        model.removeGroup(c.index);
        std::vector<std::string> left;
        uint64_t count = 0;
        ticket->value_count("destinations", count);
        for (uint64_t i = 0; i < count; ++i)
            left.push_back(ticket->message_at("destinations", i).string_value("identifier").str());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(model.groups(), c.groups);
        EXPECT_EQ(model.destinationIdentifiers().size(), c.left.size());
    }
}

// Each group's ticket holds the group's destinations in ticket order and
// every field of the ticket; only the selected one is active.
TEST_F(Model, TicketsPerGroupCopyTheTicketFields) {
    // The engine lists b before a, so the order a, b expected below has to come from the ticket.
    FakeEngineScope engine({{1, 0}, {2}});
    load(kThree);
    std::vector<WTicketT> out;
    model.ticketsPerGroup(out, 0);
    ASSERT_EQ(out.size(), 2u);
    std::vector<std::string> first;
    for (uint64_t i = 0; i < 2; ++i)
        first.push_back(out[0]->message_at("destinations", i).string_value("identifier").str());
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(out[0]->string_value("operator"), "Ann");
    EXPECT_EQ(out[1]->string_value("local"), "Mine");
    EXPECT_TRUE(out[0]->bool_at_path_or("active", false));
    EXPECT_FALSE(out[1]->bool_at_path_or("active", true));
    // The copies are the group's own: the model's ticket is not changed.
    std::shared_ptr<umessage> copied;
    ASSERT_TRUE(out[1]->get_message_ptr("destinations", 0, copied));
    // Writes through the pointer into the copied destination. Had the group ticket shared its
    // destinations with the model's ticket, the field would show up in c there.
    copied->add_string("namedSize", "X");
    EXPECT_FALSE(ticket->message_at("destinations", 2).has_field("namedSize"));
}

TEST_F(Model, TicketsPerGroupWithoutGroupsMarksTheTicketActive) {
    load(R"({"destinations":[{"identifier":"a"},{"identifier":"b"}]})", false);
    // Without groups there are no header rows, so two destinations give two rows; looking up row 0
    // still yields no destination.
    EXPECT_EQ(model.rowCount(), 2);
    bool header = false;
    int group = 0;
    EXPECT_FALSE(model.destinationAtRow(0, header, group));
    std::vector<WTicketT> out;
    model.ticketsPerGroup(out, -1);
    ASSERT_EQ(out.size(), 1u);
    // With no groups the model's own ticket is handed out and not a copy, so setting "active"
    // changes that ticket as well, even though the selected index is -1.
    EXPECT_EQ(out[0].message(), ticket.message());
    EXPECT_TRUE(ticket->bool_at_path_or("active", false));
}

} // namespace
