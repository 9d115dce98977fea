/*
 * Keeps a stream's filters as a linked list of raw pointers: a filter arrives as a unique_ptr, is
 * released while it is linked, and goes back into a unique_ptr to be deleted.
 */
#include "IO/Filters/LPdfFilterChain.h"

#include "Base/LPdfException.h"

LPdfFilterChain::~LPdfFilterChain() {
    StPdfThrowRefused refuse;
    Clear();
}

bool LPdfFilterChain::Holds(const LPdfFilter* inFilter) const {
    for (const LPdfFilter* filter = mHead; filter != nullptr; filter = filter->GetNext())
        if (filter == inFilter)
            return true;
    return false;
}

LPdfFilter* LPdfFilterChain::Insert(std::unique_ptr<LPdfFilter> inFilter, LPdfFilter* inAfter) {
    if (inFilter == nullptr)
        return nullptr;
    LPdfFilter* filter = inFilter.release();
    filter->InsertIntoChain(inAfter, mHead);
    return filter;
}

void LPdfFilterChain::Delete(LPdfFilter* inFilter) {
    if (inFilter == nullptr)
        return;
    inFilter->UnlinkFromChain(mHead);
    std::unique_ptr<LPdfFilter> gone(inFilter);
}

void LPdfFilterChain::DeleteAfter(LPdfFilter& inFilter) {
    while (LPdfFilter* next = inFilter.GetNext())
        Delete(next);
}

void LPdfFilterChain::DeleteDecodeOnly() {
    for (LPdfFilter* filter = mHead; filter != nullptr;) {
        // The next link is read first, since Delete frees the filter that holds it.
        LPdfFilter* next = filter->GetNext();
        if (filter->IsDecodeOnly())
            Delete(filter);
        filter = next;
    }
}

void LPdfFilterChain::Clear() {
    LPdfFilter* filter = mHead;
    // The head is cleared before a filter is destroyed, so a destructor that looks at the chain
    // finds it empty.
    mHead = nullptr;
    while (filter != nullptr) {
        LPdfFilter* next = filter->GetNext();
        std::unique_ptr<LPdfFilter> gone(filter);
        filter = next;
    }
}
