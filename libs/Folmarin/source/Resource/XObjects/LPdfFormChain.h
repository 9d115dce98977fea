// LPdfFormChain: the forms a walk is inside, for every walk that follows
// form XObjects (and tiling patterns) through Do. A form met again while it
// is being walked invokes itself, directly or through other forms; such a
// form, and nesting deeper than the bound, are refused so the walk cannot
// loop or exhaust the stack. Keyed by the form's stream element, so one
// form reached from several pages is walked again only after it was left.
#pragma once

#include "Element/TPdfElement.h"

#include <cstddef>
#include <vector>

class LPdfDict;

class LPdfFormChain {
  public:
    static constexpr size_t kMaxDepth = 32;

    enum class EEnter { kEntered, kCycle, kTooDeep };

    // Enters inForm; anything but kEntered leaves the chain unchanged.
    EEnter Enter(const TPdfElement<LPdfDict>& inForm);
    // Leaves the form entered last.
    void Leave();
    bool Contains(const TPdfElement<LPdfDict>& inForm) const;
    size_t GetDepth() const { return mForms.size(); }

  private:
    std::vector<const void*> mForms;
};

// Enters a form for a scope.
class StPdfFormVisit {
  public:
    StPdfFormVisit(LPdfFormChain& ioChain, const TPdfElement<LPdfDict>& inForm)
        : mChain(ioChain), mResult(ioChain.Enter(inForm)) {}
    ~StPdfFormVisit() {
        if (mResult == LPdfFormChain::EEnter::kEntered)
            mChain.Leave();
    }
    StPdfFormVisit(const StPdfFormVisit&) = delete;
    StPdfFormVisit& operator=(const StPdfFormVisit&) = delete;

    bool Entered() const { return mResult == LPdfFormChain::EEnter::kEntered; }
    LPdfFormChain::EEnter Result() const { return mResult; }

  private:
    LPdfFormChain& mChain;
    LPdfFormChain::EEnter mResult;
};
