#include "Resource/Shadings/LPdfPatchShading.h"

#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Shadings/LPdfBitStream.h"
#include "Support/Error/UPdfDebugging.h"
#include "Support/Functions/PdfBuildGuard.h"

#include <algorithm>

namespace {

// Where the shared edge of flags 1, 2 and 3 comes from in the previous
// patch: its points 0 to 3 and its colours 0 and 1.
constexpr int kEdgePoints[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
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
    if (ioPatch.mPoints.size() != inPointCount)
        ioPatch.mPoints.resize(inPointCount);
    if (!ioReader.ReadWhole(mBitsPerFlag, ioPatch.mFlag))
        return false;
    const uint32_t flag = ioPatch.mFlag;
    if (!PDF_ASSERT(flag <= 3, "inPatch.mFlag > 3"))
        return false;
    if (flag == 0) {
        for (size_t i = 0; i < 4; ++i)
            if (!ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mX) ||
                !ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mY))
                return false;
    } else {
        const SPdfMeshPatch::Point points[4] = {
            ioPatch.mPoints[size_t(kEdgePoints[flag - 1][0])],
            ioPatch.mPoints[size_t(kEdgePoints[flag - 1][1])],
            ioPatch.mPoints[size_t(kEdgePoints[flag - 1][2])],
            ioPatch.mPoints[size_t(kEdgePoints[flag - 1][3])]};
        const PdfColor16 colors[2] = {ioPatch.mColors[kEdgeColors[flag - 1][0]],
                                      ioPatch.mColors[kEdgeColors[flag - 1][1]]};
        std::copy(points, points + 4, ioPatch.mPoints.begin());
        ioPatch.mColors[0] = colors[0];
        ioPatch.mColors[1] = colors[1];
    }
    for (size_t i = 4; i < inPointCount; ++i)
        if (!ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mX) ||
            !ioReader.ReadWhole(mBitsPerCoordinate, ioPatch.mPoints[i].mY))
            return false;
    const int64_t count = std::max<int64_t>(GetColorCount(), 0);
    for (int c = FirstOwnColor(flag); c < 4; ++c) {
        ioPatch.mColors[c].resize(size_t(count));
        for (auto& value : ioPatch.mColors[c]) {
            uint32_t raw = 0;
            if (!ioReader.ReadWhole(mBitsPerComponent, raw))
                return false;
            value = uint16_t(raw);
        }
    }
    return true;
}

void LPdfPatchShading::WritePatchPoints(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch,
                                        size_t inPointCount) {
    ioWriter.Write(mBitsPerFlag, inPatch.mFlag);
    const size_t first = inPatch.mFlag == 0 ? 0 : 4;
    for (size_t i = first; i < inPointCount && i < inPatch.mPoints.size(); ++i) {
        ioWriter.Write(mBitsPerCoordinate, inPatch.mPoints[i].mX);
        ioWriter.Write(mBitsPerCoordinate, inPatch.mPoints[i].mY);
    }
    for (int c = FirstOwnColor(inPatch.mFlag); c < 4; ++c)
        for (const uint16_t value : inPatch.mColors[c])
            ioWriter.Write(mBitsPerComponent, value);
}

void LPdfPatchShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    outMatrix = tsu::Matrix2D();
    std::shared_ptr<LPdfPDFStream> stream = OpenMeshData();
    if (!stream)
        return;
    LPdfBitReader reader(stream.get());
    SPdfMeshPatch patch;
    uint32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (bool first = true; ReadPatch(reader, patch); first = false) {
        if (first) {
            minX = maxX = patch.mPoints[0].mX;
            minY = maxY = patch.mPoints[0].mY;
        }
        for (const size_t corner : {size_t(0), size_t(3), size_t(6), size_t(9)}) {
            if (patch.mFlag != 0 && corner < 6)
                continue;
            minX = std::min(minX, patch.mPoints[corner].mX);
            maxX = std::max(maxX, patch.mPoints[corner].mX);
            minY = std::min(minY, patch.mPoints[corner].mY);
            maxY = std::max(maxY, patch.mPoints[corner].mY);
        }
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    DecodeCoordinates(minX, minY, x0, y0);
    DecodeCoordinates(maxX, maxY, x1, y1);
    outRect = Rect2D(x0, y0, x1 - x0, y1 - y0);
}

bool LPdfPatchShading::ColorConvertMeshData(LPdfColorConverter* inConverter,
                                            const std::shared_ptr<LPdfColorConvData>& inData) {
    const auto& output = inData->GetOutputColorSpace();
    const int64_t outputCount = output ? output->GetCSComponentCount() : GetColorCount();
    SPdfMeshPatch patch;
    return RewriteMeshData(outputCount, [&](LPdfBitReader& ioReader, LPdfBitWriter& ioWriter) {
        while (ReadPatch(ioReader, patch)) {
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
    return ReadPatchPoints(ioReader, ioPatch, 16);
}

bool LPdfTensorPatchShading::WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) {
    WritePatchPoints(ioWriter, inPatch, 16);
    return true;
}
