/*
 * Converts between the privilege mask and the nine boxes of the lock dialog, and checks whether a
 * stored lock text can be decoded.
 */
#include "ticketHandling/Privileges.h"

#include "utils/system/Scrambler.h"

namespace privileges {

Boxes boxesOf(long mask) {
    // Every requested bit must be set: mask 0x2 leaves the second box unchecked because bit 0 is
    // missing.
    const auto has = [mask](long bits) { return (mask & bits) == bits; };
    return {has(kCanChooseCheckSetting),
            has(kCanChooseCheckSetting | kCanEditCreateCheckSetting),
            has(kCanChooseCheckSetting | kCanDeleteCheckSetting),
            has(kCanChooseCreateDatabase),
            has(kCanSyncDB),
            has(kCanSyncDB | kCanChangeDBContent),
            has(kCanChangeFilenamePrefs),
            has(kCanChangeVMOLPrefs),
            !has(kForceEPSexport)};
}

long maskOf(const Boxes& boxes) {
    long mask = kWrittenMask;
    // Stops before bit 8, whose sense is inverse. With only box 4 unchecked the result is
    // 0x7FFFFECF: bits 4, 5 and 8 cleared.
    for (int bit = 0; bit < 8; ++bit)
        if (!boxes[static_cast<std::size_t>(bit)])
            mask &= ~(1L << bit);
    if (!boxes[0])
        mask &= ~(kCanEditCreateCheckSetting | kCanDeleteCheckSetting);
    if (!boxes[4])
        mask &= ~kCanChangeDBContent;
    if (boxes[8])
        mask &= ~kForceEPSexport;
    return mask;
}

bool isReadableLockText(const ustring& letters) {
    return letters.empty() || !letters_to_bytes(letters).empty();
}

} // namespace privileges
