// LPdfXObject: the factory and the base reading.
#include "Resource/XObjects/LPdfXObject.h"

#include "Base/LPdfException.h"
#include "Base/PdfBuildGuard.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfStreamData.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfImage.h"

bool LPdfXObject::IsInlineImageElement(const TPdfElement<LPdfDict>& inElement) {
    return inElement.isStream() && inElement->GetStreamData() != nullptr &&
           inElement->GetStreamData()->IsInlineImage();
}

std::shared_ptr<LPdfXObject> LPdfXObject::NewXObject(const TPdfElement<LPdfDict>& inElement,
                                                     const PdfResourceStack& inResources) {
    std::string subtype = "Image";
    if (!IsInlineImageElement(inElement))
        subtype = inElement->GetNameStringWithKey("Subtype");
    if (subtype == "Form") {
        std::string subtype2;
        if (inElement->FetchNameWithKey("Subtype2", subtype2) && subtype2 == "PS")
            return std::make_shared<LPdfXObject>(inElement, kKindPostScript);
        return LPdfForm::NewForm(inElement);
    }
    if (subtype == "Image")
        return LPdfImage::NewImage(inElement, inResources);
    if (subtype == "PS")
        return std::make_shared<LPdfXObject>(inElement, kKindPostScript);
    return std::make_shared<LPdfXObject>(inElement, kKindOther);
}

LPdfXObject::LPdfXObject(const TPdfElement<LPdfDict>& inElement, uint32_t inKind)
    : mXObjectDict(inElement), mKind(inKind) {
    if (IsInlineImageElement(inElement)) {
        mSubtype = "Inline Image";
        return;
    }
    PdfReadGuarded("Invalid XObject Dictionary (error: %1)", [&] {
        mSubtype = mXObjectDict->GetNameStringWithKey("Subtype");
        mXObjectDict->FetchDictWithKey("OPI", mOPI);
        return true;
    });
}

LPdfXObject::~LPdfXObject() {
    StPdfThrowRefused refuse;
    // An inline image's dictionary stands alone (it has no holder). Keep-
    // loaded guards of the readers (colour spaces) leave their flag on the
    // top of such a tree, and a flagged top is never released: the flag is
    // taken off so that the tree goes with its last handle. This runs also
    // when a subclass failed to read the dictionary.
    if (!mXObjectDict.IsEmpty() && mXObjectDict->GetHolder() == nullptr &&
        !mXObjectDict->GetObjectRef().IsValid())
        LPdfObject::SetKeepLoaded(mXObjectDict.get(), true);
    mOPI.Reset();
    mXObjectDict.Reset();
}

void LPdfXObject::ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext,
                               int32_t inObjectNumber) {
    ColorConvertXObject(inConverter, inContext, inObjectNumber);
}

void LPdfXObject::ColorConvertXObject(LPdfColorConverter*, SPdfContext*, int32_t) {}

int32_t LPdfXObject::GetStructParents() const {
    return mXObjectDict->GetIntWithKey("StructParents");
}

LPdfPDFDoc* LPdfXObject::GetDocument() const {
    return mXObjectDict.IsEmpty() ? nullptr : mXObjectDict->GetDoc<LPdfPDFDoc>();
}
