// SPdfResourceContext: its own resources, else the parent's.
#include "Gfx/Gfx_Core/SPdfResourceContext.h"

// Supplies a chosen set of resources to content; with neither own resources nor a parent, the
// answer is a null pointer.
std::unique_ptr<SPdfContext> SPdfResourceContext::Clone() const {
    return std::make_unique<SPdfResourceContext>(*this);
}

std::shared_ptr<LPdfResources> SPdfResourceContext::GetResources() const {
    if (mResources || GetParent() == nullptr)
        return mResources;
    return GetParent()->GetResources();
}
