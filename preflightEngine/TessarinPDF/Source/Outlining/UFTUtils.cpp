/*
 * Turns one glyph of a FreeType face into path segments. GrabGlyphOutline loads the glyph into the
 * face's slot and lets FT_Outline_Decompose walk its contours; the callbacks get the Sink through
 * the user pointer, map each point by its matrix and append to its path. The face's size must be
 * set beforehand, since the coordinates depend on it.
 */
#include "Outlining/UFTUtils.h"

#include "utils/log/Logger.h"

#include FT_OUTLINE_H

namespace UFTUtils {

namespace {

struct Sink {
    LPdfPath& path;
    const tsu::Matrix2D& matrix;
    // FreeType gives 26.6 fixed-point coordinates.
    Point2D Map(const FT_Vector* inPoint) const {
        // Dividing by 64 gives pixels, so 96 becomes 1.5 before the matrix applies.
        return matrix.transform_point(
            Point2D(double(inPoint->x) / 64.0, double(inPoint->y) / 64.0));
    }
};

int MoveTo(const FT_Vector* inTo, void* inUser) {
    auto* sink = static_cast<Sink*>(inUser);
    sink->path.MoveTo(sink->Map(inTo));
    // Zero lets the decomposition go on; any other value would stop it with an error.
    return 0;
}

int LineTo(const FT_Vector* inTo, void* inUser) {
    auto* sink = static_cast<Sink*>(inUser);
    sink->path.LineTo(sink->Map(inTo));
    return 0;
}

int ConicTo(const FT_Vector* inControl, const FT_Vector* inTo, void* inUser) {
    auto* sink = static_cast<Sink*>(inUser);
    sink->path.QuadTo(sink->Map(inControl), sink->Map(inTo));
    return 0;
}

int CubicTo(const FT_Vector* inControl1, const FT_Vector* inControl2, const FT_Vector* inTo,
            void* inUser) {
    auto* sink = static_cast<Sink*>(inUser);
    sink->path.CurveTo(sink->Map(inControl1), sink->Map(inControl2), sink->Map(inTo));
    return 0;
}

} // namespace

bool GrabGlyphOutline(FT_Face inFace, uint32_t inGlyph, LPdfPath& ioPath,
                      const tsu::Matrix2D& inMatrix) {
    if (inGlyph == 0 || inFace == nullptr)
        return false;
    if (FT_Load_Glyph(inFace, inGlyph, kGlyphLoadFlags) != 0) {
        TS_LOG_ERROR("UFTUtils::GrabGlyphOutline") << "FT_Load_Glyph failed!";
        return false;
    }
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    // With shift and delta at 0 FreeType passes the coordinates on unchanged, as Map expects.
    funcs.shift = 0;
    funcs.delta = 0;
    Sink sink{ioPath, inMatrix};
    // A bitmap glyph has no outline to decompose.
    if (inFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Outline_Decompose(&inFace->glyph->outline, &funcs, &sink) != 0) {
        TS_LOG_ERROR("UFTUtils::GrabGlyphOutline") << "FT_Outline_Decompose failed!";
        return false;
    }
    return true;
}

} // namespace UFTUtils
