// The destination checks (no destination, contradicting settings), the float
// measurement of the first page against the booked space of every
// destination, the float rule with its texts, areas and sort value, and the
// destination readers over tickets whose fields have the wrong type.
#include "Checks/CheckIdentifiers.h"
#include "Checks/DestinationReaders.h"
#include "TicketCheckFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetest::Record;
using ticketchecks::ChecksProfile;
using ticketchecks::FixtureFirstPage;
using ticketchecks::Seen;
using ticketchecks::Ticket;
using ticketchecks::TicketCheckRun;

namespace {

// float-ad's page: 283.465 x 425.197 pt, trim box equal to the media box.
std::vector<PageBoxRecord> FloatAdPage() {
    // In millimetres the page is 100 x 150, since 283.465 / 72 * 25.4 is 100.0. The expected
    // floats further down are worked out from this size.
    return {FixtureFirstPage("float-ad")};
}

// %0 is the float on one side, %1 the largest float over all destinations and %2 the destination's
// name. The wording is repeated here so that the tests compare the finished sentence and not only
// the key.
const char* const kNarrower =
    "The ad is %0 mm narrower than the widest destination (%1 mm) for %2.";
const char* const kShorter = "The ad is %0 mm shorter than the deepest destination (%1 mm) for %2.";

// The numbers come in as text, already rounded to two decimals, so the rounding of the sentence is
// tested too. The order of the arg calls must match %0, %1 and %2.
std::string Text(const char* inTemplate, const char* inFloat, const char* inLargest,
                 const char* inName) {
    return ustring(inTemplate)
        .arg(ustring(inFloat))
        .arg(ustring(inLargest))
        .arg(ustring(inName))
        .str();
}

} // namespace

TEST(DestinationChecks, NoDestinationAndConflictingSettings) {
    // Three keys that contradict each other when both are in force.
    umessage descriptions = enginetest::CommittedDescriptions();
    // Only KeyA names its opponent; KeyB has no conflicts list. One side is enough for a conflict,
    // and the texts of both keys are then reported. They are written so that the first key has the
    // later text, which shows that the items are sorted by text and not by key.
    descriptions.add_message_copy("KeyA", Record(R"({"type":"boolean","conflicts":["KeyB"],
                                                    "conflictText":"b: the second"})"));
    descriptions.add_message_copy("KeyB",
                                  Record(R"({"type":"boolean","conflictText":"a: the first"})"));
    // Both keys carry the same text, which must give one group item and not two.
    descriptions.add_message_copy("KeyC", Record(R"({"type":"boolean","conflicts":["KeyD"],
                                                    "conflictText":"a: the first"})"));
    descriptions.add_message_copy("KeyD",
                                  Record(R"({"type":"boolean","conflictText":"a: the first"})"));
    // Neither key has a text, so there is nothing to list under a header and the conflict becomes
    // a single record.
    descriptions.add_message_copy("KeyE", Record(R"({"type":"boolean","conflicts":["KeyF"]})"));
    descriptions.add_message_copy("KeyF", Record(R"({"type":"boolean"})"));
    // This sentence serves as the group header and, when no texts exist, as the single record.
    const std::string header = "The settings of the destinations contradict each other.";

    struct Case {
        const char* what;
        const char* ticket;
        // Either the word checks-1, which selects the shared profile, or a JSON object of checks
        // that the loop wraps in a profile.
        std::string profile;
        // Each entry is key, role, severity and sentence; 3 is a warning and 4 a fault. The
        // conflict keeps the warning level of its own key, even though the conflicting keys are
        // set to fault.
        std::vector<Seen> seen;
    } cases[] = {
        {"no destinations",
         "none.json",
         "checks-1",
         {{"NoDestination", kProblemSingle, 3, "The ticket has no destination."}}},
        {"settings agree", "one-destination.json", "checks-1", {}},
        {"two texts, in ascending order",
         "one-destination.json",
         R"({"DestinationSettingsConflict":{"sev":"warn"},"KeyA":{"sev":"fault"},"KeyB":{"sev":"fault"}})",
         {{"DestinationSettingsConflict", kProblemGroupHeader, 3, header},
          {"DestinationSettingsConflict", kProblemGroupItem, 3, "a: the first"},
          {"DestinationSettingsConflict", kProblemGroupItem, 3, "b: the second"}}},
        {"two conflicts of one text",
         "one-destination.json",
         R"({"DestinationSettingsConflict":{"sev":"warn"},"KeyC":{"sev":"fault"},"KeyD":{"sev":"fault"}})",
         {{"DestinationSettingsConflict", kProblemGroupHeader, 3, header},
          {"DestinationSettingsConflict", kProblemGroupItem, 3, "a: the first"}}},
        {"a conflict without text",
         "one-destination.json",
         R"({"DestinationSettingsConflict":{"sev":"warn"},"KeyE":{"sev":"fault"},"KeyF":{"sev":"fault"}})",
         {{"DestinationSettingsConflict", kProblemSingle, 3, header}}},
    };
    for (const Case& c : cases) {
        const umessage profile =
            c.profile == "checks-1" ? ChecksProfile() : Record(R"({"checks":)" + c.profile + "}");
        TicketCheckRun run(Ticket(c.ticket), profile, umessage(), FloatAdPage(), descriptions);
        // Only this family runs. The float checks would add two records for one-destination.json
        // with this page and break the case in which the settings agree.
        run.checker->Run(CheckFamily::kDestinations);
        EXPECT_EQ(ticketchecks::SeenRecords(run), c.seen) << c.what;
    }
}

TEST(DestinationChecks, FloatOfTheFirstPage) {
    PageBoxRecord noBox; // a first page whose boxes are all missing or damaged
    PageBoxRecord largePage;
    // An A4 page, larger than the booked space of 303.465 x 445.197 pt. If it were measured in
    // place of the first page, there would be no float, so the case with a larger second page
    // would lose its two findings.
    largePage.MediaBox = Rect2D(0, 0, 595.276, 841.89);
    struct Case {
        const char* what;
        const char* ticket;
        std::vector<PageBoxRecord> pages;
        // The expected floats are half the difference in size: 20 pt leaves 10 pt a side, which is
        // 3.53 mm, and 10 pt leaves 5 pt, which is 1.76 mm.
        std::vector<Seen> seen;
    } cases[] = {
        // Booked 20 pt larger than the page: 10 pt on each side.
        {"one destination",
         "one-destination.json",
         FloatAdPage(),
         {{"FloatLR", kProblemSingle, 3, Text(kNarrower, "3.53", "3.53", "Weekend")},
          {"FloatTB", kProblemSingle, 3, Text(kShorter, "3.53", "3.53", "Weekend")}}},
        // Only the first page is measured.
        {"second page larger",
         "one-destination.json",
         {FixtureFirstPage("float-ad"), largePage},
         {{"FloatLR", kProblemSingle, 3, Text(kNarrower, "3.53", "3.53", "Weekend")},
          {"FloatTB", kProblemSingle, 3, Text(kShorter, "3.53", "3.53", "Weekend")}}},
        // The second destination is 10 pt wider than the page, the first
        // as wide: one finding, for a destination without names.
        {"two destinations",
         "two-unnamed.json",
         FloatAdPage(),
         {{"FloatLR", kProblemSingle, 3, Text(kNarrower, "1.76", "1.76", "---")}}},
        // The destination wants bleed: the ad fills its space.
        {"bleed", "bleed.json", FloatAdPage(), {}},
        {"no destinations", "none.json", FloatAdPage(), {}},
        // Nothing to measure against.
        {"no pages", "one-destination.json", {}, {}},
        {"first page without boxes", "one-destination.json", {noBox, largePage}, {}},
    };
    for (const Case& c : cases) {
        TicketCheckRun run(Ticket(c.ticket), ChecksProfile(), umessage(), c.pages);
        run.checker->Run(CheckFamily::kFloat);
        EXPECT_EQ(ticketchecks::SeenRecords(run), c.seen) << c.what;
        // A finding points at the two bands of empty space, one on either side of the page. A
        // group header only introduces its items and has no objects.
        for (const auto& record : run.Records())
            EXPECT_EQ(record->objects().size(), record->role() == kProblemGroupHeader ? 0u : 2u)
                << c.what;
    }
}

// The rule for one measurement, called with a float, the largest float of
// all destinations and the destination.
TEST(DestinationChecks, FloatRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is in points, like the float passed in: 2 pt appears as 0.71 mm in the fault text.
    const char* const warnAt2 =
        R"({"FloatLR":{"sev":"warn","warn":2},"FloatTB":{"sev":"warn","warn":2}})";
    const char* const faultAt2 =
        R"({"FloatLR":{"sev":"fault","fault":2},"FloatTB":{"sev":"fault","fault":2}})";
    // With a limit of 0 every float would be too large, so only the rule that floats below one
    // point are not judged can hold back 0.9.
    const char* const anyFloat =
        R"({"FloatLR":{"sev":"warn","warn":0},"FloatTB":{"sev":"warn","warn":0}})";
    const char* const plain = R"({"identifier":"d","publication":["WE","Weekend"]})";
    // One side with bleed is enough to forbid float. The record is then a fault although the check
    // is set to warn, and its value text names the ban instead of a maximum.
    const char* const withBleed =
        R"({"identifier":"d","publication":["WE","Weekend"],"bleed":[0,0,0,8.5]})";
    const char* const withMarks = R"({"identifier":"d","printerMarkSize":6.0})";
    // A string and a list of strings are not numbers and count as no marks and no bleed, so the
    // usual limit applies and the result is a plain warning.
    const char* const marksNotNumber = R"({"identifier":"d","printerMarkSize":"6","bleed":["8"]})";
    struct Case {
        const char* what;
        const char* checks;
        const char* destination;
        double x;
        int severity; // 0: nothing recorded
        std::string value;
        // Two or more destinations set alwaysGroup, which keeps the finding in a group even when
        // it is the only one. The default of 1 covers the other cases.
        int destinations = 1; // copies of the destination in the ticket
    } cases[] = {
        {"below a point, never judged", anyFloat, plain, 0.9, 0, ""},
        {"not a number", anyFloat, plain, nan, 0, ""},
        {"within the limit", warnAt2, plain, 1.5, 0, ""},
        {"a warning", warnAt2, plain, 10, 3, ""},
        {"a warning, grouped among two destinations", warnAt2, plain, 10, 3, "", 2},
        {"a fault names the maximum", faultAt2, plain, 10, 4, "The maximum is 0.71mm."},
        {"bleed at the destination", anyFloat, withBleed, 10, 4,
         "Float is not allowed at this destination."},
        {"printer marks at the destination", warnAt2, withMarks, 10, 4,
         "Float is not allowed at this destination."},
        {"marks and bleed that are no numbers", warnAt2, marksNotNumber, 10, 3, ""},
    };
    for (const Case& c : cases) {
        umessage ticket;
        for (int i = 0; i < c.destinations; ++i)
            ticket.append_message_copy("destinations", Record(c.destination));
        TicketCheckRun run(ticket, Record(std::string(R"({"checks":)") + c.checks + "}"),
                           umessage(), FloatAdPage());
        // The rule is called directly, because values such as NaN or 0.9 could not be set up as
        // exactly through page and ticket sizes. The arguments after the key are this
        // destination's float and the largest float, 12 pt.
        run.checker->CheckFloatAt(Rect2D(0, 0, 283.465, 425.197), checkid::FloatLR, c.x, 12,
                                  Record(c.destination));
        if (c.severity == 0) {
            EXPECT_TRUE(run.Records().empty()) << c.what;
            continue;
        }
        // Stops the test when the count is wrong, since the next line takes the first record and
        // would read past an empty list.
        ASSERT_EQ(run.Records().size(), 1u) << c.what;
        const ProblemRecord& record = *run.Records()[0];
        EXPECT_EQ(record.severity(), c.severity) << c.what;
        EXPECT_EQ(record.details().headerValue.render(nullptr).str(), c.value) << c.what;
        EXPECT_TRUE(record.details().hasSortValue) << c.what;
        // Negating the float puts the largest first in an ascending sort: -10 comes before -5.
        EXPECT_EQ(record.details().sortValue, -c.x) << c.what; // larger floats first
        EXPECT_EQ(record.details().alwaysGroup, c.destinations >= 2) << c.what;
        // 10 pt and the largest float, 12 pt, in the run's millimetres.
        EXPECT_EQ(ticketchecks::Sentence(record).rfind(
                      "The ad is 3.53 mm narrower than the widest destination (4.23 mm) for ", 0),
                  0u)
            << c.what;
    }
}

// Where the float lies: two bands beside the page, across the booked
// width or depth, for the whole document.
TEST(DestinationChecks, FloatAreas) {
    // Both booked sizes are 20 pt larger than the page, which gives the 10 pt on each side passed
    // to CheckFloatAt below.
    const umessage destination = Record(R"({"width":303.465,"depth":445.197})");
    umessage ticket;
    ticket.add_message_copy("destinations", destination);
    // The page does not start at the origin, so bands that ignored its position would fail. The
    // left band starts at 10 - 10 = 0 and the right one at 10 + 283.465 = 293.465. The 445.197 in
    // the first case is the booked depth, in the second the page's far edge, 20 + 425.197.
    const Rect2D page(10, 20, 283.465, 425.197);
    struct Case {
        const ustring& key;
        Rect2D bands[2];
    } cases[] = {
        {checkid::FloatLR, {Rect2D(0, 20, 10, 445.197), Rect2D(293.465, 20, 10, 445.197)}},
        {checkid::FloatTB, {Rect2D(10, 10, 303.465, 10), Rect2D(10, 445.197, 303.465, 10)}},
    };
    for (const Case& c : cases) {
        TicketCheckRun run(ticket, ChecksProfile(), umessage(), FloatAdPage());
        run.checker->CheckFloatAt(page, c.key, 10, 10, destination);
        ASSERT_EQ(run.Records().size(), 1u) << c.key.str();
        EXPECT_EQ(run.Records()[0]->objects().size(), 2u);
        // Both counts are asserted before the loop, as PageAreaAt is then called for exactly two
        // areas.
        ASSERT_EQ(run.checker->PageAreaCount(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const BPageItem& item = run.checker->PageAreaAt(i);
            EXPECT_EQ(item.pageIndex, -2);
            ASSERT_EQ(item.placements.size(), 1u);
            // The placement matrix stretches a unit square onto the band: tx and ty are its
            // corner, a and d its width and height. The tolerance is there because sums such as 10
            // + 283.465 are not exact in binary.
            const tsu::Matrix2D& m = item.placements[0];
            EXPECT_NEAR(m.tx, c.bands[i].x, 1e-9) << c.key.str() << " band " << i;
            EXPECT_NEAR(m.ty, c.bands[i].y, 1e-9) << c.key.str() << " band " << i;
            EXPECT_NEAR(m.a, c.bands[i].width, 1e-9) << c.key.str() << " band " << i;
            EXPECT_NEAR(m.d, c.bands[i].height, 1e-9) << c.key.str() << " band " << i;
        }
    }
}

TEST(DestinationReaders, TypesAndLengthsFromOutside) {
    // A size may be a whole number or a fraction, and a list yields its first element. Text,
    // values as large as 1e300 and absent fields give 0. The name is the second entry of
    // publication, then of publisher if the first is empty, and otherwise "---"; a list with one
    // entry or a plain string does not count.
    struct Case {
        const char* destination;
        double width;
        double depth;
        const char* name;
    } cases[] = {
        {R"({"width":303.5,"depth":445,"publication":["WE","Weekend"],"publisher":["DP","Daily"]})",
         303.5, 445, "Weekend"},
        {R"({"width":"303.5","depth":[1.5,2],"publication":["WE",""],"publisher":["DP","Daily"]})",
         0, 1.5, "Daily"},
        {R"({"width":1e300,"depth":-1e300,"publication":["WE"],"publisher":"Daily"})", 0, 0, "---"},
        {R"({"publication":[1,2],"publisher":[]})", 0, 0, "---"},
        {"{}", 0, 0, "---"},
    };
    for (const Case& c : cases) {
        const umessage destination = Record(c.destination);
        EXPECT_EQ(DestinationWidth(destination), c.width) << c.destination;
        EXPECT_EQ(DestinationDepth(destination), c.depth) << c.destination;
        EXPECT_EQ(DestinationName(destination), c.name) << c.destination;
    }
    // JSON has no way to write infinity or NaN, so these two values are put into the message
    // directly. Both must be read as 0, or they would spread into every float computed from them.
    umessage infinite;
    infinite.append<double>("width", umessage_details::type_double,
                            std::numeric_limits<double>::infinity());
    infinite.append<double>("depth", umessage_details::type_double,
                            std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(DestinationWidth(infinite), 0);
    EXPECT_EQ(DestinationDepth(infinite), 0);
}
