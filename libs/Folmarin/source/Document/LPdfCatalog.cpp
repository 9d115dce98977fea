// LPdfCatalog: checks of the catalog, the page list (made by PdfPageTreeWalk),
// the page-tree search, appending pages, and the catalog's Version.
#include "Document/LPdfCatalog.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/PdfPageTreeWalk.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
                    "!( mCatDict->FetchDictWithKey( \"Pages\", mPagesDict ) )"))
        mPagesDict.Reset();
}

LPdfCatalog::~LPdfCatalog() {
    StPdfThrowRefused refuse;
    for (auto& entry : mPages)
        entry.second.reset();
    mPages.clear();
    mInheritance.Forget();
    mCatDict.Reset();
    mPagesDict.Reset();
}

bool LPdfCatalog::IsPageTreeMended() {
    EnsurePageList();
    return mTreeMended;
}

int32_t LPdfCatalog::GetPageCount() {
    EnsurePageList();
    return int32_t(mPageList.size());
}

LPdfPage* LPdfCatalog::GetPageAt(int32_t inIndex) {
    EnsurePageList();
    if (!PDF_ASSERT(inIndex >= 0 && size_t(inIndex) < mPageList.size(), "i >= _pages.size()"))
        return nullptr;
    auto entry = mPages.find(inIndex);
    if (entry == mPages.end()) {
        // A page that cannot be built throws here and leaves no entry.
        auto page = std::make_unique<LPdfPage>(DocumentOf(mCatDict), inIndex,
                                               mPageList[size_t(inIndex)], &mInheritance);
        entry = mPages.emplace(inIndex, std::move(page)).first;
    }
    return entry->second.get();
}

LPdfPage* LPdfCatalog::AppendPage(const StPdfElement& inPageDict) {
    TPdfElement<LPdfArray> kids;
    if (mPagesDict.IsEmpty() || !mPagesDict->FetchArrayWithKey("Kids", kids))
        return nullptr;
    EnsurePageList();
    if (mPageList.size() >= size_t(INT32_MAX))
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

    const int32_t index = int32_t(mPageList.size());
    auto page = std::make_unique<LPdfPage>(DocumentOf(mCatDict), index, pageDict, &mInheritance);
    kids->Append(LPdfSimpleElement::NewRef(kids->GetDocServices(), ref, nullptr, kids.get()));
    LPdfPage* result = page.get();
    mPageList.push_back(page->GetPageDict());
    mPages[index] = std::move(page);
    mPagesDict->SetIntWithKey("Count", index + 1);
    return result;
}

void LPdfCatalog::InvalidatePageIndex() {
    mPageList.clear();
    mListBuilt = false;
    mInheritance.Forget();
}

void LPdfCatalog::EnsurePageList() {
    if (mListBuilt)
        return;
    PdfPageTreeWalk walk(DocumentOf(mCatDict), mIndexVisits);
    mPageList = walk.Walk(mPagesDict);
    mListBuilt = true;
    // The walk may have set Types and Parents.
    mInheritance.Forget();
    mTreeMended = mTreeMended || walk.Mended();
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
