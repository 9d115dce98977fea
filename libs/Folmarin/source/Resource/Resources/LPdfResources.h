// LPdfResources: the library's view of one resource dictionary (the
// Resources of a page, form XObject, tiling pattern or Type 3 font). It keeps
// the document, the resource dictionary and the dictionary that owns it (the
// page, or the ancestor Pages node a page inherits its Resources from).
// Always held by a shared pointer made by NewResources.
#pragma once

#include "Element/TPdfElement.h"

#include <memory>

class LPdfDict;
class LPdfPDFDoc;

class LPdfResources {
  public:
    // inResourceDict may be empty (the owner has no resources yet); inOwner
    // may be empty too.
    static std::shared_ptr<LPdfResources> NewResources(LPdfPDFDoc* inDoc,
                                                       const TPdfElement<LPdfDict>& inResourceDict,
                                                       const TPdfElement<LPdfDict>& inOwner);

    LPdfResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                  const TPdfElement<LPdfDict>& inOwner);
    ~LPdfResources();
    LPdfResources(const LPdfResources&) = delete;
    LPdfResources& operator=(const LPdfResources&) = delete;

    LPdfPDFDoc* GetDocument() const { return mDoc; }
    // The resource dictionary.
    TPdfElement<LPdfDict> GetPdfElementHandle() const { return mResourceDict; }
    // The dictionary that holds the Resources entry.
    TPdfElement<LPdfDict> GetOwner() const { return mOwner; }

  private:
    LPdfPDFDoc* mDoc;
    TPdfElement<LPdfDict> mResourceDict;
    TPdfElement<LPdfDict> mOwner;
};
