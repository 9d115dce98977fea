// Shadings whose colours come from a function of the position: the common
// base (a required Function and its Domain) and the function-based shading
// (ShadingType 1: a two-input function over a domain rectangle placed by a
// matrix). The axial and radial shadings are in LPdfCoordBasedShading.h.
#pragma once

#include "Resource/Shadings/LPdfShading.h"

class LPdfFunctionBasedShading : public LPdfShading {
  public:
    using LPdfShading::LPdfShading;
    ~LPdfFunctionBasedShading() override;

    const PdfDoubles& GetDomain() const { return mDomain; }

  protected:
    // Reads the common entries, the Function (required) and the Domain over
    // the defaults the caller has put in mDomain.
    bool InitFunctionBasedShading();

    PdfDoubles mDomain;
};

class LPdfFunctionShading : public LPdfFunctionBasedShading {
  public:
    using LPdfFunctionBasedShading::LPdfFunctionBasedShading;
    ~LPdfFunctionShading() override;

    bool Init() { return InitFunctionShading(); }
    const tsu::Matrix2D& GetMatrix() const { return mMatrix; }
    // The Domain rectangle and the Matrix.
    void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) override;

  private:
    bool InitFunctionShading();

    tsu::Matrix2D mMatrix;
};
