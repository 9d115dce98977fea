// The ticket record: well-formedness rules with their log lines, the repair
// every reader runs, job-list keys and the boxes of the destinations.
#include "ticketHandling/TicketRecord.h"
#include "ticketHandling/UserFields.h"

#include "ticket_test_support.h"

#include <boost/regex.hpp>

#include <limits>

using namespace tickettest;

namespace {

struct RuleCase {
    const char* json;
    bool wellFormed;
    const char* reason; // logged reason, "" when none
};

TEST(TicketRules, TableOfTicketsAndReasons) {
    // Two empty destinations count as duplicates because both lack an identifier, while a single
    // one passes. An empty ticket is rejected without a logged reason. Unknown fields are refused
    // at both levels, "lokal" in the ticket and "colour" in a destination, whereas the odd types
    // of previous_report, plugin_report and bookingMatched are let through.
    const RuleCase cases[] = {
        {R"({})", false, ""},
        {R"({"destinations":"x"})", false, "destinations has wrong type"},
        {R"({"destinations":[{}]})", true, ""},
        {R"({"destinations":[{},{}]})", false, "duplicate destination identifier"},
        {R"({"destinations":[{"country":["DE","Germany","x"]}]})", false,
         "country field has too many entries"},
        {R"({"destinations":[{"colour":"red"}]})", false, "unexpected field: colour"},
        {R"({"identifier":["a","b"]})", false, "there should be only 1 identifier"},
        {R"({"operator":3})", false, "operator has wrong type"},
        {R"({"active":true,"groupingDisabled":1})", false, "groupingDisabled field has wrong type"},
        {R"({"destinations":{"bleed":[1,2,3]}})", false, "there should be exactly 4 bleed fields"},
        {R"({"destinations":{"colourMakeup":[1,2,3,4],"width":10.5,"columns":2}})", true, ""},
        {R"({"destinations":{"userFields":{"BkNo":"x"}}})", false, "userField has wrong type"},
        {R"({"destinations":{"dtkey":["a","b"]}})", false, "there should be only 1 dovetrack key"},
        {R"({"local":1})", false, "local has wrong type"},
        // Numbers without a JSON text would make the written file unreadable.
        {R"({"destinations":[{"width":1e999}]})", false, "width is not a finite number"},
        {R"({"destinations":{"bleed":[1,2,-1e999,3]}})", false, "bleed is not a finite number"},
        {R"({"previous_report":1,"plugin_report":"x","bookingMatched":2,"style":"spot"})", true,
         ""},
        {R"({"lokal":"x"})", false, "unexpected field: lokal"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.json);
        umessage ticket = fromJson(c.json);
        LogCapture log;
        EXPECT_EQ(TicketIsWellFormed(&ticket), c.wellFormed);
        // Cases without a reason demand an entirely empty log, which also covers the empty ticket
        // that is rejected silently.
        if (*c.reason)
            EXPECT_TRUE(log.contains(std::string("invalid tickets : ") + c.reason)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST(TicketRules, NullTicketAndInvalidDestinationLogTwoLines) {
    LogCapture log;
    // A null pointer is an ordinary "no" and leaves no log line.
    EXPECT_FALSE(TicketIsWellFormed(nullptr));
    EXPECT_EQ(log.text(), "");
    umessage ticket = fromJson(R"({"destinations":{"width":"wide"}})");
    EXPECT_FALSE(TicketIsWellFormed(&ticket));
    const std::string text = log.text();
    // The destination reports its own problem first and the ticket then adds the general line.
    // Comparing the positions in the text checks that order.
    const auto own = text.find("invalid tickets : width has wrong type");
    const auto outer = text.find("invalid tickets : invalid destination");
    ASSERT_NE(own, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    EXPECT_LT(own, outer);
    umessage empty;
    // Repair cannot turn an empty message into a ticket, so it reports failure.
    EXPECT_FALSE(MakeTicketWellFormed(&empty));
}

TEST(TicketRepair, IdentifiersBecomeUniqueUpperCaseUuids) {
    // Lower-case hex digits do not match, and regex_match has to cover the whole string, so extra
    // characters around the UUID fail too.
    const boost::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    umessage ticket = fromJson(R"({"destinations":[{},{}]})");
    {
        LogCapture quiet;
        ASSERT_TRUE(MakeTicketWellFormed(&ticket));
    }
    const ustring first = ticket.message_at("destinations", 0).string_value("identifier");
    const ustring second = ticket.message_at("destinations", 1).string_value("identifier");
    EXPECT_TRUE(boost::regex_match(first.str(), uuid)) << first;
    EXPECT_TRUE(boost::regex_match(second.str(), uuid)) << second;
    EXPECT_NE(first, second);

    // The first holder of a duplicate identifier keeps it and the later one gets a new UUID. "A"
    // is no UUID itself, which shows that existing identifiers are not rewritten for their form.
    umessage same = fromJson(R"({"destinations":[{"identifier":"A"},{"identifier":"A"}]})");
    ASSERT_TRUE(MakeTicketWellFormed(&same));
    EXPECT_EQ(same.message_at("destinations", 0).string_value("identifier"), "A");
    EXPECT_TRUE(boost::regex_match(
        same.message_at("destinations", 1).string_value("identifier").str(), uuid));
}

TEST(TicketRepair, GroupingAndTwoFileFlagsBecomeBools) {
    // Numbers count by their whole part: 2 becomes true, 0.5 has whole part 0 and becomes false,
    // and -1e999, read as minus infinity, becomes true. For text, "TRUE" gives true and "yes"
    // gives false.
    struct Case {
        const char* json;
        const char* key;
        bool expected;
        bool inDestination;
    } cases[] = {
        {R"({"groupingDisabled":2})", "groupingDisabled", true, false},
        {R"({"groupingDisabled":0.5})", "groupingDisabled", false, false},
        {R"({"groupingDisabled":true})", "groupingDisabled", true, false},
        {R"({"groupingDisabled":-1e999})", "groupingDisabled", true, false},
        {R"({"destinations":{"requires2DPSFiles":"TRUE"}})", "requires2DPSFiles", true, true},
        {R"({"destinations":{"requires2DPSFiles":"yes"}})", "requires2DPSFiles", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        umessage ticket = fromJson(c.json);
        ASSERT_TRUE(MakeTicketWellFormed(&ticket));
        const umessage holder = c.inDestination ? ticket.message_at("destinations", 0) : ticket;
        // Starts as the opposite of the expected value, so a read that succeeds without storing
        // anything is noticed.
        bool value = !c.expected;
        ASSERT_TRUE(holder.get_bool(c.key, 0, value));
        EXPECT_EQ(value, c.expected);
    }
}

// A NaN has no whole part: grouping stays enabled.
TEST(TicketRepair, NaNGroupingFlagIsFalse) {
    umessage ticket;
    // JSON has no way to write NaN, so the field is appended directly as a double.
    ticket.append<double>("groupingDisabled", umessage_details::type_double,
                          std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(MakeTicketWellFormed(&ticket));
    bool disabled = true;
    ASSERT_TRUE(ticket.get_bool("groupingDisabled", 0, disabled));
    EXPECT_FALSE(disabled);
}

TEST(TicketRepair, DateFieldsAndDefaults) {
    // Fields at ticket level are defaults for the destinations. ACNm is missing in a and present
    // in b, so one must inherit and the other keep its own. The date fields mix repairable values
    // with unusable ones.
    umessage ticket = fromJson(R"({
        "userFields":{"ACNm":{"value":"Acme","title":"Advertiser"},"Cmts":{"value":""}},
        "destinations":[
          {"identifier":"a","userFields":{
             "1RDt":{"value":"2024-05-01,,2024-05-03","format":"\\DATE*","ro":true,"shared":true},
             "RnDt":{"value":"17-May-2024","psformat":"yZ00","required":true},
             "RDts":{"value":"x"}}},
          {"identifier":"b","userFields":{
             "1RDt":{"value":"nonsense"},
             "ACNm":{"value":"Own"},
             "XDat":{"value":"17.05.2024","psformat":"YZ00"}}}]})");
    ASSERT_TRUE(MakeTicketWellFormed(&ticket));
    // After the defaults have been handed down, the ticket-level block is removed, so the
    // destinations are the one place to look for user fields.
    EXPECT_FALSE(ticket.has_field("userFields"));
    const umessage a = ticket.message_at("destinations", 0);
    const umessage b = ticket.message_at("destinations", 1);
    auto repeat = findUserField(a, "1RDt");
    ASSERT_TRUE(repeat);
    // The empty entry between the two commas is dropped and the valid dates stay in order.
    EXPECT_EQ(repeat->string_value("value"), "2024-05-01,2024-05-03");
    EXPECT_TRUE(repeat->bool_at_path_or("ro", false));
    // "ro" survives the repair while "shared" here and "required" below are stripped.
    EXPECT_FALSE(repeat->has_field("shared"));
    auto run = findUserField(a, "RnDt");
    ASSERT_TRUE(run);
    // A date with a month name is rewritten in year-month-day form.
    EXPECT_EQ(run->string_value("value"), "2024-05-17");
    EXPECT_FALSE(run->has_field("required"));
    // A date field whose value cannot be used is removed as a whole and not left empty; the same
    // goes for 1RDt in b. The blank default Cmts is not handed down.
    EXPECT_FALSE(findUserField(a, "RDts"));
    ASSERT_TRUE(findUserField(a, "ACNm"));
    EXPECT_EQ(findUserField(a, "ACNm")->string_value("value"), "Acme");
    EXPECT_FALSE(findUserField(a, "Cmts"));
    EXPECT_FALSE(findUserField(b, "1RDt"));
    EXPECT_FALSE(findUserField(b, "XDat"));
    // The destination's own value wins over the ticket's "Acme".
    EXPECT_EQ(findUserField(b, "ACNm")->string_value("value"), "Own");
}

TEST(TicketJobKeys, KeySourcesInOrder) {
    // The destinations go down the sources in turn: an existing dtkey, an empty TsId in front of a
    // filled 0pId, 0pId alone, and nothing at all.
    umessage ticket = fromJson(R"({"destinations":[
        {"identifier":"1","dtkey":"K1","userFields":{"BkNo":{"value":"7"}}},
        {"identifier":"2","userFields":{"TsId":{"value":""},"0pId":{"value":"OP"}}},
        {"identifier":"3","userFields":{"0pId":{"value":"OP"}}},
        {"identifier":"4"}]})");
    AssignDestinationJobKeys(ticket, "");
    EXPECT_EQ(ticket.message_at("destinations", 0).string_value("dtkey"), "K1");
    // The booking number becomes read-only during the assignment, even though the key "K1" was
    // already there and stays.
    EXPECT_TRUE(
        findUserField(ticket.message_at("destinations", 0), "BkNo")->bool_at_path_or("ro", false));
    // TsId is present but empty. It still ends the search, so "OP" is not used as it is for the
    // third destination, which has no TsId.
    EXPECT_FALSE(ticket.message_at("destinations", 1).has_field("dtkey"));
    EXPECT_EQ(ticket.message_at("destinations", 2).string_value("dtkey"), "OP");
    EXPECT_FALSE(ticket.message_at("destinations", 3).has_field("dtkey"));

    // A key given by the caller overrides the rest: it replaces "K1" and "OP" and also reaches the
    // destinations that had none.
    AssignDestinationJobKeys(ticket, "JOB");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ticket.message_at("destinations", i).string_value("dtkey"), "JOB");
}

TEST(TicketBoxes, TrimBleedAndTypeArea) {
    // Rectangles are x, y, width, depth, centred on the origin. Trim takes the largest width and
    // depth: 100 by 50 and 80 by 60 give 100 by 60, starting at -50, -30. Bleed is the area common
    // to the destinations that define one: 106 by 56 and 86 by 66 give 86 by 56. If one
    // destination has bleed, its box is used alone, and if none has, bleed equals trim.
    struct Case {
        const char* json;
        tsu::Rect2D trim, bleed;
    } cases[] = {
        {R"({"destinations":[{"width":100,"depth":50},{"width":80,"depth":60}]})",
         {-50, -30, 100, 60},
         {-50, -30, 100, 60}},
        {R"({"destinations":[{"width":100,"depth":50,"bleed":[3,3,3,3]},{"width":80,"depth":60}]})",
         {-50, -30, 100, 60},
         {-53, -28, 106, 56}},
        {R"({"destinations":[{"width":100,"depth":50,"bleed":[3,3,3,3]},
                             {"width":80,"depth":60,"bleed":[3,3,3,3]}]})",
         {-50, -30, 100, 60},
         {-43, -28, 86, 56}},
        {R"({"destinations":[{"width":100,"depth":50,"bleed":[1,2,3,4]}]})",
         {-50, -25, 100, 50},
         {-51, -29, 104, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        WTicketT ticket(std::make_shared<umessage>(fromJson(c.json)));
        // The last case shows the order of the four bleeds: 1 moves the left edge from -50 to -51,
        // 3 goes to the right (100 + 1 + 3 = 104), 4 moves y from -25 to -29, and 2 goes to the
        // opposite side (50 + 2 + 4 = 56).
        const TicketBoxes boxes = ticket.computeBoxes();
        EXPECT_EQ(boxes.trim, c.trim);
        EXPECT_EQ(boxes.bleed, c.bleed);
        EXPECT_TRUE(boxes.typeArea.is_unset());
    }
    WTicketT indented(std::make_shared<umessage>(
        fromJson(R"({"destinations":{"width":100,"depth":50,"typeIndent":[5,0,5,10]}})")));
    // Indents shrink the trim box in the same order as bleeds enlarge it: x is -50 + 5, width 100
    // - 5 - 5, y is -25 + 10 and depth 50 - 0 - 10.
    EXPECT_EQ(indented.getTypeAreaBox(), tsu::Rect2D(-45, -15, 90, 40));
    WTicketT none(std::make_shared<umessage>(fromJson(R"({"style":"spot"})")));
    // Without destinations there is nothing to measure, so the boxes stay unset and do not become
    // empty rectangles at the origin.
    EXPECT_TRUE(none.getTrimBox().is_unset());
    EXPECT_TRUE(none.getBleedBox().is_unset());
}

TEST(TicketAccessors, StyleOperatorAndFieldNames) {
    WTicketT ticket(std::make_shared<umessage>(fromJson(
        R"({"operator":"Ann","destinations":[{"userFields":{"BkNo":{"value":"1"},"x":"y"}},
                                              {"style":"spot"}]})")));
    EXPECT_EQ(ticket.operatorName(), "Ann");
    // The first destination names no style and therefore counts as "process"; the "spot" of the
    // second is not consulted. A ticket without destinations gives an empty string.
    EXPECT_EQ(ticket.firstDestinationStyle(), "process");
    EXPECT_EQ(WTicketT(std::make_shared<umessage>()).firstDestinationStyle(), "");
    // A ticket object without a message must still answer, with the default style.
    EXPECT_EQ(WTicketT().colourStyle(), "process");
    // "x" holds plain text and not a field message, so it is left out of the names.
    EXPECT_EQ(WDestinationT::userFieldNames(ticket->message_at("destinations", 0)),
              std::vector<ustring>{"BkNo"});
    EXPECT_EQ(userFieldTitle(fromJson(R"({"title":"Booking #"})"), "BkNo"), "Booking #");
    // Without a title the field's own name is shown.
    EXPECT_EQ(userFieldTitle(fromJson(R"({"value":"1"})"), "BkNo"), "BkNo");
}

} // namespace
