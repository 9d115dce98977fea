// The converter's value conversion: single colours and sample buffers are
// brought into the family the conversion data reads, converted, and mapped
// from the output space to the desired space.
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"

#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// CalGray reads as DeviceGray and CalRGB as DeviceRGB.
PdfColorFamily Folded(PdfColorFamily inFamily) {
    // Both sides of a conversion go through this mapping before they are compared, so a CalRGB
    // source feeding a DeviceRGB input counts as a match and skips the lightness route.
    if (inFamily == kColorSpace_CalGray)
        return kColorSpace_DeviceGray;
    if (inFamily == kColorSpace_CalRGB)
        return kColorSpace_DeviceRGB;
    return inFamily;
}

// The family is that of the base space, because special spaces are taken down to their base before
// lightness is read. A Separation based on CalGray is therefore treated as DeviceGray.
PdfColorFamily SourceFamily(const LPdfColorConvData& inData) {
    return Folded(inData.GetSourceColorSpace()->GetBaseCSType());
}
PdfColorFamily InputFamily(const LPdfColorConvData& inData) {
    return Folded(inData.GetInputColorSpace()->GetBaseCSType());
}

// The lightness (0 to 1) of a colour of a grey, RGB or Lab source. RGB
// takes the luminance of all three components (Rec. 709 weights, the
// weights of the sRGB primaries), so that a saturated colour does not
// turn into its red channel alone.
bool Lightness(PdfColorFamily inFamily, const PdfDoubles& inColor, double& outLightness) {
    // Components that are not there read as 0, so a colour shorter than its family requires is
    // never indexed past its end.
    auto at = [&](size_t i) { return i < inColor.size() ? inColor[i] : 0.0; };
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        outLightness = at(0);
        return true;
    case kColorSpace_DeviceRGB:
        // The weights add up to 1, so white (1, 1, 1) stays 1.0 and equal components keep their
        // value, while pure red (1, 0, 0) becomes 0.2126.
        outLightness = 0.2126 * at(0) + 0.7152 * at(1) + 0.0722 * at(2);
        return true;
    case kColorSpace_Lab:
        // L* runs from 0 to 100, so L* 50 gives 0.5. The a* and b* components are dropped.
        outLightness = at(0) / 100.0;
        return true;
    // CMYK sources end up here as well; outLightness is left alone and the caller has to check the
    // result.
    default:
        return false;
    }
}

// The same weights in 8-bit integer arithmetic (they add up to 65536).
uint8_t Lightness8(const uint8_t* inRGB) {
    // Adding 32768, half of 65536, makes the shift round to nearest. White gives (255 * 65536 +
    // 32768) >> 16 = 255, and pure red gives 54. The largest sum is about 16.7 million, so 32-bit
    // unsigned arithmetic cannot overflow.
    return uint8_t((13933u * inRGB[0] + 46871u * inRGB[1] + 4732u * inRGB[2] + 32768u) >> 16);
}

} // namespace

// Converts one colour in three steps: down to the base of the source space, through the conversion
// data (by way of lightness if the families differ), and on to the desired space in
// PostConvertColor. When the families cannot be bridged it reports that and returns without
// writing outColor.
void LPdfColorConverter::ConvertColor(const std::shared_ptr<LPdfColorConvData>& inData,
                                      const PdfDoubles& inColor, PdfDoubles& outColor) {
    if (!PDF_ASSERT_NOT_NULL(inData.get(), "( inColorConvData ) == NULL"))
        return;
    const PdfColorFamily source = SourceFamily(*inData);
    const PdfColorFamily input = InputFamily(*inData);
    PdfDoubles base;
    // Black-to-gray data takes the source components as they stand, so they are not run through
    // the space to its base. CoerceBitmap makes the same exception for Separation and DeviceN
    // samples.
    if (inData->IsBlackToGray())
        base = inColor;
    else
        inData->GetSourceColorSpace()->ConvertToBaseColor(inColor, base);
    PdfDoubles converted;
    // Black-to-gray and process data receive the base colour even when the families differ. Only
    // other data with a mismatch is reduced to a lightness, which loses hue and saturation.
    if (source == input || inData->IsBlackToGray() || inData->IsProcess()) {
        inData->ConvertColorData(base, converted);
    } else {
        double lightness = 0;
        if (!Lightness(source, base, lightness)) {
            UPdfDebugging::ThrowFmtMsg("Could not coerce color bitmap data from source data");
            return;
        }
        PdfDoubles coerced;
        switch (input) {
        case kColorSpace_DeviceGray:
            coerced.assign(1, lightness);
            break;
        case kColorSpace_DeviceRGB:
            coerced.assign(3, lightness);
            break;
        case kColorSpace_DeviceCMYK:
            // Lightness goes into black alone, with the sense inverted because ink darkens: a
            // lightness of 0.25 becomes (0, 0, 0, 0.75).
            coerced.assign({0.0, 0.0, 0.0, 1.0 - lightness});
            break;
        case kColorSpace_Lab:
            coerced.assign({100.0 * lightness, 0.0, 0.0});
            break;
        default:
            UPdfDebugging::ThrowFmtMsg("Could not coerce color bitmap data to input data");
            return;
        }
        inData->ConvertColorData(coerced, converted);
    }
    // The untouched source colour goes along with the converted one, since the DeviceN merge needs
    // the original components and not the base colour worked out above.
    PostConvertColor(inData, inColor, converted, outColor);
}

void LPdfColorConverter::PostConvertColor(const std::shared_ptr<LPdfColorConvData>& inData,
                                          const PdfDoubles& inSourceColor,
                                          const PdfDoubles& inConverted, PdfDoubles& outColor) {
    const auto& output = inData->GetOutputColorSpace();
    const auto& desired = inData->GetDesiredColorSpace();
    const auto& source = inData->GetSourceColorSpace();
    // This compares the shared pointers, so only the very same space object takes the short way.
    // Two separate objects describing equal spaces go on to the switch.
    if (output == desired) {
        outColor = inConverted;
        return;
    }
    switch (desired->GetCSType()) {
    case kColorSpace_Separation:
        PDF_ASSERT(source->GetCSType() == kColorSpace_Pattern && source->GetBaseAltColorSpace() &&
                       source->GetBaseAltColorSpace()->GetCSType() == kColorSpace_Separation,
                   "!( inColorConvData->GetSourceColorSpace()->GetCSType() == "
                   "kColorSpace_Pattern && inColorConvData->GetSourceColorSpace() "
                   "->GetBaseAltColorSpace() ->GetCSType() == kColorSpace_Separation )");
        outColor = inConverted;
        return;
    case kColorSpace_DeviceN:
        if (source->GetCSType() != kColorSpace_DeviceN) {
            UPdfDebugging::ThrowFmtMsg("Could not post convert colour");
            return;
        }
        // The converted colour alone is not enough for a DeviceN result, so the merge is also
        // given both spaces and the source components.
        UPdfColorSpaceUtils::MergeDeviceNAltColors(source, desired, inSourceColor, inConverted,
                                                   outColor);
        return;
    case kColorSpace_Pattern:
        // With equal component counts, and the output type equal to the base type of the pattern
        // space, the converted numbers already are the colour for the pattern's base and can be
        // copied unchanged.
        PDF_ASSERT(output->GetCSComponentCount() == desired->GetCSComponentCount(),
                   "!( ( inColorConvData->GetOutputColorSpace() ->GetCSComponentCount() ) == ( "
                   "inColorConvData->GetDesiredColorSpace() ->GetCSComponentCount() ) )");
        PDF_ASSERT(output->GetCSType() == desired->GetBaseCSType(),
                   "!( inColorConvData->GetOutputColorSpace()->GetCSType() == "
                   "inColorConvData->GetDesiredColorSpace()->GetBaseCSType() )");
        outColor = inConverted;
        return;
    default:
        UPdfDebugging::ThrowFmtMsg("Could not post convert colour");
    }
}

// Brings image samples to 8 bits in the family that the conversion data reads. True means outDest
// holds the new samples. False means nothing was written to outDest; for matching families that is
// the case where the 8-bit source can be read directly.
bool LPdfColorConverter::CoerceBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                                      const uint8_t* inSource, int32_t inBits, int64_t inWidth,
                                      int64_t inHeight, uint8_t* outDest,
                                      PdfColorFamily& outInputFamily, int32_t& outBits) {
    outBits = 8;
    const auto& source = inData->GetSourceColorSpace();
    // Set when the samples are tints or palette indexes, which mean nothing as colours until the
    // space has turned them into its base. Black-to-gray data keeps raw tints, but indexes are
    // looked up regardless.
    bool throughSpace = false;
    switch (source->GetCSType()) {
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
        throughSpace = !inData->IsBlackToGray();
        break;
    case kColorSpace_Indexed:
        throughSpace = true;
        break;
    case kColorSpace_Pattern:
        UPdfDebugging::ThrowFmtMsg("Pattern Color Space is illegal for images");
        return false;
    default:
        break;
    }
    const PdfColorFamily sourceFamily = SourceFamily(*inData);
    const PdfColorFamily inputFamily = InputFamily(*inData);
    // Set before the branches below, so the caller knows the family even when no copy is made.
    outInputFamily = inputFamily;
    const int64_t pixels = inWidth * inHeight;
    if (sourceFamily == inputFamily) {
        if (throughSpace) {
            source->ConvertBitmap(inSource, true, inBits, inWidth, inHeight, 8, outDest);
            return true;
        }
        // Same family and already 8 bits deep: there is nothing to change, and false lets the
        // caller avoid a copy.
        if (inBits == 8)
            return false;
        source->ConvertBitmap(inSource, false, inBits, inWidth, inHeight, 8, outDest);
        return true;
    }
    // Across families only lightness carries over: grey and RGB sources
    // (RGB through the luminance of all three channels).
    if (sourceFamily != kColorSpace_DeviceGray && sourceFamily != kColorSpace_DeviceRGB) {
        UPdfDebugging::ThrowFmtMsg("Could not coerce color bitmap data from source data");
        return false;
    }
    if (inputFamily != kColorSpace_DeviceRGB && inputFamily != kColorSpace_DeviceCMYK &&
        inputFamily != kColorSpace_Lab && inputFamily != kColorSpace_DeviceGray) {
        UPdfDebugging::ThrowFmtMsg("Could not coerce color bitmap data to input data");
        return false;
    }
    // These counts are the bytes per pixel at 8 bits. Of the inputs let through above, CMYK has 4,
    // grey has 1, and RGB and Lab share the 3.
    const int64_t sourceComponents = sourceFamily == kColorSpace_DeviceRGB ? 3 : 1;
    const int64_t inputComponents = inputFamily == kColorSpace_DeviceCMYK   ? 4
                                    : inputFamily == kColorSpace_DeviceGray ? 1
                                                                            : 3;
    // The source samples at 8 bits, in the base space when they go through
    // it; written into the tail of the destination when the destination has
    // room for more bytes per pixel than the 8-bit source, else apart.
    std::vector<uint8_t> eight;
    const uint8_t* samples = inSource;
    // Plain 8-bit samples are read where they are; others are first expanded into a buffer of
    // their own.
    if (throughSpace || inBits != 8) {
        // The larger of the two counts is reserved, so the buffer is never smaller than the base
        // samples read below. A 10 by 10 image with an RGB base gets at least 300 bytes.
        eight.resize(size_t(
            pixels * std::max<int64_t>(sourceComponents, source->GetMaxComponentCount(true))));
        source->ConvertBitmap(inSource, throughSpace, inBits, inWidth, inHeight, 8, eight.data());
        samples = eight.data();
    }
    // Front to back would overwrite unread samples when the destination is
    // the source, so each pixel's lightness is read before it is written.
    std::vector<uint8_t> lightness(static_cast<size_t>(pixels));
    // Pixels are taken as tightly packed, with no padding at the ends of rows, so the image is
    // walked as one run of width times height.
    for (int64_t p = 0; p < pixels; ++p)
        lightness[size_t(p)] = sourceComponents == 3 ? Lightness8(samples + 3 * p) : samples[p];
    for (int64_t p = 0; p < pixels; ++p) {
        const uint8_t g = lightness[size_t(p)];
        uint8_t* out = outDest + p * inputComponents;
        switch (inputFamily) {
        case kColorSpace_DeviceGray:
            out[0] = g;
            break;
        case kColorSpace_DeviceRGB:
            out[0] = out[1] = out[2] = g;
            break;
        case kColorSpace_DeviceCMYK:
            out[0] = out[1] = out[2] = 0;
            // The 8-bit form of the inversion in ConvertColor: white (255) gives no black ink, and
            // 0 gives full black (255).
            out[3] = uint8_t(255 - g);
            break;
        default: // Lab: L* from the lightness, a* and b* neutral
            out[0] = g;
            out[1] = out[2] = 128;
            break;
        }
    }
    return true;
}

// Runs an image through the same steps as ConvertColor. ioInputWork receives coerced samples, and
// ioOutputWork holds converted ones that still have to be merged. inSource is read again in that
// last step, so if one is needed, the work buffers must not overwrite the source.
void LPdfColorConverter::ConvertBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                                       const uint8_t* inSource, int32_t inBits, int64_t inWidth,
                                       int64_t inHeight, uint8_t* ioInputWork,
                                       uint8_t* ioOutputWork, uint8_t* outDest) {
    if (!PDF_ASSERT_NOT_NULL(inData.get(), "( inColorConvData ) == NULL"))
        return;
    // Process data needs no conversion after coercion, so the coerced samples are the result and
    // go straight to the destination.
    uint8_t* coerced = inData->IsProcess() ? outDest : ioInputWork;
    PdfColorFamily inputFamily = kColorSpace_Unknown;
    int32_t bits = 8;
    const bool madeCopy =
        CoerceBitmap(inData, inSource, inBits, inWidth, inHeight, coerced, inputFamily, bits);
    if (inData->IsProcess()) {
        // With no copy made, the source bytes still have to reach the destination unless both are
        // the same buffer. At one byte per component, a 100 by 50 RGB image takes 15000 bytes.
        if (!madeCopy && coerced != inSource)
            std::copy(inSource,
                      inSource +
                          inWidth * inHeight * inData->GetInputColorSpace()->GetNumComponents(),
                      coerced);
        return;
    }
    // If no mapping follows, the conversion writes directly into outDest and ioOutputWork is not
    // used.
    const bool direct = inData->GetOutputColorSpace() == inData->GetDesiredColorSpace();
    uint8_t* converted = direct ? outDest : ioOutputWork;
    // The depth is a fixed 8 because CoerceBitmap writes 8-bit samples and leaves a matching
    // source alone only when it is 8 bits deep.
    inData->ConvertBitmapData(madeCopy ? coerced : inSource, inputFamily,
                              inData->GetInputColorSpace()->GetNumComponents(), 8, inWidth,
                              inHeight, converted);
    if (!direct)
        PostConvertBitmap(inData, inSource, inBits, inWidth, inHeight, converted, 8, outDest);
}

// Handles fewer cases than PostConvertColor: between different spaces, only DeviceN to DeviceN is
// mapped, and anything else is reported with outDest left unwritten.
void LPdfColorConverter::PostConvertBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                                           const uint8_t* inSource, int32_t inSourceBits,
                                           int64_t inWidth, int64_t inHeight,
                                           const uint8_t* inConverted, int32_t inConvertedBits,
                                           uint8_t* outDest) {
    const auto& output = inData->GetOutputColorSpace();
    const auto& desired = inData->GetDesiredColorSpace();
    if (output != desired) {
        if (desired->GetCSType() != kColorSpace_DeviceN ||
            inData->GetSourceColorSpace()->GetCSType() != kColorSpace_DeviceN) {
            UPdfDebugging::ThrowFmtMsg("Could not post convert bitmap");
            return;
        }
        // Source and converted samples are passed with separate depths, as the source still has
        // its original one, for example 4 bits beside a converted 8.
        UPdfColorSpaceUtils::MergeDeviceNAltBitmaps(inData->GetSourceColorSpace(), desired,
                                                    inSource, inConverted, inSourceBits,
                                                    inConvertedBits, 8, inWidth, inHeight, outDest);
        return;
    }
    // With identical spaces only the depth can differ. At 8 bits nothing is written, so the caller
    // must already have the samples where it wants them.
    if (inConvertedBits != 8)
        UPdfColorSpaceUtils::ConvertBitmapBits(inConverted, inWidth, inHeight,
                                               output->GetNumComponents(), inConvertedBits, 8,
                                               outDest);
}
