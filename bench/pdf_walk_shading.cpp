// WalkShadingLayer: see the header. Page resource dictionaries are visited
// once per document; patterns and forms once each, depth first, so that
// one met again on the way from the page to itself is a cycle.
#include "pdf_walk_shading.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"
#include "pdf_walk_pages.h"

#include <cmath>
#include <exception>
#include <new>
#include <set>
#include <string>

namespace {

// Builds the shadings and patterns that page resources lead to, asks each shading for its type,
// bounds and extend flags, and tallies the answers. Run passes page dictionaries to WalkResources,
// which hands their entries to WalkShading, WalkPattern and WalkForm; the last two come back to it
// for nested resources, one level deeper. Enter and Leave bracket that descent and stop it at
// cycles. The sets of visited objects last for the whole document, so an object shared by several
// pages is examined on the first one only.
constexpr int kMaxDepth = 32;

class ShadingWalk {
  public:
    ShadingWalk(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    void Run() {
        pdfwalk::ForEachPageResources(mDoc, mTally, "shading",
                                      [&](const TPdfElement<LPdfDict>& inResources) {
                                          // Pages often share one resource dictionary: walk it
                                          // once.
                                          if (mPageResources.insert(inResources.get()).second)
                                              WalkResources(inResources, 0);
                                      });
    }

  private:
    template <class F>
    void ForEachEntry(const TPdfElement<LPdfDict>& inResources, const char* inKey, F&& inVisit) {
        pdfwalk::ForEachResourceEntry(mTally, "shading resources: ", inResources, inKey, inVisit);
    }

    // Does not check whether this dictionary was walked before; Enter ends the recursion instead.
    // If form F uses the page's own resources, they are walked again at depth 1, where F is met as
    // still being walked and counted as a cycle.
    void WalkResources(const TPdfElement<LPdfDict>& inResources, int inDepth) {
        if (inResources.IsEmpty())
            return;
        if (inDepth > kMaxDepth) {
            mTally.Fail("shading: resources nested too deeply");
            return;
        }
        ForEachEntry(inResources, "Shading", [&](const StPdfElement& inEntry) {
            mTally.Guarded("shading", [&] { WalkShading(inEntry); });
        });
        ForEachEntry(inResources, "Pattern", [&](const StPdfElement& inEntry) {
            mTally.Guarded("pattern", [&] { WalkPattern(inEntry, inDepth); });
        });
        ForEachEntry(inResources, "XObject", [&](const StPdfElement& inEntry) {
            mTally.Guarded("shading: xobject", [&] { WalkForm(inEntry, inDepth); });
        });
    }

    void WalkShading(const StPdfElement& inEntry) {
        StPdfElement resolved;
        if (!inEntry.Resolve(resolved) || !(resolved.isDict() || resolved.isStream()))
            return;
        // Entered before the shading is built, so one that cannot be made is not tried again from
        // another page. WalkPattern puts its shadings into the same set.
        if (!mShadings.insert(resolved.get()).second)
            return;
        std::shared_ptr<LPdfShading> shading = LPdfShading::NewShading(resolved);
        if (!shading)
            return;
        Answer(*shading);
    }

    void Answer(LPdfShading& ioShading) {
        mTally.Count("shadings");
        mTally.Count("shading type " + std::to_string(ioShading.GetShadingType()));
        // The type is part of the guard's label, so a failure is filed by shading type. Matrix and
        // extend flags are asked for but not read: what counts is that the calls get through.
        mTally.Guarded("shading bounds type " + std::to_string(ioShading.GetShadingType()), [&] {
            Rect2D bounds(0, 0, 0, 0);
            tsu::Matrix2D matrix;
            ioShading.GetShadingBounds(bounds, matrix);
            bool left, top, right, bottom;
            ioShading.GetExtendFlags(left, top, right, bottom);
            if (!std::isfinite(bounds.width) || !std::isfinite(bounds.height))
                mTally.Fail("shading bounds not finite");
            else
                mTally.Count("shading bounds");
        });
    }

    // Patterns and forms are walked depth first: one met again while it is
    // being walked is a cycle, one walked already is not walked again.
    bool Enter(const LPdfElement* inKey, const char* inCycleKind) {
        // A key is in one of the two sets at most, as Leave moves it from mWalking to mDone. A
        // true result obliges the caller to call Leave; a key left in mWalking would show up as a
        // cycle at its next use.
        if (mWalking.count(inKey) != 0) {
            mTally.Count(inCycleKind);
            return false;
        }
        if (mDone.count(inKey) != 0)
            return false;
        mWalking.insert(inKey);
        return true;
    }
    void Leave(const LPdfElement* inKey) {
        mWalking.erase(inKey);
        mDone.insert(inKey);
    }

    void WalkPattern(const StPdfElement& inEntry, int inDepth) {
        StPdfElement resolved;
        if (!inEntry.Resolve(resolved) || !(resolved.isDict() || resolved.isStream()))
            return;
        const LPdfElement* key = resolved.get();
        if (!Enter(key, "pattern cycles"))
            return;
        // Calls Leave on each way out, the early returns below and an exception from NewPattern
        // included.
        struct Exit {
            ShadingWalk& walk;
            const LPdfElement* key;
            ~Exit() { walk.Leave(key); }
        } exit{*this, key};
        std::shared_ptr<LPdfPattern> pattern = LPdfPattern::NewPattern(resolved);
        if (!pattern)
            return;
        mTally.Count("patterns");
        // A shading pattern has no content or resources of its own, so it ends here after its
        // shading is answered.
        if (auto shPattern = std::dynamic_pointer_cast<LPdfShPattern>(pattern)) {
            mTally.Count("shading patterns");
            if (auto shading = shPattern->GetShading()) {
                if (mShadings.insert(shading->GetShadingDict().get()).second)
                    Answer(*shading);
            }
            return;
        }
        auto tiling = std::dynamic_pointer_cast<LPdfTilingPattern>(pattern);
        if (!tiling)
            return;
        mTally.Count("tiling patterns");
        // The cell's content opens the way every follower opens it.
        mTally.Guarded("pattern content", [&] { tiling->NewGfxAccessor(nullptr); });
        if (auto resources = tiling->GetResources())
            WalkResources(resources->GetPdfElementHandle(), inDepth + 1);
    }

    void WalkForm(const StPdfElement& inEntry, int inDepth) {
        StPdfElement xobject;
        if (!inEntry.Resolve(xobject) || !xobject.isStream())
            return;
        TPdfElement<LPdfDict> dict = xobject.getStream();
        std::string subtype;
        dict->FetchNameWithKey("Subtype", subtype);
        // Images and other XObjects stop here, before Enter, so only forms take up space in the
        // sets.
        if (subtype != "Form")
            return;
        const LPdfElement* key = xobject.get();
        if (!Enter(key, "form cycles"))
            return;
        TPdfElement<LPdfDict> resources;
        // A form without a Resources dictionary of its own leads nowhere and is simply marked as
        // done.
        if (dict->FetchDictWithKey("Resources", resources))
            WalkResources(resources, inDepth + 1);
        Leave(key);
    }

    LPdfPDFDoc& mDoc;
    pdfwalk::Tally& mTally;
    // Holds patterns and forms alike, keyed by the address of the resolved element.
    std::set<const LPdfElement*> mWalking;
    std::set<const LPdfElement*> mDone;
    // Consulted only in Run, for the dictionaries that pages name directly.
    std::set<const void*> mPageResources;
    std::set<const void*> mShadings;
};

} // namespace

void pdfwalk::WalkShadingLayer(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) {
    ShadingWalk(ioDoc, ioTally).Run();
}
