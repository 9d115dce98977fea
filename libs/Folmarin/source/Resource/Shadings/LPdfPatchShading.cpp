/*
 * Unpacks, measures, converts and repacks patch meshes. Each patch is read over the one before it
 * in the same SPdfMeshPatch, because a shared edge is copied from there; patches must therefore be
 * read in stream order into one object. ReadPatchPoints and WritePatchPoints do the work for both
 * kinds, which differ in the point count they pass. GetShadingBounds and ColorConvertMeshData loop
 * over the virtual ReadPatch until it answers false. The conversion also relies on the
 * carried-over colours being converted already.
 */
#include "Resource/Shadings/LPdfPatchShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Shadings/LPdfBitStream.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the shared edge of flags 1, 2 and 3 comes from in the previous
// patch: its points 0 to 3 and its colours 0 and 1.
constexpr int kEdgePoints[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
// Colour n belongs to the corner at point 3 * n, so the two tables must agree: flag 1 takes points
// 3 to 6, whose corners 3 and 6 have colours 1 and 2. Flag 3 wraps round to point 0 and colour 0.
constexpr int kEdgeColors[3][2] = {{1, 2}, {2, 3}, {3, 0}};

} // namespace

LPdfEdgeBasedMeshShading::~LPdfEdgeBasedMeshShading() = default;

bool LPdfEdgeBasedMeshShading::InitEdgeBasedMeshShading() {
    return PdfReadGuarded("Invalid Edge Based Mesh Shading Dictionary (error: %1)", [&] {
        if (!InitMeshBasedShading())
            return false;
        if (!PDF_ASSERT(mShadingDict->FetchIntWithKey("BitsPerFlag", mBitsPerFlag),
                        "!( mShadingDict->FetchIntWithKey( \"BitsPerFlag\", mBitsPerFlag ) )"))
            return false;
        return CheckBits(mBitsPerFlag, 32, "mBitsPerFlag < 1 || mBitsPerFlag > 32");
    });
}

// ---------------------------------------------------------------------------

LPdfPatchShading::~LPdfPatchShading() = default;

bool LPdfPatchShading::InitPatchShading() {
    return PdfReadGuarded("Invalid Patch Shading Dictionary (error: %1)",
                          [&] { return InitEdgeBasedMeshShading(); });
}

bool LPdfPatchShading::ReadPatchPoints(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch,
                                       size_t inPointCount) {
    // Resizes only when the count differs, so from the second patch on the previous points are
    // still there for a shared edge.
    if (ioPatch.mPoints.size() != inPointCount)
        ioPatch.mPoints.resize(inPointCount);
    if (!ioReader.ReadWhole(mBitsPerFlag, ioPatch.mFlag))
        return false;
    const uint32_t flag = ioPatch.mFlag;
    // Must come before the edge tables are indexed with flag - 1, as they have rows for 1 to 3
    // only.
    if (!PDF_ASSERT(flag <= 3, "inPatch.mFlag > 3"))
        return false;
    if (flag == 0) {
        for (size_t i = 0; i < 4; ++i)
            if (!ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mX) ||
                !ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mY))
                return false;
    } else {
        // The edge is copied out first because source and target overlap. With flag 3, old points
        // 9, 10, 11 and 0 become points 0 to 3; done in place, point 0 would be overwritten before
        // it was read for point 3. The same holds for colours 3 and 0.
        const SPdfMeshPatch::Point points[4] = {ioPatch.mPoints[size_t(kEdgePoints[flag - 1][0])],
                                                ioPatch.mPoints[size_t(kEdgePoints[flag - 1][1])],
                                                ioPatch.mPoints[size_t(kEdgePoints[flag - 1][2])],
                                                ioPatch.mPoints[size_t(kEdgePoints[flag - 1][3])]};
        const PdfColor16 colors[2] = {ioPatch.mColors[kEdgeColors[flag - 1][0]],
                                      ioPatch.mColors[kEdgeColors[flag - 1][1]]};
        std::copy(points, points + 4, ioPatch.mPoints.begin());
        ioPatch.mColors[0] = colors[0];
        ioPatch.mColors[1] = colors[1];
    }
    // Either way points 0 to 3 are now filled. A 12-point patch reads 8 more points here, a
    // 16-point patch 12 more.
    for (size_t i = 4; i < inPointCount; ++i)
        if (!ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mX) ||
            !ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mY))
            return false;
    // The count is that of the data being read, not GetWriteColorCount, which during a conversion
    // describes the output records.
    const int64_t count = std::max<int64_t>(GetColorCount(), 0);
    for (int c = FirstOwnColor(flag); c < 4; ++c) {
        // Needed for every patch: a conversion leaves these arrays at the output space's length,
        // and reading by that length would lose step with the bits.
        ioPatch.mColors[c].resize(size_t(count));
        for (auto& value : ioPatch.mColors[c]) {
            uint32_t raw = 0;
            if (!ioReader.ReadWhole(mBitsPerComponent, raw))
                return false;
            // Nothing is cut off, since InitMeshBasedShading refuses more than 16 bits per
            // component.
            value = uint16_t(raw);
        }
    }
    return true;
}

void LPdfPatchShading::WritePatchPoints(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch,
                                        size_t inPointCount) {
    ioWriter.Write(mBitsPerFlag, inPatch.mFlag);
    // Mirrors the reader: with a flag of 1 to 3 the shared edge is left out, as it is taken again
    // from the previous patch on reading.
    const size_t first = inPatch.mFlag == 0 ? 0 : 4;
    for (size_t i = first; i < inPointCount && i < inPatch.mPoints.size(); ++i) {
        ioWriter.Write(mBitsPerCoordinate, inPatch.mPoints[i].mX);
        ioWriter.Write(mBitsPerCoordinate, inPatch.mPoints[i].mY);
    }
    // The arrays' own lengths decide how many values are written, so converted colours go out with
    // the output space's count.
    for (int c = FirstOwnColor(inPatch.mFlag); c < 4; ++c)
        for (const uint16_t value : inPatch.mColors[c])
            ioWriter.Write(mBitsPerComponent, value);
}

void LPdfPatchShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    outMatrix = tsu::Matrix2D();
    std::shared_ptr<LPdfPDFStream> stream = OpenMeshData();
    // outRect then keeps the caller's value; the matrix has already been set to the identity.
    if (!stream)
        return;
    LPdfBitReader reader(stream.get());
    SPdfMeshPatch patch;
    // Without any whole patch the box is the decoded raw point (0, 0).
    double minX = 0, minY = 0;
    DecodeCoordinates(0, 0, minX, minY);
    double maxX = minX, maxY = minY;
    for (bool first = true; ReadPatch(reader, patch); first = false) {
        Point2D points[12];
        for (size_t i = 0; i < 12; ++i)
            DecodeCoordinates(patch.mPoints[i].mX, patch.mPoints[i].mY, points[i].x, points[i].y);
        // Restarts the box at a real point. Otherwise the decoded (0, 0) would stay in it even
        // when no patch comes near that corner.
        if (first) {
            minX = maxX = points[0].x;
            minY = maxY = points[0].y;
        }
        // The four boundary curves, each with its corners and the extremes
        // between them: what a patch paints lies inside its boundary.
        for (size_t edge = 0; edge < 4; ++edge) {
            const Point2D& p0 = points[3 * edge];
            const Point2D& p1 = points[3 * edge + 1];
            const Point2D& p2 = points[3 * edge + 2];
            // Neighbouring edges share a corner, and the remainder closes the ring: edge 3 uses
            // points 9, 10, 11 and 12 % 12 = 0. The inner points 12 to 15 of a tensor-product
            // patch are not used.
            const Point2D& p3 = points[(3 * edge + 3) % 12];
            CubicBounds(p0, p1, p2, p3, minX, minY, maxX, maxY);
        }
    }
    outRect = Rect2D(minX, minY, maxX - minX, maxY - minY);
}

void LPdfPatchShading::CubicBounds(const Point2D& inP0, const Point2D& inP1, const Point2D& inP2,
                                   const Point2D& inP3, double& ioMinX, double& ioMinY,
                                   double& ioMaxX, double& ioMaxY) {
    auto widen = [&](double inX, double inY) {
        ioMinX = std::min(ioMinX, inX);
        ioMaxX = std::max(ioMaxX, inX);
        ioMinY = std::min(ioMinY, inY);
        ioMaxY = std::max(ioMaxY, inY);
    };
    // The cubic Bezier polynomial for one coordinate, with a and d the end points and b and c the
    // control points.
    auto at = [](double a, double b, double c, double d, double t) {
        const double u = 1.0 - t;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    widen(inP0.x, inP0.y);
    widen(inP3.x, inP3.y);
    // Roots in (0, 1) of the derivative of each coordinate.
    for (int axis = 0; axis < 2; ++axis) {
        const double a = axis == 0 ? inP0.x : inP0.y, b = axis == 0 ? inP1.x : inP1.y;
        const double c = axis == 0 ? inP2.x : inP2.y, d = axis == 0 ? inP3.x : inP3.y;
        // The derivative divided by 3, as qa * t^2 + qb * t + qc; the factor does not move the
        // roots. For 0, 4, 4, 0 this gives qa = 0, qb = -8, qc = 4, so t = 0.5, where the curve
        // reaches 3 although its control points lie at 4.
        const double qa = -a + 3 * b - 3 * c + d, qb = 2 * (a - 2 * b + c), qc = b - a;
        double roots[2];
        int count = 0;
        // With qa close to zero the quadratic formula would divide by almost nothing, so the
        // linear equation is solved instead. If qb is that small too, there is no single turning
        // point to add.
        if (std::fabs(qa) < 1e-12) {
            if (std::fabs(qb) > 1e-12)
                roots[count++] = -qc / qb;
        } else {
            const double disc = qb * qb - 4 * qa * qc;
            // A negative value means the derivative has no real root: the coordinate runs one way,
            // and the ends already bound it.
            if (disc >= 0) {
                const double root = std::sqrt(disc);
                roots[count++] = (-qb + root) / (2 * qa);
                roots[count++] = (-qb - root) / (2 * qa);
            }
        }
        for (int i = 0; i < count; ++i) {
            const double t = roots[i];
            // Roots outside belong to the curve's continuation, which is not painted, and t = 0
            // and t = 1 are the ends added above. Widening by both coordinates is harmless, since
            // the point lies on the curve.
            if (t > 0.0 && t < 1.0)
                widen(at(inP0.x, inP1.x, inP2.x, inP3.x, t), at(inP0.y, inP1.y, inP2.y, inP3.y, t));
        }
    }
}

bool LPdfPatchShading::ColorConvertMeshData(LPdfColorConverter* inConverter,
                                            const std::shared_ptr<LPdfColorConvData>& inData) {
    const auto& output = inData->GetOutputColorSpace();
    const int64_t outputCount = output ? output->GetCSComponentCount() : GetColorCount();
    // Lives across the whole pass, so each patch finds its predecessor in it, with that one's
    // colours already converted.
    SPdfMeshPatch patch;
    return RewriteMeshData(outputCount, [&](LPdfBitReader& ioReader, LPdfBitWriter& ioWriter) {
        while (ReadPatch(ioReader, patch)) {
            // Converts only the colours the patch itself carries. Colours 0 and 1 of a shared edge
            // were converted with the previous patch, and a second conversion would take output
            // values for input ones.
            for (int c = FirstOwnColor(patch.mFlag); c < 4; ++c)
                if (!ColorConvertValues(inConverter, inData, patch.mColors[c]))
                    return false;
            WritePatch(ioWriter, patch);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------

LPdfCoonsPatchShading::~LPdfCoonsPatchShading() = default;

bool LPdfCoonsPatchShading::InitCoonsPatchShading() {
    return PdfReadGuarded("Invalid Coons Patch Shading Dictionary (error: %1)",
                          [&] { return InitPatchShading(); });
}

bool LPdfCoonsPatchShading::ReadPatch(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch) {
    // Twelve points are the boundary alone: 12 points and 4 colours with flag 0, 8 points and 2
    // colours with a shared edge.
    return ReadPatchPoints(ioReader, ioPatch, 12);
}

bool LPdfCoonsPatchShading::WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) {
    WritePatchPoints(ioWriter, inPatch, 12);
    return true;
}

LPdfTensorPatchShading::~LPdfTensorPatchShading() = default;

bool LPdfTensorPatchShading::InitTensorPatchShading() {
    return PdfReadGuarded("Invalid Tensor Patch Shading Dictionary (error: %1)",
                          [&] { return InitPatchShading(); });
}

bool LPdfTensorPatchShading::ReadPatch(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch) {
    // The four inner points follow the boundary, so points 0 to 11 mean the same as in a Coons
    // patch and the edge tables and bounds serve both kinds.
    return ReadPatchPoints(ioReader, ioPatch, 16);
}

bool LPdfTensorPatchShading::WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) {
    // The count must match the one in ReadPatch, or the records written could not be read back.
    WritePatchPoints(ioWriter, inPatch, 16);
    return true;
}
