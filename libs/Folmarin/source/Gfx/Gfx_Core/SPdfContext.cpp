// SPdfContext: the base of the content contexts.
#include "Gfx/Gfx_Core/SPdfContext.h"

#include "Resource/Resources/LPdfResources.h"

// Answers questions about a piece of content by asking the parent in turn, until a context that
// overrides the question answers it or the root gives its default. GetDoc goes through the virtual
// GetResources, so a context that supplies resources also decides the document. Derived kinds
// override Clone as well, because a copy made here has only the base part.
SPdfContext::~SPdfContext() = default;

std::unique_ptr<SPdfContext> SPdfContext::Clone() const {
    return std::make_unique<SPdfContext>(*this);
}

LPdfPDFDoc* SPdfContext::GetDoc() const {
    const std::shared_ptr<LPdfResources> resources = GetResources();
    return resources ? resources->GetDocument() : nullptr;
}

std::shared_ptr<LPdfResources> SPdfContext::GetResources() const {
    return mParent ? mParent->GetResources() : nullptr;
}

bool SPdfContext::ValidateColorSpace(int32_t inFamily, const void* inSpace, void* ioData) const {
    return mParent ? mParent->ValidateColorSpace(inFamily, inSpace, ioData) : true;
}

int32_t SPdfContext::GetStructParents() const {
    return mParent ? mParent->GetStructParents() : -1;
}

LPdfGfxEditState* SPdfContext::GetEditState() const {
    return mParent ? mParent->GetEditState() : nullptr;
}

LPdfImage* SPdfContext::GetImage() const {
    return mParent ? mParent->GetImage() : nullptr;
}

bool SPdfContext::IsContextType(uint32_t inType) const {
    if (inType == GetContextType())
        return true;
    return mParent ? mParent->IsContextType(inType) : false;
}

// The recursion reaches the root first, where the matrix becomes the identity, and each level adds
// its own on the way back: page, then form.
void SPdfContext::GetFullMatrix(tsu::Matrix2D& outMatrix) const {
    tsu::Matrix2D own;
    GetOwnMatrix(own);
    if (mParent)
        mParent->GetFullMatrix(outMatrix);
    else
        outMatrix = tsu::Matrix2D();
    outMatrix.concat(own);
}
