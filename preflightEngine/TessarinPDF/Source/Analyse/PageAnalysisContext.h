// PageAnalysisContext: what a check run carries through the walks of its
// pages: the image counter shared by every walk of the run (page, form and
// pattern-cell content), the page's trim and bleed rectangles with the box
// tests the item handlers make against them, the stack of items whose
// analysis is in progress (a pattern cell walked for an item's colour makes
// that item's children), the chain of forms and patterns the walk is inside,
// the font cache of the glyph check of text runs,
// and the bound on the commands walked for one page.
#pragma once

#include "Analyse/ImageAnalysisCache.h"
#include "Element/TPdfElement.h"
#include "Outlining/UTSPdfFontCache.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BPageItem;
class LPdfForm;
class LPdfPattern;
class LPdfTilingPattern;
class SeparationChecker;
namespace FM {
class PDFCommandStream;
}

class PageAnalysisContext {
  public:
    // Commands walked for one page at most, forms and pattern cells
    // included: a form drawn twice at every nesting level would otherwise
    // be walked an exponential number of times. Each painting command
    // keeps an item of a few hundred bytes, so the bound also caps the
    // memory a page of a few hundred bytes can claim (about 350 MB, a few
    // seconds of walking).
    static constexpr uint64_t kDefaultCommandBound = 5'000'000;

    // Without a process profile: images are measured, never flagged as
    // darker than the process reproduces.
    PageAnalysisContext();
    // The run's separation checker is made from the process-profile file.
    explicit PageAnalysisContext(const std::string& inProcessProfileFile);
    ~PageAnalysisContext();
    PageAnalysisContext(const PageAnalysisContext&) = delete;
    PageAnalysisContext& operator=(const PageAnalysisContext&) = delete;

    // The page's boxes, replaced before every page; also starts the page's
    // command count.
    void SetPageBoxes(const Rect2D& inTrim, const Rect2D& inBleed);
    const Rect2D& GetTrim() const { return mTrim; }
    const Rect2D& GetBleed() const { return mBleed; }
    // The rectangle under the matrix, inset by 1 point, overlaps the trim
    // (bleed) rectangle with an area; an unset rectangle overlaps nothing.
    bool OverlapsTrim(const tsu::Matrix2D& inMatrix, const Rect2D& inRect) const;
    bool OverlapsBleed(const tsu::Matrix2D& inMatrix, const Rect2D& inRect) const;

    // Items in analysis, innermost last. PushItem makes the new item a
    // child of the top one.
    void PushItem(BPageItem* inItem);
    void PopItem();
    BPageItem* TopItem() const { return mItems.empty() ? nullptr : mItems.back(); }
    size_t GetItemDepth() const { return mItems.size(); }
    // Whether the walk is inside the content of a reference XObject (a form
    // with a Ref dictionary); PushItem marks the items made there.
    bool InReferenceXObject() const { return mReferenceDepth > 0; }
    void EnterReferenceXObject() { ++mReferenceDepth; }
    void LeaveReferenceXObject() {
        if (mReferenceDepth > 0)
            --mReferenceDepth;
    }

    // The run's image numbers: the handler increments, then takes the value.
    int32_t& ImageCounter() { return mImageCounter; }

    // The run's separation checker, made once at construction.
    const std::shared_ptr<const SeparationChecker>& GetSeparationChecker() const {
        return mSeparationChecker;
    }
    // Image sample facts by reference, and the images not measured.
    ImageAnalysisCache& GetImageCache() { return mImageCache; }

    // Forms and tiling patterns the walk is inside.
    LPdfFormChain& GetFormChain() { return mFormChain; }

    // The run's font cache, for the glyph check of text runs.
    UTSPdfFontCache& GetFontCache() { return mFontCache; }

    // Counts one walked command; past the bound the page's walk ends with
    // an error (std::length_error).
    void CountCommand();
    uint64_t GetCommandsWalked() const { return mCommandsWalked; }
    void SetCommandBound(uint64_t inBound) { mCommandBound = inBound; }
    // Starts the count again (SetPageBoxes does it too).
    void ResetCommandCount() { mCommandsWalked = 0; }

    // Forms and patterns skipped because they were already on the walk's
    // path or nested too deep, for the run's log and tests.
    uint64_t GetSkippedReferences() const { return mSkippedReferences; }
    // Counts one skip; true for the first kSkipsLogged of the run, which the
    // walk logs one by one. A fan-out of forms past the depth bound skips
    // millions of times, and a line each cost more than the walk itself.
    bool NoteSkippedReference() { return ++mSkippedReferences <= kSkipsLogged; }
    static constexpr uint64_t kSkipsLogged = 20;

    // The parsed content of a form, parsed once per run while the cache
    // holds fewer than kFormCacheCommands commands in all (a form drawn on
    // every page, or many times on one, is parsed once); past that each
    // call parses anew. The walk only reads the commands.
    static constexpr size_t kFormCacheCommands = 4'000'000;
    std::shared_ptr<FM::PDFCommandStream> FormCommands(const LPdfForm& inForm);
    uint64_t GetFormsParsed() const { return mFormsParsed; }
    // The same for a tiling pattern's cell (PatternContentWalk.cpp), in the
    // forms' cache and budget.
    std::shared_ptr<FM::PDFCommandStream> PatternCommands(const LPdfTilingPattern& inPattern);
    // The pattern object of a Pattern resource dictionary, made once per
    // run (a shading pattern reads its shading and function when made);
    // empty when it cannot be made.
    std::shared_ptr<LPdfPattern> PatternOf(const TPdfElement<LPdfDict>& inDict);
    uint64_t GetPatternsMade() const { return mPatternsMade; }

  private:
    // The commands cached under the element, or parsed by inParse (and
    // cached while the budget lasts).
    std::shared_ptr<FM::PDFCommandStream>
    CachedCommands(const TPdfElement<LPdfDict>& inElement,
                   const std::function<void(FM::PDFCommandStream&)>& inParse);

    struct CachedForm {
        StPdfElement element; // pins the key
        std::shared_ptr<FM::PDFCommandStream> commands;
    };
    std::unordered_map<const void*, CachedForm> mForms;
    struct CachedPattern {
        StPdfElement element; // pins the key
        std::shared_ptr<LPdfPattern> pattern;
    };
    std::unordered_map<const void*, CachedPattern> mPatterns;
    uint64_t mPatternsMade = 0;
    size_t mFormCacheCount = 0;
    uint64_t mFormsParsed = 0;
    int32_t mImageCounter = 0;
    Rect2D mTrim;
    Rect2D mBleed;
    std::deque<BPageItem*> mItems;
    uint32_t mReferenceDepth = 0; // bounded by the form chain's depth
    LPdfFormChain mFormChain;
    UTSPdfFontCache mFontCache;
    uint64_t mCommandsWalked = 0;
    uint64_t mCommandBound = kDefaultCommandBound;
    uint64_t mSkippedReferences = 0;
    std::shared_ptr<const SeparationChecker> mSeparationChecker;
    ImageAnalysisCache mImageCache;
};

// Keeps an item on the context's stack for a scope, also when an error
// leaves it. The items appended to ioItems within the scope are the item's
// descendants (made by the pattern cell walked for its colour): when an
// error leaves the scope, the item is not kept, so they are dropped with it
// rather than left pointing at a parent that is gone.
class StPageItemScope {
  public:
    StPageItemScope(PageAnalysisContext& ioContext, BPageItem* inItem,
                    std::vector<std::shared_ptr<BPageItem>>& ioItems)
        : mContext(ioContext), mItems(ioItems), mItemCount(ioItems.size()),
          mExceptions(std::uncaught_exceptions()) {
        mContext.PushItem(inItem);
    }
    ~StPageItemScope() {
        mContext.PopItem();
        if (std::uncaught_exceptions() > mExceptions && mItems.size() > mItemCount)
            mItems.resize(mItemCount);
    }
    StPageItemScope(const StPageItemScope&) = delete;
    StPageItemScope& operator=(const StPageItemScope&) = delete;

  private:
    PageAnalysisContext& mContext;
    std::vector<std::shared_ptr<BPageItem>>& mItems;
    size_t mItemCount;
    int mExceptions;
};

// Marks the walk as inside a reference XObject for a scope, when inActive.
class StReferenceXObjectScope {
  public:
    StReferenceXObjectScope(PageAnalysisContext& ioContext, bool inActive)
        : mContext(ioContext), mActive(inActive) {
        if (mActive)
            mContext.EnterReferenceXObject();
    }
    ~StReferenceXObjectScope() {
        if (mActive)
            mContext.LeaveReferenceXObject();
    }
    StReferenceXObjectScope(const StReferenceXObjectScope&) = delete;
    StReferenceXObjectScope& operator=(const StReferenceXObjectScope&) = delete;

  private:
    PageAnalysisContext& mContext;
    bool mActive;
};

// The box test of the item handlers: inRect's corners under inMatrix, their
// bounding box inset by 1 point, strictly overlapping inBox; a side the
// inset closes up is tested by its centre line.
bool OverlapsBox(const tsu::Matrix2D& inMatrix, const Rect2D& inRect, const Rect2D& inBox);
