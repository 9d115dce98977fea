// SPdfPageContext: the page's resources and structure key.
#include "Gfx/Gfx_Core/SPdfPageContext.h"

#include "Document/LPdfPage.h"

// Answers resources and structure key from the borrowed page, or null and -1 without one; the
// parent is not asked for either.
std::unique_ptr<SPdfContext> SPdfPageContext::Clone() const {
    return std::make_unique<SPdfPageContext>(*this);
}

std::shared_ptr<LPdfResources> SPdfPageContext::GetResources() const {
    return mPage ? mPage->GetResources() : nullptr;
}

int32_t SPdfPageContext::GetStructParents() const {
    return mPage ? mPage->GetStructParents() : -1;
}
