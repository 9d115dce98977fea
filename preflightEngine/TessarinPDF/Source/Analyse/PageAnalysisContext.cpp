/*
 * Carries the state that outlives a single drawing command while pages are walked. SetPageBoxes
 * opens each page by replacing both boxes and zeroing the command count, while the parsed commands
 * stay cached from page to page. Box tests send an item's rectangle through its matrix and compare
 * the resulting bounds with the stored boxes. Form content passes through one keyed cache, and a
 * stack of raw item pointers supplies the parent for each newly pushed item.
 */
#include "Analyse/PageAnalysisContext.h"

#include "Analyse/BPageItem.h"
#include "Analyse/SeparationChecker.h"
#include "Element/PdfElements.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Resource/XObjects/LPdfForm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// One direction of the box test: the item's extent lo .. hi, inset by one
// point at each end, strictly overlaps the box's extent. An extent the inset
// closes up (a line or band thinner than two points) stands for its centre
// line, which must lie strictly inside the box's extent; otherwise every
// rule on the page would count as lying outside it.
bool OverlapsAlong(double inLow, double inHigh, double inBoxLow, double inBoxHigh) {
    const double low = inLow + 1, high = inHigh - 1;
    // With a box of 0 .. 100, an item at 99 .. 120 shrinks to 100 .. 119 and fails, since 100 <
    // 100 is false; one at 98 .. 120 starts at 99 and passes.
    if (low < high)
        return std::max(low, inBoxLow) < std::min(high, inBoxHigh);
    const double centre = (inLow + inHigh) / 2;
    return inBoxLow < centre && centre < inBoxHigh;
}

} // namespace

bool OverlapsBox(const tsu::Matrix2D& inMatrix, const Rect2D& inRect, const Rect2D& inBox) {
    if (inBox.is_unset())
        return false;
    const double w = std::fabs(inRect.width), h = std::fabs(inRect.height);
    const tsu::Point2D corners[4] = {
        inMatrix.transform_point({inRect.x, inRect.y}),
        inMatrix.transform_point({inRect.x + w, inRect.y}),
        inMatrix.transform_point({inRect.x + w, inRect.y + h}),
        inMatrix.transform_point({inRect.x, inRect.y + h}),
    };
    // Under rotation or skew these bounds are larger than the shape itself, so a tilted item can
    // count as overlapping when only its bounding box does.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const tsu::Point2D& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return OverlapsAlong(minX, maxX, inBox.left(), inBox.right()) &&
           OverlapsAlong(minY, maxY, inBox.bottom(), inBox.top());
}

PageAnalysisContext::PageAnalysisContext()
    : mSeparationChecker(std::make_shared<const SeparationChecker>(UICCUtils::ProfilePtr())) {}

PageAnalysisContext::PageAnalysisContext(const std::string& inProcessProfileFile)
    : mSeparationChecker(std::make_shared<const SeparationChecker>(inProcessProfileFile)) {}

PageAnalysisContext::~PageAnalysisContext() {
    // The stack does not own its items; clearing it deletes none of them.
    mItems.clear();
}

void PageAnalysisContext::SetPageBoxes(const Rect2D& inTrim, const Rect2D& inBleed) {
    mTrim = inTrim;
    mBleed = inBleed;
    mCommandsWalked = 0;
}

bool PageAnalysisContext::OverlapsTrim(const tsu::Matrix2D& inMatrix, const Rect2D& inRect) const {
    return OverlapsBox(inMatrix, inRect, mTrim);
}

bool PageAnalysisContext::OverlapsBleed(const tsu::Matrix2D& inMatrix, const Rect2D& inRect) const {
    return OverlapsBox(inMatrix, inRect, mBleed);
}

std::shared_ptr<FM::PDFCommandStream> PageAnalysisContext::FormCommands(const LPdfForm& inForm) {
    return CachedCommands(inForm.GetElement(), [&](FM::PDFCommandStream& outCommands) {
        inForm.GetCommandStream(outCommands);
    });
}

std::shared_ptr<FM::PDFCommandStream>
PageAnalysisContext::CachedCommands(const TPdfElement<LPdfDict>& inElement,
                                    const std::function<void(FM::PDFCommandStream&)>& inParse) {
    const TPdfElement<LPdfDict>& element = inElement;
    const void* key = element.get();
    // A null element gets no cache entry, because all such elements would share one key and
    // receive each other's commands.
    if (key != nullptr) {
        auto found = mForms.find(key);
        if (found != mForms.end())
            return found->second.commands;
    }
    auto commands = std::make_shared<FM::PDFCommandStream>();
    // If parsing throws, nothing has been counted or stored yet, so a later call starts afresh.
    inParse(*commands);
    ++mFormsParsed;
    // With 3,900,000 commands held, a form of 200,000 is returned uncached, yet a later one of
    // 50,000 still fits.
    if (key != nullptr && mFormCacheCount + commands->GetCount() <= kFormCacheCommands) {
        mFormCacheCount += commands->GetCount();
        mForms.emplace(key, CachedForm{StPdfElement(element), commands});
    }
    return commands;
}

void PageAnalysisContext::PushItem(BPageItem* inItem) {
    // The parent is read before the push, while back() is still the enclosing item. A null item is
    // pushed too, so that every PushItem can be matched by a PopItem.
    if (!mItems.empty() && inItem != nullptr)
        inItem->SetParent(mItems.back());
    mItems.push_back(inItem);
}

void PageAnalysisContext::PopItem() {
    if (!mItems.empty())
        mItems.pop_back();
}

void PageAnalysisContext::CountCommand() {
    // Counting comes before the comparison, so a bound of 3 admits three commands and the fourth
    // throws. The count stays past the bound, so further calls throw as well until it is reset.
    if (++mCommandsWalked > mCommandBound)
        throw std::length_error("page content exceeds the bound of " +
                                std::to_string(mCommandBound) + " commands walked");
}
