// Pattern colour spaces: /Pattern (coloured patterns, no components) or
// [/Pattern base] (uncoloured patterns, whose colours are given in the base
// space). Colour values are handed to the base; without one they have no
// components.
#pragma once

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

// The base is held in mBaseAltColorSpace, which may be null; each method that uses it tests for
// that first, and code added here has to do the same.
class LPdfPatternColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfPatternColorSpace(const StPdfElement& inElement);
    ~LPdfPatternColorSpace() override;

    bool HasDefaultColorSpaceIn(const LPdfResources*) const override { return false; }
    std::shared_ptr<LPdfPatternColorSpace> GetPatternColorSpace() override {
        return SharedAs<LPdfPatternColorSpace>();
    }
    // Mirrors ConvertColorSpace, which also fails without a base: a plain /Pattern has no colour
    // values to convert.
    bool CanConvertColorSpace() const override {
        return mBaseAltColorSpace && mBaseAltColorSpace->CanConvertColorSpace();
    }
    bool HasTintOrIndexComponents() const override;
    bool ConvertColorSpace(LPdfColorConverter* inConverter, SPdfContext* inContext) override;
    // Returns a new element through outElement, whereas ConvertColorSpace above works on the base
    // this object already has.
    bool CreateConvertedColorSpaceElement(const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt,
                                          StPdfElement& outElement) override;
    void ConvertFrom16Bit(const PdfColor16& inValues, PdfDoubles& outColor) const override;
    void GetDefaultDecode(PdfDoubles& outDecode) const override;
    void ConvertToBaseColor(const PdfDoubles& inColor, PdfDoubles& outColor) const override;
    // Returns the base's value count, or 0 with outValues emptied.
    int64_t UnpackSamples(const uint8_t* inData, bool inWithAlternate, int64_t inPixel,
                          int32_t inBits, PdfColor16& outValues) const override;
    void ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                        PdfColor16& outValues) const override;
    void ConvertPixel(const uint8_t* inSource, bool inWithAlternate, int64_t inSourcePixel,
                      int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                      uint8_t* outDest) const override;
    // Setting a pattern colour takes a pattern name as operand, which the PDF operators SCN and
    // scn accept and SC and sc do not.
    bool UsesSCNOperator() const override { return true; }
};
