// LPdfResources: construction.
#include "Resource/Resources/LPdfResources.h"

#include "Element/LPdfDict.h"
#include "Support/Error/LPdfException.h"

std::shared_ptr<LPdfResources>
LPdfResources::NewResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                            const TPdfElement<LPdfDict>& inOwner) {
    return std::make_shared<LPdfResources>(inDoc, inResourceDict, inOwner);
}

LPdfResources::LPdfResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                             const TPdfElement<LPdfDict>& inOwner)
    : mDoc(inDoc), mResourceDict(inResourceDict), mOwner(inOwner) {}

LPdfResources::~LPdfResources() {
    StPdfThrowRefused refuse;
    mResourceDict.Reset();
    mOwner.Reset();
}
