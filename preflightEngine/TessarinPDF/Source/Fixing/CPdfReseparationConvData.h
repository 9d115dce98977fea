// CPdfReseparationConvData: the conversion data of a CMYK image that is
// reseparated: its 8-bit samples go through a colour world from the output
// profile to Lab and back to the output profile (made by the colour fixer),
// then through the ink limit and JPEG headroom of LPdfICCInkConvData. The
// look stays; the black and colour plates become the profile's own.
//
// It is made by CPdfColorFixer and cached by it like any other conversion
// data; the fixer outlives it.
#pragma once

#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"

class CPdfColorFixer;

class CPdfReseparationConvData : public LPdfICCInkConvData {
  public:
    CPdfReseparationConvData(LPdfPDFDoc* inDoc, std::string inName, CPdfColorFixer* inFixer,
                             std::shared_ptr<LPdfColorSpace> inSource,
                             std::shared_ptr<LPdfColorSpace> inInput,
                             std::shared_ptr<LPdfColorSpace> inOutput,
                             std::shared_ptr<LPdfColorSpace> inDesired,
                             UICCUtils::ColorWorldPtr inWorld, double inInkLimitPercent,
                             bool inJPEGMargin);
    ~CPdfReseparationConvData() override;

    // Samples other than 8 bits per component are refused ('pAsr').
    void ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                           int64_t inInputComponents, int64_t inBitsPerComponent, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest) override;

    CPdfColorFixer* GetFixer() const { return mFixer; }

  private:
    CPdfColorFixer* mFixer;
};
