// The ticket-field checks: passed run dates, the send rights of the engine
// context, incomplete booking details with their labels, and the
// force-on-hold flag; tickets from outside whose fields have the wrong type
// or length count as missing values.
#include "TicketCheckFixture.h"
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

using enginetest::Record;
using ticketchecks::Context;
using ticketchecks::Seen;
using ticketchecks::Ticket;
using ticketchecks::TicketCheckRun;

namespace {

const char* const kHeader = "The file cannot be sent: details are missing.";

std::vector<Seen> CheckTicket(const umessage& inTicket, const umessage& inContext,
                              bool* outForceOnHold = nullptr) {
    TicketCheckRun run(inTicket, ticketchecks::ChecksProfile(), inContext, {PageBoxRecord()});
    run.checker->Run(CheckFamily::kTicketFields);
    if (outForceOnHold != nullptr)
        *outForceOnHold = run.checker->ForceOnHold();
    return ticketchecks::SeenRecords(run);
}

// A ticket of one destination with the given run date (no date when null)
// and complete booking details.
umessage TicketWithRunDate(const char* inRunDate) {
    umessage destination = Record(R"({"publisher":["DP","Daily Planet"],
        "userFields":{"BkNo":{"value":"B-1"},"ACNm":{"value":"Acme"}}})");
    if (inRunDate != nullptr) {
        umessage fields = destination.get_message("userFields");
        umessage date;
        date.add_string("value", inRunDate);
        fields.add_message_copy("RnDt", date);
        destination.erase("userFields");
        destination.add_message_copy("userFields", fields);
    }
    umessage ticket;
    ticket.add_message_copy("destinations", destination);
    return ticket;
}

// The present moment shifted by the seconds, in ISO 8601 with its time.
std::string MomentFromNow(int64_t inSeconds) {
    UDateTime moment(UDateTime::kUTC);
    moment.set_now();
    moment.add_seconds(double(inSeconds));
    return moment.iso8601(true).str();
}

std::string TodayDate() {
    UDateTime today;
    today.set_now();
    return today.iso8601(false).str();
}

} // namespace

TEST(TicketFieldChecks, CommittedTicketsAndContexts) {
    const Seen runDatePassed{"RunDatePassed", kProblemSingle, 3,
                             "The run date of the destination has passed."};
    struct Case {
        const char* ticket;
        const char* context;
        std::vector<Seen> seen;
        bool forceOnHold;
    } cases[] = {
        // Without destinations only the send right makes a finding; its
        // severity follows the accept right.
        {"none.json", "no-rights", {}, false},
        {"none.json",
         "send-only",
         {{"CanSendNoDestination", kProblemSingle, 4,
           "The file cannot be sent: the ticket has no destination."}},
         false},
        {"none.json",
         "send-and-accept",
         {{"CanSendNoDestination", kProblemSingle, 3,
           "The file cannot be sent: the ticket has no destination."}},
         false},
        {"none.json", "rights-not-bool", {}, false},
        // A run date of 2021 has passed, whatever the rights; the missing
        // booking number holds the job (one destination: no label).
        {"one-destination.json", "no-rights", {runDatePassed}, false},
        {"one-destination.json", "rights-not-bool", {runDatePassed}, false},
        {"one-destination.json",
         "send-only",
         {runDatePassed,
          {"CanSendIncompleteDetails", kProblemGroupHeader, 3, kHeader},
          {"CanSendIncompleteDetails", kProblemGroupItem, 3,
           " No Booking Number has been specified."}},
         true},
        // Complete booking, run date to come.
        {"bleed.json", "send-only", {}, false},
        // Two destinations without publication and publisher names: each
        // labelled "Unspecified". The second has no publisher code (a fault
        // for a user who cannot accept) and no user fields.
        {"two-unnamed.json",
         "send-only",
         {{"CanSendIncompleteDetails", kProblemGroupHeader, 4, kHeader},
          {"CanSendIncompleteDetails", kProblemGroupItem, 4,
           "'Unspecified':  No Publisher has been specified."},
          {"CanSendIncompleteDetails", kProblemGroupItem, 3,
           "'Unspecified':  No Publication Date has been specified."},
          {"CanSendIncompleteDetails", kProblemGroupItem, 3,
           "'Unspecified':  No Booking Number has been specified."},
          {"CanSendIncompleteDetails", kProblemGroupItem, 3,
           "'Unspecified':  No Advertiser has been specified."}},
         true},
    };
    for (const Case& c : cases) {
        bool forceOnHold = !c.forceOnHold;
        EXPECT_EQ(CheckTicket(Ticket(c.ticket), Context(c.context), &forceOnHold), c.seen)
            << c.ticket << " with " << c.context;
        EXPECT_EQ(forceOnHold, c.forceOnHold) << c.ticket << " with " << c.context;
    }
}

TEST(TicketFieldChecks, RunDates) {
    struct Case {
        std::string runDate;
        bool passed;
    } cases[] = {
        {TodayDate(), false},
        {MomentFromNow(-23 * 3600), false},
        {MomentFromNow(-25 * 3600), true},
        {MomentFromNow(3600), false},
        {"2021-03-05", true},
        {"2099-01-01", false},
        // A text that is no date counts as passed, so that nobody sends a
        // file for a date no one can read.
        {"next Tuesday", true},
        {"2021-13-45x", true},
        // An empty value is no run date.
        {"", false},
    };
    for (const Case& c : cases) {
        std::vector<Seen> seen = CheckTicket(TicketWithRunDate(c.runDate.c_str()), umessage());
        EXPECT_EQ(seen.size(), c.passed ? 1u : 0u) << c.runDate;
        if (!seen.empty())
            EXPECT_EQ(seen[0].key, "RunDatePassed") << c.runDate;
    }

    // Two destinations whose dates have both passed make one finding.
    umessage ticket = TicketWithRunDate("2020-01-01");
    ticket.append_message_copy("destinations",
                               TicketWithRunDate("free text").message_at("destinations", 0));
    std::vector<Seen> seen = CheckTicket(ticket, umessage());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, "RunDatePassed");
}

// Which gap holds the job: a missing publisher blocks the send but leaves
// the hold flag alone; any missing date, booking number or advertiser sets
// it. Fields of the wrong type or too short count as missing.
TEST(TicketFieldChecks, GapsAndTheHoldFlag) {
    const char* const complete = R"("userFields":{"RnDt":{"value":"2099-01-01"},
        "BkNo":{"value":"B-1"},"ACNm":{"value":"Acme"}})";
    struct Case {
        const char* what;
        std::string destination;
        std::vector<std::string> missing; // the texts after the label, in order
        bool forceOnHold;
    } cases[] = {
        {"complete",
         std::string(R"({"publisher":["DP","Daily Planet"],)") + complete + "}",
         {},
         false},
        {"publisher code empty, name given",
         std::string(R"({"publisher":["","Daily Planet"],)") + complete + "}",
         {"No Publisher has been specified."},
         false},
        {"publisher code not a string",
         std::string(R"({"publisher":[7,8],)") + complete + "}",
         {"No Publisher has been specified."},
         false},
        {"no publisher",
         std::string("{") + complete + "}",
         {"No Publisher has been specified."},
         false},
        {"only the advertiser missing",
         R"({"publisher":["DP"],"userFields":{"RnDt":{"value":"2099-01-01"},"BkNo":{"value":"B-1"}}})",
         {"No Advertiser has been specified."},
         true},
        {"advertiser empty, booking number no string, date record empty",
         R"({"publisher":["DP"],"userFields":{"RnDt":{},"BkNo":{"value":12},"ACNm":{"value":""}}})",
         {"No Publication Date has been specified.", "No Booking Number has been specified.",
          "No Advertiser has been specified."},
         true},
        {"user fields not records",
         R"({"publisher":["DP"],"userFields":{"RnDt":"2099-01-01","BkNo":["B-1"],"ACNm":3}})",
         {"No Publication Date has been specified.", "No Booking Number has been specified.",
          "No Advertiser has been specified."},
         true},
        {"user fields a string",
         R"({"publisher":["DP"],"userFields":"RnDt"})",
         {"No Publication Date has been specified.", "No Booking Number has been specified.",
          "No Advertiser has been specified."},
         true},
    };
    for (const Case& c : cases) {
        umessage ticket;
        ticket.add_message_copy("destinations", Record(c.destination));
        bool forceOnHold = !c.forceOnHold;
        std::vector<Seen> seen = CheckTicket(ticket, Context("send-and-accept"), &forceOnHold);
        std::vector<std::string> missing;
        for (const Seen& s : seen)
            if (s.role == kProblemGroupItem)
                missing.push_back(s.sentence.substr(1)); // one destination: empty label
        EXPECT_EQ(missing, c.missing) << c.what;
        EXPECT_EQ(forceOnHold, c.forceOnHold) << c.what;
    }
}

TEST(TicketFieldChecks, LabelsNameTheDestinationWhenThereAreSeveral) {
    struct Case {
        const char* destination;
        const char* label;
    } cases[] = {
        {R"({"publication":["WE","Weekend"],"publisher":["DP","Daily Planet"]})", "'Weekend': "},
        {R"({"publication":["WE",""],"publisher":["DP","Daily Planet"]})", "'Daily Planet': "},
        {R"({"publication":["WE"],"publisher":["DP","Daily Planet"]})", "'Daily Planet': "},
        {R"({"publication":"Weekend","publisher":["DP"]})", "'Unspecified': "},
        {R"({"publication":[1,2],"publisher":["DP"]})", "'Unspecified': "},
        {R"({"publisher":["DP","100%0 %1 Planet"]})", "'100%0 %1 Planet': "},
    };
    for (const Case& c : cases) {
        umessage ticket;
        ticket.add_message_copy("destinations", Record(c.destination));
        ticket.append_message_copy("destinations", Record(c.destination));
        std::vector<Seen> seen = CheckTicket(ticket, Context("send-and-accept"));
        ASSERT_GE(seen.size(), 2u) << c.destination;
        // The item text puts a space between the label, which ends in one,
        // and the sentence.
        EXPECT_EQ(seen[1].sentence,
                  std::string(c.label) + " No Publication Date has been specified.")
            << c.destination;
    }
}

// "destinations" that holds no records is no destination at all.
TEST(TicketFieldChecks, DestinationsOfAnotherTypeAreNone) {
    for (const char* text :
         {R"({"destinations":["a","b"]})", R"({"destinations":3})", R"({"destinations":[]})"}) {
        std::vector<Seen> seen = CheckTicket(Record(text), Context("send-only"));
        ASSERT_EQ(seen.size(), 1u) << text;
        EXPECT_EQ(seen[0].key, "CanSendNoDestination") << text;
    }
}
