// UPdfColorSpaceUtils: colour-space elements, family names and the DeviceN
// merges.
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfElement.h"
#include "Element/StPdfKeepLoaded.h"
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"

#include <vector>

namespace UPdfColorSpaceUtils {

namespace {

// ICC profiles have at most 15 channels; more could only size buffers.
constexpr int32_t kMaxICCComponents = 15;

} // namespace

// Returns the number of components a colour in this space has, or 0 when it cannot be told.
// inColorSpace is read for ICCBased, DeviceN and Pattern alone; the other families have fixed
// counts, so the element is not looked at for them. Callers must treat 0 as having no usable count
// before sizing or dividing by it.
int64_t GetColorCompCount(PdfColorFamily inFamily, const StPdfElement& inColorSpace) {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
    case kColorSpace_Separation:
    case kColorSpace_Indexed:
        return 1;
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
    case kColorSpace_Lab:
        return 3;
    case kColorSpace_DeviceCMYK:
        return 4;
    case kColorSpace_ICCBased: {
        TPdfElement<LPdfDict> iccDict;
        if (!PDF_ASSERT(inColorSpace.getArray()->FetchStreamAt(1, iccDict),
                        "!( inColorSpace->getArray()->FetchStreamAt( 1, iccDict ) )"))
            return 0;
        int32_t outCount = 0;
        if (!PDF_ASSERT(iccDict->FetchIntWithKey("N", outCount),
                        "!( iccDict->FetchIntWithKey( \"N\", outCount ) )"))
            return 0;
        // N comes from the document, so it is checked before it is returned: 0, -1 or 16 gives 0,
        // while 1 to 15 pass unchanged.
        if (!PDF_ASSERT(outCount > 0 && outCount <= kMaxICCComponents,
                        "( outCount <= 0 ) || ( outCount > 15 )"))
            return 0;
        return outCount;
    }
    case kColorSpace_DeviceN: {
        TPdfElement<LPdfArray> compArr;
        if (!PDF_ASSERT(inColorSpace.getArray()->FetchArrayAt(1, compArr),
                        "!( inColorSpace->getArray()->FetchArrayAt( 1, compArr ) )"))
            return 0;
        // Counts the entries of the names array as they stand, so a repeated name or None counts
        // too.
        return compArr->GetCount();
    }
    case kColorSpace_Pattern: {
        // A Pattern space written as a bare name has no underlying space and so no components.
        // With an array the count is that of entry 1: an ICCBased base whose N is 4 gives 4.
        if (!inColorSpace.isArray())
            return 0;
        StPdfElement base;
        if (!inColorSpace.getArray()->FetchElementAt(1, base, true))
            return 0;
        const PdfColorFamily baseFamily = GetFamilyFromElement(base);
        // Refusing a Pattern base also bounds the recursion to one level, since no other family
        // calls back into this function.
        if (baseFamily == kColorSpace_Pattern) {
            UPdfDebugging::ThrowFmtMsg(
                "Pattern color spaces can not have a pattern color space as its base");
            return 0;
        }
        return GetColorCompCount(baseFamily, base);
    }
    default:
        return 0;
    }
}

// Finds the family name of a space written either as a name or as an array starting with one.
// outName is set to DeviceGray before anything is checked, so after a failure it still holds a
// valid name: only the return value tells a real DeviceGray from an element that could not be
// read.
bool GetColorSpaceName(const StPdfElement& inElement, std::string& outName) {
    outName = "DeviceGray";
    StPdfElement element;
    if (inElement.IsEmpty() || !inElement.Resolve(element) || element.IsEmpty())
        return false;
    if (element.isArray()) {
        StPdfElement first;
        if (!element.getArray()->FetchElementAt(0, first, true))
            return false;
        element = first;
    }
    if (!element.isName() || element.getName().empty())
        return false;
    outName = element.getName();
    return true;
}

PdfColorFamily GetFamilyFromName(const std::string& inName) {
    if (inName == "DeviceGray" || inName == "DefaultGray")
        return kColorSpace_DeviceGray;
    if (inName == "CalGray")
        return kColorSpace_CalGray;
    if (inName == "DeviceRGB" || inName == "DefaultRGB")
        return kColorSpace_DeviceRGB;
    if (inName == "CalRGB")
        return kColorSpace_CalRGB;
    if (inName == "DeviceCMYK" || inName == "DefaultCMYK" || inName == "CalCMYK")
        return kColorSpace_DeviceCMYK;
    if (inName == "Lab")
        return kColorSpace_Lab;
    if (inName == "ICCBased")
        return kColorSpace_ICCBased;
    if (inName == "Separation")
        return kColorSpace_Separation;
    if (inName == "DeviceN")
        return kColorSpace_DeviceN;
    if (inName == "Indexed")
        return kColorSpace_Indexed;
    if (inName == "Pattern")
        return kColorSpace_Pattern;
    return kColorSpace_Unknown;
}

// Accepts the abbreviations of inline images besides the full names, then leaves the remaining
// names to GetFamilyFromName.
PdfColorFamily GetFamilyFromElement(const StPdfElement& inElement) {
    std::string name;
    if (!GetColorSpaceName(inElement, name))
        return kColorSpace_Unknown;
    if (name == "DeviceGray" || name == "G")
        return kColorSpace_DeviceGray;
    if (name == "DeviceRGB" || name == "RGB")
        return kColorSpace_DeviceRGB;
    if (name == "DeviceCMYK" || name == "CalCMYK" || name == "CMYK")
        return kColorSpace_DeviceCMYK;
    if (name == "Indexed" || name == "I")
        return kColorSpace_Indexed;
    // This prefix test must stay ahead of GetFamilyFromName, which would turn DefaultRGB into
    // DeviceRGB. Written as a colour space itself, such a name is Unknown.
    if (name.rfind("Default", 0) == 0)
        return kColorSpace_Unknown;
    return GetFamilyFromName(name);
}

namespace {

// source[k] and dest[k] form a pair: that source component goes to that output component. none
// lists the output positions named None in rising order, and the k-th takes alternate component k.
// For source (A, B), desired (None, None, None, None, B, A) and altCount 4, source is {0, 1}, dest
// {5, 4} and none {0, 1, 2, 3}.
struct DeviceNMaps {
    std::vector<int32_t> source;
    std::vector<int32_t> dest;
    std::vector<int32_t> none;
    int64_t outputCount = 0;
    int64_t sourceCount = 0;
    int64_t altCount = 0;
};

// Fills the maps by matching component names. A false return can leave them partly filled, so
// callers must drop them.
bool BuildMaps(const std::shared_ptr<LPdfColorSpace>& inSource,
               const std::shared_ptr<LPdfColorSpace>& inDesired, DeviceNMaps& outMaps) {
    if (!PDF_ASSERT_NOT_NULL(inSource.get(), "( inSource.get() ) == NULL") ||
        !PDF_ASSERT_NOT_NULL(inDesired.get(), "( inDesired.get() ) == NULL"))
        return false;
    std::shared_ptr<LPdfDeviceNColorSpace> src = inSource->GetDeviceNColorSpace();
    std::shared_ptr<LPdfDeviceNColorSpace> dst = inDesired->GetDeviceNColorSpace();
    if (!src || !dst)
        return false;
    const int64_t c = src->GetColorantCount();
    const int64_t d = dst->GetColorantCount();
    outMaps.altCount = dst->GetNumComponents();
    outMaps.outputCount = dst->GetCSComponentCount();
    outMaps.sourceCount = src->GetCSComponentCount();
    // Names are looked up from source to desired only, so this check is what catches a desired
    // space with an extra colorant.
    if (!PDF_ASSERT(c == d, "theSrcColorantCount != theDstColorantCount"))
        return false;
    if (!PDF_ASSERT(outMaps.altCount + d == outMaps.outputCount,
                    "( theAltCompCount + theDstColorantCount ) != theOutputCompCount"))
        return false;
    for (int64_t i = 0; i < outMaps.sourceCount; ++i) {
        const std::string name = src->GetNthComponentName(i);
        // None must not be matched by name, or its value would land in a slot kept for the
        // alternate.
        if (name == "None")
            continue;
        int64_t found = -1;
        for (int64_t j = 0; j < outMaps.outputCount && found < 0; ++j)
            if (dst->GetNthComponentName(j) == name)
                found = j;
        if (!PDF_ASSERT(found >= 0, "DeviceN Color Spaces do not match"))
            return false;
        outMaps.source.push_back(int32_t(i));
        outMaps.dest.push_back(int32_t(found));
    }
    for (int64_t j = 0; j < outMaps.outputCount; ++j)
        if (dst->GetNthComponentName(j) == "None")
            outMaps.none.push_back(int32_t(j));
    // MergeDeviceNAltBitmaps indexes none up to altCount without a check of its own, so it relies
    // on this equality.
    return PDF_ASSERT(int64_t(outMaps.none.size()) == outMaps.altCount,
                      "Not the correct number of none channels");
}

} // namespace

// Puts source tints and alternate components into one colour. With the maps shown at DeviceNMaps,
// tints (0.2, 0.7) and alternate (0.1, 0, 0, 0.5) give (0.1, 0, 0, 0.5, 0.7, 0.2). If the spaces
// do not match, outComponents is left untouched.
void MergeDeviceNAltColors(const std::shared_ptr<LPdfColorSpace>& inSource,
                           const std::shared_ptr<LPdfColorSpace>& inDesired,
                           const PdfDoubles& inSourceColor, const PdfDoubles& inAltColor,
                           PdfDoubles& outComponents) {
    DeviceNMaps maps;
    if (!BuildMaps(inSource, inDesired, maps))
        return;
    outComponents.resize(size_t(maps.outputCount));
    for (size_t k = 0; k < maps.source.size(); ++k)
        if (size_t(maps.source[k]) < inSourceColor.size())
            outComponents[size_t(maps.dest[k])] = inSourceColor[size_t(maps.source[k])];
    for (size_t k = 0; k < maps.none.size() && k < inAltColor.size(); ++k)
        outComponents[size_t(maps.none[k])] = inAltColor[k];
}

// Does the same merge for each pixel, with a separate bit depth for each bitmap. The buffers must
// hold inHeight rows of RowBytes length for their own depth and component count; nothing is
// written when the spaces do not match.
void MergeDeviceNAltBitmaps(const std::shared_ptr<LPdfColorSpace>& inSource,
                            const std::shared_ptr<LPdfColorSpace>& inDesired,
                            const uint8_t* inSourceSamples, const uint8_t* inAltSamples,
                            int32_t inSourceBits, int32_t inAltBits, int32_t inOutBits,
                            int64_t inWidth, int64_t inHeight, uint8_t* outSamples) {
    DeviceNMaps maps;
    if (!BuildMaps(inSource, inDesired, maps))
        return;
    const uint64_t sourceMax = MaxSampleValue(inSourceBits);
    const uint64_t altMax = MaxSampleValue(inAltBits);
    const uint64_t outMax = MaxSampleValue(inOutBits);
    const int64_t s = maps.sourceCount, a = maps.altCount, o = maps.outputCount;
    const int64_t sourceRow = RowBytes(inSourceBits, s, inWidth);
    const int64_t altRow = RowBytes(inAltBits, a, inWidth);
    const int64_t outRow = RowBytes(inOutBits, o, inWidth);
    for (int64_t y = 0; y < inHeight; ++y) {
        for (int64_t x = 0; x < inWidth; ++x) {
            for (size_t k = 0; k < maps.source.size(); ++k) {
                const uint64_t v =
                    uint32_t(ReadSample(inSourceSamples, x * s + maps.source[k], inSourceBits));
                // Rescales from one sample maximum to the other in 64 bits, as the product can
                // exceed 32. Division truncates: with maxima 15 and 255, 7 becomes 255 * 7 / 15 =
                // 119. A maximum of 0 gives 0 instead of a division by zero.
                WriteSample(x * o + maps.dest[k], uint32_t(sourceMax ? outMax * v / sourceMax : 0),
                            outSamples, inOutBits);
            }
            for (int64_t k = 0; k < a; ++k) {
                const uint64_t v = uint32_t(ReadSample(inAltSamples, x * a + k, inAltBits));
                WriteSample(x * o + maps.none[size_t(k)],
                            uint32_t(altMax ? outMax * v / altMax : 0), outSamples, inOutBits);
            }
        }
        // Sample indices restart at 0 in each row, so the pointers must advance by their own row
        // lengths.
        inSourceSamples += sourceRow;
        inAltSamples += altRow;
        outSamples += outRow;
    }
}

} // namespace UPdfColorSpaceUtils
