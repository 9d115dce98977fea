// The privilege bits of the preference private1 that the preferences
// window looks at (TSPreferences::privilegeBits reads them).
#pragma once

namespace privilege {
constexpr long kChooseCheckSetting = 1L << 0;
constexpr long kEditCreateCheckSetting = 1L << 1;
constexpr long kDeleteCheckSetting = 1L << 2;
constexpr long kChooseCreateDatabase = 1L << 3;
constexpr long kChangeFilenamePrefs = 1L << 6;
constexpr long kChangeUploadPrefs = 1L << 7;
} // namespace privilege
