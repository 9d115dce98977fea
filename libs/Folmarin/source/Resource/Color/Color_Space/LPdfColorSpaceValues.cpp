// LPdfColorSpace: colour-value tests, black and white colours, grey values,
// 16-bit values and sample conversion. The tests switch on the model bit of
// the family (grey, RGB, CMYK, Lab) and need the model's exact component
// count; every other family is answered through its base or alternate where
// that makes sense.
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"

#include <cstring>

namespace {

// The component count a model's tests need; 0 for "other".
size_t ModelCount(PdfColorFamily inFamily) {
    // PdfColorModel reduces a family to its model bit, so all families that share a model share
    // one count. The callers use 0 as the sign to go to the base or alternate, or to give up.
    switch (PdfColorModel(inFamily)) {
    case kColorModelGray:
        return 1;
    case kColorModelRGB:
        return 3;
    case kColorModelCMYK:
        return 4;
    case kColorModelLab:
        return 3;
    default:
        return 0;
    }
}

// The range is half open and is not checked against the size, so callers test the component count
// first. The negated comparison makes a NaN component count as different.
bool AllEqual(const PdfDoubles& inColor, size_t inFrom, size_t inTo, double inValue) {
    for (size_t i = inFrom; i < inTo; ++i)
        if (!(inColor[i] == inValue))
            return false;
    return true;
}

} // namespace

// The comparisons are exact, without tolerance: a grey of 0.999 is not white. A colour with the
// wrong number of components is never white.
bool LPdfColorSpace::IsWhite(const PdfDoubles& inColor) const {
    const PdfColorFamily family = GetCSType();
    const size_t count = ModelCount(family);
    // GetWhiteColor answers in the components of the base or alternate here, so inColor matches
    // only when it is given in those same components. The empty test keeps an empty inColor from
    // matching a space that has no white to offer.
    if (count == 0) {
        PdfDoubles white;
        GetWhiteColor(white);
        return !white.empty() && white == inColor;
    }
    if (inColor.size() != count)
        return false;
    switch (PdfColorModel(family)) {
    case kColorModelGray:
        return inColor[0] == 1.0;
    case kColorModelRGB:
        return AllEqual(inColor, 0, 3, 1.0);
    case kColorModelCMYK:
        return AllEqual(inColor, 0, 4, 0.0);
    default: // Lab: paper white, L at its top and a, b neutral
        return inColor[0] == 100.0 && inColor[1] == 0.0 && inColor[2] == 0.0;
    }
}

// Families without a model of their own answer false here, unlike in IsWhite, which asks the base.
// The threshold is on the scale of GetGrayValue: 0 to 1 for grey, RGB and CMYK, but L itself for
// Lab, where paper white is 100.
bool LPdfColorSpace::IsNearWhite(const PdfDoubles& inColor, double inThreshold) const {
    const size_t count = ModelCount(GetCSType());
    if (count == 0 || inColor.size() != count)
        return false;
    const double grey = GetGrayValue(inColor);
    // A NaN differs from itself, so a colour with a NaN in it is never near white.
    return grey == grey && grey >= inThreshold;
}

bool LPdfColorSpace::IsBlack(const PdfDoubles& inColor) const {
    const PdfColorFamily family = GetCSType();
    const size_t count = ModelCount(family);
    if (count == 0) {
        PdfDoubles black;
        GetBlackColor(black);
        return !black.empty() && black == inColor;
    }
    if (inColor.size() != count)
        return false;
    switch (PdfColorModel(family)) {
    case kColorModelGray:
        return inColor[0] == 0.0;
    // Only the black ink at full strength with the other three at zero counts. {1, 1, 1, 1} prints
    // dark but answers false.
    case kColorModelCMYK:
        return AllEqual(inColor, 0, 3, 0.0) && inColor[3] == 1.0;
    default:
        return AllEqual(inColor, 0, 3, 0.0); // RGB and Lab
    }
}

// Answers whether the colour is a tint of one ink, and which. A space with a base or alternate
// hands the question down unchanged, so inColor must already be in the components of the innermost
// space. Every output pointer may be null, and nothing is written when the answer is false.
bool LPdfColorSpace::GetBlackTint(const PdfDoubles& inColor, double* outTint, int64_t* outIndex,
                                  bool* outSubtractive, std::string* outColorant) const {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->GetBlackTint(inColor, outTint, outIndex, outSubtractive,
                                                outColorant);
    // Reached only once a case has accepted the colour. A null inName leaves outColorant as the
    // caller had it, which IsBlackOnly relies on to tell RGB from the families that name their
    // ink.
    auto set = [&](double inTint, int64_t inIndex, bool inSubtractive, const char* inName) {
        if (outTint)
            *outTint = inTint;
        if (outIndex)
            *outIndex = inIndex;
        if (outSubtractive)
            *outSubtractive = inSubtractive;
        if (outColorant && inName)
            *outColorant = inName;
        return true;
    };
    switch (GetBaseCSType()) {
    case kColorSpace_DeviceGray:
        if (inColor.size() != 1)
            return false;
        // Additive values run the other way from ink, so a grey of 0.25 is a black tint of 0.75.
        return set(1.0 - inColor[0], 0, false, "Black");
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
        // Only neutral RGB qualifies, by exact equality of the three components. It gets a tint
        // but no colorant name.
        if (inColor.size() != 3 || !(inColor[0] == inColor[1] && inColor[1] == inColor[2]))
            return false;
        return set(1.0 - inColor[0], 0, false, nullptr);
    case kColorSpace_DeviceCMYK: {
        if (inColor.size() != 4)
            return false;
        static const char* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
        // Looks for the single ink that is not zero; a second one ends the search with false. {0,
        // 0.4, 0, 0} gives ink 1, Magenta, with tint 0.4, while {0, 0.4, 0, 0.1} is refused.
        int64_t ink = -1;
        for (int64_t i = 0; i < 4; ++i) {
            if (inColor[size_t(i)] == 0.0)
                continue;
            if (ink >= 0)
                return false;
            ink = i;
        }
        // With no ink at all the colour is reported as Black with tint 0, so that CMYK white
        // counts as a black-only colour.
        if (ink < 0)
            ink = 3;
        return set(inColor[size_t(ink)], ink, true, kInks[ink]);
    }
    case kColorSpace_Lab:
        if (inColor.size() != 3 || !(inColor[1] == 0.0 && inColor[2] == 0.0))
            return false;
        return set(1.0 - inColor[0] / 100.0, 0, false, "Black");
    default:
        return false;
    }
}

// The name starts empty, so a neutral RGB colour, for which GetBlackTint names no ink, answers
// false. The outputs go straight to GetBlackTint and may have been written although the answer is
// false, as for pure cyan; read them only after true.
bool LPdfColorSpace::IsBlackOnly(const PdfDoubles& inColor, double* outTint, int64_t* outIndex,
                                 bool* outSubtractive) const {
    std::string name;
    return GetBlackTint(inColor, outTint, outIndex, outSubtractive, &name) && name == "Black";
}

// Collects into locals first, so the caller's outputs change only on true. Blank CMYK comes back
// from GetBlackTint as Black and is therefore refused here.
bool LPdfColorSpace::IsProcessInkOnly(const PdfDoubles& inColor, double* outTint, int64_t* outIndex,
                                      std::string* outColorant) const {
    std::string name;
    bool subtractive = false;
    double tint = 0.0;
    int64_t index = 0;
    if (!GetBlackTint(inColor, &tint, &index, &subtractive, &name) || !subtractive)
        return false;
    if (name != "Cyan" && name != "Magenta" && name != "Yellow")
        return false;
    if (outTint)
        *outTint = tint;
    if (outIndex)
        *outIndex = index;
    if (outColorant)
        *outColorant = name;
    return true;
}

void LPdfColorSpace::GetBlackColor(PdfDoubles& outColor) const {
    MakeBlackColor(1.0, outColor);
}

// A tint of 1 is full black and 0 is white. For 0.25 grey gives {0.75}, RGB {0.75, 0.75, 0.75},
// CMYK {0, 0, 0, 0.25} and Lab {75, 0, 0}. inTint is not clamped. Other families get the colour in
// the components of their base or alternate, or an empty one without such a space, which IsBlack
// reads as having no black.
void LPdfColorSpace::MakeBlackColor(double inTint, PdfDoubles& outColor) const {
    switch (PdfColorModel(GetCSType())) {
    case kColorModelGray:
        outColor.assign(1, 1.0 - inTint);
        return;
    case kColorModelRGB:
        outColor.assign(3, 1.0 - inTint);
        return;
    case kColorModelCMYK:
        outColor.assign({0.0, 0.0, 0.0, inTint});
        return;
    case kColorModelLab:
        outColor.assign({(1.0 - inTint) * 100.0, 0.0, 0.0});
        return;
    default:
        if (mBaseAltColorSpace)
            mBaseAltColorSpace->MakeBlackColor(inTint, outColor);
        else
            outColor.clear();
    }
}

void LPdfColorSpace::GetWhiteColor(PdfDoubles& outColor) const {
    switch (PdfColorModel(GetCSType())) {
    case kColorModelGray:
        outColor.assign(1, 1.0);
        return;
    case kColorModelRGB:
        outColor.assign(3, 1.0);
        return;
    case kColorModelCMYK:
        outColor.assign(4, 0.0);
        return;
    case kColorModelLab:
        outColor.assign({100.0, 0.0, 0.0});
        return;
    default:
        if (mBaseAltColorSpace)
            mBaseAltColorSpace->GetWhiteColor(outColor);
        else
            outColor.clear();
    }
}

// Answers 0.0, the same as black, when the family has no model or the colour is too short; extra
// components are ignored. Lab returns L unscaled, so its result runs to 100 where the others run
// to 1.
double LPdfColorSpace::GetGrayValue(const PdfDoubles& inColor) const {
    const size_t count = ModelCount(GetCSType());
    if (count == 0 || inColor.size() < count)
        return 0.0;
    switch (PdfColorModel(GetCSType())) {
    case kColorModelGray:
    case kColorModelLab:
        return inColor[0];
    case kColorModelRGB:
        return 0.3 * inColor[0] + 0.59 * inColor[1] + 0.11 * inColor[2];
    default: {
        // Only CMYK is left here. Black is folded into each ink as c * (1 - k) + k, then the RGB
        // weights, which add up to 1, are applied and the sum is turned from ink to light. {0, 0,
        // 0, 0.25} gives 0.75 and {1, 0, 0, 0} gives 0.7.
        const double k = inColor[3];
        return 1.0 - (0.3 * (inColor[0] * (1 - k) + k) + 0.59 * (inColor[1] * (1 - k) + k) +
                      0.11 * (inColor[2] * (1 - k) + k));
    }
    }
}

void LPdfColorSpace::ConvertFrom16Bit(const PdfColor16& inValues, PdfDoubles& outColor) const {
    outColor.resize(inValues.size());
    for (size_t i = 0; i < inValues.size(); ++i)
        outColor[i] = double(inValues[i]) / 65535.0;
}

// One pair 0, 1 per component, so three components give 0 1 0 1 0 1. A negative component count is
// taken as zero to keep the size from wrapping.
void LPdfColorSpace::GetDefaultDecode(PdfDoubles& outDecode) const {
    outDecode.resize(size_t(2 * std::max<int64_t>(0, GetCSComponentCount())));
    for (size_t i = 0; i < outDecode.size(); ++i)
        outDecode[i] = (i % 2 == 0) ? 0.0 : 1.0;
}

void LPdfColorSpace::ConvertToBaseColor(const PdfDoubles& inColor, PdfDoubles& outColor) const {
    if (&inColor != &outColor)
        outColor = inColor;
}

// The sample index counts from inData without row padding, so inData must point at the start of
// the row that inPixel belongs to.
int64_t LPdfColorSpace::UnpackSamples(const uint8_t* inData, bool /*inWithAlternate*/,
                                      int64_t inPixel, int32_t inBits,
                                      PdfColor16& outValues) const {
    const int64_t n = GetCSComponentCount();
    outValues.resize(size_t(std::max<int64_t>(0, n)));
    // For any other depth the count is still returned, but no sample is read; outValues has only
    // been resized.
    if (inBits != 1 && inBits != 2 && inBits != 4 && inBits != 8 && inBits != 16)
        return n;
    const double maxValue = double(UPdfColorSpaceUtils::MaxSampleValue(inBits));
    for (int64_t i = 0; i < n; ++i) {
        const double v = UPdfColorSpaceUtils::ReadSample(inData, inPixel * n + i, inBits);
        // Scales to the full 16-bit range and rounds to nearest, so that a quotient just below a
        // whole number is not cut to the one beneath. An 8-bit 128 becomes 128 / 255 * 65535 =
        // 32896.
        outValues[size_t(i)] = uint16_t(v / maxValue * 65535.0 + 0.5);
    }
    return n;
}

void LPdfColorSpace::ConvertTo16Bit(const PdfDoubles& inColor, bool /*inWithAlternate*/,
                                    PdfColor16& outValues) const {
    outValues.resize(inColor.size());
    for (size_t i = 0; i < inColor.size(); ++i) {
        // Clamped first, so that no value outside 0 to 1 (or a NaN) becomes
        // an undefined conversion.
        double c = inColor[i];
        // Written as a negated comparison because NaN compares false with everything; c <= 0.0
        // would let it through to the cast.
        if (!(c > 0.0))
            c = 0.0;
        if (c > 1.0)
            c = 1.0;
        // The cast drops the fraction where UnpackSamples rounds: 0.5 gives 32767.
        outValues[i] = uint16_t(c * 65535.0);
    }
}

void LPdfColorSpace::ConvertPixel(const uint8_t* inSource, bool /*inWithAlternate*/,
                                  int64_t inSourcePixel, int32_t inSourceBits, int32_t inDestBits,
                                  int64_t inDestPixel, uint8_t* outDest) const {
    UPdfColorSpaceUtils::CopyPixelSamples(inSource, inSourcePixel, GetCSComponentCount(),
                                          inSourceBits, inDestBits, inDestPixel, outDest);
}

// Takes one of three paths: pixel by pixel when the components change, a change of bit depth
// alone, or a plain copy.
void LPdfColorSpace::ConvertBitmap(const uint8_t* inSource, bool inWithAlternate,
                                   int32_t inSourceBits, int64_t inWidth, int64_t inRows,
                                   int32_t inDestBits, uint8_t* outDest) const {
    const int64_t n = GetCSComponentCount();
    const int64_t m = GetMaxComponentCount(inWithAlternate);
    const bool through = ConvertsThroughBaseAlt(inWithAlternate);
    const int64_t sourceRow = UPdfColorSpaceUtils::RowBytes(inSourceBits, n, inWidth);
    if (through || m != n) {
        const int64_t destRow = UPdfColorSpaceUtils::RowBytes(inDestBits, m, inWidth);
        // Running from the last pixel to the first lets a bitmap grow inside its own buffer. Going
        // from one 8-bit component to three, pixel 1 is read at byte 1 and written to bytes 3 to 5
        // before pixel 0 is touched. The order gives no such cover when destination pixels are
        // smaller than source pixels.
        for (int64_t y = inRows - 1; y >= 0; --y)
            for (int64_t x = inWidth - 1; x >= 0; --x)
                ConvertPixel(inSource + y * sourceRow, inWithAlternate, x, inSourceBits, inDestBits,
                             x, outDest + y * destRow);
        return;
    }
    if (inSourceBits != inDestBits) {
        UPdfColorSpaceUtils::ConvertBitmapBits(inSource, inWidth, inRows, n, inSourceBits,
                                               inDestBits, outDest);
        return;
    }
    // Depth and component count agree here, so sourceRow is also the destination row size. memmove
    // allows the buffers to overlap.
    if (inSource != outDest)
        std::memmove(outDest, inSource, size_t(inRows * sourceRow));
}

// With this answer ConvertBitmap goes pixel by pixel only if the component counts differ.
bool LPdfColorSpace::ConvertsThroughBaseAlt(bool /*inWithAlternate*/) const {
    return false;
}
