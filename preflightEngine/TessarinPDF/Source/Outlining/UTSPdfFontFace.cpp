/*
 * Ties one FreeType face to this object's lifetime, from construction to FT_Done_Face.
 */
#include "Outlining/UTSPdfFontFace.h"

#include <stdexcept>

UTSPdfFontFace::UTSPdfFontFace(FT_Face inFace) : mFace(inFace) {
    if (mFace == nullptr)
        throw std::runtime_error("font face without FreeType face");
}

UTSPdfFontFace::~UTSPdfFontFace() {
    FT_Done_Face(mFace);
}
