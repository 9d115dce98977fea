// LPdfElementMap: keys and registration of elements.
#include "Resource/XObjects/LPdfElementMap.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Element/StPdfKeepLoaded.h"

LPdfElementMap::LPdfElementMap(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

// The entries are cleared in the body so that their release happens while refuse is in scope, not
// after it in the implicit member destruction.
LPdfElementMap::~LPdfElementMap() {
    StPdfThrowRefused refuse;
    mEntries.clear();
}

// Answers true only when the element was new; null and elements whose key is already present give
// false.
bool LPdfElementMap::AddElement(const StPdfElement& inElement) {
    LPdfElement* element = inElement.get();
    if (element == nullptr)
        return false;
    StPdfKeepLoaded keep(element);

    // A reference stands for the object it names, so that an object reached
    // directly and through a reference share one entry.
    const SPdfObjRef ref =
        element->GetKind() == kPdfTypeRef ? element->GetRef() : element->GetObjectRef();
    if (ref.IsValid())
        return AddReference(ref.mObjNum, ref.mGenNum);

    // An element without an object number is known by its content: strings by their bytes, others
    // by their description. Two separate direct elements with equal content therefore count as
    // one.
    std::string key;
    if (element->GetKind() == kPdfTypeString || element->GetKind() == kPdfTypeHexString)
        key = static_cast<const LPdfString*>(element)->GetBytes();
    else
        key = PdfDescribe(*element).str();
    if (mEntries.count(key) != 0)
        return false;
    mEntries.emplace(std::move(key), StPdfElement(element));
    return true;
}

// The key is the number and generation, such as "12 0". The entry holds a newly made reference,
// not the object itself.
bool LPdfElementMap::AddReference(int32_t inNumber, int32_t inGeneration) {
    std::string key = std::to_string(inNumber) + " " + std::to_string(inGeneration);
    if (mEntries.count(key) != 0)
        return false;
    LPdfDocServices* services = mDoc;
    mEntries.emplace(std::move(key), StPdfElement(LPdfSimpleElement::NewRef(
                                         services, SPdfObjRef(inNumber, inGeneration))));
    return true;
}

void LPdfElementMap::Clear() {
    mEntries.clear();
}
