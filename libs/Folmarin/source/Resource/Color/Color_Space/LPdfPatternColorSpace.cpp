/*
 * Passes colour values on to the base space of an uncoloured pattern and gives empty results when
 * there is no base. Conversion has two routes: ConvertColorSpace lets the base convert itself,
 * while CreateConvertedColorSpaceElement builds a new Pattern element around a given base and
 * leaves this object unchanged.
 */
#include "Resource/Color/Color_Space/LPdfPatternColorSpace.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfElement.h"
#include "Element/LPdfSimpleElement.h"

// There is no check of the base here, unlike in the Indexed and Separation spaces, because a
// Pattern space without one is valid.
LPdfPatternColorSpace::LPdfPatternColorSpace(const StPdfElement& inElement)
    : LPdfColorSpace(inElement) {}

LPdfPatternColorSpace::~LPdfPatternColorSpace() = default;

// The operands beside the pattern name belong to the base, so a Separation base makes this true
// and a plain Pattern space gives false.
bool LPdfPatternColorSpace::HasTintOrIndexComponents() const {
    return mBaseAltColorSpace && mBaseAltColorSpace->HasTintOrIndexComponents();
}

bool LPdfPatternColorSpace::ConvertColorSpace(LPdfColorConverter* inConverter,
                                              SPdfContext* inContext) {
    return mBaseAltColorSpace && mBaseAltColorSpace->ConvertColorSpace(inConverter, inContext);
}

// Gives an array [/Pattern base] when both this space and the caller have a base, and the plain
// name /Pattern when either is missing. outElement is assigned as the last step, so a failure
// leaves it as it was.
bool LPdfPatternColorSpace::CreateConvertedColorSpaceElement(
    const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt, StPdfElement& outElement) {
    LPdfPDFDoc* doc = GetDoc();
    if (!PDF_ASSERT_NOT_NULL(doc, "( mCSElem->GetDoc() ) == NULL"))
        return false;
    if (mBaseAltColorSpace && inNewBaseAlt) {
        StPdfElement theNewColorSpaceElem;
        if (!PDF_ASSERT(doc->CreateNewElement(kPdfTypeArray, theNewColorSpaceElem),
                        "!( mCSElem->GetDoc()->CreateNewElement( kPdfTypeArray, "
                        "theNewColorSpaceElem ) )"))
            return false;
        TPdfElement<LPdfArray> array = theNewColorSpaceElem.getArray();
        array->SetNameAt(0, "Pattern");
        StPdfElement base;
        // The base may be held through a reference; it is resolved first so that the object itself
        // can be asked for its identity.
        if (!inNewBaseAlt->GetCSElem().Resolve(base) || base.IsEmpty())
            return false;
        // An indirect base is shared by reference. A direct one is cloned, since a direct object
        // belongs to the container that holds it and cannot sit in the new array as well.
        const SPdfObjRef ref = base->GetObjectRef();
        if (ref.IsValid())
            array->SetRefAt(1, ref);
        else
            array->InsertAt(1, base->NewClone(doc, array->GetHolder(), nullptr, nullptr));
        outElement = theNewColorSpaceElem;
        return true;
    }
    StPdfElement theNewColorSpaceElem;
    if (!PDF_ASSERT(doc->CreateNewElement(kPdfTypeName, theNewColorSpaceElem),
                    "!( mCSElem->GetDoc()->CreateNewElement( kPdfTypeName, "
                    "theNewColorSpaceElem ) )"))
        return false;
    theNewColorSpaceElem.getSimpleElement()->SetName("Pattern");
    outElement = theNewColorSpaceElem;
    return true;
}

void LPdfPatternColorSpace::ConvertFrom16Bit(const PdfColor16& inValues,
                                             PdfDoubles& outColor) const {
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->ConvertFrom16Bit(inValues, outColor);
    else
        outColor.clear();
}

void LPdfPatternColorSpace::GetDefaultDecode(PdfDoubles& outDecode) const {
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->GetDefaultDecode(outDecode);
    else
        outDecode.clear();
}

void LPdfPatternColorSpace::ConvertToBaseColor(const PdfDoubles& inColor,
                                               PdfDoubles& outColor) const {
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->ConvertToBaseColor(inColor, outColor);
    else
        outColor.clear();
}

int64_t LPdfPatternColorSpace::UnpackSamples(const uint8_t* inData, bool inWithAlternate,
                                             int64_t inPixel, int32_t inBits,
                                             PdfColor16& outValues) const {
    if (mBaseAltColorSpace)
        return mBaseAltColorSpace->UnpackSamples(inData, inWithAlternate, inPixel, inBits,
                                                 outValues);
    // The return value is the number of values delivered, so an emptied vector goes with 0.
    outValues.clear();
    return 0;
}

void LPdfPatternColorSpace::ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                                           PdfColor16& outValues) const {
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->ConvertTo16Bit(inColor, inWithAlternate, outValues);
    else
        outValues.clear();
}

void LPdfPatternColorSpace::ConvertPixel(const uint8_t* inSource, bool inWithAlternate,
                                         int64_t inSourcePixel, int32_t inSourceBits,
                                         int32_t inDestBits, int64_t inDestPixel,
                                         uint8_t* outDest) const {
    // Without a base there are no components to write, and outDest is left untouched.
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->ConvertPixel(inSource, inWithAlternate, inSourcePixel, inSourceBits,
                                         inDestBits, inDestPixel, outDest);
}
