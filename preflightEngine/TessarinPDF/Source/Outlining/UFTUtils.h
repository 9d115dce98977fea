// Glyph outlines from FreeType into the library's paths.
#pragma once

#include "Gfx/LPdfPath.h"
#include "utils/geom/Matrix2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace UFTUtils {

// How glyphs are loaded: outlines as designed, neither grid-fitted to the
// size set on the face (hinting would move points by up to half a pixel
// of that size) nor replaced by an embedded bitmap strike.
inline constexpr FT_Int32 kGlyphLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Loads the glyph at the face's current size and appends its outline to
// ioPath, each point (in units of the face's size) mapped by inMatrix.
// False for glyph 0, a glyph that does not load or an outline that does not
// decompose; ioPath may then hold part of the outline.
bool GrabGlyphOutline(FT_Face inFace, uint32_t inGlyph, LPdfPath& ioPath,
                      const tsu::Matrix2D& inMatrix);

} // namespace UFTUtils
