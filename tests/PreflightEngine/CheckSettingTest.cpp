// Profile views, resolved settings and their classification.
#include "EngineTestSupport.h"
#include "Settings/CheckSettingValues.h"
#include "Settings/WCheckProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetest::Record;

namespace {

// Wraps the parsed JSON in a shared record, which the profile takes by shared pointer. The record
// therefore needs no named owner in the tests.
WCheckProfile Profile(const std::string& json) {
    return WCheckProfile(std::make_shared<const umessage>(Record(json)));
}

// Puts the entry under its key in a one-entry profile and reads it back through getSetting, so the
// values come by way of the profile lookup. Key "L" with {"ignore":10} becomes
// {"checks":{"L":{"ignore":10}}}. Both strings are pasted in unescaped, so the entry must be valid
// JSON.
CheckSettingValues Setting(const std::string& entryJson, const char* key = "K") {
    WCheckProfile profile =
        Profile(std::string(R"({"checks":{")") + key + "\":" + entryJson + "}}");
    return CheckSettingValues(key, profile.getSetting(key));
}

// Built on the first call and then shared by the tests. The key decides how a setting is judged:
// "K" is crossed from below, "L" from above. "X" must stay out of this table, because a classify
// case relies on it having no description.
const ProblemDescriptionTable& Table() {
    static const ProblemDescriptionTable table(Record(R"({
        "K": {"type": "limitsHigh"}, "L": {"type": "limitsLow"},
        "U": {"type": "limitsHigh", "userUnits": true}, "B": {"type": "boolean"},
        "P": {"type": "parameter"}, "S": {"type": "stringParameter"}})"));
    return table;
}

} // namespace

TEST(CheckSettingProfile, SeveritiesAndEntries) {
    struct Case {
        const char* entry;
        int severity;
    } cases[] = {{R"({"sev":"ignore"})", 1},
                 {R"({"sev":"note"})", 2},
                 {R"({"sev":"warn"})", 3},
                 {R"({"sev":"fault"})", 4},
                 {R"({"sev":"dynamic"})", 5},
                 {R"({"sev":"parameter"})", 6},
                 {R"({"sev":"parameterNotSet"})", 7},
                 {R"({"sev":"Fault"})", 0},
                 {R"({"sev":""})", 0},
                 {R"({})", 0},
                 {R"({"sev":4})", 0}};
    for (const Case& c : cases) {
        WCheckProfile profile = Profile(std::string(R"({"checks":{"K":)") + c.entry + "}}");
        EXPECT_EQ(profile.getSetting("K").severity(), c.severity) << c.entry;
    }
    WCheckProfile profile = Profile(R"({"checks":{"K":{"warn":"x","P":["a","b"]},"N":1},
                                        "restrictions":[{"what":"r1"},{"what":"r2"}]})");
    // Index 1 is warn, the one limit this entry holds. Index 7 is answered as not set rather than
    // failing.
    WCheckSetting k = profile.getSetting("K");
    EXPECT_FALSE(k.limitNotSet(1)); // a string limit counts as set ...
    EXPECT_TRUE(k.limitNotSet(0));
    EXPECT_TRUE(k.limitNotSet(7));
    CheckSettingValues values("K", k);
    EXPECT_EQ(values.limits[CheckSettingValues::kWarn], 0.0); // ... and reads as 0
    EXPECT_TRUE(values.hasParameter(0) && values.hasParameter(1));
    EXPECT_FALSE(values.hasParameter(2));
    EXPECT_TRUE(profile.getSetting("N").empty()); // not a nested record
    EXPECT_TRUE(profile.getSetting("hairline").empty());
    // "N" is still listed as a key although its value 1 gives an empty setting, so a listed key
    // doesn't promise a usable entry.
    EXPECT_EQ(profile.checkKeys(), std::vector<ustring>({"K", "N"}));
    EXPECT_EQ(profile.restrictionCount(), 2u);
    EXPECT_EQ(profile.restrictionAt(1).profile()->what(), "r2");
    // Indices start at 0, so 2 is one past the end and yields an empty view.
    EXPECT_TRUE(profile.restrictionAt(2).empty());
    EXPECT_FALSE(CheckSettingValues("K", Profile(R"({"checks":{"K":{"P":[1,2]}}})").getSetting("K"))
                     .hasParameter(0));

    // Restrictions are read independently of "checks", and a profile over a null record answers as
    // an empty one.
    WCheckProfile noChecks = Profile(R"({"restrictions":[{"what":"r"}]})");
    EXPECT_TRUE(noChecks.getSetting("K").empty());
    EXPECT_EQ(noChecks.restrictionCount(), 1u);
    WCheckProfile null{std::shared_ptr<const umessage>()};
    EXPECT_TRUE(null.getSetting("K").empty());
    EXPECT_EQ(null.restrictionCount(), 0u);
    EXPECT_TRUE(null.checkKeys().empty());
}

TEST(CheckSettingValues, ClassifyTable) {
    // Only "U" has userUnits. There 28.4 pt becomes 10.02 mm and crosses the limit of 10.00 mm,
    // yet the limit handed back stays in points, 28.3465.
    UUnits mm(UUnits::kMillimetres);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value must go past a limit to cross it: 300 against fault 300 is only a warn, and 300.004
    // rounds to 300.00 and stays one. The limit written is the fault limit even at warn level, but
    // with "fix" it is the warn limit, so 301 gives level 4 with 280.
    struct Case {
        const char* key;
        const char* entry;
        double value;
        int level;
        double limit; // -1: the out limit stays untouched
    } cases[] = {
        {"K", R"({"fault":300,"warn":280})", 300, 3, 300},
        {"K", R"({"fault":300,"warn":280})", 300.004, 3, 300},
        {"K", R"({"fault":300,"warn":280})", 301, 4, 300},
        {"K", R"({"fault":300,"warn":280,"fix":1})", 301, 4, 280},
        {"K", R"({"fault":300,"warn":280})", 100, 1, -1},
        {"L", R"({"ignore":10})", 5, 1, -1},
        {"L", R"({"ignore":10})", 15, 1, -1},
        {"L", R"({"fault":150,"warn":225})", 200, 3, 150},
        {"L", R"({"fault":150,"warn":225})", 150, 3, 150},
        {"B", R"({"sev":"fault"})", 5, 1, -1},
        {"X", R"({"fault":1})", 5, 1, -1}, // no description
        // Lengths in points, compared in millimetres with two decimals:
        // 28.3465 pt and 28.36 pt are both 10.00 mm.
        {"U", R"({"warn":28.3465})", 28.36, 1, -1},
        {"U", R"({"warn":28.3465})", 28.4, 3, 28.3465},
        {"U", R"({"warn":28.3465})", 29, 3, 28.3465},
        // Values that are not numbers cross nothing; values beyond 32 bits
        // are rounded in double precision.
        {"K", R"({"fault":300})", nan, 1, -1},
        {"L", R"({"fault":150})", nan, 1, -1},
        {"K", R"({"fault":3e12})", 3.1e12, 4, 3e12},
        {"K", R"({"fault":3e12})", 2.9e12, 1, -1},
        {"L", R"({"fault":-3e12})", -3.1e12, 4, -3e12},
        {"K", R"({"fault":1e300})", 1e301, 4, 1e300},
        // A limit that fixes and crosses fault without warn or note: the
        // crossed limit is written, never an undefined one.
        {"K", R"({"fault":300,"fix":1})", 400, 4, 300},
        {"L", R"({"note":0.5,"fix":1})", 0.2, 2, 0.5},
    };
    for (const Case& c : cases) {
        CheckSettingValues r = Setting(c.entry, c.key);
        // Reset for each case, so that -1 afterwards proves classify wrote nothing.
        double limit = -1;
        EXPECT_EQ(r.classify(Table(), c.value, mm, &limit), c.level) << c.key << c.entry << c.value;
        EXPECT_EQ(limit, c.limit) << c.key << c.entry << c.value;
    }
    // A default-made setting gives 0, while "X", which has a limit but no description, gives 1.
    EXPECT_EQ(CheckSettingValues().classify(Table(), 5, mm, nullptr), 0);
}

TEST(CheckSettingValues, StrictestLimitConflictsAndMessage) {
    int level = -1;
    double value = -1;
    Setting(R"({"ignore":3})").strictestLimit(level, value);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(value, 3);
    // Reset because the call above left 3 here. With no limit set, the level is written as 0 but
    // the value is left alone.
    value = -1;
    Setting(R"({})").strictestLimit(level, value);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(value, -1);
    // The argument is a severity level, so 4 picks fault. Level 9 has no limit and reads as 0 and
    // not set.
    EXPECT_EQ(Setting(R"({"note":1,"fault":2})").limitAt(4), 2);
    EXPECT_EQ(Setting(R"({"note":1})").limitAt(9), 0);
    EXPECT_TRUE(Setting(R"({"note":1})").limitNotSetAt(9));

    // The test is one-sided, asking whether a conflicts with b: for "K", 300 against 320 does, but
    // 320 against 300 doesn't. A warn limit takes part only once "fix" makes it active. Parameter
    // lists that differ only in the fourth entry don't conflict.
    struct Pair {
        const char* key;
        const char* a;
        const char* b;
        bool conflict;
    } pairs[] = {
        {"B", R"({"sev":"fault"})", R"({"sev":"warn","fix":1})", true},
        {"B", R"({"sev":"fault"})", R"({"sev":"warn"})", false},
        {"K", R"({"fault":300})", R"({"fault":320})", true}, // high: this lower
        {"K", R"({"fault":320})", R"({"fault":300})", false},
        {"L", R"({"fault":150})", R"({"fault":100})", true}, // low: b lower
        {"L", R"({"warn":150})", R"({"fault":100})", false}, // not active
        {"L", R"({"warn":150,"fix":1})", R"({"fault":100})", true},
        {"P", R"({"P":["a","b","c","d"]})", R"({"P":["a","b","c","e"]})", false},
        {"P", R"({"P":["a","x"]})", R"({"P":["a","y"]})", true},
        {"S", R"({"P":["a"]})", R"({"P":["b"]})", true},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(Setting(p.a, p.key).conflictsWith(Table(), Setting(p.b, p.key)), p.conflict)
            << p.key << p.a << p.b;

    // With only the third parameter set, the two before it are written as empty strings so that it
    // keeps index 2. The "?" fallback would show if they were left out. Severity 5 writes no
    // "sev", unlike "parameter" at the end of this test.
    CheckSettingValues onlyThird;
    onlyThird.name = "K";
    onlyThird.severity = 5;
    onlyThird.parameters[2] = "third";
    onlyThird.parameterNotSet[2] = false;
    umessage written = onlyThird.toMessage();
    EXPECT_FALSE(written.has_field("sev"));
    EXPECT_EQ(written.string_or("P", 0, "?"), "");
    EXPECT_EQ(written.string_or("P", 1, "?"), "");
    EXPECT_EQ(written.string_or("P", 2, "?"), "third");
    CheckSettingValues full = Setting(R"({"sev":"fault","fix":1,"warn":2.5,"PV":7,"precision":3})");
    // Numbers are held as doubles, so the 7 given for "PV" comes back as 7.0, while "fix" and
    // "precision" stay whole.
    EXPECT_EQ(full.toMessage(),
              Record(R"({"sev":"fault","fix":1,"warn":2.5,"PV":7.0,"precision":3})"));
    EXPECT_EQ(Setting(R"({"sev":"parameter"})").toMessage().string_value("sev"), "parameter");
}
