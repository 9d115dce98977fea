// DeviceN colour spaces: [/DeviceN names alternate tintTransform attributes];
// a Separation space generalised to a list of names. The attributes may make
// it an NChannel space, name a Separation space per colorant (Colorants) and
// describe the process colorants (Process: a colour space and the names of
// its components).
//
// LPdfCMYKDeviceNColorSpace stands in for a DeviceN space whose names are
// exactly Cyan, Magenta, Yellow, Black: it is a DeviceCMYK space.
#pragma once

#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"

class LPdfDeviceNColorSpace : public LPdfSeparationColorSpace {
  public:
    explicit LPdfDeviceNColorSpace(const StPdfElement& inElement);
    ~LPdfDeviceNColorSpace() override;

    bool IsNChannel() const { return mNChannel; }
    bool IsCMYKDeviceN() const;
    // The Process entry of the attributes: its colour space (empty without
    // one) and its component names.
    std::shared_ptr<LPdfColorSpace> GetProcessColorSpace() const { return mProcessColorSpace; }
    const std::vector<std::string>& GetProcessComponents() const { return mProcessComponents; }
    // The number of Colorants entries of the attributes.
    int64_t GetColorantsEntryCount() const { return mColorantsEntries; }

    std::shared_ptr<LPdfDeviceNColorSpace> GetDeviceNColorSpace() override {
        return SharedAs<LPdfDeviceNColorSpace>();
    }
    std::string GetFamilyName() const override;
    // Refuses a tint transform whose None channels change the alternate
    // colour (TSPDFErrDeviceNHiddenAlternate, 'DNHA') and more than
    // kMaxConvertedComponents components (TSPDFErrDeviceNTooManyComponents,
    // 'DNC+'); otherwise converts as a Separation space.
    bool ConvertColorSpace(LPdfColorConverter* inConverter, SPdfContext* inContext) override;
    // The most components a DeviceN space may have; the converted tint
    // transform's sample grid is bounded however many there are.
    static constexpr int64_t kMaxConvertedComponents = 32;
    bool IsAllSeparation() const override { return false; }
    // A new DeviceN element with the colorants of this space followed by one
    // None channel per component of inNewBaseAlt, the new alternate, and a
    // calculator function that passes the None channels on.
    bool CreateConvertedColorSpaceElement(const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt,
                                          StPdfElement& outElement) override;
    bool FetchNthColorant(int64_t inIndex, std::string& outName,
                          std::shared_ptr<LPdfColorSpace>& outAltSpace,
                          PdfDoubles& outAltColor) override;
    // The colour of the converted element (colorants, then the converted
    // alternate colour in the None channels).
    void GetConvertedDeviceNComponents(const PdfDoubles& inColor, const PdfDoubles& inAltColor,
                                       PdfDoubles& outColor) const;

    // n pairs 0, 1; answers n.
    static int64_t MakeDefaultRanges(int64_t inCount, PdfDoubles& outRanges);
    static bool IsDefaultRanges(int64_t inCount, const PdfDoubles& inRanges);

  private:
    bool InitDeviceNColorSpace();
    void ReadAttributes();

    bool mNChannel = false;
    int64_t mColorantsEntries = 0;
    std::shared_ptr<LPdfColorSpace> mProcessColorSpace;
    std::vector<std::string> mProcessComponents;
};

class LPdfCMYKDeviceNColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfCMYKDeviceNColorSpace(const std::shared_ptr<LPdfDeviceNColorSpace>& inDeviceN);
    ~LPdfCMYKDeviceNColorSpace() override;

    std::shared_ptr<LPdfDeviceNColorSpace> GetDeviceN() const { return mDeviceN; }

  private:
    std::shared_ptr<LPdfDeviceNColorSpace> mDeviceN;
};
