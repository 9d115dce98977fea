// Lab colour spaces: [/Lab << /WhitePoint /BlackPoint /Range >>]. L runs
// from 0 to 100, a and b within Range (by default -100 to 100). The name is
// a canonical array text, so that equal Lab spaces share conversion data.
#pragma once

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include <array>

class LPdfLabColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfLabColorSpace(const StPdfElement& inElement);
    ~LPdfLabColorSpace() override;

    const std::array<double, 3>& GetWhitePoint() const { return mWhitePoint; }
    const std::array<double, 3>& GetBlackPoint() const { return mBlackPoint; }

    bool HasDefaultColorSpaceIn(const LPdfResources*) const override { return false; }
    std::shared_ptr<LPdfLabColorSpace> GetLabColorSpace() override {
        return SharedAs<LPdfLabColorSpace>();
    }
    std::string GetCSName() const override;
    std::string GetCSLabel() const override { return GetCSName(); }
    bool IsBlack(const PdfDoubles&) const override { return false; }
    void MakeBlackColor(double inTint, PdfDoubles& outColor) const override;
    void GetWhiteColor(PdfDoubles& outColor) const override;
    void ConvertFrom16Bit(const PdfColor16& inValues, PdfDoubles& outColor) const override;
    void GetDefaultDecode(PdfDoubles& outDecode) const override;
    void ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                        PdfColor16& outValues) const override;
    bool GetDeviceCSType(PdfColorFamily&) const override { return false; }

  private:
    bool InitLabColorSpace();
    double Clamp(double inValue, size_t inPair) const;

    PdfDoubles mRanges;
    std::array<double, 3> mWhitePoint{};
    std::array<double, 3> mBlackPoint{};
    mutable std::string mName;
};
