// Patch meshes: Coons patches (ShadingType 6, 12 points) and tensor-product
// patches (ShadingType 7, 16 points). A patch whose flag is 1, 2 or 3 shares
// an edge (two corners, their control points and two colours) with the
// patch before it and carries only the rest; flags above 3 are refused,
// since no edge can be taken for them. Both kinds read and write their
// packed patches, answer the box of their corners and rewrite their data
// with converted colours. Their bounds follow the boundary curves, so a
// curved edge counts as far as it reaches and no further.
#pragma once

#include "Resource/Shadings/LPdfMeshBasedShading.h"

// One patch, raw as packed. The points are in stream order: the twelve
// boundary points with the corners at 0, 3, 6 and 9, then for a
// tensor-product patch the four inner points.
struct SPdfMeshPatch {
    struct Point {
        uint32_t mX = 0;
        uint32_t mY = 0;
    };
    uint32_t mFlag = 0;
    PdfColor16 mColors[4];
    InlineVector<Point, 16> mPoints;
};

class LPdfEdgeBasedMeshShading : public LPdfMeshBasedShading {
  public:
    using LPdfMeshBasedShading::LPdfMeshBasedShading;
    ~LPdfEdgeBasedMeshShading() override;

    int32_t GetBitsPerFlag() const { return mBitsPerFlag; }

  protected:
    bool InitEdgeBasedMeshShading();

    int32_t mBitsPerFlag = 0;
};

class LPdfPatchShading : public LPdfEdgeBasedMeshShading {
  public:
    using LPdfEdgeBasedMeshShading::LPdfEdgeBasedMeshShading;
    ~LPdfPatchShading() override;

    // The box of the boundary curves of all whole patches in shading space
    // (control points widen it only as far as the curves reach); the
    // identity matrix.
    void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) override;

    // One patch over the previous one held in ioPatch; false when the data
    // ends before its last bit. A flag above 3 fails.
    virtual bool ReadPatch(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch) = 0;
    virtual bool WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) = 0;

  protected:
    bool InitPatchShading();
    bool ColorConvertMeshData(LPdfColorConverter* inConverter,
                              const std::shared_ptr<LPdfColorConvData>& inData) override;
    bool ReadPatchPoints(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch, size_t inPointCount);
    void WritePatchPoints(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch,
                          size_t inPointCount);
    // Widens the box by the cubic Bezier curve p0 to p3.
    static void CubicBounds(const Point2D& inP0, const Point2D& inP1, const Point2D& inP2,
                            const Point2D& inP3, double& ioMinX, double& ioMinY, double& ioMaxX,
                            double& ioMaxY);
    // The first colour a patch carries: 2 for a shared edge, else 0.
    static int FirstOwnColor(uint32_t inFlag) { return inFlag >= 1 && inFlag <= 3 ? 2 : 0; }
};

class LPdfCoonsPatchShading : public LPdfPatchShading {
  public:
    using LPdfPatchShading::LPdfPatchShading;
    ~LPdfCoonsPatchShading() override;

    bool Init() { return InitCoonsPatchShading(); }
    bool ReadPatch(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch) override;
    bool WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) override;

  private:
    bool InitCoonsPatchShading();
};

class LPdfTensorPatchShading : public LPdfPatchShading {
  public:
    using LPdfPatchShading::LPdfPatchShading;
    ~LPdfTensorPatchShading() override;

    bool Init() { return InitTensorPatchShading(); }
    bool ReadPatch(LPdfBitReader& ioReader, SPdfMeshPatch& ioPatch) override;
    bool WritePatch(LPdfBitWriter& ioWriter, const SPdfMeshPatch& inPatch) override;

  private:
    bool InitTensorPatchShading();
};
