// SPdfFormContext: the form's resources, structure key and matrix.
#include "Gfx/Gfx_Core/SPdfFormContext.h"

#include "Element/LPdfDict.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"

// Answers from the form where it can and asks the parent for resources only, when the form has
// none of its own or is null.
SPdfFormContext::~SPdfFormContext() = default;

std::unique_ptr<SPdfContext> SPdfFormContext::Clone() const {
    return std::make_unique<SPdfFormContext>(*this);
}

std::shared_ptr<LPdfResources> SPdfFormContext::GetResources() const {
    if (mForm && mForm->HasResources())
        return mForm->GetResources();
    return GetParent() ? GetParent()->GetResources() : nullptr;
}

// Unlike the base, this does not ask the parent: a form without the key gives -1 even inside a
// page that has one.
int32_t SPdfFormContext::GetStructParents() const {
    int32_t value = -1;
    if (mForm && !mForm->GetElement().IsEmpty() &&
        mForm->GetElement()->FetchIntWithKey("StructParents", value))
        return value;
    return -1;
}

void SPdfFormContext::GetOwnMatrix(tsu::Matrix2D& outMatrix) const {
    outMatrix = mForm ? mForm->GetMatrix() : tsu::Matrix2D();
}
