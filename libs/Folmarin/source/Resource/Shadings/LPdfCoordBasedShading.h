// Axial (ShadingType 2) and radial (ShadingType 3) shadings: a one-input
// function runs along an axis between two points, or between two circles.
// The common base reads Coords, Domain [t0 t1] and Extend.
#pragma once

#include "Resource/Shadings/LPdfFunctionBasedShading.h"

class LPdfCoordBasedShading : public LPdfFunctionBasedShading {
  public:
    using LPdfFunctionBasedShading::LPdfFunctionBasedShading;
    ~LPdfCoordBasedShading() override;

    const PdfDoubles& GetCoords() const { return mCoords; }
    bool GetExtend(int inEnd) const { return mExtend[inEnd != 0 ? 1 : 0]; }

  protected:
    // The caller has sized mCoords (4 or 6 zeros).
    bool InitCoordBasedShading();

    PdfDoubles mCoords;
    bool mExtend[2] = {false, false};
};

class LPdfAxialShading : public LPdfCoordBasedShading {
  public:
    using LPdfCoordBasedShading::LPdfCoordBasedShading;
    ~LPdfAxialShading() override;

    bool Init() { return InitAxialShading(); }
    // Left and right are the start and end of the axis (Extend[0] and
    // Extend[1]); the colour always runs on across the axis (top, bottom).
    bool GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight,
                        bool& outBottom) const override;
    // The axis as the rectangle (0, 0, length, 0) and the matrix that turns
    // it onto (x0, y0) → (x1, y1).
    void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) override;

  private:
    bool InitAxialShading();
};

class LPdfRadialShading : public LPdfCoordBasedShading {
  public:
    using LPdfCoordBasedShading::LPdfCoordBasedShading;
    ~LPdfRadialShading() override;

    bool Init() { return InitRadialShading(); }
    // An end's Extend makes the circles grow without bound when that end's
    // circle is not the smaller one: then every side extends. The extension
    // of the smaller end shrinks to a point and stays inside the bounds.
    bool GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight,
                        bool& outBottom) const override;
    // The box of both circles (and of the point the smaller end's extension
    // shrinks to, when it extends); the identity matrix.
    void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) override;

  private:
    bool InitRadialShading();
};
