// The job entity: how it changes the job's ticket and what its getters read.
#include "joblist_support.h"

#include "run_program.h"
#include "tickets/ticket_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace dtentitytest {

using tickettest::fromJson;

// Builds job entities from a JSON ticket and a job record, then checks what building one writes
// into the ticket and what its getters read back. entityOf parses a new ticket on each call, so no
// two entities made by it share one. The last case takes the long way round: a script writes
// ticket files, the job-list peer serves them, a client session fetches them, and each entity is
// compared with the expected record stored beside its ticket.
DTEntity entityOf(const std::string& json, const DTJobRecord& job) {
    return DTEntity(job, WTicketT(std::make_shared<umessage>(fromJson(json))));
}

// Reads by index until get_string finds no more, so an absent field gives an empty vector while an
// empty entry is kept. The pairing case needs that to tell {"", "Orvik News"} from {"Orvik News"}.
std::vector<ustring> strings(const umessage& record, const char* field) {
    std::vector<ustring> out;
    ustring value;
    for (uint64_t i = 0; record.get_string(field, i, value); ++i)
        out.push_back(value);
    return out;
}

TEST(DTEntity, ATicketWithoutDestinationsGivesEmptyValues) {
    // The record does carry a key and a destination name, but these are kept in the ticket's
    // destinations. With none there they read as empty, and only the booking name "B" survives.
    const DTEntity entity = entityOf(R"({"identifier":"x"})", {"K1", "Newjob", "B", "D", "S"});
    bool active = false;
    EXPECT_TRUE(entity.ticket()->get_bool("active", 0, active) && active);
    for (const ustring& text : {entity.advertiser(), entity.destinationName(), entity.sectionName(),
                                entity.style(), entity.sizeName(), entity.jobKey(), entity.brand()})
        EXPECT_EQ(text, "");
    EXPECT_TRUE(entity.pubDate().is_null());
    EXPECT_TRUE(entity.materialDeadline().is_null());
    EXPECT_EQ(entity.bookingName(), "B");
}

TEST(DTEntity, TheFirstDestinationPairsTheTicketsValuesWithTheServices) {
    struct Case {
        const char* ownPublication;
        const char* service;
        std::vector<ustring> expected;
    };
    // Entry 0 is the ticket's own publication and entry 1 the service's. When one side is missing
    // an empty string holds its place, and when both are missing the field is not written at all.
    const std::vector<Case> cases = {
        {R"("publication":["P1"],)", "Orvik News", {"P1", "Orvik News"}},
        {"", "Orvik News", {"", "Orvik News"}},
        {R"("publication":["P1"],)", "", {"P1", ""}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        const DTEntity entity = entityOf(std::string(R"({"destinations":[{)") + c.ownPublication +
                                             R"("section":["S1"]},{"publication":["P2"]}]})",
                                         {"K9", "Newjob", "B", c.service, "Sports"});
        const auto first = entity.ticket().destination(0);
        const auto second = entity.ticket().destination(1);
        EXPECT_EQ(strings(*first, "publication"), c.expected);
        EXPECT_EQ(first->has_field("publication"), !c.expected.empty());
        // The name comes from entry 1 even when that is empty: {"P1", ""} gives "", not "P1".
        EXPECT_EQ(entity.destinationName(), c.expected.empty() ? "" : c.expected[1]);
        EXPECT_EQ(strings(*first, "section"), (std::vector<ustring>{"S1", "Sports"}));
        EXPECT_EQ(entity.sectionName(), "Sports");
        // Only the first destination is paired; every one gets the key.
        EXPECT_EQ(strings(*second, "publication"), (std::vector<ustring>{"P2"}));
        EXPECT_EQ(strings(*first, "dtkey"), (std::vector<ustring>{"K9"}));
        EXPECT_EQ(strings(*second, "dtkey"), (std::vector<ustring>{"K9"}));
        EXPECT_EQ(entity.jobKey(), "K9");
    }
}

TEST(DTEntity, AUserFieldComesFromTheFirstDestinationThatHoldsIt) {
    // An empty ACNm record does not count as holding the field, so the search goes on to the
    // second destination.
    const DTEntity later = entityOf(
        R"({"destinations":[{"userFields":{"ACNm":{}}},{"userFields":{"ACNm":{"value":"Acme"}}}]})",
        {});
    EXPECT_EQ(later.advertiser(), "Acme");
    // Here the first record has a title but no value. That is enough to stop the search, so the
    // later "Acme" is not used.
    const DTEntity noValue = entityOf(
        R"({"destinations":[{"userFields":{"ACNm":{"title":"t"}}},{"userFields":{"ACNm":{"value":"Acme"}}}]})",
        {});
    EXPECT_EQ(noValue.advertiser(), "");
    const DTEntity dated = entityOf(
        R"({"destinations":[{"userFields":{"RnDt":{"value":"2026-03-04"},"1CDt":{"value":"soon"}}}]})",
        {});
    EXPECT_EQ(dated.pubDate().iso8601(false), "2026-03-04");
    // A date given without a time is placed at noon.
    EXPECT_EQ(dated.pubDate().hour(), 12);
    EXPECT_TRUE(dated.materialDeadline().is_null());
}

TEST(DTEntity, StatusWordsGiveTheirGroupAndRank) {
    // Words are matched exactly, case included: "newjob" falls to rank 4 with the unknown and
    // empty ones. Rank 4 belongs to none of the three groups.
    const std::vector<std::pair<const char*, int>> cases = {
        {"AwaitingRecipients", 1}, {"Parked", 1}, {"Newjob", 1}, {"TessarinInProgress", 2},
        {"Returned", 3},           {"newjob", 4}, {"", 4},       {"Sent", 4}};
    for (const auto& [status, rank] : cases) {
        SCOPED_TRACE(status);
        const DTEntity entity = entityOf(R"({"destinations":[{}]})", {"K", status});
        EXPECT_EQ(entity.sortRank(), rank);
        EXPECT_EQ(entity.isWaiting(), rank == 1);
        EXPECT_EQ(entity.isInProgress(), rank == 2);
        EXPECT_EQ(entity.isReturned(), rank == 3);
    }
}

TEST(DTEntity, ATicketCopyIsIndependentAndCopiesShareTheTicket) {
    const DTEntity entity = entityOf(R"({"destinations":[{"style":"mono"}]})", {"K1"});
    const DTEntity copy = entity;
    EXPECT_EQ(copy.ticket().message(), entity.ticket().message());
    WTicketT detached = entity.ticketCopy();
    // If the copy shared its destinations with the entity, this erase would also blank
    // entity.style() below.
    detached.destination(0)->erase("style");
    EXPECT_EQ(entity.style(), "mono");
}

// The generated tickets, served by the peer as jobs, give entities whose
// getters read what the ticket fixtures say the ticket holds.
TEST(DTEntity, GettersOfServedTicketsEqualTheFixturesRecords) {
    tickettest::DataFolder data;
    const std::string out = data.path() + "/generated";
    const auto run = pdfroundtrip::RunProgram(
        {"/usr/bin/python3", std::string(TS_TEST_DATA_DIR) + "/tickets/make_tickets.py", out});
    // Stops here when the script failed, because directory_iterator throws on a folder that does
    // not exist.
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.output;

    std::vector<peers::JobListJob> jobs;
    std::vector<umessage> expected;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path());
    // Directory order is unspecified. Sorting first, then filling jobs and expected in one loop,
    // lets index i mean the same ticket in both and in the fetched list.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        std::ifstream xml(file, std::ios::binary);
        std::ifstream json(file.parent_path() / (file.stem().string() + ".expected.json"));
        ASSERT_TRUE(json) << file;
        std::stringstream text, record;
        text << xml.rdbuf();
        record << json.rdbuf();
        const std::string key = file.stem().string();
        jobs.push_back({key, "Newjob", "Booking " + key, "Service " + key, "Section", text.str()});
        expected.push_back(fromJson(record.str()));
    }

    peers::JobListPeer peer;
    peer.setJobs(jobs);
    setConfigValue("DOVETRACKURL", ustring(peer.url()));
    JobListClient session("u", "p", "i");
    DTEntityList list;
    const bool read = session.GetJobs(list, false);
    // Cleared before the assertions: a failed ASSERT returns from the test and would leave later
    // tests pointed at a peer that is gone.
    setConfigValue("DOVETRACKURL", ustring());
    ASSERT_TRUE(read);
    ASSERT_EQ(list.size(), jobs.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const DTEntity& entity = list[i];
        SCOPED_TRACE(jobs[i].key);
        const umessage destination = expected[i].message_at("destinations", 0);
        auto field = [&](const char* code) {
            ustring value;
            destination.get_message("userFields").get_message(code).get_string("value", 0, value);
            return value;
        };
        EXPECT_EQ(entity.jobKey(), ustring(jobs[i].key));
        EXPECT_EQ(entity.destinationName(), ustring("Service " + jobs[i].key));
        EXPECT_EQ(entity.advertiser(), field("ACNm"));
        EXPECT_EQ(entity.agencyKey(), field("PdKy"));
        EXPECT_EQ(entity.brand(), field("APro"));
        EXPECT_EQ(entity.insertion(), field("InsN"));
        // The getter is asked for the date only, so a time in the expected value is cut off after
        // the ten characters of YYYY-MM-DD.
        EXPECT_EQ(entity.pubDate().iso8601(false).c_str(),
                  std::string(field("RnDt").c_str()).substr(0, 10));
        EXPECT_EQ(entity.sizeName(), destination.string_or("namedSize", 0, ""));
        const ustring style = destination.string_or("style", 0, "");
        // A ticket that names no style reads as "process".
        EXPECT_EQ(entity.style(), style.empty() ? ustring("process") : style);
        // The sizes are those of the expected record's trim box.
        const tsu::Rect2D trim = computeTicketBoxes(&expected[i]).trim;
        // Entity sizes carry no sign: a trim box of width -200 has to read as 200.
        EXPECT_EQ(entity.width(), std::fabs(trim.width));
        EXPECT_EQ(entity.height(), std::fabs(trim.height));
    }
}

} // namespace dtentitytest
