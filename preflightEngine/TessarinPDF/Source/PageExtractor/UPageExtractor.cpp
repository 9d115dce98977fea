#include "PageExtractor/UPageExtractor.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"

namespace {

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
        // The nodes above the page, up the Parent chain; a node met before
        // ends the walk, so the whole tree costs one visit per node.
        for (int step = 0; step < LPdfPage::kMaxParentSteps && !dict.IsEmpty(); ++step) {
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
    MergeDict(targetCatalog->GetCatalogDict(), sourceCatalog->GetCatalogDict(), {"Pages"}, map);
    // What the page uses may need the source's version (a new document
    // starts at the lowest one).
    if (inSource.GetVersion() > ioTarget.GetVersion())
        ioTarget.SetVersion(inSource.GetVersion());
    return true;
}
