/*
 * Reads the geometry of axial and radial shadings from their dictionary and derives their bounds
 * from it. Each Init method first sizes mCoords (4 or 6 numbers), then runs the shared
 * InitCoordBasedShading, which takes that size as the required length of Coords. The bounds and
 * extend methods index mCoords and mExtend unchecked, so they need a successful Init first.
 */
#include "Resource/Shadings/LPdfCoordBasedShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Shadings/UPdfPointGeometry.h"

#include <cmath>

LPdfCoordBasedShading::~LPdfCoordBasedShading() = default;

bool LPdfCoordBasedShading::InitCoordBasedShading() {
    return PdfReadGuarded("Invalid Coord Shading Dictionary (error: %1)", [&] {
        mDomain = PdfDoubles{0.0, 1.0};
        if (!InitFunctionBasedShading())
            return false;
        if (!PDF_ASSERT(mFunction->GetInputCount() == 1, "mFunction->GetInputCount() != 1"))
            return false;
        TPdfElement<LPdfArray> arrCoords;
        if (!PDF_ASSERT(mShadingDict->FetchArrayWithKey("Coords", arrCoords),
                        "!( mShadingDict->FetchArrayWithKey( \"Coords\", arrCoords ) )"))
            return false;
        // The size the subclass gave mCoords is the expected count, so calling this method without
        // sizing it first would reject a valid array.
        if (!PDF_ASSERT(size_t(arrCoords->GetCount()) == mCoords.size(),
                        "size_t( arrCoords->GetCount() ) != mCoords.size()"))
            return false;
        for (size_t i = 0; i < mCoords.size(); ++i)
            if (!PDF_ASSERT(arrCoords->FetchNumberAt(int64_t(i), mCoords[i]),
                            "!( arrCoords->FetchNumberAt( i, mCoords[i] ) )"))
                return false;
        // Without an Extend entry neither end extends; an entry that is present must hold exactly
        // two booleans or the whole initialisation fails.
        mExtend[0] = mExtend[1] = false;
        TPdfElement<LPdfArray> arrExtend;
        if (mShadingDict->FetchArrayWithKey("Extend", arrExtend)) {
            if (!PDF_ASSERT(arrExtend->GetCount() == 2, "arrExtend->GetCount() != 2"))
                return false;
            if (!PDF_ASSERT(arrExtend->FetchBoolAt(0, mExtend[0]),
                            "!( arrExtend->FetchBoolAt( 0, mExtend[0] ) )"))
                return false;
            if (!PDF_ASSERT(arrExtend->FetchBoolAt(1, mExtend[1]),
                            "!( arrExtend->FetchBoolAt( 1, mExtend[1] ) )"))
                return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------

LPdfAxialShading::~LPdfAxialShading() = default;

bool LPdfAxialShading::InitAxialShading() {
    return PdfReadGuarded("Invalid Axial Shading Dictionary (error: %1)", [&] {
        mCoords.assign(4, 0.0);
        return InitCoordBasedShading();
    });
}

// The sides refer to the local frame of GetShadingBounds, where the axis runs left to right. Top
// and bottom are always unbounded because the colour does not change across the axis, hence true
// even when neither end extends.
bool LPdfAxialShading::GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight,
                                      bool& outBottom) const {
    outLeft = mExtend[0];
    outTop = true;
    outRight = mExtend[1];
    outBottom = true;
    return true;
}

// The rectangle is the axis itself, with zero height, laid along local x; the matrix turns it and
// moves its origin to the start point. For Coords 10 20 10 50 the length is 30, and local (30, 0)
// maps to (10, 50).
void LPdfAxialShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    const Point2D p0(mCoords[0], mCoords[1]);
    const Point2D p1(mCoords[2], mCoords[3]);
    const double length = UPdfPointGeometry::Distance(p0, p1);
    // The signed direction of the axis: an axis pointing down turns
    // clockwise.
    const double angle = UPdfPointGeometry::Angle(Point2D(p1.x - p0.x, p1.y - p0.y));
    const double c = std::cos(angle), s = std::sin(angle);
    outRect = Rect2D(0.0, 0.0, length, 0.0);
    outMatrix = tsu::Matrix2D(c, s, -s, c, p0.x, p0.y);
}

// ---------------------------------------------------------------------------

LPdfRadialShading::~LPdfRadialShading() = default;

bool LPdfRadialShading::InitRadialShading() {
    return PdfReadGuarded("Invalid Radial Shading Dictionary (error: %1)", [&] {
        mCoords.assign(6, 0.0);
        return InitCoordBasedShading();
    });
}

bool LPdfRadialShading::GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight,
                                       bool& outBottom) const {
    const double r0 = mCoords[2], r1 = mCoords[5];
    // Extending the larger circle grows without limit, and with equal radii either extension
    // sweeps on forever. Extending only the smaller end stops at a point, so it stays bounded: r0
    // = 1, r1 = 3 with just the start extended gives false.
    const bool unbounded = (mExtend[0] && r0 >= r1) || (mExtend[1] && r1 >= r0);
    outLeft = outTop = outRight = outBottom = unbounded;
    return unbounded;
}

// Unlike the axial case, the box is built directly in the coordinates of Coords. Growth past the
// larger circle is not in it; GetExtendFlags reports that.
void LPdfRadialShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    const double x0 = mCoords[0], y0 = mCoords[1], r0 = mCoords[2];
    const double x1 = mCoords[3], y1 = mCoords[4], r1 = mCoords[5];
    auto circleBox = [](double inX, double inY, double inR) {
        return Rect2D(inX - inR, inY - inR, (inX + inR) - (inX - inR), (inY + inR) - (inY - inR));
    };
    outRect = circleBox(x1, y1, r1);
    outRect.unite(circleBox(x0, y0, r0));
    // The smaller end's extension shrinks to the point where the radius
    // reaches 0, which may lie outside both circles.
    const int smaller = r0 < r1 ? 0 : (r1 < r0 ? 1 : -1);
    if (smaller >= 0 && mExtend[smaller] && r1 != r0) {
        // Solves r0 + s * (r1 - r0) = 0. With r0 = 1, r1 = 3, x0 = 0 and x1 = 4, s is -0.5 and tx
        // is -2, left of both circles.
        const double s = -r0 / (r1 - r0);
        const double tx = x0 + s * (x1 - x0), ty = y0 + s * (y1 - y0);
        // Nearly equal radii can push the point beyond the range of a double; the box then stays
        // that of the two circles.
        if (std::isfinite(tx) && std::isfinite(ty)) {
            const double left = std::min(outRect.left(), tx), right = std::max(outRect.right(), tx);
            const double bottom = std::min(outRect.bottom(), ty), top = std::max(outRect.top(), ty);
            if (!outRect.is_empty())
                outRect = Rect2D(left, bottom, right - left, top - bottom);
        }
    }
    outMatrix = tsu::Matrix2D();
}
