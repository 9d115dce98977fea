/*
 * Walks a path from one of three roots down through dictionaries and arrays. ResolveObjectPath
 * keeps the unread part of the path in a string view: ResolveRoot takes the root off its front,
 * then the loop takes one component at a time, which SplitComponent divides into key and index and
 * FetchKey looks up in the current element. A step that fails ends the walk with false, and so
 * does an LPdfException. ResolveObjectPathNumber runs the same walk and reads the object number
 * from its result.
 */
#include "Fixing/PdfObjectPath.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"

#include <charconv>
#include <string>

namespace {

// "name[12]" into "name" and 12; "name" alone gives index -1. False for a
// malformed index (not decimal, negative, too large, text after "]").
bool SplitComponent(std::string_view inComponent, std::string_view& outKey, int64_t& outIndex) {
    outIndex = -1;
    const size_t open = inComponent.find('[');
    if (open == std::string_view::npos) {
        outKey = inComponent;
        return true;
    }
    outKey = inComponent.substr(0, open);
    // The shortest accepted form has one character between the brackets: "a[7]" has size 4 and
    // open 1, while "a[]" has size 3 and is refused.
    if (inComponent.back() != ']' || inComponent.size() < open + 3)
        return false;
    const std::string_view digits = inComponent.substr(open + 1, inComponent.size() - open - 2);
    const char* end = digits.data() + digits.size();
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // from_chars stops quietly at the first character it can't use, so "1x" is caught by comparing
    // stop with end; it also accepts a minus sign, hence the test for negative values.
    if (error != std::errc() || stop != end || value < 0)
        return false;
    outIndex = value;
    return true;
}

// The next "/"-separated component of ioRest, consumed.
std::string_view NextComponent(std::string_view& ioRest) {
    // Without a slash, substr(0, npos) yields the whole rest. A trailing slash adds no component,
    // but "a//b" yields an empty one, which FetchKey refuses.
    const size_t slash = ioRest.find('/');
    const std::string_view component = ioRest.substr(0, slash);
    ioRest = slash == std::string_view::npos ? std::string_view() : ioRest.substr(slash + 1);
    return component;
}

bool FetchKey(const StPdfElement& inFrom, std::string_view inKey, int64_t inIndex,
              StPdfElement& outElement) {
    if (inKey.empty() || !(inFrom.isDict() || inFrom.isStream()))
        return false;
    const TPdfElement<LPdfDict> dict = inFrom.isDict() ? inFrom.getDict() : inFrom.getStream();
    StPdfElement value;
    if (!dict->FetchElementWithKey(inKey, value, true) || value.IsEmpty())
        return false;
    // An index of -1 from SplitComponent asks for the value itself, so past this point the index
    // is zero or more and needs just the upper check.
    if (inIndex < 0) {
        outElement = value;
        return true;
    }
    if (!value.isArray())
        return false;
    const TPdfElement<LPdfArray> array = value.getArray();
    if (inIndex >= array->GetCount())
        return false;
    return array->FetchElementAt(inIndex, outElement, true) && !outElement.IsEmpty();
}

bool ResolveRoot(LPdfPDFDoc& inDoc, std::string_view& ioRest, StPdfElement& outRoot) {
    if (!ioRest.empty() && ioRest.front() == '/') {
        // Just the slash is consumed here, so the first key is left for the caller's loop; the
        // path "/" alone names the catalog itself.
        ioRest.remove_prefix(1);
        LPdfCatalog* catalog = inDoc.GetCatalog();
        if (catalog == nullptr)
            return false;
        outRoot = catalog->GetCatalogDict();
        return !outRoot.IsEmpty();
    }
    const std::string_view first = NextComponent(ioRest);
    if (first == "info")
        return inDoc.FetchInfoDict(outRoot) && !outRoot.IsEmpty();
    std::string_view name;
    int64_t index = -1;
    // Plain "pages" leaves index at -1 and is refused, since a page root needs its number.
    if (!SplitComponent(first, name, index) || name != "pages" || index < 0)
        return false;
    LPdfCatalog* catalog = inDoc.GetCatalog();
    if (catalog == nullptr || index >= catalog->GetPageCount())
        return false;
    LPdfPage* page = catalog->GetPageAt(int32_t(index));
    if (page == nullptr)
        return false;
    outRoot = page->GetPageDict();
    return !outRoot.IsEmpty();
}

} // namespace

bool ResolveObjectPath(LPdfPDFDoc& inDoc, std::string_view inPath, StPdfElement& outElement) {
    // Cleared before anything can fail, so a caller that gets false holds no element from an
    // earlier call.
    outElement.Reset();
    if (inPath.empty())
        return false;
    std::string_view rest = inPath;
    StPdfElement current;
    try {
        if (!ResolveRoot(inDoc, rest, current))
            return false;
        // Each turn consumes one component of the path.
        while (!rest.empty()) {
            std::string_view key;
            int64_t index = -1;
            StPdfElement next;
            if (!SplitComponent(NextComponent(rest), key, index) ||
                !FetchKey(current, key, index, next))
                return false;
            current = next;
        }
    } catch (const LPdfException&) {
        // A damaged page or object on the way: the path names nothing.
        return false;
    }
    outElement = current;
    return true;
}

int32_t ResolveObjectPathNumber(LPdfPDFDoc& inDoc, std::string_view inPath) {
    StPdfElement element;
    if (!ResolveObjectPath(inDoc, inPath, element) || element.GetElementPtr() == nullptr)
        return -1;
    const SPdfObjRef ref = element.GetElementPtr()->GetObjectRef();
    if (ref.mObjNum < 0 || ref.mGenNum < 0)
        return -1;
    return ref.mObjNum;
}
