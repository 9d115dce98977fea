// Component counts of colour-space elements.
#include "Gfx/FMColorSpaceComponents.h"

#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Resources/LPdfResources.h"

namespace FM {

namespace {

// Colour spaces nest (Indexed over ICCBased, Pattern over DeviceN...), and a
// named base may lead back to itself: a walk stops this deep.
constexpr int kMaxSpaceDepth = 8;

} // namespace

// Covers the families whose count follows from the name alone; matching is exact and
// case-sensitive. Indexed and Separation give 1 because a sample is a single index or tint.
// ICCBased and DeviceN end at -1: their counts sit in the array, which ComponentsOfElement reads.
int32_t ComponentsOfFamilyName(const std::string& inName) {
    if (inName == "DeviceGray" || inName == "G" || inName == "CalGray" || inName == "Indexed" ||
        inName == "I" || inName == "Separation")
        return 1;
    if (inName == "DeviceRGB" || inName == "RGB" || inName == "CalRGB" || inName == "Lab")
        return 3;
    if (inName == "DeviceCMYK" || inName == "CMYK")
        return 4;
    if (inName == "Pattern")
        return 0;
    return -1;
}

int32_t ComponentsOfElement(const StPdfElement& inSpace, int inDepth) {
    // Depth starts at 0 and the test is "greater than", so levels 0 to 8 are examined and the next
    // one gives -1. The recursion comes from the Pattern branch below.
    if (inDepth > kMaxSpaceDepth)
        return -1;
    StPdfElement space;
    if (!inSpace.Resolve(space) || space.IsEmpty())
        return -1;
    if (space.isName())
        return ComponentsOfFamilyName(space.getName());
    if (space.isStream()) {
        // An ICC profile stream given directly.
        int32_t n = 0;
        return space.getStream()->FetchIntWithKey("N", n) ? n : -1;
    }
    if (!space.isArray())
        return -1;
    TPdfElement<LPdfArray> array = space.getArray();
    std::string family;
    if (!array->FetchNameAt(0, family))
        return -1;
    if (family == "ICCBased") {
        TPdfElement<LPdfDict> profile;
        int32_t n = 0;
        // N is looked for through a stream first and then through a plain dictionary; if neither
        // yields it, the count stays unknown instead of being guessed from an alternate space.
        if (array->FetchStreamAt(1, profile) && profile->FetchIntWithKey("N", n))
            return n;
        if (array->FetchDictAt(1, profile) && profile->FetchIntWithKey("N", n))
            return n;
        return -1;
    }
    if (family == "DeviceN") {
        TPdfElement<LPdfArray> names;
        // One component per colorant name: [/DeviceN [/Cyan /Spot] ...] gives 2.
        return array->FetchArrayAt(1, names) ? int32_t(names->GetCount()) : -1;
    }
    if (family == "Pattern") {
        if (array->GetCount() < 2)
            return 0;
        // The count is that of the underlying space, so [/Pattern /DeviceCMYK] gives 4.
        return ComponentsOfElement(array->GetElementAt(1, true), inDepth + 1);
    }
    // Other arrays are judged by their first name only; [/Indexed /DeviceRGB 255 ...] gives 1, and
    // the base is not looked at.
    return ComponentsOfFamilyName(family);
}

bool FetchColorSpaceElement(const LPdfResources* inResources, const std::string& inName,
                            StPdfElement& outSpace) {
    outSpace.Reset();
    if (inResources == nullptr)
        return false;
    TPdfElement<LPdfDict> resources = inResources->GetPdfElementHandle();
    TPdfElement<LPdfDict> spaces;
    if (resources.IsEmpty() || !resources->FetchDictWithKey("ColorSpace", spaces))
        return false;
    return spaces->FetchElementWithKey(inName, outSpace, true) && !outSpace.isNull();
}

int32_t ComponentsOfInlineSpace(const PDFObjectPtr& inSpace, const LPdfResources* inResources) {
    if (!inSpace)
        return -1;
    if (const PDFName* name = inSpace->AsName()) {
        const int32_t n = ComponentsOfFamilyName(name->GetText());
        // Family names win over resources of the same name. Both -1 (a name such as CS0) and 0
        // (Pattern) go on to the resource lookup.
        if (n > 0)
            return n;
        StPdfElement element;
        if (!FetchColorSpaceElement(inResources, name->GetText(), element))
            return -1;
        return ComponentsOfElement(element);
    }
    if (const PDFArray* array = inSpace->AsArray()) {
        if (array->GetCount() == 0 || array->GetAt(0)->AsName() == nullptr)
            return -1;
        const std::string& family = array->GetAt(0)->AsName()->GetText();
        if (family == "DeviceN" && array->GetCount() > 1 && array->GetAt(1)->AsArray())
            return int32_t(array->GetAt(1)->AsArray()->GetCount());
        const int32_t n = ComponentsOfFamilyName(family);
        // Zero becomes -1 here, so an inline array naming Pattern counts as unknown.
        return n > 0 ? n : -1;
    }
    return -1;
}

bool FetchLookupBytes(const StPdfElement& inLookup, std::string& outBytes) {
    // Cleared first, so a failed call never leaves bytes of an earlier table behind.
    outBytes.clear();
    StPdfElement lookup;
    if (!inLookup.Resolve(lookup))
        return false;
    if (lookup.isString()) {
        outBytes = lookup.getString()->GetBytes();
        return true;
    }
    if (lookup.isStream()) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (!lookup.getStream()->GetStreamPtr(stream))
            return false;
        outBytes = stream->GetDecodedBytes();
        return true;
    }
    return false;
}

} // namespace FM
