// The glyph outlines of one font at the face's current size, kept so that
// a glyph shown many times is loaded from the program and decomposed once.
#pragma once

#include "Gfx/LPdfPath.h"
#include "utils/geom/Matrix2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class UTSGlyphOutlines {
  public:
    // Outline points kept per font; glyphs beyond are loaded each time.
    static constexpr size_t kMaxPoints = size_t(1) << 20;

    // Appends the glyph's outline (UFTUtils::GrabGlyphOutline) mapped by
    // inMatrix to ioPath; false, adding nothing, for glyph 0 and glyphs
    // that do not load. A change of the face's size drops what was kept.
    bool Append(FT_Face inFace, uint32_t inGlyph, LPdfPath& ioPath, const tsu::Matrix2D& inMatrix);

    // Glyphs loaded from the program so far (a work counter).
    uint64_t GetLoads() const { return mLoads; }

  private:
    struct Entry {
        bool ok = false;
        LPdfPath outline; // in units of the face's size
    };
    std::unordered_map<uint32_t, Entry> mEntries;
    FT_Fixed mXScale = 0, mYScale = 0; // the size the entries were made at
    size_t mPoints = 0;
    uint64_t mLoads = 0;
};
