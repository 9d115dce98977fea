// Separation colour spaces: [/Separation name alternate tintTransform]; also
// the base of DeviceN spaces, which reuse its name lists, tint transform,
// colour tests and sample handling. Colours are tints from 0 (no ink) to 1.
//
// The tint transform is evaluated with exactly its own input count (missing
// tints 0) and its result is taken with exactly the alternate's component
// count, so a transform of the wrong shape never reads or writes outside
// the colours.
//
// Samples of one colorant at 1 to 8 bits take at most 256 tints: a bitmap
// of them is converted through a table of those tints, each evaluated once
// while the tint transform and the alternate stay the same, instead of one
// evaluation per pixel.
#pragma once

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include <memory>
#include <string>
#include <vector>

class LPdfFunction;

class LPdfSeparationColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfSeparationColorSpace(const StPdfElement& inElement);
    ~LPdfSeparationColorSpace() override;

    std::shared_ptr<LPdfFunction> GetTintTransform() const { return mTintTransform; }
    void SetTintTransform(const std::shared_ptr<LPdfFunction>& inFunction);
    std::string GetNthComponentName(int64_t inIndex) const;
    // Renames a component in the object and in the element (the colorant
    // list follows).
    void SetNthComponentName(int64_t inIndex, const std::string& inName);
    int64_t GetComponentIndex(const std::string& inName) const;
    int64_t GetColorantComponentIndex(int64_t inColorant) const;
    virtual bool IsAllSeparation() const;
    bool IsNoneSeparation() const;
    bool IsProcessOnly() const;
    bool IsBlackSeparation() const;
    int64_t GetColorantCount() const { return int64_t(mColorantNames.size()); }
    std::string GetNthColorantName(int64_t inIndex) const;
    const std::vector<std::string>& GetComponentNames() const { return mComponentNames; }
    virtual bool FetchNthColorant(int64_t inIndex, std::string& outName,
                                  std::shared_ptr<LPdfColorSpace>& outAltSpace,
                                  PdfDoubles& outAltColor);
    bool FetchNthColorantAltColor(int64_t inIndex, std::shared_ptr<LPdfColorSpace>& outAltSpace,
                                  PdfDoubles& outAltColor);

    int64_t GetMaxComponentCount(bool inWithAlternate) const override;
    int64_t GetMaxSampleCount(int64_t inCount, bool inWithAlternate) const override;
    bool HasDefaultColorSpaceIn(const LPdfResources*) const override { return false; }
    std::shared_ptr<LPdfSeparationColorSpace> FetchSeparationColorSpace() override {
        return SharedAs<LPdfSeparationColorSpace>();
    }
    std::string GetFamilyName() const override;
    // Replaces the tint transform by its conversion into the desired space
    // and the alternate by that space.
    bool ConvertColorSpace(LPdfColorConverter* inConverter, SPdfContext* inContext) override;
    bool CanConvertColorSpace() const override { return true; }
    bool HasTintOrIndexComponents() const override { return true; }
    bool IsWhite(const PdfDoubles& inColor) const override;
    bool IsBlack(const PdfDoubles& inColor) const override;
    bool GetBlackTint(const PdfDoubles& inColor, double* outTint = nullptr,
                      int64_t* outIndex = nullptr, bool* outSubtractive = nullptr,
                      std::string* outColorant = nullptr) const override;
    void MakeBlackColor(double inTint, PdfDoubles& outColor) const override;
    void ConvertToBaseColor(const PdfDoubles& inColor, PdfDoubles& outColor) const override;
    int64_t UnpackSamples(const uint8_t* inData, bool inWithAlternate, int64_t inPixel,
                          int32_t inBits, PdfColor16& outValues) const override;
    void ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                        PdfColor16& outValues) const override;
    void ConvertPixel(const uint8_t* inSource, bool inWithAlternate, int64_t inSourcePixel,
                      int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                      uint8_t* outDest) const override;
    void ConvertBitmap(const uint8_t* inSource, bool inWithAlternate, int32_t inSourceBits,
                       int64_t inWidth, int64_t inRows, int32_t inDestBits,
                       uint8_t* outDest) const override;
    bool ConvertsThroughBaseAlt(bool inWithAlternate) const override { return inWithAlternate; }
    bool UsesSCNOperator() const override { return true; }

  protected:
    void AddComponentName(const std::string& inName);
    std::string JoinedColorants() const;

    std::shared_ptr<LPdfFunction> mTintTransform;
    std::vector<std::string> mComponentNames;
    std::vector<std::string> mColorantNames;

  private:
    bool InitSeparationColorSpace();

    // Every tint of one colorant at mSourceBits, converted to the alternate
    // at mDestBits (one pixel padded to whole bytes per entry), for the
    // tint transform and alternate it was made with.
    struct TintTable {
        std::shared_ptr<LPdfFunction> transform;
        std::shared_ptr<LPdfColorSpace> alternate;
        int32_t sourceBits = 0;
        int32_t destBits = 0;
        int64_t entryBytes = 0;
        std::vector<uint8_t> entries;
    };
    const TintTable& FetchTintTable(int32_t inSourceBits, int32_t inDestBits) const;
    mutable std::unique_ptr<TintTable> mTintTable;
};
