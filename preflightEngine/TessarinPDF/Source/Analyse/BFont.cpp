/*
 * Maps a font type name to an index into one table and back, so the table's order must follow the
 * header's Type values; a name outside the table becomes -1 and reads back as "undefined".
 */
#include "Analyse/BFont.h"

#include <iterator>

namespace {

const char* const kFontTypeNames[] = {"Type1",        "MMType1",      "Type3",   "TrueType",
                                      "CIDFontType0", "CIDFontType2", "OpenType"};

} // namespace

ustring BFont::TypeName() const {
    if (type < 0 || type >= int32_t(std::size(kFontTypeNames)))
        return ustring("undefined");
    return ustring(kFontTypeNames[type]);
}

void BFont::SetTypeFromName(const ustring& inName) {
    type = eUndefined;
    for (size_t i = 0; i < std::size(kFontTypeNames); ++i) {
        if (inName.view() == kFontTypeNames[i]) {
            type = int32_t(i);
            return;
        }
    }
}
