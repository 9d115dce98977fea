// LPdfFormChain: entering and leaving forms.
#include "Resource/XObjects/LPdfFormChain.h"

#include "Element/LPdfDict.h"

#include <algorithm>

// Keeps the open forms as a stack of element addresses. A refused Enter pushes nothing, so Leave
// may follow only kEntered; otherwise it would drop an outer form.
LPdfFormChain::EEnter LPdfFormChain::Enter(const TPdfElement<LPdfDict>& inForm) {
    const void* key = inForm.get();
    if (std::find(mForms.begin(), mForms.end(), key) != mForms.end())
        return EEnter::kCycle;
    // With 32 forms open, the 33rd is refused.
    if (mForms.size() >= kMaxDepth)
        return EEnter::kTooDeep;
    mForms.push_back(key);
    return EEnter::kEntered;
}

void LPdfFormChain::Leave() {
    if (!mForms.empty())
        mForms.pop_back();
}

bool LPdfFormChain::Contains(const TPdfElement<LPdfDict>& inForm) const {
    return std::find(mForms.begin(), mForms.end(), static_cast<const void*>(inForm.get())) !=
           mForms.end();
}
