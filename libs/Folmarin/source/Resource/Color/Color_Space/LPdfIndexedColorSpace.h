// Indexed colour spaces: [/Indexed base hival lookup]. Each colour is one
// index into a table of (hival + 1) entries of base-space bytes. The table
// is read once; a table shorter than it should be is padded with zeros, and
// a negative hival or a base without components is refused.
#pragma once

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include <vector>

class LPdfIndexedColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfIndexedColorSpace(const StPdfElement& inElement);
    ~LPdfIndexedColorSpace() override;

    int64_t GetHiVal() const;
    const std::vector<uint8_t>& GetTable() const { return mTable; }
    // The table entry of an index: truncated, clamped to 0 … hival.
    const uint8_t* LookUp(double inIndex) const;

    bool HasDefaultColorSpaceIn(const LPdfResources*) const override { return false; }
    std::shared_ptr<LPdfIndexedColorSpace> GetIndexedColorSpace() override {
        return SharedAs<LPdfIndexedColorSpace>();
    }
    bool CanConvertColorSpace() const override { return true; }
    bool HasTintOrIndexComponents() const override { return true; }
    // Converts every table entry into the desired space of the base's
    // conversion data, rewrites the table and the base in the element.
    bool ConvertColorSpace(LPdfColorConverter* inConverter, SPdfContext* inContext) override;
    void GetDefaultDecode(PdfDoubles& outDecode) const override;
    void ConvertToBaseColor(const PdfDoubles& inColor, PdfDoubles& outColor) const override;
    int64_t UnpackSamples(const uint8_t* inData, bool inWithAlternate, int64_t inPixel,
                          int32_t inBits, PdfColor16& outValues) const override;
    void ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                        PdfColor16& outValues) const override;
    void ConvertPixel(const uint8_t* inSource, bool inWithAlternate, int64_t inSourcePixel,
                      int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                      uint8_t* outDest) const override;
    bool ConvertsThroughBaseAlt(bool) const override { return true; }

  private:
    bool InitIndexedColorSpace();
    int64_t BaseCount() const;

    std::vector<uint8_t> mTable;
};
