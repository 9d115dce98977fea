// WalkColourLayer: see the header. Resource dictionaries are visited once
// per document (pages and forms share them); a form or pattern that leads
// back to a dictionary being walked is counted as a cycle, and nesting is
// bounded.
#include "pdf_walk_colour.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Resources/LPdfResources.h"
#include "pdf_walk_pages.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

// Page resources start at depth 0 and the test is inDepth > 32, so depths 0 to 32 are walked, 33
// levels in all, and depth 33 is counted as a failure.
constexpr int kMaxResourceDepth = 32;

// One instance serves the whole document, so its sets carry over from page to page. WalkResources
// recurses through WalkPattern and WalkXObject, and each resource entry gets its own
// Tally::Guarded call, so failures are counted per entry.
class ColourWalk {
  public:
    ColourWalk(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) : mDoc(ioDoc), mTally(ioTally) {}

    void Run() {
        pdfwalk::ForEachPageResources(
            mDoc, mTally, "colour",
            [&](const TPdfElement<LPdfDict>& inResources) { WalkResources(inResources, 0); });
    }

  private:
    void WalkResources(const TPdfElement<LPdfDict>& inResources, int inDepth) {
        if (inResources.IsEmpty())
            return;
        if (inDepth > kMaxResourceDepth) {
            mTally.Fail("colour: resources nested too deeply");
            return;
        }
        const LPdfElement* key = inResources.get();
        // This test has to come before the mDone test: a dictionary still being walked is in both
        // sets, and with the order reversed it would be skipped silently instead of being counted
        // as a cycle.
        if (mWalking.count(key) != 0) {
            mTally.Count("resource cycles");
            return;
        }
        // Marked on entry, not on completion. A dictionary refused for its depth never gets here,
        // so it can still be walked when a shorter path reaches it.
        if (!mDone.insert(key).second)
            return;
        mWalking.insert(key);
        mTally.Count("resource dictionaries");
        ForEachEntry(inResources, "ColorSpace", [&](const StPdfElement& inEntry) {
            mTally.Guarded("colour space", [&] { BuildSpace(inEntry); });
        });
        ForEachEntry(inResources, "Shading", [&](const StPdfElement& inEntry) {
            mTally.Guarded("shading", [&] { WalkShading(inEntry); });
        });
        ForEachEntry(inResources, "Pattern", [&](const StPdfElement& inEntry) {
            mTally.Guarded("pattern", [&] { WalkPattern(inEntry, inDepth); });
        });
        ForEachEntry(inResources, "XObject", [&](const StPdfElement& inEntry) {
            mTally.Guarded("xobject", [&] { WalkXObject(inEntry, inDepth); });
        });
        // mWalking holds just the dictionaries on the current path. Without this erase, a sibling
        // form sharing the dictionary would be counted as a cycle, not as a repeat.
        mWalking.erase(key);
    }

    template <class F>
    void ForEachEntry(const TPdfElement<LPdfDict>& inResources, const char* inKey, F&& inVisit) {
        pdfwalk::ForEachResourceEntry(mTally, "resources: ", inResources, inKey, inVisit);
    }

    // Gives null, and counts nothing, when the manager yields no space. Exceptions pass through to
    // the Guarded call of the caller, which names the kind of failure.
    std::shared_ptr<LPdfColorSpace> BuildSpace(const StPdfElement& inElement) {
        std::shared_ptr<LPdfColorSpace> space =
            mDoc.GetColorSpaceManager()->FetchColorSpace(inElement);
        if (!space)
            return nullptr;
        mTally.Count("colour spaces");
        mTally.Count(std::string("colour space ") + PdfColorFamilyName(space->GetCSType()));
        // Exercise the answers every caller asks for.
        space->GetDescription(true);
        space->GetCSName();
        // One 0.5 per component, so a space of four components is asked about {0.5, 0.5, 0.5,
        // 0.5}. The clamp matters because a negative count cast to size_t would ask for a huge
        // vector; here it gives an empty one.
        PdfDoubles color(size_t(std::max<int64_t>(0, space->GetCSComponentCount())), 0.5);
        PdfDoubles base;
        space->ConvertToBaseColor(color, base);
        space->IsWhite(color);
        space->IsBlackOnly(color);
        if (auto separation = space->FetchSeparationColorSpace()) {
            if (auto tint = separation->GetTintTransform())
                Evaluate(*tint);
        }
        return space;
    }

    // Samples the function at the start, middle and end of its domain, moving all inputs together,
    // so the cost is three calls however many inputs there are.
    void Evaluate(LPdfFunction& ioFunction) {
        mTally.Count("functions");
        PdfDoubles domain, out;
        ioFunction.GetDomain(domain);
        // The domain holds a minimum and a maximum for each input, hence half its size.
        const size_t inputs = domain.size() / 2;
        for (double at : {0.0, 0.5, 1.0}) {
            PdfDoubles in(inputs, 0.0);
            // Linear step through each input's range: with domain {0, 1, -1, 1} and at = 0.5 the
            // inputs are {0.5, 0}.
            for (size_t i = 0; i < inputs; ++i)
                in[i] = domain[2 * i] + at * (domain[2 * i + 1] - domain[2 * i]);
            // Guarded per point, so a failure at one point does not keep the others from being
            // tried.
            mTally.Guarded("function evaluation", [&] {
                ioFunction.Calculate(in, out);
                mTally.Count("function evaluations");
            });
        }
    }

    // Also called by WalkPattern for the shading of a shading pattern. Both dictionaries and
    // streams pass, since mesh shadings are streams; anything else is left uncounted.
    void WalkShading(const StPdfElement& inEntry) {
        StPdfElement shading;
        if (!inEntry.Resolve(shading) || !(shading.isDict() || shading.isStream()))
            return;
        mTally.Count("shadings");
        TPdfElement<LPdfDict> dict = shading.StaticCast<LPdfDict>();
        StPdfElement space, function;
        // The space and the function are guarded separately, so a colour space that fails to build
        // does not stop the function from being evaluated.
        if (dict->FetchElementWithKey("ColorSpace", space, false))
            mTally.Guarded("colour space", [&] { BuildSpace(space); });
        if (dict->FetchElementWithKey("Function", function, true)) {
            mTally.Guarded("function", [&] {
                if (auto built = LPdfFunction::NewFunction(function))
                    Evaluate(*built);
            });
        }
    }

    // The pattern type is not read: a Shading key leads to WalkShading and a Resources key to
    // WalkResources, and a pattern with both has both followed.
    void WalkPattern(const StPdfElement& inEntry, int inDepth) {
        StPdfElement pattern;
        if (!inEntry.Resolve(pattern) || !(pattern.isDict() || pattern.isStream()))
            return;
        mTally.Count("patterns");
        TPdfElement<LPdfDict> dict = pattern.StaticCast<LPdfDict>();
        StPdfElement shading;
        if (dict->FetchElementWithKey("Shading", shading, false))
            mTally.Guarded("shading", [&] { WalkShading(shading); });
        TPdfElement<LPdfDict> resources;
        if (dict->FetchDictWithKey("Resources", resources))
            WalkResources(resources, inDepth + 1);
    }

    void WalkXObject(const StPdfElement& inEntry, int inDepth) {
        StPdfElement xobject;
        if (!inEntry.Resolve(xobject) || !xobject.isStream())
            return;
        TPdfElement<LPdfDict> dict = xobject.getStream();
        std::string subtype;
        dict->FetchNameWithKey("Subtype", subtype);
        // A form without Resources of its own is still counted, but there is nothing further to
        // follow.
        if (subtype == "Form") {
            mTally.Count("forms");
            TPdfElement<LPdfDict> resources;
            if (dict->FetchDictWithKey("Resources", resources))
                WalkResources(resources, inDepth + 1);
        } else if (subtype == "Image") {
            // An image without a ColorSpace, such as an image mask, adds nothing to the tally.
            StPdfElement space;
            if (dict->FetchElementWithKey("ColorSpace", space, false))
                mTally.Guarded("image colour space", [&] { BuildSpace(space); });
        }
    }

    LPdfPDFDoc& mDoc;
    pdfwalk::Tally& mTally;
    // Addresses of the dictionaries on the current recursion path, used to detect cycles.
    std::set<const LPdfElement*> mWalking;
    // Addresses of every resource dictionary entered so far. Shadings, patterns and XObjects are
    // not recorded, so one named by two dictionaries is counted twice.
    std::set<const LPdfElement*> mDone;
};

} // namespace

void pdfwalk::WalkColourLayer(LPdfPDFDoc& ioDoc, pdfwalk::Tally& ioTally) {
    ColourWalk(ioDoc, ioTally).Run();
}
