/*
 * Opens documents and creates new indirect objects, either by kind or from PDF syntax held in a
 * string. The helpers for arrays, dictionaries and stream dictionaries share one template, which
 * calls CreateNewElement, casts the result to a typed handle and lets AnswerWithRef work out the
 * answer. Creation from text allocates the cross-reference slot itself, parses with it and ends in
 * the same AnswerWithRef. Output handles and references are cleared before the work starts, so no
 * caller reads a stale value after a failure.
 */
#include "Document/UPdfObjectManager.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"

#include <sstream>

std::shared_ptr<LPdfPDFDoc> UPdfObjectManager::OpenDocumentFile(const UFileSpecCore& inFile) {
    auto doc = std::make_shared<LPdfPDFDoc>();
    doc->OpenDoc(inFile);
    return doc;
}

bool UPdfObjectManager::CreateNewElement(LPdfPDFDoc* inDoc, int32_t inKind,
                                         StPdfElement& outElement, int32_t inHint) {
    // Reset comes first so that a null document leaves an empty handle, not the caller's old
    // element.
    outElement.Reset();
    return inDoc != nullptr && inDoc->CreateNewElement(inKind, outElement, inHint);
}

namespace {

// The reference out of the creation helpers: (-1, 0) first, then the new
// object's number and generation when it has a holder.
bool AnswerWithRef(const StPdfElement& inElement, bool inMade, SPdfObjRef* outRef) {
    if (outRef == nullptr)
        return inMade;
    *outRef = SPdfObjRef(-1, 0);
    // An element without a holder has no number to give: with outRef set the answer is then false,
    // although the caller's handle may be filled.
    if (!inMade || inElement.IsEmpty() || inElement->GetHolder() == nullptr)
        return false;
    *outRef = inElement->GetHolder()->GetRef();
    return true;
}

template <class T>
bool CreateTyped(LPdfPDFDoc* inDoc, int32_t inKind, TPdfElement<T>& outHandle, SPdfObjRef* outRef,
                 int32_t inHint) {
    outHandle = TPdfElement<T>();
    if (outRef != nullptr)
        *outRef = SPdfObjRef(-1, 0);
    StPdfElement element;
    const bool made = UPdfObjectManager::CreateNewElement(inDoc, inKind, element, inHint);
    // The cast is unchecked, so inKind must fit T. A stream dictionary goes with LPdfDict just as
    // a plain dictionary does.
    if (made)
        outHandle = element.StaticCast<T>();
    return AnswerWithRef(element, made, outRef);
}

} // namespace

bool UPdfObjectUtils::CreateNewArray(LPdfPDFDoc* inDoc, TPdfElement<LPdfArray>& outArray,
                                     SPdfObjRef* outRef, int32_t inHint) {
    return CreateTyped(inDoc, kPdfTypeArray, outArray, outRef, inHint);
}

bool UPdfObjectUtils::CreateNewDict(LPdfPDFDoc* inDoc, TPdfElement<LPdfDict>& outDict,
                                    SPdfObjRef* outRef, int32_t inHint) {
    return CreateTyped(inDoc, kPdfTypeDict, outDict, outRef, inHint);
}

bool UPdfObjectUtils::CreateNewStreamDict(LPdfPDFDoc* inDoc, TPdfElement<LPdfDict>& outStream,
                                          SPdfObjRef* outRef, int32_t inHint) {
    return CreateTyped(inDoc, kPdfTypeStreamDict, outStream, outRef, inHint);
}

bool UPdfObjectUtils::CreateElementFromText(LPdfPDFDoc* inDoc, const std::string& inText,
                                            StPdfElement& outElement, SPdfObjRef* outRef) {
    outElement.Reset();
    if (outRef != nullptr)
        *outRef = SPdfObjRef(-1, 0);
    if (inDoc == nullptr || inDoc->GetXRefTable() == nullptr)
        return outRef == nullptr;
    std::istringstream input(inText);
    LPdfTokenizer tokenizer(input);
    // The slot must exist before the parsing because the parser is built with it.
    LPdfXRef* slot = inDoc->GetXRefTable()->AllocateXRef(0);
    if (slot == nullptr)
        return outRef == nullptr;
    StPdfElement element;
    {
        LPdfIParser parser(inDoc, &tokenizer, slot);
        parser.ReadElement(element);
    }
    // The end of the input and an error have element types of their own, so a non-empty handle
    // alone does not prove that an object was read.
    if (element.IsEmpty() || element.GetType() == kPdfTypeEOF || element.GetType() == kPdfTypeError)
        return outRef == nullptr;
    slot->SetElement(element.get());
    element->SetModified(true);
    outElement = element;
    return AnswerWithRef(element, true, outRef);
}
