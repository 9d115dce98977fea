// Gouraud-shaded triangle meshes: free-form (ShadingType 4, each vertex led
// by an edge flag) and lattice-form (ShadingType 5, VerticesPerRow). Both
// read and write their packed vertices, answer the box the vertices cover
// and rewrite their data with converted colours. No triangles are formed
// here: the data is a plain sequence of vertices.
#pragma once

#include "Resource/Shadings/LPdfMeshBasedShading.h"

// One vertex, raw as packed: coordinates, the colour components (or the
// single t of a shading with a function) and the edge flag (free-form only).
struct SPdfMeshVertex {
    uint32_t mX = 0;
    uint32_t mY = 0;
    PdfColor16 mColor;
    uint32_t mFlag = 0;
};

class LPdfVertexShading : public LPdfMeshBasedShading {
  public:
    using LPdfMeshBasedShading::LPdfMeshBasedShading;
    ~LPdfVertexShading() override;

    // The box of all whole vertices in shading space; the identity matrix.
    void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) override;

    // One vertex; false when the data ends before its last bit.
    virtual bool ReadVertex(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex);
    virtual bool WriteVertex(LPdfBitWriter& ioWriter, const SPdfMeshVertex& inVertex);

  protected:
    bool InitVertexShading();
    bool ColorConvertMeshData(LPdfColorConverter* inConverter,
                              const std::shared_ptr<LPdfColorConvData>& inData) override;
    virtual bool ColorConvertVertices(LPdfColorConverter* inConverter,
                                      const std::shared_ptr<LPdfColorConvData>& inData,
                                      SPdfMeshVertex& ioVertex);
    // Reads or writes the coordinates and colour values of a vertex.
    bool ReadPointAndColor(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex);
    void WritePointAndColor(LPdfBitWriter& ioWriter, const SPdfMeshVertex& inVertex);
};

class LPdfFreeFormGouraudShading : public LPdfVertexShading {
  public:
    using LPdfVertexShading::LPdfVertexShading;
    ~LPdfFreeFormGouraudShading() override;

    bool Init() { return InitFreeFormGouraudShading(); }
    int32_t GetBitsPerFlag() const { return mBitsPerFlag; }

    bool ReadVertex(LPdfBitReader& ioReader, SPdfMeshVertex& outVertex) override;
    bool WriteVertex(LPdfBitWriter& ioWriter, const SPdfMeshVertex& inVertex) override;

  private:
    bool InitFreeFormGouraudShading();

    int32_t mBitsPerFlag = 0;
};

class LPdfLatticeGouraudShading : public LPdfVertexShading {
  public:
    using LPdfVertexShading::LPdfVertexShading;
    ~LPdfLatticeGouraudShading() override;

    bool Init() { return InitLatticeGouraudShading(); }
    int32_t GetVerticesPerRow() const { return mVerticesPerRow; }

  private:
    bool InitLatticeGouraudShading();

    int32_t mVerticesPerRow = 0;
};
