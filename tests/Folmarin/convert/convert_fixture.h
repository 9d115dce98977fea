// Shared pieces of the colour-conversion tests: the profiles of Debian's
// icc-profiles-free and Ghostscript packages, and an ICC converter with a
// test policy (every colour is converted, no object is listed).
#pragma once

#include "../colour/colour_fixture.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace converttest {

inline const char* kRGBProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
inline const char* kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
inline const char* kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";
inline const char* kXYZProfile = "/usr/share/color/icc/LCMSXYZI.ICM";

inline UICCUtils::ProfilePtr LoadProfile(const char* inPath) {
    UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromFile(inPath);
    EXPECT_TRUE(profile) << inPath;
    return profile;
}

class TestConverter : public LPdfICCColorConverter {
  public:
    using LPdfICCColorConverter::LPdfICCColorConverter;
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext*,
                             int32_t) override {
        return mConvertFamily ? mConvertFamily(inSpace->GetCSType()) : mConvertAll;
    }
    bool IsListedImage(int32_t) override { return false; }
    bool IsListedObject(int32_t) override { return false; }
    bool HasListedObjects() override { return false; }

    bool mConvertAll = true;
    // When set, answers in place of mConvertAll by the space's family.
    std::function<bool(PdfColorFamily)> mConvertFamily;
};

// A converter to DeviceCMYK with the Ghostscript CMYK profile, RGB and CMYK
// source profiles, relative colorimetric.
inline std::unique_ptr<TestConverter> CMYKConverter(LPdfPDFDoc& ioDoc) {
    auto converter = std::make_unique<TestConverter>(&ioDoc);
    converter->SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
        &ioDoc, LPdfColorSpace::NewDeviceCMYK(&ioDoc), LoadProfile(kCMYKProfile)));
    converter->SetRGBSourceProfile(LoadProfile(kRGBProfile));
    converter->SetCMYKSourceProfile(LoadProfile(kCMYKProfile));
    converter->SetGlobalConversionRenderingIntent(UICCUtils::kRenderingIntent_RelativeColorimetric);
    return converter;
}

inline double Total(const PdfDoubles& inColor) {
    double sum = 0;
    for (double v : inColor)
        sum += v;
    return sum;
}

} // namespace converttest
