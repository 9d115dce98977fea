#include "PageExtractor/UPageExtractor.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Element/PdfArrayRemoval.h"

#include <string>
#include <vector>

namespace {

// Levels of the field and name trees a split output is cleaned through;
// deeper nodes are kept as they are.
constexpr int kMaxTreeDepth = 64;

// Whether the destination (an array, or a dictionary with /D) names a page
// the copy left out: its page reference became null.
bool LeadsToLeftOutPage(const StPdfElement& inDestination) {
    StPdfElement destination = inDestination;
    if (destination.isDict()) {
        StPdfElement inner;
        if (!destination.getDict()->FetchElementWithKey("D", inner, true))
            return false;
        destination = inner;
    }
    if (!destination.isArray() || destination.getArray()->GetCount() == 0)
        return false;
    StPdfElement page;
    return destination.getArray()->FetchElementAt(0, page, true) && page.isNull();
}

// True the first time an indirect object is met; a direct one is always
// new (direct objects cannot lead back to themselves).
bool FirstVisit(const StPdfElement& inElement, std::set<SPdfObjRef>& ioSeen) {
    const SPdfObjRef ref = inElement->GetObjectRef();
    return !ref.IsValid() || ioSeen.insert(ref).second;
}

// Drops the fields of a Fields or Kids array whose widgets were all left
// out with their pages: entries that became null, and fields whose Kids
// hold nothing once theirs are dropped. True when the array is then empty.
bool DropLeftOutFields(LPdfArray& ioFields, int inDepth, std::set<SPdfObjRef>& ioSeen) {
    std::vector<bool> drop(size_t(ioFields.GetCount()), false);
    for (int64_t i = 0; i < ioFields.GetCount(); ++i) {
        StPdfElement field;
        if (!ioFields.FetchElementAt(i, field, true) || field.isNull()) {
            drop[size_t(i)] = true;
            continue;
        }
        TPdfElement<LPdfArray> kids;
        if (inDepth < kMaxTreeDepth && field.isDict() && FirstVisit(field, ioSeen) &&
            field.getDict()->FetchArrayWithKey("Kids", kids) && kids->GetCount() > 0)
            drop[size_t(i)] = DropLeftOutFields(*kids, inDepth + 1, ioSeen);
    }
    RemoveFlaggedItems(ioFields, drop);
    return ioFields.GetCount() == 0;
}

// The string of an array item; empty when it is none.
std::string StringAt(const LPdfArray& inArray, int64_t inIndex) {
    StPdfElement item;
    if (!inArray.FetchElementAt(inIndex, item, true) || !item.isString())
        return std::string();
    return item.getString()->GetBytes();
}

// Drops the pairs of a name-tree node of destinations that lead to pages
// left out, and the kids left empty by that; the node's Limits then span
// what stays. True when the node holds nothing afterwards.
bool DropLeftOutNames(LPdfDict& ioNode, int inDepth, std::set<SPdfObjRef>& ioSeen) {
    std::string first, last;
    bool bounded = false;
    bool empty = true;
    TPdfElement<LPdfArray> names, kids;
    if (ioNode.FetchArrayWithKey("Names", names)) {
        std::vector<bool> drop(size_t(names->GetCount()), false);
        for (int64_t i = 0; i + 1 < names->GetCount(); i += 2) {
            StPdfElement destination;
            if (names->FetchElementAt(i + 1, destination, true) && LeadsToLeftOutPage(destination))
                drop[size_t(i)] = drop[size_t(i + 1)] = true;
        }
        RemoveFlaggedItems(*names, drop);
        if (names->GetCount() >= 2) {
            first = StringAt(*names, 0);
            last = StringAt(*names, (names->GetCount() - 2) & ~int64_t(1));
            bounded = true;
        }
        empty = names->GetCount() == 0;
    }
    if (ioNode.FetchArrayWithKey("Kids", kids)) {
        std::vector<bool> drop(size_t(kids->GetCount()), false);
        for (int64_t i = 0; i < kids->GetCount(); ++i) {
            StPdfElement kid;
            if (inDepth < kMaxTreeDepth && kids->FetchElementAt(i, kid, true) && kid.isDict() &&
                FirstVisit(kid, ioSeen))
                drop[size_t(i)] = DropLeftOutNames(*kid.getDict(), inDepth + 1, ioSeen);
        }
        RemoveFlaggedItems(*kids, drop);
        TPdfElement<LPdfDict> head, tail;
        TPdfElement<LPdfArray> headLimits, tailLimits;
        if (!bounded && kids->GetCount() > 0 && kids->FetchDictAt(0, head) &&
            kids->FetchDictAt(kids->GetCount() - 1, tail) &&
            head->FetchArrayWithKey("Limits", headLimits) &&
            tail->FetchArrayWithKey("Limits", tailLimits) && headLimits->GetCount() >= 2 &&
            tailLimits->GetCount() >= 2) {
            first = StringAt(*headLimits, 0);
            last = StringAt(*tailLimits, 1);
            bounded = true;
        }
        empty = empty && kids->GetCount() == 0;
    }
    TPdfElement<LPdfArray> limits;
    if (bounded && ioNode.FetchArrayWithKey("Limits", limits) && limits->GetCount() >= 2) {
        limits->SetStringAt(0, first, false);
        limits->SetStringAt(1, last, false);
    }
    return empty;
}

// The page's links to pages left out lose their destination (a /Dest, or
// a GoTo action's): the link stays where it is and leads nowhere, rather
// than to a null page.
void DropLeftOutLinks(LPdfPage& ioPage) {
    TPdfElement<LPdfArray> annots;
    if (!ioPage.FetchAnnots(annots))
        return;
    for (int64_t i = 0; i < annots->GetCount(); ++i) {
        StPdfElement annot;
        std::string subtype, kind;
        if (!annots->FetchElementAt(i, annot, true) || !annot.isDict() ||
            !annot.getDict()->FetchNameWithKey("Subtype", subtype) || subtype != "Link")
            continue;
        const TPdfElement<LPdfDict> link = annot.getDict();
        StPdfElement destination;
        if (link->FetchElementWithKey("Dest", destination, true) && LeadsToLeftOutPage(destination))
            link->RemoveKey("Dest");
        TPdfElement<LPdfDict> action;
        if (link->FetchDictWithKey("A", action) && action->FetchNameWithKey("S", kind) &&
            kind == "GoTo" && action->FetchElementWithKey("D", destination, true) &&
            LeadsToLeftOutPage(destination))
            link->RemoveKey("A");
    }
}

// The page's content streams without the nulls of its Contents array: the
// copy leaves null where the source referred to an object it does not have,
// and a content stream that is not there draws nothing.
void DropMissingContents(const TPdfElement<LPdfDict>& ioPage) {
    TPdfElement<LPdfArray> contents;
    if (!ioPage->FetchArrayWithKey("Contents", contents))
        return;
    std::vector<bool> drop(size_t(contents->GetCount()), false);
    for (int64_t i = 0; i < contents->GetCount(); ++i) {
        StPdfElement item;
        drop[size_t(i)] = !contents->FetchElementAt(i, item, false) || item.isNull();
    }
    RemoveFlaggedItems(*contents, drop);
}

// The catalog of a split output loses what leads only to pages left out:
// form fields whose widgets all went with their pages (the copy left null
// in their place) and named destinations of those pages, in the Dests
// dictionary and in the Dests name tree.
void DropLeftOutEntries(LPdfDict& ioCatalog) {
    std::set<SPdfObjRef> seen;
    TPdfElement<LPdfDict> form, dests, names, tree;
    TPdfElement<LPdfArray> fields;
    if (ioCatalog.FetchDictWithKey("AcroForm", form) && form->FetchArrayWithKey("Fields", fields))
        DropLeftOutFields(*fields, 0, seen);
    if (ioCatalog.FetchDictWithKey("Dests", dests)) {
        std::vector<std::string> leftOut;
        for (int64_t i = 0; i < dests->GetCount(); ++i) {
            StPdfElement destination;
            if (dests->FetchElementAt(i, destination, true) && LeadsToLeftOutPage(destination))
                leftOut.push_back(dests->KeyAt(i).str());
        }
        for (const std::string& key : leftOut)
            dests->RemoveKey(key);
    }
    if (ioCatalog.FetchDictWithKey("Names", names) && names->FetchDictWithKey("Dests", tree))
        DropLeftOutNames(*tree, 0, seen);
}

// The source's page tree seen from the copy: the extracted page stands for
// the target's page; every other page and every node of the tree stands for
// an object left out. Annotations (/P), outline and named destinations and
// the structure tree (/Pg) that point at other pages then hold null instead
// of pulling every page, with its content, into the output.
void MapPageTree(LPdfCatalog& inSource, int32_t inIndex, const SPdfObjRef& inTargetPage,
                 LPdfCloneMap& ioMap) {
    const int32_t count = inSource.GetPageCount();
    for (int32_t i = 0; i < count; ++i) {
        LPdfPage* page = inSource.GetPageAt(i);
        if (page == nullptr)
            continue;
        TPdfElement<LPdfDict> dict = page->GetPageDict();
        const SPdfObjRef ref = dict.IsEmpty() ? SPdfObjRef() : dict->GetObjectRef();
        if (ref.IsValid())
            ioMap[ref] = i == inIndex ? inTargetPage : SPdfObjRef();
        // The nodes above the page, up the Parent chain at any depth; a node
        // met before ends the walk (a loop among them too), so the whole tree
        // costs one visit per node.
        while (!dict.IsEmpty()) {
            SPdfObjRef parentRef;
            TPdfElement<LPdfDict> parent;
            if (!dict->FetchRefWithKey("Parent", parentRef) || !parentRef.IsValid() ||
                ioMap.count(parentRef) != 0 || !dict->FetchDictWithKey("Parent", parent))
                break;
            ioMap[parentRef] = SPdfObjRef();
            dict = parent;
        }
    }
}

// The annotations of the other pages stand for objects left out: form
// fields and the structure tree reach them from the catalog, and with them
// their appearances. One the extracted page shares with another stays.
void MapOtherAnnotations(LPdfCatalog& inSource, int32_t inIndex, LPdfCloneMap& ioMap) {
    std::set<SPdfObjRef> own;
    const auto forEachAnnotation = [&](int32_t inPage, const auto& inVisit) {
        LPdfPage* page = inSource.GetPageAt(inPage);
        TPdfElement<LPdfArray> annots;
        if (page == nullptr || !page->FetchAnnots(annots))
            return;
        for (int64_t i = 0; i < annots->GetCount(); ++i) {
            StPdfElement item;
            if (annots->FetchElementAt(i, item, false) && item.isRef())
                inVisit(item.getRef());
        }
    };
    forEachAnnotation(inIndex, [&](const SPdfObjRef& inRef) { own.insert(inRef); });
    const int32_t count = inSource.GetPageCount();
    for (int32_t i = 0; i < count; ++i) {
        if (i == inIndex)
            continue;
        forEachAnnotation(i, [&](const SPdfObjRef& inRef) {
            if (own.count(inRef) == 0)
                ioMap.emplace(inRef, SPdfObjRef());
        });
    }
}

// The page's inherited entry, copied directly when present.
bool CopyInherited(LPdfPage& inPage, const char* inKey, const TPdfElement<LPdfDict>& ioTarget,
                   LPdfCloneMap& ioMap) {
    StPdfElement value;
    if (!inPage.FetchInheritedElement(inKey, value) || value.isNull())
        return false;
    ioTarget->RemoveKey(inKey);
    ioTarget->SetCloneWithKey(inKey, value, ioMap);
    return true;
}

} // namespace

void MergeDict(const TPdfElement<LPdfDict>& ioTarget, const TPdfElement<LPdfDict>& inSource,
               const std::set<std::string>& inSkip, LPdfCloneMap& ioMap) {
    LPdfPDFDoc* targetDoc = dynamic_cast<LPdfPDFDoc*>(ioTarget->GetDocServices());
    for (int64_t i = 0; i < inSource->GetCount(); ++i) {
        const std::string key = inSource->KeyAt(i).str();
        if (inSkip.count(key) != 0)
            continue;
        ioTarget->RemoveKey(key);
        StPdfElement value;
        if (!inSource->FetchElementAt(i, value, true) || value.IsEmpty())
            continue;
        if (value.isBool()) {
            ioTarget->SetBoolWithKey(key, value.getBool());
        } else if (value.isInt()) {
            ioTarget->SetIntWithKey(key, value.getInt());
        } else if (value.isNumber()) {
            ioTarget->SetRealWithKey(key, value.getNumber());
        } else if (value.isName()) {
            ioTarget->SetNameWithKey(key, value.getName());
        } else if (value.isString()) {
            ioTarget->SetStringWithKey(key, value.getString()->GetBytes(), false);
        } else if (value.isArray() || value.isDict() || value.isStream()) {
            if (value.GetReference() == nullptr) {
                ioTarget->SetCloneWithKey(key, value, ioMap);
                continue;
            }
            const SPdfObjRef sourceRef = value->GetObjectRef();
            SPdfObjRef newRef;
            if (const auto found = ioMap.find(sourceRef); found != ioMap.end()) {
                newRef = found->second;
                // An object left out of the copy (another page): the entry
                // stays removed.
                if (!newRef.IsValid())
                    continue;
            } else {
                StPdfElement clone;
                if (targetDoc != nullptr)
                    targetDoc->CreateNewClone(value, clone, 0, &ioMap);
                if (!clone.IsEmpty())
                    newRef = clone->GetObjectRef();
            }
            if (!PDF_ASSERT_IN("MergeDict", newRef.IsValid(), kPdfErrAssert,
                               "!( theRef.IsValid() )"))
                continue;
            ioTarget->SetRefWithKey(key, newRef);
        }
        // Other kinds (null) are only removed.
    }
}

bool ExtractPages(LPdfPDFDoc& inSource, int32_t inIndex, LPdfPDFDoc& ioTarget) {
    LPdfCatalog* sourceCatalog = inSource.GetCatalog();
    LPdfCatalog* targetCatalog = ioTarget.GetCatalog();
    if (sourceCatalog == nullptr || targetCatalog == nullptr || inIndex < 0 ||
        inIndex >= sourceCatalog->GetPageCount())
        return false;
    LPdfPage* sourcePage = sourceCatalog->GetPageAt(inIndex);
    LPdfPage* targetPage = targetCatalog->GetPageAt(0);
    if (sourcePage == nullptr || targetPage == nullptr)
        return false;
    const TPdfElement<LPdfDict> sourceDict = sourcePage->GetPageDict();
    const TPdfElement<LPdfDict> targetDict = targetPage->GetPageDict();

    LPdfCloneMap map;
    MapPageTree(*sourceCatalog, inIndex, targetDict->GetObjectRef(), map);
    MapOtherAnnotations(*sourceCatalog, inIndex, map);

    StPdfElement sourceInfo, targetInfo;
    if (inSource.FetchCreateInfoDict(sourceInfo) && ioTarget.FetchCreateInfoDict(targetInfo))
        MergeDict(targetInfo.getDict(), sourceInfo.getDict(), {}, map);

    std::set<std::string> skip = {"Type", "Parent"};
    if (!CopyInherited(*sourcePage, "MediaBox", targetDict, map))
        targetPage->SetMediaBox(sourcePage->GetMediaBox());
    skip.insert("MediaBox");
    if (!CopyInherited(*sourcePage, "CropBox", targetDict, map))
        targetPage->SetCropBox(sourcePage->GetMediaBox());
    skip.insert("CropBox");
    targetDict->SetIntWithKey("Rotate", sourcePage->GetRotate());
    skip.insert("Rotate");

    StPdfElement sourceResources;
    if (sourcePage->FetchInheritedElement("Resources", sourceResources) &&
        sourceResources.isDict()) {
        TPdfElement<LPdfDict> targetResources;
        if (targetDict->FetchDictWithKey("Resources", targetResources))
            MergeDict(targetResources, sourceResources.getDict(), {}, map);
        else
            targetDict->SetCloneWithKey("Resources", sourceResources, map);
    }
    skip.insert("Resources");

    MergeDict(targetDict, sourceDict, skip, map);
    DropMissingContents(targetDict);
    MergeDict(targetCatalog->GetCatalogDict(), sourceCatalog->GetCatalogDict(), {"Pages"}, map);
    DropLeftOutLinks(*targetPage);
    DropLeftOutEntries(*targetCatalog->GetCatalogDict());
    // What the page uses may need the source's version (a new document
    // starts at the lowest one).
    if (inSource.GetVersion() > ioTarget.GetVersion())
        ioTarget.SetVersion(inSource.GetVersion());
    return true;
}
