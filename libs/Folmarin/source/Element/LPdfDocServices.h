// LPdfDocServices: what the element tree asks of the document it belongs to.
// LPdfPDFDoc implements it; elements keep a pointer to it (null for elements
// built without a document). Kept apart from the document so that the element
// layer does not depend on the document layer above it.
#pragma once

#include "Element/PdfElementTypes.h"

#include <memory>

class LPdfDict;
class LPdfStreamData;
class StPdfElement;

class LPdfDocServices {
  public:
    virtual ~LPdfDocServices() = default;

    // The indirect object inRef, loaded on demand, into outElement's element
    // part. False with an empty handle when there is no such object or it
    // cannot be read.
    virtual bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) = 0;

    // A new indirect object of this document holding a copy of inElement (the
    // top element of an indirect object of any document). Before the contents
    // are copied, the source reference and the new reference are recorded in
    // ioMap (when given), so that cycles end. outClone receives the new
    // object; its GetObjectRef is the new reference.
    virtual bool CreateNewClone(const StPdfElement& inElement, StPdfElement& outClone,
                                int32_t inFlags, LPdfCloneMap* ioMap) = 0;

    // Deletes the indirect object inRef from the document.
    virtual bool DeleteElement(const SPdfObjRef& inRef) = 0;

    // Moves a direct element into a new indirect object of this document;
    // ioElement becomes the reference that takes its place in its container.
    // A document that keeps no objects leaves the element as it is.
    virtual void MakeIndirect(StPdfElement& /*ioElement*/, bool& outChanged) { outChanged = false; }

    // New empty stream data for a new stream dictionary (in-memory decoded
    // data, no encoded data). Null when the document makes no stream data.
    virtual std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict* /*inDict*/) { return {}; }
};
