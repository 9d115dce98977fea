// Matrix and bounds utilities.
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"

#include <algorithm>
#include <cmath>

namespace UPdfMatrixUtils {

// Reads PDF matrix arrays, maps points and boxes through a matrix, and brings boxes kept under
// different matrices into one space. MergeClipBounds ties the parts together: Decompose splits
// both matrices, and if their rotation and skew agree, TransformRect carries one box into the
// other's space; otherwise it carries both into the untransformed space. The functions keep no
// state between calls and leave their results in the caller's reference parameters.
double* MatrixFromArray(double outValues[6], const StPdfElement& inElement) {
    StPdfElement element;
    if (inElement.IsEmpty() || !inElement.Resolve(element) || !element.isArray()) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, ustring("Invalid paramaters"));
        return outValues;
    }
    TPdfElement<LPdfArray> array = element.getArray();
    for (int i = 0; i < 6; ++i) {
        if (!array->FetchNumberAt(i, outValues[i])) {
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, ustring("Invalid Matrix parameter"));
            return outValues;
        }
    }
    return outValues;
}

tsu::Matrix2D& InitIdentity(tsu::Matrix2D& ioMatrix) {
    ioMatrix = tsu::Matrix2D();
    return ioMatrix;
}

void SetMatrix(tsu::Matrix2D& outMatrix, double inA, double inB, double inC, double inD,
               double inTx, double inTy) {
    outMatrix = tsu::Matrix2D(inA, inB, inC, inD, inTx, inTy);
}

void TransformXY(const tsu::Matrix2D& inMatrix, double& ioX, double& ioY) {
    const Point2D p = inMatrix.transform_point(Point2D(ioX, ioY));
    ioX = p.x;
    ioY = p.y;
}

void TransformPoint(const tsu::Matrix2D& inMatrix, Point2D& ioPoint) {
    ioPoint = inMatrix.transform_point(ioPoint);
}

void TransformRect(const tsu::Matrix2D& inMatrix, Rect2D& ioRect) {
    // All four corners are mapped because a rotation or mirroring can put a different one at each
    // extreme. A quarter turn takes the box (0, 0, 10, 20) to x from -20 to 0 and y from 0 to 10,
    // giving (-20, 0, 20, 10) with positive sizes.
    const Point2D corners[4] = {
        inMatrix.transform_point(Point2D(ioRect.x, ioRect.y)),
        inMatrix.transform_point(Point2D(ioRect.x, ioRect.y + ioRect.height)),
        inMatrix.transform_point(Point2D(ioRect.x + ioRect.width, ioRect.y + ioRect.height)),
        inMatrix.transform_point(Point2D(ioRect.x + ioRect.width, ioRect.y)),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point2D& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    ioRect = Rect2D(minX, minY, maxX - minX, maxY - minY);
}

void Decompose(const tsu::Matrix2D& inMatrix, Point2D& outTranslation, double& outScaleX,
               double& outScaleY, double& outRotation, double& outSkew) {
    const double a = inMatrix.a, b = inMatrix.b, c = inMatrix.c, d = inMatrix.d;
    const double pi = std::acos(-1.0);
    const double halfPi = std::asin(1.0);
    outTranslation = Point2D(inMatrix.tx, inMatrix.ty);
    outScaleX = std::sqrt(a * a + b * b);
    // The general case below divides by a and by b / a, so a zero in either is handled first. This
    // also yields an exact 0 for unrotated matrices, which callers compare with ==.
    if (b == 0) {
        outRotation = a >= 0 ? 0.0 : pi;
        outScaleY = a >= 0 ? d : -d;
        outSkew = c != 0 ? std::atan2(c, a) : 0.0;
        return;
    }
    if (a == 0) {
        outRotation = b >= 0 ? halfPi : -halfPi;
        outScaleY = b >= 0 ? -c : c;
        outSkew = d != 0 ? std::atan2(d, b) : 0.0;
        return;
    }
    outRotation = std::atan2(b, a);
    if (c == 0 && d == 0) {
        outScaleY = 0.0;
        outSkew = 0.0;
        return;
    }
    // F: the foot of the perpendicular from (c, d) on the line of slope g.
    const double g = b / a;
    // With a = b = 1, c = -1, d = 1, the slope is 1, F is (0, 0) and the distance is the root of
    // 2: a plain 45 degree turn without skew.
    const double fx = (d + c / g) / (g + 1 / g);
    const double fy = g * fx;
    const double distance = std::hypot(c - fx, d - fy);
    // The sign tells on which side of the first row (c, d) lies, so a mirroring matrix gets a
    // negative vertical scale.
    outScaleY = ((b > 0 && fx > c) || (b < 0 && fx <= c)) ? distance : -distance;
    if (fx == 0 && fy == 0) {
        outSkew = 0.0;
        return;
    }
    const double s = std::atan2(std::hypot(fx, fy), outScaleX);
    outSkew = ((fx >= 0) == (a >= 0)) ? s : -s;
}

void MergeClipBounds(tsu::Matrix2D& ioStoredMatrix, const tsu::Matrix2D& inNewMatrix,
                     Rect2D& ioStored, Rect2D& ioNew) {
    if (&ioStoredMatrix == &inNewMatrix || ioStoredMatrix == inNewMatrix)
        return;
    Point2D ts, tn;
    double sxs, sys, rs, ks, sxn, syn, rn, kn;
    Decompose(ioStoredMatrix, ts, sxs, sys, rs, ks);
    Decompose(inNewMatrix, tn, sxn, syn, rn, kn);
    tsu::Matrix2D inverse = inNewMatrix;
    // The angles are compared exactly; a rounding difference merely leads to the general way
    // below.
    if (rs == rn && ks == kn && inverse.invert()) {
        // The spaces differ by translation and scale only: the stored box
        // maps into the new space exactly (origin and size alike).
        TransformRect(ioStoredMatrix.multiply(inverse), ioStored);
        // ioNew stays untouched here, since it already lies in this space.
        ioStoredMatrix = inNewMatrix;
        return;
    }
    if (!ioStoredMatrix.is_identity())
        TransformRect(ioStoredMatrix, ioStored);
    // From here both boxes are untransformed, so the caller must go on with ioStoredMatrix and not
    // with inNewMatrix.
    ioStoredMatrix = tsu::Matrix2D();
    TransformRect(inNewMatrix, ioNew);
}

} // namespace UPdfMatrixUtils
