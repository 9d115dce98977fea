// Glyph outlines from FreeType into the library's paths.
#pragma once

#include "Gfx/LPdfPath.h"
#include "utils/geom/Matrix2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace UFTUtils {

// Loads the glyph at the face's current size and appends its outline to
// ioPath, each point (in units of the face's size) mapped by inMatrix.
// False for glyph 0, a glyph that does not load or an outline that does not
// decompose; ioPath may then hold part of the outline. inLoadFlags are
// FreeType's load flags (outlining loads unhinted outlines, never bitmaps).
bool GrabGlyphOutline(FT_Face inFace, uint32_t inGlyph, LPdfPath& ioPath,
                      const tsu::Matrix2D& inMatrix, FT_Int32 inLoadFlags = FT_LOAD_DEFAULT);

} // namespace UFTUtils
