/*
 * Reads, measures and rewrites the packed vertices of Gouraud meshes. Each Init first runs the
 * shared mesh setup and then fetches the one key its type adds; the bit widths found there drive
 * all later reading and writing. GetShadingBounds and ColorConvertVertices both loop over the
 * virtual ReadVertex until the data runs out, so the free-form type only has to override reading
 * and writing to put its flag in front of the shared vertex body.
 */
#include "Resource/Shadings/LPdfVertexShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Shadings/LPdfBitStream.h"
#include "utils/log/Logger.h"

#include <algorithm>

LPdfVertexShading::~LPdfVertexShading() = default;

bool LPdfVertexShading::InitVertexShading() {
    return PdfReadGuarded("Invalid Vertex Shading Dictionary (error: %1)",
                          [&] { return InitMeshBasedShading(); });
}

// Reads x, y and then the colour values, the order WritePointAndColor uses. On false the vertex
// may be partly overwritten and must not be used.
bool LPdfVertexShading::ReadPointAndColor(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex) {
    if (!ioReader.ReadWhole(mBitsPerCoordinate, outVertex.mX) ||
        !ioReader.ReadWhole(mBitsPerCoordinate, outVertex.mY))
        return false;
    // A negative count is taken as 0, since the cast to size_t would otherwise ask for a huge
    // buffer.
    const int64_t count = GetColorCount();
    outVertex.mColor.resize(size_t(std::max<int64_t>(count, 0)));
    for (auto& value : outVertex.mColor) {
        uint32_t raw = 0;
        if (!ioReader.ReadWhole(mBitsPerComponent, raw))
            return false;
        value = uint16_t(raw);
    }
    return true;
}

void LPdfVertexShading::WritePointAndColor(LPdfBitWriter& ioWriter,
                                           const SPdfMeshVertex& inVertex) {
    ioWriter.Write(mBitsPerCoordinate, inVertex.mX);
    ioWriter.Write(mBitsPerCoordinate, inVertex.mY);
    // The check uses the write count, not the GetColorCount used for reading, because a conversion
    // can change the values per vertex, for example from three to four.
    if (int64_t(inVertex.mColor.size()) != GetWriteColorCount()) {
        TS_LOG_FAULT("LPdfVertexShading::WriteVertex")
            << (mFunction ? "inVertex.mColor.size() != size_t( mFunction->GetInputCount() )"
                          : "inVertex.mColor.size() != size_t( "
                            "mColorSpace->GetCSComponentCount() )");
    }
    for (const uint16_t value : inVertex.mColor)
        ioWriter.Write(mBitsPerComponent, value);
}

bool LPdfVertexShading::ReadVertex(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex) {
    return ReadPointAndColor(ioReader, outVertex);
}

bool LPdfVertexShading::WriteVertex(LPdfBitWriter& ioWriter, const SPdfMeshVertex& inVertex) {
    WritePointAndColor(ioWriter, inVertex);
    return true;
}

// Finds the extremes on the raw integers and decodes only the two resulting corners instead of
// every vertex. When the mesh data cannot be opened, outRect keeps its value and only the matrix
// is set.
void LPdfVertexShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    outMatrix = tsu::Matrix2D();
    std::shared_ptr<LPdfPDFStream> stream = OpenMeshData();
    if (!stream)
        return;
    LPdfBitReader reader(stream.get());
    SPdfMeshVertex vertex;
    uint32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (bool first = true; ReadVertex(reader, vertex); first = false) {
        // The first vertex sets both extremes. Starting from the initial zeros would hold the
        // minimum at 0: raw x values 500, 200 and 900 must give 200 to 900, not 0 to 900.
        if (first) {
            minX = maxX = vertex.mX;
            minY = maxY = vertex.mY;
            continue;
        }
        minX = std::min(minX, vertex.mX);
        maxX = std::max(maxX, vertex.mX);
        minY = std::min(minY, vertex.mY);
        maxY = std::max(maxY, vertex.mY);
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    DecodeCoordinates(minX, minY, x0, y0);
    DecodeCoordinates(maxX, maxY, x1, y1);
    // The last two arguments are extents, not a second corner: x from 10 to 30 gives a width of
    // 20.
    outRect = Rect2D(x0, y0, x1 - x0, y1 - y0);
}

bool LPdfVertexShading::ColorConvertMeshData(LPdfColorConverter* inConverter,
                                             const std::shared_ptr<LPdfColorConvData>& inData) {
    SPdfMeshVertex vertex;
    return ColorConvertVertices(inConverter, inData, vertex);
}

bool LPdfVertexShading::ColorConvertVertices(LPdfColorConverter* inConverter,
                                             const std::shared_ptr<LPdfColorConvData>& inData,
                                             SPdfMeshVertex& ioVertex) {
    const auto& output = inData->GetOutputColorSpace();
    // Without an output colour space each vertex keeps the number of values it was read with.
    const int64_t outputCount = output ? output->GetCSComponentCount() : GetColorCount();
    return RewriteMeshData(outputCount, [&](LPdfBitReader& ioReader, LPdfBitWriter& ioWriter) {
        // One vertex object is reused for the whole run. Only its colour values are converted, so
        // coordinates and any flag go back as raw bits without rounding. An incomplete vertex at
        // the end of the data stops the loop and is not written.
        while (ReadVertex(ioReader, ioVertex)) {
            if (!ColorConvertValues(inConverter, inData, ioVertex.mColor))
                return false;
            WriteVertex(ioWriter, ioVertex);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------

LPdfFreeFormGouraudShading::~LPdfFreeFormGouraudShading() = default;

bool LPdfFreeFormGouraudShading::InitFreeFormGouraudShading() {
    return PdfReadGuarded("Invalid Free Form Gouraud Shading Dictionary (error: %1)", [&] {
        if (!InitVertexShading())
            return false;
        if (!PDF_ASSERT(mShadingDict->FetchIntWithKey("BitsPerFlag", mBitsPerFlag),
                        "!( mShadingDict->FetchIntWithKey( \"BitsPerFlag\", mBitsPerFlag ) )"))
            return false;
        // The flag is held in the 32-bit mFlag, so a width outside 1 to 32 is refused before any
        // vertex is read.
        return CheckBits(mBitsPerFlag, 32, "mBitsPerFlag < 1 || mBitsPerFlag > 32");
    });
}

// The flag comes before the coordinates, and WriteVertex must keep that order or a rewritten mesh
// could no longer be read.
bool LPdfFreeFormGouraudShading::ReadVertex(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex) {
    if (!ioReader.ReadWhole(mBitsPerFlag, outVertex.mFlag))
        return false;
    return ReadPointAndColor(ioReader, outVertex);
}

bool LPdfFreeFormGouraudShading::WriteVertex(LPdfBitWriter& ioWriter,
                                             const SPdfMeshVertex& inVertex) {
    ioWriter.Write(mBitsPerFlag, inVertex.mFlag);
    WritePointAndColor(ioWriter, inVertex);
    return true;
}

// ---------------------------------------------------------------------------

LPdfLatticeGouraudShading::~LPdfLatticeGouraudShading() = default;

// Adds only the row length to the shared setup. Lattice vertices have no flag, so the inherited
// ReadVertex and WriteVertex serve unchanged.
bool LPdfLatticeGouraudShading::InitLatticeGouraudShading() {
    return PdfReadGuarded("Invalid Lattice Gouraud Shading Dictionary (error: %1)", [&] {
        if (!InitVertexShading())
            return false;
        return PDF_ASSERT(
            mShadingDict->FetchIntWithKey("VerticesPerRow", mVerticesPerRow),
            "!( mShadingDict->FetchIntWithKey( \"VerticesPerRow\", mVerticesPerRow ) )");
    });
}
