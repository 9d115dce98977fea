// What the fixer needs to know of the run: the resolved setting of a check
// key, the job's colour style, its process and working-space profiles, and
// the run's ticket record (which carries the previous check report). The
// engine above this library owns the settings list and hands it in through
// this interface, as it hands the page-box analyser its PageBoxSettings;
// tests give fakes.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>

class PageBoxSettings;
class umessage;

// The resolved setting of one check key as the fixes read it; an empty name
// when the key has no setting. The four limits are in the profile's order
// (note, warn, fault, ignore), each with its own not-set flag.
struct FixSetting {
    enum LimitIndex { kNote = 0, kWarn = 1, kFault = 2, kIgnore = 3 };

    ustring name;
    int32_t fix = 0;
    double limits[4] = {0, 0, 0, 0};
    bool limitNotSet[4] = {true, true, true, true};
    ustring parameter; // the first "P" string
    bool parameterNotSet = true;
    double parameterValue = 0; // "PV"
    bool parameterValueNotSet = true;

    bool exists() const { return !name.empty(); }
    bool hasLimit(int index) const { return !limitNotSet[index]; }
};

// The three working-space profiles of the job; a path is empty when the
// profile is not named or not found.
struct WorkingSpacePaths {
    UFileSpecCore rgb;
    UFileSpecCore cmyk;
    UFileSpecCore gray;
};

class FixSettings {
  public:
    virtual ~FixSettings() = default;

    // The setting of the key for the run; the empty record when there is
    // none.
    virtual FixSetting getSetting(const ustring& key) = 0;
    // The job's colour style word ("mono" for grayscale jobs).
    virtual ustring style() const = 0;
    // The job's output profile: the Gray profile for style "mono", else the
    // CMYK process profile.
    virtual UFileSpecCore processProfilePath() const = 0;
    virtual WorkingSpacePaths workingSpaceProfiles() = 0;
    // The run's ticket record; null when the run has none. A fix run's
    // ticket carries the check report under "previous_report".
    virtual const umessage* ticket() const = 0;
    // The same settings as the page-box analyser asks them.
    virtual PageBoxSettings& pageBoxSettings() = 0;
};
