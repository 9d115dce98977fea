/*
 * Finds a glyph name by binary search, which relies on the table's byte order. The search may stop
 * at the next greater name, so equality is checked before outUnicode is written.
 */
#include "Outlining/GlyphNameToUnicode.h"

#include <algorithm>

namespace UTSGlyphNames {

bool GlyphNameToUnicode(std::string_view inName, uint16_t& outUnicode) {
    const GlyphNameEntry* end = kGlyphNames + kGlyphNameCount;
    const GlyphNameEntry* found =
        std::lower_bound(kGlyphNames, end, inName, [](const GlyphNameEntry& e, std::string_view n) {
            return std::string_view(e.name) < n;
        });
    if (found == end || std::string_view(found->name) != inName)
        return false;
    outUnicode = found->unicode;
    return true;
}

} // namespace UTSGlyphNames
