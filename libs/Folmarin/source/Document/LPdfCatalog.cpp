// LPdfCatalog: checks of the catalog, the page list with the walk of the page
// tree that makes it (and mends the tree), the page-tree search, appending
// pages, and the catalog's Version.
#include "Document/LPdfCatalog.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfArrayRemoval.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_set>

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
    mCatDict.Reset();
    mPagesDict.Reset();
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
        auto page =
            std::make_unique<LPdfPage>(DocumentOf(mCatDict), inIndex, mPageList[size_t(inIndex)]);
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
    auto page = std::make_unique<LPdfPage>(DocumentOf(mCatDict), index, pageDict);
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
}

namespace {

std::string ObjectName(const SPdfObjRef& inRef) {
    return "object " + std::to_string(inRef.mObjNum) + " " + std::to_string(inRef.mGenNum);
}

// The indirect object an element is or lies in, for naming it; an invalid
// reference for an element outside any object.
SPdfObjRef EnclosingObject(const LPdfObject& inElement) {
    const LPdfObject* object = &inElement;
    // Holders nest as deep as the containers of one object; the bound only
    // guards against a holder chain that loops.
    for (int step = 0; object != nullptr && step < 1024; ++step) {
        if (object->IsIndirect())
            return object->GetObjectRef();
        object = object->GetHolder();
    }
    return SPdfObjRef();
}

std::string NodeName(const LPdfDict& inNode) {
    const SPdfObjRef ref = EnclosingObject(inNode);
    return ref.IsValid() ? ObjectName(ref) : std::string("the page tree root");
}

} // namespace

// One walk of the page tree: its leaves in order into a list, the kids that
// cannot be pages taken out of their Kids arrays and the Counts set to what
// the tree holds, each change noted on the document. Every node is entered
// once and every Kids item looked at once.
class LPdfCatalog::PageTreeWalk {
  public:
    PageTreeWalk(LPdfPDFDoc* inDoc, int64_t& ioVisits) : mDoc(inDoc), mVisits(ioVisits) {}

    std::vector<TPdfElement<LPdfDict>> Walk(const TPdfElement<LPdfDict>& inRoot) {
        if (!inRoot.IsEmpty())
            EnterNode(inRoot, 0);
        return std::move(mPages);
    }

  private:
    // What a kid of a node is.
    enum class Kid { kPage, kNode, kLeftOut };

    // Walks the kids of inNode (inDepth levels below the root) and answers
    // the pages found under it.
    int64_t EnterNode(const TPdfElement<LPdfDict>& inNode, int inDepth) {
        mEntered.insert(inNode.get());
        mPath.insert(inNode.get());
        mHeld.push_back(inNode);
        const std::string node = NodeName(*inNode);
        const size_t first = mPages.size();
        TPdfElement<LPdfArray> kids;
        bool hasKids = false;
        try {
            hasKids = inNode->FetchArrayWithKey("Kids", kids);
        } catch (const LPdfException& e) {
            // The node keeps an empty Kids array, which a save can write.
            LogFailure(node, e);
            LPdfObject* holder =
                inNode->GetHolder() != nullptr ? inNode->GetHolder() : inNode.get();
            const TPdfElement<LPdfArray> empty(
                new LPdfArray(inNode->GetDocServices(), holder, inNode.get()));
            inNode->AssignElementWithKey("Kids", empty.get());
            Note(node + ": its Kids cannot be read; emptied, no pages under it");
        }
        if (hasKids) {
            mWalkedKids.insert(kids.get());
            std::vector<bool> leftOut(size_t(kids->GetCount()), false);
            for (int64_t i = 0; i < kids->GetCount(); ++i) {
                ++mVisits;
                if (TakeKid(*kids, i, node, inDepth) == Kid::kLeftOut)
                    leftOut[size_t(i)] = true;
            }
            RemoveFlaggedItems(*kids, leftOut);
        }
        const int64_t found = int64_t(mPages.size() - first);
        CorrectCount(*inNode, node, found);
        mPath.erase(inNode.get());
        return found;
    }

    // Item inIndex of a node's Kids: a page goes into the list, a node is
    // entered, anything else is noted and left out.
    Kid TakeKid(LPdfArray& ioKids, int64_t inIndex, const std::string& inNode, int inDepth) {
        SPdfObjRef ref;
        if (!ioKids.FetchRefAt(inIndex, ref))
            ref = SPdfObjRef();
        const std::string item = "Kids item " + std::to_string(inIndex);
        // A kid by reference is named by its object, a direct one by its
        // place in the node.
        const std::string kid =
            ref.IsValid() ? ObjectName(ref) + ": page tree kid" : inNode + ": " + item;
        const std::string where = ref.IsValid() ? " (" + item + " of " + inNode + ")" : "";
        const auto leaveOut = [&](const std::string& inWhy) {
            Note(kid + " " + inWhy + "; left out" + where);
            return Kid::kLeftOut;
        };
        try {
            StPdfElement element;
            if (!ioKids.FetchElementAt(inIndex, element, true) || element.IsEmpty())
                return leaveOut(ref.IsValid() ? "is missing" : "is null");
            if (element.isNull())
                return leaveOut("is null");
            if (!element.isDict())
                return leaveOut("is not a dictionary");
            const TPdfElement<LPdfDict> dict = element.getDict();
            if (mPath.count(dict.get()) != 0)
                return leaveOut("leads back to a page tree node it lies under");
            if (mListed.count(dict.get()) != 0)
                return leaveOut("is a page listed a second time");
            if (mEntered.count(dict.get()) != 0)
                return leaveOut("is a page tree node listed a second time");
            std::string type;
            dict->FetchNameWithKey("Type", type);
            TPdfElement<LPdfArray> grandKids;
            const bool hasKids = dict->FetchArrayWithKey("Kids", grandKids);
            if (type == "Pages" || (type != "Page" && hasKids)) {
                // Two nodes over one Kids array would list its pages twice;
                // taking kids out of it for one node would change the other.
                if (hasKids && mWalkedKids.count(grandKids.get()) != 0)
                    return leaveOut("shares its Kids array with another page tree node");
                if (inDepth + 1 > kMaxTreeDepth)
                    return leaveOut("lies deeper than " + std::to_string(kMaxTreeDepth) +
                                    " levels");
                EnterNode(dict, inDepth + 1);
                return Kid::kNode;
            }
            if (!type.empty() && type != "Page")
                return leaveOut("is not a page (its Type is /" + type + ")");
            if (type.empty()) {
                // Readers take such a dictionary for a page; it is checked
                // as one and written as one.
                dict->SetNameWithKey("Type", "Page");
                Note(kid + " has no Type; read as a page" + where);
            }
            mListed.insert(dict.get());
            mPages.push_back(dict);
            return Kid::kPage;
        } catch (const LPdfException& e) {
            LogFailure(kid, e);
            return leaveOut("cannot be read");
        }
    }

    // Count becomes the pages found under the node where it says otherwise.
    void CorrectCount(LPdfDict& ioNode, const std::string& inNode, int64_t inFound) {
        const int32_t found = int32_t(std::min<int64_t>(inFound, INT32_MAX));
        int32_t count = 0;
        bool hasCount = false;
        try {
            hasCount = ioNode.FetchIntWithKey("Count", count);
        } catch (const LPdfException& e) {
            LogFailure(inNode, e);
        }
        if (hasCount && count == found)
            return;
        ioNode.SetIntWithKey("Count", found);
        Note(inNode + ": page tree Count " +
             (hasCount ? std::to_string(count) : std::string("missing or not a whole number")) +
             " corrected to " + std::to_string(found));
    }

    void Note(std::string inText) {
        if (mDoc != nullptr)
            mDoc->NoteRepair(std::move(inText));
        else
            TS_LOG_WARN("LPdfCatalog::PageTreeWalk") << inText;
    }

    static void LogFailure(const std::string& inWhat, const LPdfException& inFailure) {
        TS_LOG_WARN("LPdfCatalog::PageTreeWalk") << inWhat << ": " << inFailure.what();
    }

    LPdfPDFDoc* mDoc;
    int64_t& mVisits;
    std::vector<TPdfElement<LPdfDict>> mPages;
    // Nodes entered, the nodes from the root down to the one being walked,
    // pages listed and the Kids arrays walked; mHeld keeps every node
    // entered (with its Kids) alive for the walk, so that no address in
    // these sets is reused by another element.
    std::unordered_set<const LPdfDict*> mEntered;
    std::unordered_set<const LPdfDict*> mPath;
    std::unordered_set<const LPdfDict*> mListed;
    std::unordered_set<const LPdfArray*> mWalkedKids;
    std::vector<TPdfElement<LPdfDict>> mHeld;
};

void LPdfCatalog::EnsurePageList() {
    if (mListBuilt)
        return;
    mPageList = PageTreeWalk(DocumentOf(mCatDict), mIndexVisits).Walk(mPagesDict);
    mListBuilt = true;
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
