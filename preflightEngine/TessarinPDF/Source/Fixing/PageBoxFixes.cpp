#include "Fixing/PageBoxFixes.h"

#include "Analyse/PageBoxRecord.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"

#include <cmath>
#include <stdexcept>

namespace {

// Whether a direct value holds a reference anywhere inside; values nested
// deeper than the bound count as holding one (they are shared, not copied).
bool HoldsReference(const StPdfElement& inValue, int inDepth) {
    if (inValue.isRef())
        return true;
    if (!inValue.isArray() && !inValue.isDict())
        return false;
    if (inDepth >= kPdfMaxNesting)
        return true;
    const TPdfElement<LPdfContainer> container =
        inValue.isArray() ? TPdfElement<LPdfContainer>(inValue.getArray())
                          : TPdfElement<LPdfContainer>(inValue.getDict());
    for (int64_t i = 0; i < container->GetCount(); ++i) {
        StPdfElement item;
        if (container->FetchElementAt(i, item, false) && HoldsReference(item, inDepth + 1))
            return true;
    }
    return false;
}

// Puts the first page's entry under the key on the second: a reference as
// it is, a direct value without references as a copy, any other direct
// value made an object of its own on the first page and shared.
void ShareEntry(LPdfPDFDoc& ioDocument, const TPdfElement<LPdfDict>& ioFirst,
                const TPdfElement<LPdfDict>& ioSecond, const std::string& inKey,
                LPdfCloneMap& ioMap) {
    StPdfElement value;
    if (!ioFirst->FetchElementWithKey(inKey, value, false) || value.IsEmpty())
        return;
    if (value.isRef()) {
        ioSecond->SetRefWithKey(inKey, value.getRef());
        return;
    }
    if (!HoldsReference(value, 0)) {
        ioSecond->SetCloneWithKey(inKey, value, ioMap);
        return;
    }
    bool changed = false;
    ioDocument.MakeIndirect(value, changed);
    if (changed && value.isRef())
        ioSecond->SetRefWithKey(inKey, value.getRef());
}

// The box moved right by inShift and narrowed by inCut.
Rect2D Narrowed(Rect2D inBox, double inCut, double inShift) {
    inBox.normalise();
    inBox.x += inShift;
    inBox.width -= inCut;
    return inBox;
}

// Each box the page has, and the MediaBox, loses inCut from its width and
// moves right by inShift.
void NarrowBoxes(LPdfPage& ioPage, double inCut, double inShift) {
    if (ioPage.HasAttribute(LPdfPage::kPageAttr_CropBox))
        ioPage.SetCropBox(Narrowed(ioPage.GetCropBox(), inCut, inShift));
    if (ioPage.HasAttribute(LPdfPage::kPageAttr_ArtBox))
        ioPage.SetArtBox(Narrowed(ioPage.GetArtBox(), inCut, inShift));
    if (ioPage.HasAttribute(LPdfPage::kPageAttr_TrimBox))
        ioPage.SetTrimBox(Narrowed(ioPage.GetTrimBox(), inCut, inShift));
    if (ioPage.HasAttribute(LPdfPage::kPageAttr_BleedBox))
        ioPage.SetBleedBox(Narrowed(ioPage.GetBleedBox(), inCut, inShift));
    ioPage.SetMediaBox(Narrowed(ioPage.GetMediaBox(), inCut, inShift));
}

// Half the width of the page's TrimBox, or of its MediaBox without one.
double HalfWidth(const LPdfPage& inPage) {
    const Rect2D basis = inPage.HasAttribute(LPdfPage::kPageAttr_TrimBox) ? inPage.GetTrimBox()
                                                                          : inPage.GetMediaBox();
    return std::fabs(basis.width) / 2.0;
}

} // namespace

bool WritePageBoxes(LPdfPage& ioPage, const PageBoxRecord& inBefore, const Rect2D& inArt,
                    const Rect2D& inTrim, const Rect2D& inBleed, const Rect2D& inMedia,
                    const Rect2D& inCrop) {
    if (inArt.is_unset())
        ioPage.RemoveArtBox();
    else
        ioPage.SetArtBox(inArt);
    if (inTrim.is_unset())
        ioPage.RemoveTrimBox();
    else
        ioPage.SetTrimBox(inTrim);
    if (inBleed.is_unset())
        ioPage.RemoveBleedBox();
    else
        ioPage.SetBleedBox(inBleed);
    if (!inMedia.is_unset())
        ioPage.SetMediaBox(inMedia);
    if (inCrop.is_unset())
        ioPage.RemoveCropBox();
    else
        ioPage.SetCropBox(inCrop);
    return !(inArt == inBefore.ArtBox && inTrim == inBefore.TrimBox &&
             inBleed == inBefore.BleedBox && (inMedia.is_unset() || inMedia == inBefore.MediaBox) &&
             inCrop == inBefore.CropBox);
}

bool SplitSpread(LPdfPDFDoc& ioDocument) {
    LPdfCatalog* catalog = ioDocument.GetCatalog();
    if (catalog == nullptr || catalog->GetPageCount() != 1)
        return false;
    LPdfPage* first = catalog->GetPageAt(0);
    const TPdfElement<LPdfDict> root = catalog->GetPagesDict();
    if (first == nullptr || root.IsEmpty())
        return false;
    const TPdfElement<LPdfDict> firstDict = first->GetPageDict();
    const SPdfObjRef firstRef = firstDict->GetObjectRef();
    const SPdfObjRef rootRef = root->GetObjectRef();
    if (!firstRef.IsValid() || !rootRef.IsValid())
        throw std::runtime_error("the page or the root of the page tree is no object of its own");

    TPdfElement<LPdfDict> second;
    SPdfObjRef secondRef;
    if (!UPdfObjectUtils::CreateNewDict(&ioDocument, second, &secondRef) || second.IsEmpty() ||
        !secondRef.IsValid())
        throw std::runtime_error("no object could be made for the second page");

    // What the copies reach of the page and the page tree stays itself: the
    // page tree is never copied.
    LPdfCloneMap map;
    map[firstRef] = firstRef;
    TPdfElement<LPdfDict> node = firstDict;
    // Up the Parent chain at any depth; a node met before (a loop) ends it.
    for (;;) {
        SPdfObjRef parentRef;
        TPdfElement<LPdfDict> parent;
        if (!node->FetchRefWithKey("Parent", parentRef) || !parentRef.IsValid() ||
            map.count(parentRef) != 0 || !node->FetchDictWithKey("Parent", parent))
            break;
        map[parentRef] = parentRef;
        node = parent;
    }
    map[rootRef] = rootRef;

    for (int64_t i = 0; i < firstDict->GetCount(); ++i) {
        const std::string key = firstDict->KeyAt(i).str();
        if (key != "Parent" && key != "Annots")
            ShareEntry(ioDocument, firstDict, second, key, map);
    }
    second->SetRefWithKey("Parent", rootRef);
    // What the first page inherits from nodes the second is not under.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        StPdfElement value, holder;
        if (second->HasKey(key) || !first->FetchInheritedElement(key, value, &holder) ||
            !holder.isDict())
            continue;
        ShareEntry(ioDocument, holder.getDict(), second, key, map);
    }

    // The annotations: copies that name the second page; an annotation
    // another one reaches (a popup) is copied once and linked as before.
    TPdfElement<LPdfArray> annots;
    if (firstDict->FetchArrayWithKey("Annots", annots)) {
        TPdfElement<LPdfArray> copies;
        SPdfObjRef copiesRef;
        if (!UPdfObjectUtils::CreateNewArray(&ioDocument, copies, &copiesRef) || copies.IsEmpty())
            throw std::runtime_error(
                "no object could be made for the annotations of the second page");
        for (int64_t i = 0; i < annots->GetCount(); ++i) {
            SPdfObjRef annotRef;
            StPdfElement annot;
            annots->FetchRefAt(i, annotRef);
            if (!annots->FetchElementAt(i, annot, true) || !annot.isDict())
                continue;
            SPdfObjRef copyRef;
            if (const auto found = map.find(annotRef); annotRef.IsValid() && found != map.end()) {
                copyRef = found->second;
            } else {
                StPdfElement copy;
                ioDocument.CreateNewClone(annot, copy, 0, &map);
                if (copy.IsEmpty())
                    continue;
                copyRef = copy->GetObjectRef();
            }
            StPdfElement copy;
            if (!ioDocument.FetchElement(copyRef, copy) || !copy.isDict())
                continue;
            copy.getDict()->SetRefWithKey("P", secondRef);
            copies->SetRefAt(copies->GetCount(), copyRef);
        }
        second->SetRefWithKey("Annots", copiesRef);
    }

    StPdfElement secondElement(second);
    LPdfPage* page = catalog->AppendPage(secondElement);
    if (page == nullptr)
        throw std::runtime_error("the second page could not be added to the page tree");

    // Both halves from the page as it was.
    const double firstHalf = HalfWidth(*first);
    const double secondHalf = HalfWidth(*page);
    NarrowBoxes(*first, firstHalf, 0.0);
    NarrowBoxes(*page, secondHalf, secondHalf);
    return true;
}
