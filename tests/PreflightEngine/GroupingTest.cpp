/*
 * Tests how print destinations are divided into groups of indices, where members of a group have
 * compatible sizes, styles, bleeds and check settings. A fixture supplies the check descriptions
 * and engine settings, wraps each destination in a ticket of its own and hands the tickets to
 * GroupDestinations. The table compares complete results, including the order of groups and
 * members. Two further tests ask the pairwise rule directly and look for the reasons of refusals
 * in the captured log.
 */
#include "EngineTestSupport.h"
#include "Grouping/PDFPreflight_grouping.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <sstream>

using enginetest::Record;

namespace {

using Groups = std::vector<std::vector<int>>;

// Only "Flag" declares a conflict, so a clash with "Other" has to be found from one side of the
// pair. The settings list gets pointers to the two members declared before it, which are therefore
// constructed earlier and destroyed later than the list.
struct GroupingFixture {
    ProblemDescriptionTable descriptions{Record(R"({
        "FloatLR": {"type": "limitsHigh"}, "FloatTB": {"type": "limitsHigh"},
        "Flag": {"type": "boolean", "conflicts": ["Other"]}, "Other": {"type": "boolean"},
        "Setting_PDFXVersion": {"type": "stringParameter"}})")};
    StandardsHandler standards;
    ACheckSettingList engineList;

    GroupingFixture() { engineList.setTables(&descriptions, &standards); }

    Groups group(const std::vector<std::string>& destinations) {
        std::vector<WTicketT> tickets;
        // One ticket for each destination, so an index in the result is the position in the
        // argument list.
        for (const std::string& d : destinations)
            tickets.emplace_back(std::make_shared<umessage>(
                Record(R"({"mvs":{"checks":{}},"destinations":[)" + d + "]}")));
        // Starts with a group that no case expects. The case without destinations expects an empty
        // result, so it passes only if GroupDestinations discards what was there.
        Groups groups{{99}};
        GroupDestinations(tickets, engineList, groups);
        return groups;
    }
};

} // namespace

TEST(DestinationGrouping, Table) {
    testsupport::LogSinkGuard quiet(nullptr);
    const std::string bleed3 = R"("bleed":[3,3,3,3])";
    struct Case {
        std::vector<std::string> destinations;
        // With a fault limit of 3 on FloatLR, a width of 95 joins 100 while 90 does not. Without
        // such a check 100.01 still joins 100, but 120 does not and comes first as the widest.
        Groups expected;
    } cases[] = {
        {{}, {}},
        {{R"({"width":100})"}, {{0}}},
        {{R"({"width":100,"depth":50})", R"({"width":100,"depth":50})"}, {{0, 1}}},
        {{R"({"style":"mono"})", R"({"style":"process"})"}, {{0}, {1}}},
        {{R"({"style":"process"})", R"({})"}, {{0, 1}}},
        // Kept together by the destination pass; the settings pass parts
        // them, as a mono job's Gray profile is not the other's CMYK one.
        {{R"({"style":"mono"})", R"({})"}, {{0}, {1}}},
        {{R"({"width":100,"mvs":{"checks":{"FloatLR":{"sev":"fault","fault":3}}}})",
          R"({"width":95})"},
         {{0, 1}}},
        {{R"({"width":100,"mvs":{"checks":{"FloatLR":{"sev":"fault","fault":3}}}})",
          R"({"width":90})"},
         {{0}, {1}}},
        {{R"({"width":100})", R"({"width":100.01})"}, {{0, 1}}},
        {{R"({"width":100})", R"({"width":120})"}, {{1}, {0}}}, // widest first, then split
        {{R"({"printerMarkSize":10,"width":100,"depth":50})",
          R"({"printerMarkSize":10,"width":100,"depth":50})"},
         {{0}, {1}}}, // same marks, no bleed: "bleed size conflict"
        {{"{" + bleed3 + "}", R"({"bleed":[3,3,3,0]})"}, {{0}, {1}}},
        {{"{" + bleed3 + "}", R"({"bleed":[0,0,0,0]})"}, {{0}, {1}}},
        {{"{" + bleed3 + "}", "{" + bleed3 + "}"}, {{0, 1}}},
        {{R"({"requires2DPSFiles":true})", R"({})"}, {{0}, {1}}},
        {{R"({"mvs":{"checks":{"Other":{"sev":"fault"}}}})",
          R"({"mvs":{"checks":{"Flag":{"sev":"fault"}}}})"},
         {{0}, {1}}},
        {{R"({"mvs":{"checks":{"Setting_PDFXVersion":{"P":["PDF/X-4"]}}}})",
          R"({"mvs":{"checks":{"Setting_PDFXVersion":{"P":["PDF/X-1a:2001"]}}}})"},
         {{0}, {1}}},
        // B (naming a key that conflicts with A's) is refused by A; C is
        // accepted: {A, C}, {B}. Only the candidate's keys are tested.
        {{R"({"mvs":{"checks":{"Other":{"sev":"fault"}}}})",
          R"({"mvs":{"checks":{"Flag":{"sev":"fault"}}}})", R"({})"},
         {{0, 2}, {1}}},
    };
    for (const Case& c : cases) {
        GroupingFixture f;
        std::string label;
        for (const auto& d : c.destinations)
            label += d + " ";
        EXPECT_EQ(f.group(c.destinations), c.expected) << label;
    }
}

// A destination without a style accepts either neighbour, asked from both sides; two different
// styles refuse each other. The table still parts mono from an unstyled destination, so this rule
// alone does not decide the final groups.
TEST(DestinationGrouping, DestinationRule) {
    testsupport::LogSinkGuard quiet(nullptr);
    GroupDestination mono(Record(R"({"style":"mono"})"));
    GroupDestination none(Record(R"({})"));
    GroupDestination process(Record(R"({"style":"process"})"));
    EXPECT_TRUE(mono.canGroup(none));
    EXPECT_TRUE(none.canGroup(mono));
    EXPECT_FALSE(mono.canGroup(process));
}

TEST(DestinationGrouping, RefusalsAreLoggedByRule) {
    // Declared before the guard, so the stream outlives the redirection that writes to it.
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    GroupingFixture f;
    // The returned groups are dropped here, as the table covers them; these two calls are made for
    // their log lines, first a bleed refusal and then a settings conflict.
    f.group({R"({"bleed":[3,3,3,3]})", R"({"bleed":[3,3,3,0]})"});
    f.group({R"({"mvs":{"checks":{"Other":{"sev":"fault"}}}})",
             R"({"mvs":{"checks":{"Flag":{"sev":"fault"}}}})"});
    // Ends the redirection before the text is examined.
    capture.restore();
    EXPECT_NE(log.str().find("GroupDestination::canGroup"), std::string::npos);
    EXPECT_NE(log.str().find("bleed size conflict"), std::string::npos);
    EXPECT_NE(log.str().find("Conflict with settings 'Flag' and 'Other'"), std::string::npos);
}
