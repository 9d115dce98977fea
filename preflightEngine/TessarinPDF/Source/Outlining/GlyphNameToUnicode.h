// The glyph names of the Adobe Glyph List that stand for one code point,
// with that code point. Names are matched exactly; "uniXXXX" names are not
// parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace UTSGlyphNames {

struct GlyphNameEntry {
    const char* name;
    uint16_t unicode;
};

// Sorted by name (byte order); written at build time by
// tools/make-glyph-name-table.
extern const GlyphNameEntry kGlyphNames[];
extern const size_t kGlyphNameCount;

// The code point of the name; false when the list does not have it.
bool GlyphNameToUnicode(std::string_view inName, uint16_t& outUnicode);

} // namespace UTSGlyphNames
