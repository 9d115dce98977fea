// Loading and saving the process's preferences (TSPreferences) from and to
// the per-user settings. Every preference is kept under its key in its
// stored text form; the value "TessarinPrefs" = 1, written by every save,
// marks stored preferences.
#pragma once

#include "utils/string/ustring.h"

#include <vector>

struct PreferenceDefault {
    const char* key;
    const char* value;
};

// Every preference with the text form of its default, in registration
// order.
const std::vector<PreferenceDefault>& preferenceDefaults();

// With the marker stored: every preference takes its stored value (its
// default when missing). Without it nothing changes. Then the configuration
// is read again, since the data folder may have changed. Takes the write
// lock. False when the settings cannot be read.
bool loadPreferences();

// Why the last loadPreferences could not read the stored preferences (the
// error's text); empty when it read them or none ran. While it is set the
// preferences held are not the user's, and savePreferences writes nothing.
ustring preferencesReadFailure();

// Writes every preference and the marker. False, logged, when they cannot
// be written (or were not read: see above), with the reason in failure;
// never throws.
bool savePreferences(ustring& failure);
bool savePreferences();
