/*
 * Reads the points and ranges of a Lab space from its dictionary and converts between Lab numbers
 * and 16-bit samples. InitLabColorSpace fills mRanges, which serves as the default decode and
 * which Clamp applies in both directions of conversion. GetCSName writes the same numbers out as
 * text.
 */
#include "Resource/Color/Color_Space/LPdfLabColorSpace.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/PdfSyntaxText.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

LPdfLabColorSpace::LPdfLabColorSpace(const StPdfElement& inElement) : LPdfColorSpace(inElement) {
    if (IsUsable() && !InitLabColorSpace())
        SetUsable(false);
}

LPdfLabColorSpace::~LPdfLabColorSpace() = default;

bool LPdfLabColorSpace::InitLabColorSpace() {
    // Minimum and maximum of L, a and b in turn. The pair of L is fixed; Range can replace the
    // last four numbers only.
    mRanges.assign({0.0, 100.0, -100.0, 100.0, -100.0, 100.0});
    TPdfElement<LPdfDict> theCSDict;
    if (!PDF_ASSERT(GetCSElem().isArray() && GetCSElem().getArray()->FetchDictAt(1, theCSDict),
                    "!( GetCSElem().getArray()->FetchDictAt( 1, theCSDict ) )"))
        return false;
    if (!PDF_ASSERT(UICCUtils::FetchCSDictXYZ(theCSDict, "WhitePoint", mWhitePoint[0],
                                              mWhitePoint[1], mWhitePoint[2]),
                    "!( UICCUtils::FetchCSDictXYZ( theCSDict, \"WhitePoint\", mWhitePoint[0], "
                    "mWhitePoint[1], mWhitePoint[2] ) )"))
        return false;
    // WhitePoint is required, BlackPoint is not. A failed fetch resets all three numbers, so no
    // partly read point remains.
    if (!UICCUtils::FetchCSDictXYZ(theCSDict, "BlackPoint", mBlackPoint[0], mBlackPoint[1],
                                   mBlackPoint[2]))
        mBlackPoint = {0.0, 0.0, 0.0};
    TPdfElement<LPdfArray> range;
    if (theCSDict->FetchArrayWithKey("Range", range)) {
        for (int64_t i = 0; i < 4; ++i) {
            double value = 0.0;
            // Each bound is taken by itself, so a short Range keeps the defaults for the rest:
            // [-50 50] narrows a and leaves b at -100 to 100.
            if (range->FetchNumberAt(i, value))
                mRanges[size_t(2 + i)] = value;
        }
    }
    return true;
}

// Built on the first call and cached in mName, which holds good because the points and ranges are
// set during construction alone.
std::string LPdfLabColorSpace::GetCSName() const {
    if (!mName.empty())
        return mName;
    auto number = [](double inValue) {
        ustring text;
        PdfAppendReal(text, inValue);
        return std::string(text.view());
    };
    std::string text =
        "[/Lab<</WhitePoint [" + number(mWhitePoint[0]) + " " + number(mWhitePoint[1]) + " " +
        number(mWhitePoint[2]) + "] /BlackPoint [" + number(mBlackPoint[0]) + " " +
        number(mBlackPoint[1]) + " " + number(mBlackPoint[2]) + "] /Range [" + number(mRanges[2]) +
        " " + number(mRanges[3]) + " " + number(mRanges[4]) + " " + number(mRanges[5]) + "] >> ]";
    mName = text;
    return mName;
}

void LPdfLabColorSpace::MakeBlackColor(double inTint, PdfDoubles& outColor) const {
    // Tint 1 gives L 0 and tint 0 gives L 100; a tint of 0.25 gives L 75.
    outColor.assign({(1.0 - inTint) * 100.0, 0.0, 0.0});
}

void LPdfLabColorSpace::GetWhiteColor(PdfDoubles& outColor) const {
    outColor.assign({100.0, 0.0, 0.0});
}

void LPdfLabColorSpace::GetDefaultDecode(PdfDoubles& outDecode) const {
    outDecode = mRanges;
}

double LPdfLabColorSpace::Clamp(double inValue, size_t inPair) const {
    double v = inValue;
    // A NaN would pass both range tests below, so it is turned into the lower bound first.
    if (!(v == v))
        v = mRanges[2 * inPair];
    if (v < mRanges[2 * inPair])
        v = mRanges[2 * inPair];
    if (v > mRanges[2 * inPair + 1])
        v = mRanges[2 * inPair + 1];
    return v;
}

void LPdfLabColorSpace::ConvertTo16Bit(const PdfDoubles& inColor, bool /*inWithAlternate*/,
                                       PdfColor16& outValues) const {
    outValues.resize(3);
    const double l = Clamp(inColor.size() > 0 ? inColor[0] : 0.0, 0);
    const double a = Clamp(inColor.size() > 1 ? inColor[1] : 0.0, 1);
    const double b = Clamp(inColor.size() > 2 ? inColor[2] : 0.0, 2);
    // The a and b ranges may reach past -128 and 127; the 16-bit encoding
    // cannot, so values are held inside it.
    auto encode = [](double inValue) {
        const double v = inValue < 0.0 ? 0.0 : inValue > 65535.0 ? 65535.0 : inValue;
        return uint16_t(v);
    };
    // L 50 gives 32767, as the fraction is cut off. For a and b the offset 128 makes values
    // unsigned, so 0 becomes 128 * 65535 / 255 = 32896.
    outValues[0] = encode(l * 65535.0 / 100.0);
    outValues[1] = encode((a + 128.0) * 65535.0 / 255.0);
    outValues[2] = encode((b + 128.0) * 65535.0 / 255.0);
}

// Undoes ConvertTo16Bit, so 32896 gives 0 again for a. A missing value counts as sample 0, which
// means -128 for a or b until Clamp raises it to the lower bound.
void LPdfLabColorSpace::ConvertFrom16Bit(const PdfColor16& inValues, PdfDoubles& outColor) const {
    outColor.resize(3);
    const double v0 = inValues.size() > 0 ? inValues[0] : 0;
    const double v1 = inValues.size() > 1 ? inValues[1] : 0;
    const double v2 = inValues.size() > 2 ? inValues[2] : 0;
    outColor[0] = Clamp(v0 * 100.0 / 65535.0, 0);
    outColor[1] = Clamp(v1 * 255.0 / 65535.0 - 128.0, 1);
    outColor[2] = Clamp(v2 * 255.0 / 65535.0 - 128.0, 2);
}
