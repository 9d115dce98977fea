/*
 * Stores the outlines of a font's glyphs and replays them wherever they are shown. Append
 * decomposes a glyph on first use without the caller's matrix, so the stored points do not depend
 * on the glyph's place; AppendMapped applies that matrix on each showing. The store is good for
 * one face size at a time.
 */
#include "Outlining/UTSGlyphOutlines.h"

#include "Outlining/UFTUtils.h"

namespace {

// Appends inOutline to ioPath, every point mapped by inMatrix. Curves keep
// their control points under the curve's verb.
void AppendMapped(const LPdfPath& inOutline, LPdfPath& ioPath, const tsu::Matrix2D& inMatrix) {
    const std::vector<Point2D>& points = inOutline.GetPoints();
    const std::vector<uint8_t>& verbs = inOutline.GetVerbs();
    for (size_t i = 0; i < points.size();) {
        auto at = [&](size_t k) { return inMatrix.transform_point(points[k]); };
        switch (verbs[i]) {
        case LPdfPath::kQuad:
            // A curve whose points are cut short ends the copy instead of reading past the end.
            if (i + 1 >= points.size())
                return;
            ioPath.QuadTo(at(i), at(i + 1));
            i += 2;
            break;
        case LPdfPath::kCurve:
            if (i + 2 >= points.size())
                return;
            ioPath.CurveTo(at(i), at(i + 1), at(i + 2));
            i += 3;
            break;
        case LPdfPath::kLine:
            ioPath.LineTo(at(i++));
            break;
        default:
            ioPath.MoveTo(at(i++));
            break;
        }
    }
}

} // namespace

bool UTSGlyphOutlines::Append(FT_Face inFace, uint32_t inGlyph, LPdfPath& ioPath,
                              const tsu::Matrix2D& inMatrix) {
    if (inFace == nullptr || inGlyph == 0)
        return false;
    const FT_Size_Metrics& size = inFace->size->metrics;
    // Stored points are in units of the old size and would come out at the wrong scale.
    if (size.x_scale != mXScale || size.y_scale != mYScale) {
        mEntries.clear();
        mPoints = 0;
        mXScale = size.x_scale;
        mYScale = size.y_scale;
    }
    auto found = mEntries.find(inGlyph);
    if (found == mEntries.end()) {
        Entry entry;
        ++mLoads;
        entry.ok = UFTUtils::GrabGlyphOutline(inFace, inGlyph, entry.outline, tsu::Matrix2D());
        // A failed decomposition can leave half an outline, which must not reach ioPath. The
        // failure itself is stored too, so the glyph is not tried and logged again at this size.
        if (!entry.ok)
            entry.outline.Clear();
        if (mPoints + entry.outline.GetCount() > kMaxPoints) {
            // Full: this glyph is loaded again the next time it is shown.
            if (entry.ok)
                AppendMapped(entry.outline, ioPath, inMatrix);
            return entry.ok;
        }
        mPoints += entry.outline.GetCount();
        found = mEntries.emplace(inGlyph, std::move(entry)).first;
    }
    if (found->second.ok)
        AppendMapped(found->second.outline, ioPath, inMatrix);
    return found->second.ok;
}
