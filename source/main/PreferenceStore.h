// Loading and saving the preferences object (TSPreferences, whose values
// are texts) from and to the per-user settings. Every preference is kept
// under its key as the bytes of its text; the value "TessarinPrefs" = 1,
// written by every save, marks stored preferences.
#pragma once

#include "utils/string/ustring.h"

#include <vector>

struct PreferenceDefault {
    const char* key;
    const char* value;
};

// Every preference with its default, in registration order.
const std::vector<PreferenceDefault>& preferenceDefaults();

// With the marker stored: every preference takes its stored value (its
// default when missing). Without it: only preferences that have no value
// yet take their default. Then the configuration is read again, since the
// data folder may have changed.
void loadPreferences();

// Writes every preference and the marker.
void savePreferences();
