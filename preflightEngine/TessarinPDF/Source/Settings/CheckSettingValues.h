// CheckSettingValues: the setting of one check as it applies to one run,
// after the job's profile, the destinations' profiles, the colour style and
// the standards have been combined. A plain value, copied freely; an empty
// name marks the empty (unresolved) record.
#pragma once

#include "Settings/WCheckProfile.h"
#include "utils/geom/UUnits.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <vector>

class ProblemDescriptionTable;
struct ProblemDetails;

// Where a resolved setting's values came from.
enum SettingSourceKind : int32_t {
    kSourceNone = 0,
    kSourceStyle = 1,
    kSourceJobProfile = 2,
    kSourceDestination = 3,
    kSourcePDFLevel = 4,
    kSourcePDFXLevel = 5,
    kSourceStandard = 6,
};

struct SettingSource {
    int32_t kind = kSourceNone;
    ustring text;
    bool operator==(const SettingSource& other) const {
        return kind == other.kind && text == other.text;
    }
};

// The word the problem report writes for a source kind; empty for kind 0.
const char* SettingSourceWord(int32_t kind);

// The limit levels are numbered like severities.
enum LimitLevel : int { kLimitIgnore = 1, kLimitNote = 2, kLimitWarn = 3, kLimitFault = 4 };

class CheckSettingValues {
  public:
    // Index order of the four limits, as in the profile's fields.
    enum LimitIndex { kNote = 0, kWarn = 1, kFault = 2, kIgnore = 3 };

    ustring name;
    int32_t severity = 0;
    int32_t fix = 0;
    double limits[4] = {0, 0, 0, 0};
    bool limitNotSet[4] = {true, true, true, true};
    ustring parameters[4];
    bool parameterNotSet[4] = {true, true, true, true};
    double parameterValue = 0;
    bool parameterValueNotSet = true;
    int32_t precision = 2;
    bool fromWildcard = false;
    std::vector<SettingSource> sources;

    CheckSettingValues() = default;
    // The record of one profile entry; the empty record for an empty entry.
    CheckSettingValues(const ustring& key, const WCheckSetting& setting);

    bool empty() const { return name.empty(); }
    int32_t severityLevel() const { return severity; }
    bool hasLimit(int index) const { return !limitNotSet[index]; }
    bool hasParameter(int index) const { return !parameterNotSet[index]; }

    // Level 4 and the fault limit when set; else 3 and warn; else 2 and note;
    // else 1 and ignore; else level 0 with the value untouched.
    void strictestLimit(int& outLevel, double& outValue) const;
    // The limit of level 1 ignore ... 4 fault; 0 for any other level.
    double limitAt(int level) const;
    bool limitNotSetAt(int level) const;

    // The level 0 to 4 of a measured value (points when the description
    // measures page geometry). Rounding to the precision is done in double
    // beyond the 32-bit range, and a value that is not a number crosses no
    // limit. outLimit, when given, receives the reported limit of a level.
    int classify(double value, const UUnits& units, double* outLimit) const;
    int classify(const ProblemDescriptionTable& table, double value, const UUnits& units,
                 double* outLimit) const;
    // True when this record and another of the same key cannot share a run.
    bool conflictsWith(const CheckSettingValues& other) const;
    bool conflictsWith(const ProblemDescriptionTable& table, const CheckSettingValues& other) const;
    // The record as a check entry of a profile.
    umessage toMessage() const;

    void setSource(const SettingSource& source) { sources.assign(1, source); }
    void assignSources(const CheckSettingValues& other) { sources = other.sources; }
    void appendSources(const CheckSettingValues& other) {
        sources.insert(sources.end(), other.sources.begin(), other.sources.end());
    }
    bool hasDestinationSource() const;
    // When the setting is present and set to be fixed, the finding's header
    // value says that its text becomes outlines (initial run) or that the
    // conversion failed (the re-check of a fixed file); otherwise the
    // details stay as they are.
    void AddOutliningNote(ProblemDetails& ioDetails, bool inInitialRun) const;
};
