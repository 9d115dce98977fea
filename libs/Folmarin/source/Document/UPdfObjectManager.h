// One-call ways for every layer to open documents and to create new indirect
// objects in them.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>

class LPdfArray;
class LPdfDict;
class LPdfPDFDoc;

namespace UPdfObjectManager {
// A new document opened on inFile; errors of the open pass out.
std::shared_ptr<LPdfPDFDoc> OpenDocumentFile(const UFileSpecCore& inFile);
// False for a null document, else LPdfPDFDoc::CreateNewElement.
bool CreateNewElement(LPdfPDFDoc* inDoc, int32_t inKind, StPdfElement& outElement,
                      int32_t inHint = 0);
} // namespace UPdfObjectManager

namespace UPdfObjectUtils {
// A new indirect array, dictionary or stream dictionary. Without outRef the
// answer is whether the object was made; with it, outRef is first set to
// (-1, 0) and the answer is true only when the new element has a holder,
// whose number and generation are then stored in outRef.
bool CreateNewArray(LPdfPDFDoc* inDoc, TPdfElement<LPdfArray>& outArray,
                    SPdfObjRef* outRef = nullptr, int32_t inHint = 0);
bool CreateNewDict(LPdfPDFDoc* inDoc, TPdfElement<LPdfDict>& outDict, SPdfObjRef* outRef = nullptr,
                   int32_t inHint = 0);
bool CreateNewStreamDict(LPdfPDFDoc* inDoc, TPdfElement<LPdfDict>& outStream,
                         SPdfObjRef* outRef = nullptr, int32_t inHint = 0);
// PDF object syntax parsed into a new indirect object. A text that is not
// one object leaves the handle empty (its number stays allocated).
bool CreateElementFromText(LPdfPDFDoc* inDoc, const std::string& inText, StPdfElement& outElement,
                           SPdfObjRef* outRef = nullptr);
} // namespace UPdfObjectUtils
