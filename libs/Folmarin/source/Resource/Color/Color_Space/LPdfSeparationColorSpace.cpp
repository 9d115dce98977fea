/*
 * Turns tints into colours of an alternate space by means of a tint transform, for Separation
 * spaces and for the DeviceN type that shares this code. ConvertToBaseColor is the centre: the
 * 16-bit, sample and pixel methods reach it when the alternate is wanted, and otherwise fall back
 * to the base class with the raw tints. Bitmaps with one small tint per pixel use a cached table
 * of converted pixels instead. Component names keep every position, while colorant names leave out
 * None, so an index into one list need not fit the other. ConvertColorSpace replaces the transform
 * first and the alternate after it.
 */
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfElement.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Functions/LPdfFunction.h"

LPdfSeparationColorSpace::LPdfSeparationColorSpace(const StPdfElement& inElement)
    : LPdfColorSpace(inElement) {
    if (IsUsable() && !InitSeparationColorSpace())
        SetUsable(false);
}

LPdfSeparationColorSpace::~LPdfSeparationColorSpace() {
    // The guard must be declared before the reset. Left to member destruction, the transform would
    // be let go after the body has ended, when the guard no longer exists.
    StPdfThrowRefused refuse;
    mTintTransform.reset();
}

bool LPdfSeparationColorSpace::InitSeparationColorSpace() {
    if (!PDF_ASSERT(GetCSType() == kColorSpace_Separation || GetCSType() == kColorSpace_DeviceN,
                    "!( GetCSType() == kColorSpace_Separation || GetCSType() == "
                    "kColorSpace_DeviceN )"))
        return false;
    if (!PDF_ASSERT(mBaseAltColorSpace.get() != nullptr, "mBaseAltColorSpace.get() == nullptr"))
        return false;
    StPdfElement sepFuncDict;
    if (!PDF_ASSERT(mCSElem.getArray()->FetchElementAt(3, sepFuncDict, true),
                    "!( mCSElem.getArray()->FetchElementAt( 3, sepFuncDict ) )"))
        return false;
    // The result is not tested here: without a transform the space stays usable, and
    // ConvertToBaseColor answers with zeros.
    mTintTransform = LPdfFunction::NewFunction(sepFuncDict);
    // A Separation has a single name at element 1. For DeviceN that element is an array of names,
    // which is not read here.
    if (GetCSType() == kColorSpace_Separation) {
        std::string theColorantName;
        if (!PDF_ASSERT(mCSElem.getArray()->FetchNameAt(1, theColorantName),
                        "!( mCSElem.getArray()->FetchNameAt( 1, theColorantName ) )"))
            return false;
        AddComponentName(theColorantName);
    }
    return true;
}

// Keeps the two lists in step. Adding Cyan, None and Spot gives three component names but two
// colorant names, so Spot is component 2 and colorant 1.
void LPdfSeparationColorSpace::AddComponentName(const std::string& inName) {
    mComponentNames.push_back(inName);
    if (inName != "None")
        mColorantNames.push_back(inName);
}

// Replaces the transform both in the element and in memory. A null function, or one whose element
// cannot be resolved, leaves both as they were.
void LPdfSeparationColorSpace::SetTintTransform(const std::shared_ptr<LPdfFunction>& inFunction) {
    if (!PDF_ASSERT_NOT_NULL(inFunction.get(), "( inFunction.get() ) == NULL"))
        return;
    StPdfElement element;
    if (!inFunction->GetFunctionElem().Resolve(element) || element.IsEmpty())
        return;
    TPdfElement<LPdfArray> array = mCSElem.getArray();
    const SPdfObjRef ref = element->GetObjectRef();
    // An indirect function can be shared, so the array takes a reference and inFunction is used as
    // it is.
    if (ref.IsValid()) {
        array->SetRefAt(3, ref);
        mTintTransform = inFunction;
        return;
    }
    // A direct function object belongs to its present container, so the array gets a copy of its
    // own, made for this element's document and holder.
    LPdfElement* clone =
        element->NewClone(mCSElem->GetDocServices(), mCSElem->GetHolder(), nullptr, nullptr);
    array->RemoveAt(3, 1);
    array->InsertAt(3, clone);
    // The function is made anew from the clone, so that mTintTransform describes the object that
    // now sits in the array and not the one it was copied from.
    mTintTransform = LPdfFunction::NewFunction(StPdfElement(clone));
}

std::string LPdfSeparationColorSpace::GetNthComponentName(int64_t inIndex) const {
    if (!PDF_ASSERT(inIndex >= 0 && inIndex < int64_t(mComponentNames.size()),
                    "( inComponentIndex < 0 ) or ( inComponentIndex >= GetCSComponentCount() )"))
        return std::string();
    return mComponentNames[size_t(inIndex)];
}

// Writes the name to the element first and then to the lists, so a DeviceN element without a names
// array leaves the lists unchanged. inIndex counts components, None included.
void LPdfSeparationColorSpace::SetNthComponentName(int64_t inIndex, const std::string& inName) {
    if (!PDF_ASSERT(inIndex >= 0 && inIndex < int64_t(mComponentNames.size()),
                    "( inComponentIndex < 0 ) or ( inComponentIndex >= GetCSComponentCount() )"))
        return;
    TPdfElement<LPdfArray> csArray = mCSElem.getArray();
    if (GetCSType() == kColorSpace_Separation) {
        csArray->SetNameAt(1, inName);
    } else {
        TPdfElement<LPdfArray> theColorantNames;
        if (!PDF_ASSERT(csArray->FetchArrayAt(1, theColorantNames),
                        "!( csArray->FetchArrayAt( 1, theColorantNames ) )"))
            return;
        theColorantNames->SetNameAt(inIndex, inName);
    }
    mComponentNames[size_t(inIndex)] = inName;
    // Rebuilt as a whole, because a change to or from None adds or removes a colorant and moves
    // the ones after it.
    mColorantNames.clear();
    for (const std::string& name : mComponentNames)
        if (name != "None")
            mColorantNames.push_back(name);
}

std::string LPdfSeparationColorSpace::GetNthColorantName(int64_t inIndex) const {
    if (!PDF_ASSERT(inIndex >= 0 && inIndex < GetColorantCount(),
                    "( inColorantIndex < 0 ) or ( inColorantIndex >= GetColorantCount() )"))
        return std::string();
    return mColorantNames[size_t(inIndex)];
}

// Finds the first component with this name, so of several None components the first is returned.
// An unknown name is reported, and -1 follows if that call returns.
int64_t LPdfSeparationColorSpace::GetComponentIndex(const std::string& inName) const {
    for (size_t i = 0; i < mComponentNames.size(); ++i)
        if (mComponentNames[i] == inName)
            return int64_t(i);
    UPdfDebugging::ThrowFmtMsg(ustring::format("%s is not one of the colorants", inName.c_str()));
    return -1;
}

// Turns a colorant position into a component position by counting the names that are not None.
// With None, Cyan, None and Spot, colorant 1 is Spot at component 3.
int64_t LPdfSeparationColorSpace::GetColorantComponentIndex(int64_t inColorant) const {
    int64_t n = 0;
    for (size_t i = 0; i < mComponentNames.size(); ++i) {
        if (mComponentNames[i] == "None")
            continue;
        if (n == inColorant)
            return int64_t(i);
        ++n;
    }
    UPdfDebugging::ThrowFmtMsg(
        ustring::format("%lld is not in the range of colorants", (long long)inColorant));
    return -1;
}

// Tested on the colorant names, so None components beside All do not matter.
bool LPdfSeparationColorSpace::IsAllSeparation() const {
    return mColorantNames.size() == 1 && mColorantNames[0] == "All";
}

// Tested on the component names, as None never enters the colorant list. Two None components do
// not count as a None separation.
bool LPdfSeparationColorSpace::IsNoneSeparation() const {
    return mComponentNames.size() == 1 && mComponentNames[0] == "None";
}

bool LPdfSeparationColorSpace::IsBlackSeparation() const {
    return mColorantNames.size() == 1 && mColorantNames[0] == "Black";
}

// Also true when there are no colorants at all, since no name then speaks against it.
bool LPdfSeparationColorSpace::IsProcessOnly() const {
    for (const std::string& name : mColorantNames)
        if (name != "Cyan" && name != "Magenta" && name != "Yellow" && name != "Black")
            return false;
    return true;
}

// Separates the names with one space: Cyan and Spot give [Cyan Spot]. None is absent, so spaces
// that differ in None components alone give the same text.
std::string LPdfSeparationColorSpace::JoinedColorants() const {
    std::string text = "[";
    for (size_t i = 0; i < mColorantNames.size(); ++i)
        text += (i ? " " : "") + mColorantNames[i];
    return text + "]";
}

std::string LPdfSeparationColorSpace::GetFamilyName() const {
    return "Separation" + JoinedColorants();
}

// The larger of the tint count and the alternate's count, so that room sized by it holds a pixel
// before or after conversion. One tint over a four-component alternate gives 4.
int64_t LPdfSeparationColorSpace::GetMaxComponentCount(bool inWithAlternate) const {
    int64_t count = GetCSComponentCount();
    if (inWithAlternate && mBaseAltColorSpace)
        count = std::max(count, mBaseAltColorSpace->GetMaxComponentCount(inWithAlternate));
    return count;
}

// The same rule for inCount pixels: 8 pixels of two tints over a plain four-component alternate
// need room for max(16, 32) = 32 samples, if the alternate answers with 4 per pixel.
int64_t LPdfSeparationColorSpace::GetMaxSampleCount(int64_t inCount, bool inWithAlternate) const {
    int64_t count = inCount * GetCSComponentCount();
    if (inWithAlternate && mBaseAltColorSpace)
        count = std::max(count, mBaseAltColorSpace->GetMaxSampleCount(inCount, inWithAlternate));
    return count;
}

// Finds the one colorant a colour uses and its tint; despite the name, that colorant need not be
// Black. For Cyan, Black and Spot, the tints 0, 0, 0.4 give Spot at index 2, and all zeros give
// Black at index 1 with tint 0. Two non-zero tints give false. The outputs may be null, and none
// is written on failure.
bool LPdfSeparationColorSpace::GetBlackTint(const PdfDoubles& inColor, double* outTint,
                                            int64_t* outIndex, bool* outSubtractive,
                                            std::string* outColorant) const {
    const std::vector<std::string>* names = nullptr;
    bool componentPositions = true;
    // The colour may hold a value per component or a value per colorant. Without None components
    // both sizes agree, and the positions are the same either way.
    if (inColor.size() == mComponentNames.size()) {
        names = &mComponentNames;
    } else if (inColor.size() == mColorantNames.size()) {
        names = &mColorantNames;
        componentPositions = false;
    } else {
        PDF_ASSERT(false, "!( inCSCompArray.size() == mColorantNames.size() )");
        return false;
    }
    int64_t used = -1, black = -1, zero = -1;
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        if (name == "None" || name == "All")
            continue;
        if (inColor[i] != 0.0) { // a NaN counts as used
            // A second non-zero tint means that no single colorant describes the colour.
            if (used >= 0)
                return false;
            used = int64_t(i);
        } else if (name == "Black") {
            black = int64_t(i);
        } else if (zero < 0) {
            zero = int64_t(i);
        }
    }
    // The used colorant comes first, then an unused Black, then the first other unused one. If all
    // names are None or All there is nothing to choose.
    const int64_t chosen = used >= 0 ? used : black >= 0 ? black : zero;
    if (chosen < 0)
        return false;
    if (outTint)
        *outTint = used >= 0 ? inColor[size_t(used)] : 0.0;
    if (outColorant)
        *outColorant = (*names)[size_t(chosen)];
    if (outSubtractive)
        *outSubtractive = true;
    // Callers get a component position in both cases, so a position found among the colorants is
    // translated: with None and Spot, colorant 0 becomes component 1.
    if (outIndex)
        *outIndex = componentPositions ? chosen : GetColorantComponentIndex(chosen);
    return true;
}

// Judges the colour by its alternate values, and by their number rather than by the alternate's
// type. Four values must be exactly 0, 0, 0, 1 and a single value exactly 0; other counts, such as
// three, are never black.
bool LPdfSeparationColorSpace::IsBlack(const PdfDoubles& inColor) const {
    if (IsAllSeparation() || IsNoneSeparation())
        return false;
    PdfDoubles alt;
    ConvertToBaseColor(inColor, alt);
    if (alt.size() == 4)
        return alt[0] == 0.0 && alt[1] == 0.0 && alt[2] == 0.0 && alt[3] == 1.0;
    if (alt.size() == 1)
        return alt[0] == 0.0;
    return false;
}

bool LPdfSeparationColorSpace::IsWhite(const PdfDoubles& inColor) const {
    if (IsNoneSeparation())
        return false;
    PdfDoubles alt;
    ConvertToBaseColor(inColor, alt);
    // The tests are negated on purpose of the edge cases: a value below 0 in four components, one
    // above 1 in a single component, and a NaN in either all count as white.
    if (alt.size() == 4)
        return !(alt[0] > 0.0) && !(alt[1] > 0.0) && !(alt[2] > 0.0) && !(alt[3] > 0.0);
    if (alt.size() == 1)
        return !(alt[0] < 1.0);
    // Other alternates: the alternate's own white test.
    return mBaseAltColorSpace && mBaseAltColorSpace->IsWhite(alt);
}

void LPdfSeparationColorSpace::MakeBlackColor(double inTint, PdfDoubles& outColor) const {
    outColor.resize(mComponentNames.size());
    for (size_t i = 0; i < mComponentNames.size(); ++i)
        if (mComponentNames[i] == "Black")
            outColor[i] = inTint;
}

// Runs the tints through the transform and always delivers as many values as the alternate has
// components. The input is copied and the result assigned last, so inColor and outColor may be the
// same object.
void LPdfSeparationColorSpace::ConvertToBaseColor(const PdfDoubles& inColor,
                                                  PdfDoubles& outColor) const {
    const size_t altCount = size_t(
        mBaseAltColorSpace ? std::max<int64_t>(0, mBaseAltColorSpace->GetCSComponentCount()) : 0);
    if (!mTintTransform) {
        outColor.assign(altCount, 0.0);
        return;
    }
    PdfDoubles args(inColor.begin(), inColor.end());
    // The function gets exactly the number of inputs it declares: surplus tints are cut off, and a
    // short colour is lengthened.
    args.resize(size_t(std::max<int64_t>(0, mTintTransform->GetInputCount())));
    PdfDoubles result;
    mTintTransform->Calculate(args, result);
    // A function with fewer or more outputs than the alternate has components is fitted here, so
    // the alternate's methods receive the count they expect.
    result.resize(altCount);
    outColor = result;
}

void LPdfSeparationColorSpace::ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                                              PdfColor16& outValues) const {
    if (!inWithAlternate || !mBaseAltColorSpace) {
        LPdfColorSpace::ConvertTo16Bit(inColor, inWithAlternate, outValues);
        return;
    }
    PdfDoubles alt;
    ConvertToBaseColor(inColor, alt);
    mBaseAltColorSpace->ConvertTo16Bit(alt, inWithAlternate, outValues);
    // The alternate chose the length of the result; it is brought to GetNumComponents(), the
    // length that the rest of the class hierarchy reports.
    outValues.resize(size_t(std::max<int64_t>(0, GetNumComponents())));
}

// With the alternate, reads one pixel's tints, scales them to 0 to 1 and sends them through
// ConvertTo16Bit, returning the number of values made.
int64_t LPdfSeparationColorSpace::UnpackSamples(const uint8_t* inData, bool inWithAlternate,
                                                int64_t inPixel, int32_t inBits,
                                                PdfColor16& outValues) const {
    if (!inWithAlternate)
        return LPdfColorSpace::UnpackSamples(inData, inWithAlternate, inPixel, inBits, outValues);
    const int64_t n = GetCSComponentCount();
    PdfDoubles color(size_t(std::max<int64_t>(0, n)), 0.0);
    // Any other depth is not read, and the tints stay 0.
    if (inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 || inBits == 16) {
        const double maxValue = UPdfColorSpaceUtils::MaxSampleValue(inBits);
        // Samples of a pixel lie side by side, so pixel 2 of a three-tint image uses samples 6, 7
        // and 8. An 8-bit sample of 51 becomes 51 / 255 = 0.2.
        for (int64_t c = 0; c < n; ++c)
            color[size_t(c)] =
                UPdfColorSpaceUtils::ReadSample(inData, inPixel * n + c, inBits) / maxValue;
    }
    ConvertTo16Bit(color, true, outValues);
    return int64_t(outValues.size());
}

void LPdfSeparationColorSpace::ConvertPixel(const uint8_t* inSource, bool inWithAlternate,
                                            int64_t inSourcePixel, int32_t inSourceBits,
                                            int32_t inDestBits, int64_t inDestPixel,
                                            uint8_t* outDest) const {
    if (!inWithAlternate) {
        LPdfColorSpace::ConvertPixel(inSource, false, inSourcePixel, inSourceBits, inDestBits,
                                     inDestPixel, outDest);
        return;
    }
    PdfColor16 values;
    UnpackSamples(inSource, true, inSourcePixel, inSourceBits, values);
    // Each 16-bit value is laid out high byte first, the order of 16-bit samples in PDF data:
    // 0x1234 becomes 0x12, 0x34. CopyPixelSamples can then read the values as a one-pixel row and
    // bring them to the wanted depth.
    InlineVector<uint8_t, 32> bytes(2 * values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        bytes[2 * i] = uint8_t(values[i] >> 8);
        bytes[2 * i + 1] = uint8_t(values[i]);
    }
    UPdfColorSpaceUtils::CopyPixelSamples(bytes.data(), 0, int64_t(values.size()), 16, inDestBits,
                                          inDestPixel, outDest);
}

// Keeps a single table, good for one transform, alternate and pair of depths; a change in any of
// the four builds it anew. The reference therefore holds until a call that needs another table.
// inSourceBits must be 8 or less, which ConvertBitmap sees to, as a tint is placed in one byte.
const LPdfSeparationColorSpace::TintTable&
LPdfSeparationColorSpace::FetchTintTable(int32_t inSourceBits, int32_t inDestBits) const {
    if (mTintTable && mTintTable->transform == mTintTransform &&
        mTintTable->alternate == mBaseAltColorSpace && mTintTable->sourceBits == inSourceBits &&
        mTintTable->destBits == inDestBits)
        return *mTintTable;
    auto table = std::make_unique<TintTable>();
    table->transform = mTintTransform;
    table->alternate = mBaseAltColorSpace;
    table->sourceBits = inSourceBits;
    table->destBits = inDestBits;
    // An entry is a whole one-pixel row at the destination depth, so each entry starts on a byte
    // of its own.
    table->entryBytes = UPdfColorSpaceUtils::RowBytes(inDestBits, GetMaxComponentCount(true), 1);
    const int64_t tints = int64_t(1) << inSourceBits;
    table->entries.assign(size_t(tints * table->entryBytes), 0);
    for (int64_t tint = 0; tint < tints; ++tint) {
        // The tint as the first sample of a one-byte row.
        const uint8_t sample = uint8_t(tint << (8 - inSourceBits));
        ConvertPixel(&sample, true, 0, inSourceBits, inDestBits, 0,
                     table->entries.data() + tint * table->entryBytes);
    }
    // The finished table replaces the old one only now, so an exception while converting leaves
    // the earlier table in place.
    mTintTable = std::move(table);
    return *mTintTable;
}

void LPdfSeparationColorSpace::ConvertBitmap(const uint8_t* inSource, bool inWithAlternate,
                                             int32_t inSourceBits, int64_t inWidth, int64_t inRows,
                                             int32_t inDestBits, uint8_t* outDest) const {
    // A 16-bit tint would need 65536 entries and does not fit the one-byte sample, so that depth
    // takes the general path. So do several tints per pixel and conversions without the alternate.
    const bool oneByteTints =
        inSourceBits == 1 || inSourceBits == 2 || inSourceBits == 4 || inSourceBits == 8;
    if (!inWithAlternate || GetCSComponentCount() != 1 || !oneByteTints) {
        LPdfColorSpace::ConvertBitmap(inSource, inWithAlternate, inSourceBits, inWidth, inRows,
                                      inDestBits, outDest);
        return;
    }
    // The transform runs once per possible tint and not once per pixel: an 8-bit image costs 256
    // conversions at most, whatever its size.
    const TintTable& table = FetchTintTable(inSourceBits, inDestBits);
    const int64_t m = GetMaxComponentCount(true);
    const int64_t sourceRow = UPdfColorSpaceUtils::RowBytes(inSourceBits, 1, inWidth);
    const int64_t destRow = UPdfColorSpaceUtils::RowBytes(inDestBits, m, inWidth);
    // From the last pixel back, as the pixel-by-pixel conversion goes, so
    // that a destination over the source reads every sample before it is
    // overwritten.
    for (int64_t y = inRows - 1; y >= 0; --y) {
        const uint8_t* row = inSource + y * sourceRow;
        for (int64_t x = inWidth - 1; x >= 0; --x) {
            const uint32_t tint = UPdfColorSpaceUtils::ReadSample(row, x, inSourceBits);
            // Source and destination depth are both inDestBits because the entry already has the
            // final depth; the call only moves its m samples to pixel x.
            UPdfColorSpaceUtils::CopyPixelSamples(
                table.entries.data() + int64_t(tint) * table.entryBytes, 0, m, inDestBits,
                inDestBits, x, outDest + y * destRow);
        }
    }
}

// Gives the alternate colour of one colorant at full tint with the others at 0. The return value
// also tells whether the None components leave that colour unchanged. outAltColor is filled even
// when they do not, so false does not mean it is empty.
bool LPdfSeparationColorSpace::FetchNthColorantAltColor(
    int64_t inIndex, std::shared_ptr<LPdfColorSpace>& outAltSpace, PdfDoubles& outAltColor) {
    if (!PDF_ASSERT(inIndex >= 0, "inColorantIndex < 0"))
        return false;
    const size_t count = mComponentNames.size();
    PdfDoubles probe(count, 0.0), check(count, 0.0);
    bool hasNone = false;
    // If every component is None there is no colorant to set: inIndex is not checked further, and
    // the result is the colour of all tints at 0.
    if (GetColorantCount() >= 1) {
        if (!PDF_ASSERT(inIndex < GetColorantCount(), "inColorantIndex >= GetColorantCount()"))
            return false;
        size_t component = size_t(inIndex);
        // With None components the colorant index has to be turned into a component index. For
        // Cyan, None and Spot, colorant 1 gives the probe 0, 0, 1 and the check 0, 1, 1.
        if (size_t(GetColorantCount()) != count) {
            int64_t n = 0;
            for (size_t i = 0; i < count; ++i) {
                if (mComponentNames[i] == "None") {
                    check[i] = 1.0;
                    // The counter advances on real colorants alone, as the test after the else is
                    // not reached for None.
                    hasNone = true;
                } else if (n++ == inIndex) {
                    component = i;
                }
            }
        }
        probe[component] = 1.0;
        check[component] = 1.0;
    }
    outAltSpace = mBaseAltColorSpace;
    ConvertToBaseColor(probe, outAltColor);
    if (!hasNone)
        return true;
    PdfDoubles checked;
    ConvertToBaseColor(check, checked);
    // Both colours are compared exactly. A difference means that the transform reacts to a None
    // component, so the colorant has no alternate colour independent of it.
    return checked == outAltColor;
}

// Here inIndex counts colorants, not components. An index out of range gives an empty name.
bool LPdfSeparationColorSpace::FetchNthColorant(int64_t inIndex, std::string& outName,
                                                std::shared_ptr<LPdfColorSpace>& outAltSpace,
                                                PdfDoubles& outAltColor) {
    outName = GetNthColorantName(inIndex);
    return FetchNthColorantAltColor(inIndex, outAltSpace, outAltColor);
}

// Leaves the tints and their names alone and changes what they lead to: a new transform, then a
// new alternate.
bool LPdfSeparationColorSpace::ConvertColorSpace(LPdfColorConverter* inConverter,
                                                 SPdfContext* inContext) {
    if (!PDF_ASSERT_NOT_NULL(inConverter, "( inColorConverter ) == NULL"))
        return false;
    if (IsConvertedAlready())
        return false;
    // The converted tint transform is made from the present alternate,
    // before the alternate is replaced.
    std::shared_ptr<LPdfFunction> newFunc;
    LPdfColorFunctionManager* functions = inConverter->GetColorFunctionManager();
    if (!PDF_ASSERT(functions != nullptr &&
                        functions->FetchCreateColorFunction(GetBaseAltColorSpace(),
                                                            GetTintTransform(), inContext, newFunc),
                    "!( inColorConverter->GetColorFunctionManager()->FetchCreateColorFunction( "
                    "GetBaseAltColorSpace(), GetTintTransform(), &resContext, newFunc ) )"))
        return false;
    SetTintTransform(newFunc);
    std::shared_ptr<LPdfColorSpace> theInputColorSpace, theOutputColorSpace, theDesiredColorSpace;
    // Asked after the transform has been replaced, with this space itself as the source; the third
    // result is the one that becomes the alternate.
    if (!PDF_ASSERT(inConverter->FetchColorSpaceForOutput(shared_from_this(), inContext,
                                                          theInputColorSpace, theOutputColorSpace,
                                                          theDesiredColorSpace) &&
                        theDesiredColorSpace,
                    "!( inColorConverter->FetchColorSpaceForOutput( shared_from_this(), "
                    "inContext, theInputColorSpace, theOutputColorSpace, theDesiredColorSpace ) )"))
        return false;
    // ConvertToBaseColor hands the transform's results to this alternate, so the two have to
    // change as a pair. FetchTintTable compares both and will not reuse a table made from the
    // former ones.
    SetBaseAltColorSpace(theDesiredColorSpace);
    return true;
}
