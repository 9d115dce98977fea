// Conversion data over a colour world of the colour engine, and the
// ink-limiting kind that may run without one.
#pragma once

#include "Resource/Color/Color_Converter/LPdfColorConvData.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"

class LPdfICCColorConvData : public LPdfColorConvData {
  public:
    // The record owns the colour world.
    LPdfICCColorConvData(LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
                         std::shared_ptr<LPdfColorSpace> inSource,
                         std::shared_ptr<LPdfColorSpace> inInput,
                         std::shared_ptr<LPdfColorSpace> inOutput,
                         std::shared_ptr<LPdfColorSpace> inDesired,
                         UICCUtils::ColorWorldPtr inWorld);
    ~LPdfICCColorConvData() override;

    void ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                           int64_t inInputComponents, int64_t inBitsPerComponent, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest) override;
    void ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) override;
    const UICCUtils::SPdfICCColorWorld* GetColorWorld() const { return mWorld.get(); }

  private:
    UICCUtils::ColorWorldPtr mWorld;
};

// Limits the total ink of CMYK output to a percentage, after the colour
// world when there is one (a copy otherwise). The total of a limited colour
// never exceeds the limit.
class LPdfICCInkConvData : public LPdfICCColorConvData {
  public:
    // Headroom, in 8-bit units, kept below the limit for samples that are
    // re-encoded as JPEG afterwards: the lossy coding moves values by a few
    // units per channel.
    static constexpr int32_t kJPEGMargin = 20;
    // An 8-bit limit lowered by the margin; a limit of 1 or more stays 1 or
    // more (at most half of it goes to the margin).
    static int32_t WithJPEGMargin(int32_t inLimit8);

    // A percentage that is not greater than 0 (NaN included) limits nothing.
    LPdfICCInkConvData(LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
                       std::shared_ptr<LPdfColorSpace> inSource,
                       std::shared_ptr<LPdfColorSpace> inInput,
                       std::shared_ptr<LPdfColorSpace> inOutput,
                       std::shared_ptr<LPdfColorSpace> inDesired, UICCUtils::ColorWorldPtr inWorld,
                       double inInkLimitPercent, bool inJPEGMargin);

    void ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                           int64_t inInputComponents, int64_t inBitsPerComponent, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest) override;
    void ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) override;

    double GetInkLimit() const { return mInkLimit; }
    int32_t GetInkLimit8() const { return mInkLimit8; }

    // Limits inPixels pixels of inComponents 8-bit samples in place; only
    // pixels of four components (CMYK) are touched.
    static void LimitPixels(uint8_t* ioPixels, int64_t inPixels, int64_t inComponents,
                            int32_t inLimit8);
    static void LimitColor(PdfDoubles& ioColor, double inLimit);

  private:
    double mInkLimit = -1.0;
    int32_t mInkLimit8 = -1;
    bool mJPEGMargin = false;
};
