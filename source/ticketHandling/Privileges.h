// The privilege bits of the preference private1 and the settings lock's
// password form in private2. Every part of the program that honours a
// privilege tests these bits of TSPreferences::privilegeBits.
//
// Bits 0 to 7 grant a privilege when set; bit 8 is inverse: set, the
// layout-application plug-ins export EPS rather than PDF. The default -1
// grants bits 0 to 7 and forbids direct PDF export. The lock dialog writes
// 0x7FFFFFFF with the bits of its cleared boxes cleared, so bits 9 to 30
// are set in every mask it writes; nothing reads them.
#pragma once

#include "utils/string/ustring.h"

#include <array>

namespace privileges {

enum Bit : long {
    kCanChooseCheckSetting = 1L << 0,
    kCanEditCreateCheckSetting = 1L << 1, // with bit 0
    kCanDeleteCheckSetting = 1L << 2,     // with bit 0
    kCanChooseCreateDatabase = 1L << 3,
    kCanSyncDB = 1L << 4,
    kCanChangeDBContent = 1L << 5, // with bit 4
    kCanChangeFilenamePrefs = 1L << 6,
    kCanChangeVMOLPrefs = 1L << 7,
    kForceEPSexport = 1L << 8, // inverse: set forbids direct PDF export
};

// What the dialog writes before clearing bits.
inline constexpr long kWrittenMask = 0x7FFFFFFF;

// The nine boxes of the lock dialog in bit order; the last one is "may
// export directly to PDF", shown checked when bit 8 is clear.
using Boxes = std::array<bool, 9>;

// The boxes a mask shows: a dependent box shows checked only with its
// parent's bit.
Boxes boxesOf(long mask);
// The mask the boxes make: kWrittenMask with the bits of unchecked boxes
// cleared, dependents cleared with their parent, bit 8 cleared when direct
// export is checked.
long maskOf(const Boxes& boxes);

// Whether a stored private2 is a valid letter text (empty included). One
// that is not keeps the lock dialog locked: no typed password matches it
// (removing "private2" from the per-user settings clears the lock).
bool isReadableLockText(const ustring& letters);

} // namespace privileges
