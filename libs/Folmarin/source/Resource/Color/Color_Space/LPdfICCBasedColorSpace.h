// ICCBased colour spaces: N components described by an ICC profile stream,
// with an alternate space (the stream's Alternate, else the device space of
// N components). A space whose profile the colour engine can open is not
// treated as a device space.
#pragma once

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include <array>

class LPdfICCBasedColorSpace : public LPdfColorSpace {
  public:
    explicit LPdfICCBasedColorSpace(const StPdfElement& inElement);
    ~LPdfICCBasedColorSpace() override;

    bool HasValidProfile() const { return mValidProfile; }
    bool FetchProfileInfo(std::array<uint8_t, 16>& outProfileID, std::string& outProfileName) const;

    bool HasDefaultColorSpaceIn(const LPdfResources*) const override { return false; }
    std::shared_ptr<LPdfICCBasedColorSpace> GetICCBasedColorSpace() override {
        return SharedAs<LPdfICCBasedColorSpace>();
    }
    bool GetDeviceCSType(PdfColorFamily& outFamily) const override;
    bool UsesSCNOperator() const override { return true; }

  private:
    bool mValidProfile = false;
};
