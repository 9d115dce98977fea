// LPdfCatalog: checks of the catalog, the page list and the page-tree search,
// appending pages, and the catalog's Version.
#include "Document/LPdfCatalog.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// The document of an element, when it is a document of the library.
LPdfPDFDoc* DocumentOf(const TPdfElement<LPdfDict>& inDict) {
    return inDict.IsEmpty() ? nullptr : dynamic_cast<LPdfPDFDoc*>(inDict->GetDocServices());
}

// The number at the start of the text, as the C library's conversion reads
// it but independent of the process locale; 0 when there is none.
double LeadingNumber(const std::string& inText) {
    const char* first = inText.data();
    const char* last = first + inText.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc())
        return 0;
    return value;
}

} // namespace

LPdfCatalog::LPdfCatalog(const StPdfElement& inCatDict) {
    if (!PDF_ASSERT_NOT_NULL(inCatDict.get(), "( inCatDict ) == NULL"))
        return;
    StPdfElement catalog;
    inCatDict.Resolve(catalog);
    const bool isCatalog = !catalog.IsEmpty() && catalog->IsDict("Catalog");
    if (!PDF_ASSERT(isCatalog, "!( inCatDict->IsDict( \"Catalog\" ) )") && !catalog.isDict())
        return;
    mCatDict = catalog.getDict();

    if (!PDF_ASSERT(mCatDict->FetchDictWithKey("Pages", mPagesDict),
                    "!( mCatDict->FetchDictWithKey( \"Pages\", mPagesDict ) )")) {
        mPagesDict.Reset();
        return;
    }
    int32_t nbOfPages = 0;
    if (!PDF_ASSERT(mPagesDict->FetchIntWithKey("Count", nbOfPages),
                    "!( mPagesDict->FetchIntWithKey( \"Count\", nbOfPages ) )"))
        nbOfPages = 0;
    if (!PDF_ASSERT(nbOfPages >= 0, "nbOfPages < 0"))
        nbOfPages = 0;
    // Every page is an object of its own, so a Count above the number of
    // objects is damaged; held there, it cannot make callers ask for
    // billions of pages that are not in the file.
    if (const LPdfPDFDoc* doc = DocumentOf(mCatDict)) {
        const int32_t objects = std::max(doc->GetObjectCount(), 0);
        if (nbOfPages > objects) {
            TS_LOG_WARN("LPdfCatalog::LPdfCatalog")
                << "the page tree's Count " << nbOfPages << " is above the " << objects
                << " objects of the document; it counts as " << objects;
            nbOfPages = objects;
        }
    }
    mPageCount = nbOfPages;
}

LPdfCatalog::~LPdfCatalog() {
    StPdfThrowRefused refuse;
    for (auto& entry : mPages)
        entry.second.reset();
    mPages.clear();
    mCatDict.Reset();
    mPagesDict.Reset();
}

LPdfPage* LPdfCatalog::GetPageAt(int32_t inIndex) {
    if (!PDF_ASSERT(inIndex >= 0 && inIndex < mPageCount, "i >= _pages.size()"))
        return nullptr;
    auto entry = mPages.find(inIndex);
    if (entry == mPages.end()) {
        const TPdfElement<LPdfDict> pageDict = LookUpPage(inIndex);
        if (!pageDict.IsEmpty()) {
            // A page that cannot be built throws here and leaves no entry.
            auto page = std::make_unique<LPdfPage>(DocumentOf(mCatDict), inIndex, pageDict);
            entry = mPages.emplace(inIndex, std::move(page)).first;
        }
    }
    LPdfPage* page = entry == mPages.end() ? nullptr : entry->second.get();
    if (!PDF_ASSERT_NOT_NULL(page, "( _pages[i].get() ) == NULL"))
        return nullptr;
    return page;
}

LPdfPage* LPdfCatalog::AppendPage(const StPdfElement& inPageDict) {
    TPdfElement<LPdfArray> kids;
    if (mPagesDict.IsEmpty() || !mPagesDict->FetchArrayWithKey("Kids", kids) ||
        mPageCount == INT32_MAX)
        return nullptr;

    // Kids holds references: the page must be an indirect object of this
    // document, or the array would take over an element that its object
    // slot (or another container) owns.
    StPdfElement pageDict;
    inPageDict.Resolve(pageDict);
    const SPdfObjRef ref = pageDict.IsEmpty() ? SPdfObjRef() : pageDict->GetObjectRef();
    if (!PDF_ASSERT(ref.IsValid() && pageDict->GetDocServices() == mPagesDict->GetDocServices(),
                    "page dictionary is not an indirect object of this document"))
        return nullptr;

    const int32_t index = mPageCount;
    auto page = std::make_unique<LPdfPage>(DocumentOf(mCatDict), index, pageDict);
    kids->Append(LPdfSimpleElement::NewRef(kids->GetDocServices(), ref, nullptr, kids.get()));
    LPdfPage* result = page.get();
    InvalidatePageIndex();
    mPages[index] = std::move(page);
    mPageCount = index + 1;
    mPagesDict->SetIntWithKey("Count", mPageCount);
    return result;
}

void LPdfCatalog::InvalidatePageIndex() {
    mPageIndex.clear();
    mBrokenRanges.clear();
    mIndexBuilt = false;
}

TPdfElement<LPdfDict> LPdfCatalog::LookUpPage(int32_t inIndex) {
    if (!mIndexBuilt)
        BuildPageIndex();
    const auto found = std::lower_bound(
        mPageIndex.begin(), mPageIndex.end(), inIndex,
        [](const auto& inEntry, int32_t inWanted) { return inEntry.first < inWanted; });
    if (found != mPageIndex.end() && found->first == inIndex)
        return found->second;
    const auto broken = std::upper_bound(
        mBrokenRanges.begin(), mBrokenRanges.end(), int64_t(inIndex),
        [](int64_t inWanted, const BrokenRange& inRange) { return inWanted < inRange.mFirst; });
    if (broken != mBrokenRanges.begin() && inIndex < std::prev(broken)->mLimit)
        UPdfDebugging::ThrowFmtMsgWithCode(std::prev(broken)->mCode, std::prev(broken)->mText);
    return {};
}

void LPdfCatalog::BuildPageIndex() {
    mPageIndex.clear();
    mBrokenRanges.clear();
    std::unordered_set<const LPdfDict*> entered;
    IndexNode(mPagesDict, 0, mPageCount, 0, entered);
    mIndexBuilt = true;
}

void LPdfCatalog::IndexNode(const TPdfElement<LPdfDict>& inNode, int64_t inFirst, int64_t inLimit,
                            int inDepth, std::unordered_set<const LPdfDict*>& ioEntered) {
    if (inNode.IsEmpty() || inDepth > kMaxTreeDepth || !ioEntered.insert(inNode.get()).second)
        return;
    int64_t index = inFirst;
    try {
        TPdfElement<LPdfArray> kids;
        if (!inNode->FetchArrayWithKey("Kids", kids))
            return;
        const int64_t count = kids->GetCount();
        for (int64_t i = 0; i < count && index < inLimit; ++i) {
            ++mIndexVisits;
            TPdfElement<LPdfDict> kid;
            std::string type;
            // A broken kid ends the search of every index from here on.
            if (!kids->FetchDictAt(i, kid) || !kid->FetchNameWithKey("Type", type))
                return;
            if (type == "Page") {
                mPageIndex.emplace_back(int32_t(index), kid);
                ++index;
                continue;
            }
            int32_t kidCount = 0;
            if (!kid->FetchIntWithKey("Count", kidCount) || kidCount < 0)
                return;
            // The search enters a subtree only for indexes below its Count.
            const int64_t end = std::min(inLimit, index + kidCount);
            if (index < end)
                IndexNode(kid, index, end, inDepth + 1, ioEntered);
            index += kidCount;
        }
    } catch (const LPdfException& e) {
        // An object of the tree that cannot be read: the search meets it
        // for every index from here to the end of this node, and reports it
        // there; indexes behind this node do not pass through it.
        TS_LOG_WARN("LPdfCatalog::BuildPageIndex")
            << "page tree object cannot be read: " << e.what();
        if (index < inLimit)
            mBrokenRanges.push_back({index, inLimit, e.code(), e.text()});
    }
}

bool LPdfCatalog::GetVersion(double& outVersion) const {
    std::string name;
    if (mCatDict.IsEmpty() || !mCatDict->FetchNameWithKey("Version", name))
        return false;
    outVersion = LeadingNumber(name);
    return true;
}

void LPdfCatalog::SetVersion(double inVersion) {
    if (mCatDict.IsEmpty() || std::isnan(inVersion) || std::isinf(inVersion))
        return;
    if (inVersion < 1.4) {
        mCatDict->RemoveKey("Version");
        return;
    }
    // One decimal, with a point whatever the process locale says.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, inVersion, std::chars_format::fixed, 1);
    if (result.ec == std::errc())
        mCatDict->SetNameWithKey("Version", std::string(text, result.ptr));
}

bool LPdfCatalog::HasOptionalContent() const {
    TPdfElement<LPdfDict> properties;
    return !mCatDict.IsEmpty() && mCatDict->FetchDictWithKey("OCProperties", properties);
}

TPdfElement<LPdfDict> LPdfCatalog::FindPageInTree(const TPdfElement<LPdfDict>& inNode,
                                                  int32_t inIndex) {
    return FindPageAtDepth(inNode, inIndex, 0);
}

TPdfElement<LPdfDict> LPdfCatalog::FindPageAtDepth(const TPdfElement<LPdfDict>& inNode,
                                                   int32_t inIndex, int inDepth) {
    TPdfElement<LPdfArray> kids;
    if (inNode.IsEmpty() || inIndex < 0 || inDepth > kMaxTreeDepth ||
        !inNode->FetchArrayWithKey("Kids", kids))
        return {};
    int32_t n = inIndex;
    const int64_t count = kids->GetCount();
    for (int64_t i = 0; i < count; ++i) {
        TPdfElement<LPdfDict> kid;
        std::string type;
        if (!kids->FetchDictAt(i, kid) || !kid->FetchNameWithKey("Type", type))
            return {};
        if (type == "Page") {
            if (n == 0)
                return kid;
            --n;
            continue;
        }
        // A negative Count would move the index forward; the tree is broken.
        int32_t kidCount = 0;
        if (!kid->FetchIntWithKey("Count", kidCount) || kidCount < 0)
            return {};
        if (n >= kidCount) {
            n -= kidCount;
            continue;
        }
        return FindPageAtDepth(kid, n, inDepth + 1);
    }
    return {};
}
