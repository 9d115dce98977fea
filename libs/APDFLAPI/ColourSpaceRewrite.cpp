/*
 * Edits colour-space arrays of an open document in memory, either to prepare one page for
 * rendering or to silence spot colours on all pages. Both entry points fetch a page's resources
 * and let a Walk follow them through forms and patterns, handing each colour space it finds to a
 * rewriting function. The Walk also carries the state they share: the set of elements already
 * seen, which stops loops and repeated work, and the flag that becomes the return value.
 */
#include "APDFLAPI/ColourSpaceRewrite.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

#include <set>
#include <string>
#include <vector>

namespace APDFLAPI {

// The match is exact and case-sensitive. "None" is included because it leaves no marks, so
// suppression has nothing to do for it.
bool IsProcessColorantName(std::string_view inName) {
    return inName == "Cyan" || inName == "Magenta" || inName == "Yellow" || inName == "Black" ||
           inName == "None";
}

namespace {

// Names not listed, DeviceCMYK among them, count as 4.
int CountOfName(const std::string& inName) {
    if (inName == "CalGray" || inName == "DeviceGray")
        return 1;
    if (inName == "CalRGB" || inName == "DeviceRGB" || inName == "Lab")
        return 3;
    return 4;
}

// One set of visited elements serves resources, XObjects, patterns and colour spaces alike, so an
// object shared between them is handled once per Walk and a form that names its own resources
// cannot recurse for ever.
class Walk {
  public:
    explicit Walk(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}
    bool changed = false;

    // Calls inVisit for every resources dictionary reachable from inResources
    // (itself, forms' and patterns' resources) and inSpace for every colour
    // space (ColorSpace entries, images' ColorSpace).
    template <class SpaceVisit>
    void resources(const StPdfElement& inResources, int inDepth, SpaceVisit&& inSpace) {
        // firstVisit stands last because it marks the element: resources turned away for their
        // depth stay unmarked and can still be entered by a shorter path.
        if (!inResources || !inResources.isDict() || inDepth > kMaxRewriteDepth ||
            !firstVisit(inResources))
            return;
        const TPdfElement<LPdfDict> dict = inResources.StaticCast<LPdfDict>();
        TPdfElement<LPdfDict> group;
        if (dict->FetchDictWithKey("ColorSpace", group))
            for (int64_t i = 0; i < group->GetCount(); ++i) {
                StPdfElement space;
                if (group->FetchElementAt(i, space, true))
                    inSpace(space, inDepth + 1);
            }
        if (dict->FetchDictWithKey("XObject", group))
            for (int64_t i = 0; i < group->GetCount(); ++i) {
                TPdfElement<LPdfDict> xobject;
                // Marked before its type is known, so an image or form used under several names is
                // looked into once.
                if (!group->FetchStreamAt(i, xobject) || !firstVisit(xobject))
                    continue;
                std::string subtype;
                xobject->FetchNameWithKey("Subtype", subtype);
                StPdfElement inner;
                if (subtype == "Image" && xobject->FetchElementWithKey("ColorSpace", inner, true))
                    inSpace(inner, inDepth + 1);
                else if (subtype == "Form" &&
                         xobject->FetchElementWithKey("Resources", inner, true))
                    resources(inner, inDepth + 1, inSpace);
            }
        // Patterns that come as streams are entered for their own Resources; an entry that is not
        // a stream is passed over.
        if (dict->FetchDictWithKey("Pattern", group))
            for (int64_t i = 0; i < group->GetCount(); ++i) {
                TPdfElement<LPdfDict> pattern;
                StPdfElement inner;
                if (group->FetchStreamAt(i, pattern) && firstVisit(pattern) &&
                    pattern->FetchElementWithKey("Resources", inner, true))
                    resources(inner, inDepth + 1, inSpace);
            }
    }

    // Asks and marks in one step: true the first time an element is given, false from then on.
    bool firstVisit(const LPdfHandleBase& inElement) {
        return mVisited.insert(inElement.GetElementPtr()).second;
    }

    LPdfPDFDoc* doc() const { return mDoc; }

  private:
    LPdfPDFDoc* mDoc;
    std::set<const void*> mVisited;
};

// Preparation of one colour space.
void PrepareSpace(Walk& ioWalk, const StPdfElement& inSpace, int inDepth) {
    // A space given as a plain name, such as DeviceRGB, has no array to edit and is left here.
    if (!inSpace || !inSpace.isArray() || inDepth > kMaxRewriteDepth || !ioWalk.firstVisit(inSpace))
        return;
    const TPdfElement<LPdfArray> array = inSpace.StaticCast<LPdfArray>();
    std::string family;
    if (!array->FetchNameAt(0, family))
        return;
    // The colours of an Indexed space are defined by its base at index 1, so the base is what gets
    // prepared.
    if (family == "Indexed") {
        StPdfElement base;
        if (array->FetchElementAt(1, base, true))
            PrepareSpace(ioWalk, base, inDepth + 1);
    } else if (family == "DeviceN") {
        // Looks for a DeviceN over DeviceCMYK with at least one name ahead of four closing "None"
        // entries. [Gold None None None None] has n = 5, so indexes 1 to 4 are renamed and the
        // result is [Gold Cyan Magenta Yellow Black].
        TPdfElement<LPdfArray> names;
        std::string alternate;
        if (!array->FetchArrayAt(1, names) || !array->FetchNameAt(2, alternate) ||
            alternate != "DeviceCMYK" || names->GetCount() < 5)
            return;
        const int64_t n = names->GetCount();
        // All four names are checked before the first is written, so a partial match leaves the
        // array unchanged.
        for (int64_t i = n - 4; i < n; ++i) {
            std::string name;
            if (!names->FetchNameAt(i, name) || name != "None")
                return;
        }
        const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        for (int i = 0; i < 4; ++i)
            names->SetNameAt(n - 4 + i, process[i]);
        ioWalk.changed = true;
    }
}

// Spot suppression of one colour space.
void SuppressSpace(Walk& ioWalk, const StPdfElement& inSpace, int inDepth) {
    // The same guards as in PrepareSpace, with the marking test last again.
    if (!inSpace || !inSpace.isArray() || inDepth > kMaxRewriteDepth || !ioWalk.firstVisit(inSpace))
        return;
    const TPdfElement<LPdfArray> array = inSpace.StaticCast<LPdfArray>();
    std::string family;
    if (!array->FetchNameAt(0, family))
        return;
    if (family == "Separation") {
        std::string colourant;
        array->FetchNameAt(1, colourant);
        // Process inks have to survive, and "All" addresses every plate, so neither counts as a
        // spot colour.
        if (IsProcessColorantName(colourant) || colourant == "All")
            return;
        StPdfElement alternate;
        array->FetchElementAt(2, alternate, true);
        // The number of outputs the tint function must have, which sets the length of a new Range.
        const int n = ColorSpaceComponentCount(alternate);
        if (n <= 0)
            return; // a broken alternate space is left as it is
        StPdfElement function;
        if (!array->FetchElementAt(3, function, true) ||
            !(function.isDict() || function.isStream()))
            return;
        const TPdfElement<LPdfDict> dict = function.StaticCast<LPdfDict>();
        TPdfElement<LPdfArray> range;
        // A function's Range clips its outputs, so pairs of 0 0 hold each at 0 whatever the tint;
        // in DeviceCMYK that is no ink. An existing Range keeps its length.
        if (dict->FetchArrayWithKey("Range", range)) {
            // A Range longer than any colour space could use is broken:
            // left as it is rather than rewritten element by element.
            if (range->GetCount() > 2 * kMaxColourComponents)
                return;
            range->SetRealArray(std::vector<double>(std::size_t(range->GetCount()), 0.0));
        } else {
            TPdfElement<LPdfArray> zeros;
            if (!UPdfObjectUtils::CreateNewArray(ioWalk.doc(), zeros))
                return;
            // One pair per component: a DeviceCMYK alternate has n = 4 and gets 8 zeros.
            zeros->SetRealArray(std::vector<double>(std::size_t(2 * n), 0.0));
            dict->SetArrayWithKey("Range", zeros);
        }
        ioWalk.changed = true;
    } else if (family == "DeviceN") {
        TPdfElement<LPdfArray> names;
        if (!array->FetchArrayAt(1, names))
            return;
        for (int64_t i = 0; i < names->GetCount(); ++i) {
            std::string name;
            // Spot names are replaced in place and not removed, so the number of inputs still fits
            // the tint function: [Cyan Gold All] becomes [Cyan None All].
            if (names->FetchNameAt(i, name) && !IsProcessColorantName(name) && name != "All") {
                names->SetNameAt(i, "None");
                ioWalk.changed = true;
            }
        }
    } else if (family == "Indexed") {
        StPdfElement base;
        if (array->FetchElementAt(1, base, true))
            SuppressSpace(ioWalk, base, inDepth + 1);
    } else if (family == "ICCBased") {
        // The alternate space sits in the dictionary of the profile stream and may itself be a
        // Separation or DeviceN.
        TPdfElement<LPdfDict> stream;
        StPdfElement alternate;
        if (array->FetchStreamAt(1, stream) &&
            stream->FetchElementWithKey("Alternate", alternate, true))
            SuppressSpace(ioWalk, alternate, inDepth + 1);
    }
}

// Gives an empty element for a null document, a page index out of range or a page without
// resources; Walk::resources ignores it, so callers need no check of their own.
StPdfElement PageResources(LPdfPDFDoc* inDoc, int32_t inPage) {
    LPdfCatalog* catalog = inDoc ? inDoc->GetCatalog() : nullptr;
    if (!catalog || inPage < 0 || inPage >= catalog->GetPageCount())
        return {};
    LPdfPage* page = catalog->GetPageAt(inPage);
    StPdfElement resources;
    // Resources may stand on a parent node of the page tree, hence the inherited lookup.
    if (page)
        page->FetchInheritedElement("Resources", resources);
    return resources;
}

} // namespace

// Returns 0 for a broken ICCBased space, which makes SuppressSpace leave the Separation alone, and
// 4 when the space is missing or its family cannot be read. An ICCBased space with N = 3 gives 3,
// one with N = 2 gives 0.
int ColorSpaceComponentCount(const StPdfElement& inSpace) {
    if (!inSpace)
        return 4;
    if (inSpace.isName())
        return CountOfName(inSpace.getName());
    if (inSpace.isArray()) {
        const TPdfElement<LPdfArray> array = inSpace.StaticCast<LPdfArray>();
        std::string family;
        if (!array->FetchNameAt(0, family))
            return 4;
        if (family == "ICCBased") {
            TPdfElement<LPdfDict> stream;
            int32_t n = 0;
            if (!array->FetchStreamAt(1, stream) || !stream->FetchIntWithKey("N", n))
                return 0;
            // An ICC profile has 1, 3 or 4 components here; any other /N
            // (a hostile file may say millions) marks the space as broken.
            return n == 1 || n == 3 || n == 4 ? n : 0;
        }
        return CountOfName(family);
    }
    return 4;
}

bool PrepareColorSpacesForRender(LPdfPDFDoc* inDoc, int32_t inPage) {
    Walk walk(inDoc);
    // The visitor uses the same Walk that calls it, so its marks and the changed flag land in one
    // place.
    walk.resources(PageResources(inDoc, inPage), 0, [&](const StPdfElement& inSpace, int inDepth) {
        PrepareSpace(walk, inSpace, inDepth);
    });
    return walk.changed;
}

bool SuppressSpotColours(LPdfPDFDoc* inDoc) {
    LPdfCatalog* catalog = inDoc ? inDoc->GetCatalog() : nullptr;
    if (!catalog)
        return false;
    // One Walk spans all pages, so resources shared by many pages are rewritten on the first and
    // skipped on the rest.
    Walk walk(inDoc);
    for (int32_t page = 0; page < catalog->GetPageCount(); ++page)
        walk.resources(PageResources(inDoc, page), 0,
                       [&](const StPdfElement& inSpace, int inDepth) {
                           SuppressSpace(walk, inSpace, inDepth);
                       });
    return walk.changed;
}

} // namespace APDFLAPI
