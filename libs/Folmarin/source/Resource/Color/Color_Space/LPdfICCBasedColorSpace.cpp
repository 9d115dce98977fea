/*
 * Opens the ICC profile stream, element 1 of the colour space array, once at construction and
 * keeps just the answer whether that worked. The device family query and the profile query both go
 * by that flag; the latter opens the profile again, since no handle is kept.
 */
#include "Resource/Color/Color_Space/LPdfICCBasedColorSpace.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

LPdfICCBasedColorSpace::LPdfICCBasedColorSpace(const StPdfElement& inElement)
    : LPdfColorSpace(inElement) {
    TPdfElement<LPdfDict> stream;
    if (mCSElem.isArray() && mCSElem.getArray()->FetchStreamAt(1, stream))
        mValidProfile = UICCUtils::CreateProfileFromStream(stream) != nullptr;
}

LPdfICCBasedColorSpace::~LPdfICCBasedColorSpace() = default;

bool LPdfICCBasedColorSpace::GetDeviceCSType(PdfColorFamily& outFamily) const {
    // Without a profile that opens, the alternate space decides; without an alternate the result
    // is false and outFamily is left untouched.
    if (mValidProfile)
        return false;
    return mBaseAltColorSpace ? mBaseAltColorSpace->GetDeviceCSType(outFamily) : false;
}

bool LPdfICCBasedColorSpace::FetchProfileInfo(std::array<uint8_t, 16>& outProfileID,
                                              std::string& outProfileName) const {
    TPdfElement<LPdfDict> stream;
    if (!mValidProfile || !mCSElem.getArray()->FetchStreamAt(1, stream))
        return false;
    UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromStream(stream);
    if (!profile)
        return false;
    outProfileID = UICCUtils::GetProfileID(profile);
    outProfileName = UICCUtils::GetICCProfileName(profile);
    return true;
}
