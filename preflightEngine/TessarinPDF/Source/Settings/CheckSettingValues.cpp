/*
 * Holds one check's resolved setting and does the arithmetic on it: reading it from a profile
 * entry, grading a measured value, comparing it with another record and writing it back as an
 * entry. Each limit and parameter has its own not-set flag, because 0 and the empty text are valid
 * values; code that reads a limit has to look at its flag first. Grading and comparing take the
 * kind of check from a description table, found by the record's name, and limits are then searched
 * from fault down to ignore.
 */
#include "Settings/CheckSettingValues.h"

#include "Checks/ProblemDetails.h"
#include "PreflightEngine.h"
#include "Settings/ProblemDescriptionTable.h"

#include <cmath>

namespace {

// Position i names the field that belongs to limits[i], so the order has to match LimitIndex; both
// the constructor and toMessage() rely on it.
constexpr const char* kLimitFields[] = {"note", "warn", "fault", "ignore"};

// Limits index of a level: 1 ignore, 2 note, 3 warn, 4 fault; -1 otherwise.
int limitIndexOfLevel(int level) {
    // Levels and indices run in different orders: level 4, fault, sits at index 2, while level 1,
    // ignore, sits at index 3. Using a level directly as an index would pick another limit.
    switch (level) {
    case kLimitIgnore:
        return CheckSettingValues::kIgnore;
    case kLimitNote:
        return CheckSettingValues::kNote;
    case kLimitWarn:
        return CheckSettingValues::kWarn;
    case kLimitFault:
        return CheckSettingValues::kFault;
    default:
        return -1;
    }
}

// Serves the overloads that take no table. When the engine has none, the empty table stands in, so
// callers need no null check.
const ProblemDescriptionTable& engineTable() {
    static const ProblemDescriptionTable empty;
    const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf");
    return table ? *table : empty;
}

} // namespace

const char* SettingSourceWord(int32_t kind) {
    switch (kind) {
    case kSourceStyle:
        return "style";
    case kSourceJobProfile:
        return "mvs";
    case kSourceDestination:
        return "destination";
    case kSourcePDFLevel:
        return "PDFLevel";
    case kSourcePDFXLevel:
        return "PDFXLevel";
    case kSourceStandard:
        return "Standard";
    default:
        return "";
    }
}

CheckSettingValues::CheckSettingValues(const ustring& key, const WCheckSetting& setting) {
    // Returning before the name is set is what leaves the record empty, since empty() looks at
    // nothing but the name.
    if (setting.empty())
        return;
    name = key;
    const umessage& entry = *setting.entry();
    severity = setting.severity();
    entry.get_int("fix", 0, fix);
    ustring text;
    for (int i = 0; i < 4; ++i) {
        if (entry.contains("P", umessage_details::type_string, static_cast<uint64_t>(i)) &&
            entry.get_string("P", static_cast<uint64_t>(i), text)) {
            parameterNotSet[i] = false;
            parameters[i] = text;
        }
        // Presence of the field makes a limit count as set, so a limit written as 0 is kept apart
        // from one that is absent.
        if (entry.has_field(kLimitFields[i])) {
            limitNotSet[i] = false;
            limits[i] = entry.double_or(kLimitFields[i], 0, 0.0);
        }
    }
    if (entry.has_field("PV")) {
        parameterValueNotSet = false;
        parameterValue = entry.double_or("PV", 0, 0.0);
    }
    precision = entry.int_or("precision", 0, 2);
}

void CheckSettingValues::strictestLimit(int& outLevel, double& outValue) const {
    // With warn 200 and note 250 set and no fault limit, the result is level 3 and 200. The level
    // decides, not the size of the numbers.
    for (int level = kLimitFault; level >= kLimitIgnore; --level) {
        int index = limitIndexOfLevel(level);
        if (!limitNotSet[index]) {
            outLevel = level;
            outValue = limits[index];
            return;
        }
    }
    outLevel = 0;
}

double CheckSettingValues::limitAt(int level) const {
    int index = limitIndexOfLevel(level);
    return index < 0 ? 0.0 : limits[index];
}

// A level outside 1 to 4 counts as not set, which tells the 0.0 that limitAt() gives for it from a
// real limit of 0.
bool CheckSettingValues::limitNotSetAt(int level) const {
    int index = limitIndexOfLevel(level);
    return index < 0 ? true : limitNotSet[index];
}

bool CheckSettingValues::hasDestinationSource() const {
    for (const SettingSource& source : sources)
        if (source.kind == kSourceDestination)
            return true;
    return false;
}

void CheckSettingValues::AddOutliningNote(ProblemDetails& ioDetails, bool inInitialRun) const {
    if (empty() || fix == 0)
        return;
    ioDetails.headerValue =
        ucomposed_string(ustring(inInitialRun ? "The text will be converted to outlines."
                                              : "Tessarin failed to convert the text to outline."));
}

int CheckSettingValues::classify(double value, const UUnits& units, double* outLimit) const {
    return classify(engineTable(), value, units, outLimit);
}

int CheckSettingValues::classify(const ProblemDescriptionTable& table, double value,
                                 const UUnits& units, double* outLimit) const {
    if (name.empty())
        return 0;
    ProblemDescription description = table.find(name);
    double x = value;
    double l[4];
    for (int i = 0; i < 4; ++i)
        l[i] = limits[i];
    // For such descriptions value and limits are both rounded in the user's unit, and the record's
    // own precision plays no part.
    if (description.userUnits()) {
        x = units.rounded_in_unit(x);
        for (double& limit : l)
            limit = units.rounded_in_unit(limit);
    } else {
        // Limits are rounded like the value, so both are compared at the same precision. With
        // precision 2 and a high limit of 300, a value of 300.004 becomes 300.00 and does not
        // cross, while 300.006 becomes 300.01 and does.
        x = round_to_decimals(x, precision);
        for (double& limit : l)
            limit = round_to_decimals(limit, precision);
    }
    const bool low = description.type() == kDescriptionLimitsLow;
    const bool high = description.type() == kDescriptionLimitsHigh;
    // Only the two limit types can be graded; a check of another type always comes out as ignore,
    // and outLimit is not written.
    if (!low && !high)
        return kLimitIgnore;
    // Strict comparisons: a value equal to a limit does not cross it, and a
    // value that is not a number crosses nothing.
    auto crosses = [&](int index) {
        if (limitNotSet[index])
            return false;
        return low ? l[index] > x : x > l[index];
    };
    int level = 0;
    int crossed = -1;
    // The most severe crossed limit wins. For a low check with fault 150 and warn 200, a value of
    // 140 crosses both and gives 4, while 180 crosses only warn and gives 3.
    for (int candidate = kLimitFault; candidate >= kLimitIgnore; --candidate) {
        int index = limitIndexOfLevel(candidate);
        if (crosses(index)) {
            level = candidate;
            crossed = index;
            break;
        }
    }
    if (level == 0)
        return kLimitIgnore;
    // The limit is written as stored, without the rounding used above. With a fix set, fault 150
    // and warn 200, a low value of 140 still gives level 4 but reports 200, because the fault
    // limit is passed over when the check is to be fixed. When nothing is crossed the caller's
    // variable keeps its value.
    if (outLimit != nullptr) {
        // The reported limit is a fixed choice, not necessarily the crossed one.
        if (fix == 0 && !limitNotSet[kFault])
            *outLimit = limits[kFault];
        else if (!limitNotSet[kWarn])
            *outLimit = limits[kWarn];
        else if (!limitNotSet[kNote])
            *outLimit = limits[kNote];
        else if (level >= kLimitNote)
            // Without a chosen limit the crossed one is written, so the
            // checks that print it never print an undefined number.
            *outLimit = limits[crossed];
    }
    return level;
}

bool CheckSettingValues::conflictsWith(const CheckSettingValues& other) const {
    return conflictsWith(engineTable(), other);
}

bool CheckSettingValues::conflictsWith(const ProblemDescriptionTable& table,
                                       const CheckSettingValues& b) const {
    switch (table.find(name).type()) {
    case kDescriptionBoolean:
        // Two such records conflict only if each of them either is a fault or asks for a fix.
        return (severity == kSeverityFault || fix != 0) &&
               (b.severity == kSeverityFault || b.fix != 0);
    case kDescriptionLimitsLow:
    case kDescriptionLimitsHigh: {
        int levelA = 0, levelB = 0;
        double limitA = 0, limitB = 0;
        strictestLimit(levelA, limitA);
        b.strictestLimit(levelB, limitB);
        if (levelA == 0 || levelB == 0)
            return false;
        // A strictest limit below fault matters only with a fix; if either side merely notes or
        // warns, there is no conflict.
        bool activeA = levelA == kLimitFault || fix != 0;
        bool activeB = levelB == kLimitFault || b.fix != 0;
        if (!activeA || !activeB)
            return false;
        // The result depends on which record is asked: for a low check, 300 here against 150 in
        // the other is a conflict, but 150 here against 300 is not. High checks work the other way
        // round.
        return table.find(name).type() == kDescriptionLimitsLow ? limitB < limitA : limitA < limitB;
    }
    case kDescriptionParameter:
    case kDescriptionStringParameter:
        for (int i = 0; i < 3; ++i)
            if (!parameterNotSet[i] && !b.parameterNotSet[i] && parameters[i] != b.parameters[i])
                return true;
        return false;
    default:
        return false;
    }
}

// Writes only what is set or differs from its default. The name and the sources are left out, so
// the caller has to keep the key itself.
umessage CheckSettingValues::toMessage() const {
    umessage out;
    const char* word = WordOfSeverity(severity);
    if (*word)
        out.add_string("sev", word);
    if (fix != 0)
        out.append<int>("fix", umessage_details::type_int, fix);
    bool anyParameter = false;
    for (int i = 0; i < 4; ++i)
        anyParameter = anyParameter || !parameterNotSet[i];
    if (anyParameter) {
        uint64_t count = 0;
        for (int i = 0; i < 4; ++i) {
            if (parameterNotSet[i])
                continue;
            // Parameters are found by their position in "P", so gaps are filled with empty
            // strings: if only parameters[2] is set, two empty strings go in before it.
            for (; count < static_cast<uint64_t>(i); ++count)
                out.append<ustring>("P", umessage_details::type_string, ustring(), true);
            out.append<ustring>("P", umessage_details::type_string, parameters[i], true);
            ++count;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (!limitNotSet[i])
            out.append<double>(kLimitFields[i], umessage_details::type_double, limits[i]);
    if (!parameterValueNotSet)
        out.append<double>("PV", umessage_details::type_double, parameterValue);
    // The constructor assumes 2 when the field is absent, so that value need not be written.
    if (precision != 2)
        out.append<int>("precision", umessage_details::type_int, precision);
    return out;
}
