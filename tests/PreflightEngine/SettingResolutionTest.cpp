// Resolution of one key from the job's profile, the destinations, the colour
// style and the restriction profiles; and the conflicts among the results.
#include "EngineTestSupport.h"
#include "Settings/SettingResolver.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <sstream>

namespace setting_resolution_test {

using enginetest::ListFixture;
using enginetest::Record;
using enginetest::TempFolder;

namespace {

// Shared by most tests here. Ink is marked fixable, which the standards test needs when a fault
// turns into a fixed warn. A and B list each other, while BleedBoxDetected lists MissingBleedBox
// one way only, and the conflict cases expect both texts in either arrangement.
const char* kDescriptions = R"({
    "Ink": {"type": "limitsHigh", "fixable": true},
    "Res": {"type": "limitsLow"},
    "Flag": {"type": "boolean", "defaults": {"sev": "note"}},
    "Param": {"type": "parameter", "defaults": {"sev": "parameter", "P": ["d0"]}},
    "Text": {"type": "stringParameter"},
    "Low": {"type": "combiningParameterLow"},
    "Min": {"type": "boolean", "min_sev": "warn"},
    "Always": {"type": "boolean", "always_fix": 1},
    "ImageJPEGEncoded": {"type": "boolean"},
    "IncorrectTrimBox": {"type": "boolean"},
    "TrimBoxDetected": {"type": "boolean"},
    "PrinterMarksNotSet": {"type": "boolean"},
    "DoesNotMatchStandard": {"type": "boolean"},
    "Setting_Standard": {"type": "stringParameter"},
    "Setting_PDFVersion": {"type": "parameter", "conflictText": "version"},
    "PDFVersionTooLow": {"type": "limitsLow", "conflictText": "too low"},
    "PDFVersionTooHigh": {"type": "limitsHigh", "conflictText": "too high"},
    "A": {"type": "boolean", "conflicts": ["B"], "conflictText": "a"},
    "B": {"type": "boolean", "conflicts": ["A"], "conflictText": "b"},
    "BleedBoxDetected": {"type": "boolean", "conflicts": ["MissingBleedBox"], "conflictText": "bb"},
    "MissingBleedBox": {"type": "boolean", "conflictText": "mb"}})";

// The extra text is spliced in after the mvs object closes, so it has to start with its own comma:
// passing ,"identifier":"d1" yields ..."mvs":{"checks":{}},"identifier":"d1"}. The second elements
// of publisher and publication are what a source text shows, as "Pub - Title".
std::string Dest(const std::string& checks, const std::string& extra = "") {
    return R"({"publisher":["P1","Pub"],"publication":["T1","Title"],"mvs":{"checks":)" + checks +
           "}" + extra + "}";
}

// With no destinations the field is left out altogether instead of being written as an empty
// array, so such a ticket holds the job's profile alone.
std::string Ticket(const std::string& jobChecks, const std::vector<std::string>& destinations) {
    std::string text = R"({"mvs":{"checks":)" + jobChecks + "}";
    if (!destinations.empty()) {
        text += R"(,"destinations":[)";
        // The comma goes before every element but the first, so two destinations give [d0,d1].
        for (size_t i = 0; i < destinations.size(); ++i)
            text += (i ? "," : "") + destinations[i];
        text += "]";
    }
    return text + "}";
}

// Keeps the order of the sources, so the expectations pin both who contributed and in which order.
// In the cases below 1 goes with a colour style, 2 with the job, 3 with a destination and 6 with a
// restriction standard.
std::vector<int> Kinds(const CheckSettingValues& r) {
    std::vector<int> kinds;
    for (const SettingSource& s : r.sources)
        kinds.push_back(s.kind);
    return kinds;
}

} // namespace

// One fixture is bound again for each case. A result describes the ticket bound when it was
// fetched, so r has to be fetched anew after every bind.
TEST(SettingResolution, ProfilesAndDestinationsCombine) {
    testsupport::LogSinkGuard quiet(nullptr);
    ListFixture f(kDescriptions);
    using C = CheckSettingValues;

    f.bind(Ticket(R"({"Ink":{"sev":"warn","warn":300}})",
                  {Dest(R"({"Ink":{"sev":"warn","warn":280}})")}));
    // Both sides ask for warn, so only the limits are merged. For a limitsHigh check the smaller
    // limit is the stricter one: 280 beats 300. The job stays the only source, although the number
    // came from the destination.
    CheckSettingValues r = f.list.getSetting("Ink");
    EXPECT_EQ(r.limits[C::kWarn], 280);
    EXPECT_EQ(Kinds(r), std::vector<int>({2}));

    f.bind(Ticket(R"({"Ink":{"sev":"note","warn":300}})",
                  {Dest(R"({"Ink":{"sev":"warn","warn":280}})")}));
    r = f.list.getSetting("Ink");
    // Here the severities differ, note against warn, so the stricter destination replaces the job
    // as the source and the job is no longer listed.
    EXPECT_EQ(Kinds(r), std::vector<int>({3}));
    EXPECT_EQ(r.sources[0].text, "Pub - Title");

    // A job entry that fixes at fault: warn, and the destination's fault
    // limit has become its warn limit before merging.
    f.bind(Ticket(R"({"Ink":{"sev":"fault","fix":1,"fault":320}})",
                  {Dest(R"({"Ink":{"sev":"warn","fault":310}})")}));
    r = f.list.getSetting("Ink");
    EXPECT_EQ(r.severity, 3);
    EXPECT_EQ(r.fix, 1);
    // The job gives no warn limit, so 310 can only come from the destination. Had that value
    // stayed a fault limit, the merged fault limit would be 310 and not the job's 320.
    EXPECT_EQ(r.limits[C::kWarn], 310);
    EXPECT_EQ(r.limits[C::kFault], 320);

    // The wildcard serves limit and boolean checks; parameters take defaults.
    f.bind(Ticket(R"({"all":{"sev":"fault"}})", {}));
    EXPECT_TRUE(f.list.getSetting("Flag").fromWildcard);
    // Severities are compared as ranks: note is 2, warn 3, fault 4 and parameter 6. The wildcard's
    // fault replaces the note that Flag has as its default, hence 4 and not 2.
    EXPECT_EQ(f.list.getSetting("Flag").severity, 4);
    EXPECT_EQ(f.list.getSetting("Param").parameters[0], "d0");
    EXPECT_EQ(f.list.getSetting("Param").severity, 6);
    // A key without a description yields an empty record, even while the ticket has a wildcard at
    // fault.
    EXPECT_TRUE(f.list.getSetting("Unknown").empty());

    // JPEG keys: the last destination with an entry decides, unmerged.
    f.bind(Ticket(R"({"ImageJPEGEncoded":{"sev":"fault"}})",
                  {Dest(R"({"ImageJPEGEncoded":{"sev":"note"}})"),
                   Dest(R"({"ImageJPEGEncoded":{"sev":"warn"}})"), Dest("{}")}));
    // The third destination has no entry and is passed over, so the second one decides with warn.
    // The job's fault is stricter and still does not count, which is what sets these keys apart
    // from the merging above.
    r = f.list.getSetting("ImageJPEGEncoded");
    EXPECT_EQ(r.severity, 3);
    EXPECT_EQ(Kinds(r), std::vector<int>({3}));

    // Least severity and always-fix.
    f.bind(Ticket(R"({"Min":{"sev":"note"},"Always":{"sev":"warn"}})", {}));
    // The description's min_sev of warn lifts the job's note from 2 to 3.
    EXPECT_EQ(f.list.getSetting("Min").severity, 3);
    EXPECT_EQ(f.list.getSetting("Always").fix, 1);
    f.bind(Ticket(R"({"Always":{"sev":"fault"}})", {}));
    // Always-fix yields to a fault: the same key that was fixed at warn without the ticket asking
    // for it stays unfixed at rank 4.
    EXPECT_EQ(f.list.getSetting("Always").fix, 0);

    // Parameters and combining parameters.
    f.bind(Ticket(R"({"Text":{"P":["a","b"]},"Low":{"note":5,"warn":9}})",
                  {Dest(R"({"Text":{"P":["x"]},"Low":{"note":7,"warn":3}})")}));
    // Parameter lists merge by position. The destination gives just the first value, so "x"
    // replaces "a" and the job's "b" remains in second place, yet only the destination is listed
    // as a source.
    r = f.list.getSetting("Text");
    EXPECT_EQ(r.parameters[0], "x");
    EXPECT_EQ(r.parameters[1], "b");
    EXPECT_EQ(Kinds(r), std::vector<int>({3}));
    // Each limit is merged by itself and the lower value wins: note is the smaller of 5 and 7,
    // from the job, and warn the smaller of 9 and 3, from the destination. Neither side wins as a
    // whole.
    r = f.list.getSetting("Low");
    EXPECT_EQ(r.limits[C::kNote], 5);
    EXPECT_EQ(r.limits[C::kWarn], 3);
}

TEST(SettingResolution, BoxRulesAndDestinationFilter) {
    testsupport::LogSinkGuard quiet(nullptr);
    ListFixture f(kDescriptions);
    f.bind(Ticket(R"({"IncorrectTrimBox":{"sev":"note"},"TrimBoxDetected":{"sev":"warn","fix":1}})",
                  {Dest("{}", R"(,"identifier":"d1")")}));
    // A destination with empty checks is enough to trigger the box rule: the job's unfixed note
    // for IncorrectTrimBox is raised to a fault.
    CheckSettingValues r = f.list.getSetting("IncorrectTrimBox");
    EXPECT_EQ(r.severity, 4);
    EXPECT_TRUE(r.sources.empty()); // the fixed record carries no origin
    // The job asks for this fix, but it is dropped once the ticket has a destination.
    EXPECT_EQ(f.list.getSetting("TrimBoxDetected").fix, 0);
    // An identifier that matches no destination still applies the box rules.
    EXPECT_EQ(f.list.getSettingFor("IncorrectTrimBox", "nobody").severity, 4);
    // With a fix on the job's entry the same rule stops at a warn and keeps the fix, instead of
    // going up to a fault.
    f.bind(Ticket(R"({"IncorrectTrimBox":{"sev":"note","fix":1}})", {Dest("{}")}));
    r = f.list.getSetting("IncorrectTrimBox");
    EXPECT_EQ(r.severity, 3);
    EXPECT_EQ(r.fix, 1);
    // No profile names PrinterMarksNotSet here. The destination's printerMarkOffset alone produces
    // the record, as a note with a fix.
    f.bind(Ticket("{}", {Dest("{}", R"(,"printerMarkOffset":3)")}));
    r = f.list.getSetting("PrinterMarksNotSet");
    EXPECT_EQ(r.severity, 2);
    EXPECT_EQ(r.fix, 1);
    f.bind(Ticket("{}", {Dest(R"({"Flag":{"sev":"warn"}})", R"(,"identifier":"d1")"),
                         Dest(R"({"Flag":{"sev":"fault"}})", R"(,"identifier":"d2")")}));
    // The identifier limits the lookup to its own destination: d1 stays at warn although d2 asks
    // for a fault.
    EXPECT_EQ(f.list.getSettingFor("Flag", "d1").severity, 3);
    EXPECT_EQ(f.list.getSettingFor("Flag", "d2").severity, 4);
}

TEST(SettingResolution, StandardsStylesAndRestrictionCycles) {
    TempFolder resources;
    // The wildcard at fault is there to be ignored: were it applied, Flag would come out at 4
    // further down.
    resources.file(
        "Required/Settings/Standards/Strict.mvs",
        R"({"what":"Strict","checks":{"Ink":{"sev":"fault","fault":250},"all":{"sev":"fault"}}})");
    // Flag sits beside the reference to itself, so a result of warn shows that the profile was
    // read once before the chain was cut.
    resources.file(
        "Required/Settings/Standards/Loop.mvs",
        R"({"what":"Loop","checks":{"Setting_Standard":{"P":["Loop"]},"Flag":{"sev":"warn"}}})");
    resources.file("Required/Settings/Standards/PingA.mvs",
                   R"({"what":"PingA","checks":{"Setting_Standard":{"P":["PingB"]}}})");
    // Only PingB has a Flag entry. A ticket naming PingA gets the fault only if the step to PingB
    // is taken before the way back is refused.
    resources.file(
        "Required/Settings/Standards/PingB.mvs",
        R"({"what":"PingB","checks":{"Setting_Standard":{"P":["PingA"]},"Flag":{"sev":"fault"}}})");
    resources.file("Required/Settings/Style/Mono.mvs",
                   R"({"what":"mono","checks":{"Flag":{"sev":"fault"}}})");
    ListFixture f(kDescriptions);
    {
        testsupport::LogSinkGuard quiet(nullptr);
        // The standards have to be loaded before a ticket that names one is resolved. This one
        // load serves every bind in the test.
        f.standards.load(resources.locator());
    }
    {
        testsupport::LogSinkGuard quiet(nullptr);
        f.bind(
            Ticket(R"({"Setting_Standard":{"P":["Strict"]},"Ink":{"sev":"warn","warn":280}})", {}));
        CheckSettingValues r = f.list.getSetting("Ink");
        EXPECT_EQ(r.severity, 4);
        EXPECT_EQ(r.limits[CheckSettingValues::kFault], 250);
        // A restriction is listed ahead of the job and does not push it out: Strict brings the
        // severity and the fault limit of 250, while the job remains a source.
        EXPECT_EQ(Kinds(r), std::vector<int>({6, 2}));
        EXPECT_EQ(r.sources[0].text, "Strict");
        // The standard's wildcard is not applied as a restriction.
        EXPECT_EQ(f.list.getSetting("Flag").severity, 2);
        // With its governing check fixing, a fixable fault becomes a fixed warn.
        f.bind(Ticket(R"({"Setting_Standard":{"P":["Strict"]},"DoesNotMatchStandard":{"fix":1}})",
                      {}));
        r = f.list.getSetting("Ink");
        EXPECT_EQ(r.severity, 3);
        EXPECT_EQ(r.fix, 1);
        // The limit moves along with the severity: 250 leaves the fault slot for the warn slot,
        // and the fault slot is then marked as not set.
        EXPECT_EQ(r.limits[CheckSettingValues::kWarn], 250);
        EXPECT_TRUE(r.limitNotSet[CheckSettingValues::kFault]);
        // Written out by hand because Dest always adds a profile, and this destination is to have
        // a style and nothing else.
        f.bind(R"({"mvs":{"checks":{}},"destinations":[{"style":"mono"}]})");
        r = f.list.getSetting("Flag");
        EXPECT_EQ(r.severity, 4);
        // The job is listed after the style even though its checks are empty.
        EXPECT_EQ(Kinds(r), std::vector<int>({1, 2}));
    }
    // A standard that names itself, or two that name each other: the chain
    // stops where it comes back, with one ERROR, and the resolution ends.
    struct Case {
        const char* standard;
        int severity;
    } cases[] = {{"Loop", 3}, {"PingA", 4}};
    for (const Case& c : cases) {
        // The stream is declared ahead of the guard, so it outlives it and the sink never points
        // at a destroyed stream.
        std::ostringstream log;
        testsupport::LogSinkGuard capture(&log);
        f.bind(Ticket(std::string(R"({"Setting_Standard":{"P":[")") + c.standard + R"("]}})", {}));
        EXPECT_EQ(f.list.getSetting("Flag").severity, c.severity) << c.standard;
        capture.restore();
        std::string text = log.str();
        // Two searches together prove exactly one message: the first has to hit, and the second,
        // starting one character later, has to miss. If the first fails, npos + 1 wraps to 0 and
        // the second merely searches the whole text again.
        size_t first = text.find("names a profile that is being read");
        EXPECT_NE(first, std::string::npos) << c.standard;
        EXPECT_EQ(text.find("names a profile that is being read", first + 1), std::string::npos);
    }
}

// A chain of restriction profiles deeper than the bound is cut where it
// crosses it, with an ERROR of its own (no cycle is reported).
TEST(SettingResolution, ARestrictionChainDeeperThanTheBoundIsCut) {
    TempFolder resources;
    // With N for the bound, the profiles run from Level0 to Level(N+2), which puts the last one
    // past the bound whatever its value.
    const int kLinks = SettingResolver::kMaxRestrictionDepth + 3;
    for (int i = 0; i < kLinks; ++i) {
        const std::string name = "Level" + std::to_string(i);
        const std::string next = "Level" + std::to_string(i + 1);
        // Every level but the last holds nothing except the link to the next one. The last carries
        // the fault and must not link on, since no further file is written.
        const std::string checks = i == kLinks - 1
                                       ? std::string(R"("Flag":{"sev":"fault"})")
                                       : R"("Setting_Standard":{"P":[")" + next + R"("]})";
        resources.file("Required/Settings/Standards/" + name + ".mvs",
                       R"({"what":")" + name + R"(","checks":{)" + checks + "}}");
    }
    ListFixture f(kDescriptions);
    {
        testsupport::LogSinkGuard quiet(nullptr);
        f.standards.load(resources.locator());
    }
    std::ostringstream log;
    {
        testsupport::LogSinkGuard capture(&log);
        // The job's own warn is what remains after the cut. A result of 3 shows that the chain
        // stopped, while 4 would mean that the last level had been reached.
        f.bind(Ticket(R"({"Setting_Standard":{"P":["Level0"]},"Flag":{"sev":"warn"}})", {}));
        // The deepest level, which would make the flag a fault, is not read.
        EXPECT_EQ(f.list.getSetting("Flag").severity, 3);
    }
    const std::string text = log.str();
    const size_t first = text.find("restriction levels deep; the chain stops there");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("restriction levels deep", first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("is being read"), std::string::npos) << text;
}

TEST(SettingResolution, Conflicts) {
    testsupport::LogSinkGuard quiet(nullptr);
    struct Case {
        // Version cases compare the setting's note value with the limits: 1.3 lies below the low
        // limit 1.4 and above the high limit 1.2, and 1.8 lies above 1.7. A Setting_PDFVersion
        // without a value has nothing to compare and agrees.
        const char* job;
        // The number of destinations with empty checks. The same pair of bleed-box faults
        // conflicts with 0 of them and agrees with 1.
        int destinations;
        // True means that no conflict was found and no texts are expected. For A and B the fix
        // decides: a fault against a fixed warn conflicts, a fault against a plain warn does not.
        bool agree;
        std::set<ustring> texts;
    } cases[] = {
        {R"({"Setting_PDFVersion":{"note":1.3},"PDFVersionTooLow":{"sev":"fault","fault":1.4},
             "PDFVersionTooHigh":{"sev":"fault","fault":1.2}})",
         0,
         false,
         {"too high", "too low"}},
        {R"({"Setting_PDFVersion":{"note":1.8},"PDFVersionTooHigh":{"sev":"warn","warn":1.7,"fix":1}})",
         0,
         false,
         {"too high", "too low"}},
        {R"({"Setting_PDFVersion":{"sev":"parameter"},"PDFVersionTooLow":{"sev":"fault","fault":1.4}})",
         0,
         true,
         {}},
        {R"({"A":{"sev":"fault"},"B":{"sev":"warn","fix":1}})", 0, false, {"a", "b"}},
        {R"({"A":{"sev":"fault"},"B":{"sev":"warn"}})", 0, true, {}},
        {R"({"BleedBoxDetected":{"sev":"fault"},"MissingBleedBox":{"sev":"fault"}})",
         0,
         false,
         {"bb", "mb"}},
        {R"({"BleedBoxDetected":{"sev":"fault"},"MissingBleedBox":{"sev":"fault"}})", 1, true, {}},
    };
    for (const Case& c : cases) {
        ListFixture f(kDescriptions);
        // The parentheses select the vector constructor that takes a count and a value. A count of
        // 0 gives an empty vector, for which Ticket leaves the destinations out.
        f.bind(Ticket(c.job, std::vector<std::string>(c.destinations, Dest("{}"))));
        std::set<ustring> texts;
        EXPECT_EQ(f.list.checkSettingConflicts(texts), c.agree) << c.job;
        EXPECT_EQ(texts, c.texts) << c.job;
    }
    // A text parameter that lists a conflicting key conflicts whenever a
    // description exists: every described key resolves to a record.
    ListFixture f(R"({"S": {"type": "stringParameter", "conflicts": ["Z"], "conflictText": "s"},
                      "Z": {"type": "boolean", "conflictText": "z"}})");
    // Neither S nor Z has an entry in the ticket, so the conflict rests on the descriptions alone.
    // Only the text of S comes back, unlike the pairs of boolean checks above, which report both
    // texts.
    f.bind(Ticket("{}", {}));
    std::set<ustring> texts;
    EXPECT_FALSE(f.list.checkSettingConflicts(texts));
    EXPECT_EQ(texts, std::set<ustring>({"s"}));
}

} // namespace setting_resolution_test
