// PdfPageTreeWalk: the walk of a page tree that makes the page list, with
// the copies, Types, removals and Counts that make the tree agree with it.
#include "Document/PdfPageTreeWalk.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfArrayRemoval.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <climits>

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

// Entries that make a dictionary without Kids a page whatever its Type says.
bool HasPageContent(const LPdfDict& inDict) {
    return inDict.HasKey("Contents") || inDict.HasKey("MediaBox") || inDict.HasKey("Resources");
}

// Every reference in the direct structure of inRoot, mapped to itself: a
// clone through this map copies the direct values and keeps each reference
// as it is, rather than copying the objects it names. Direct values nest as
// deep as the parser lets them and cannot loop.
void KeepReferences(const LPdfContainer& inRoot, LPdfCloneMap& ioMap) {
    std::vector<const LPdfContainer*> pending{&inRoot};
    while (!pending.empty()) {
        const LPdfContainer* container = pending.back();
        pending.pop_back();
        for (int64_t i = 0; i < container->GetCount(); ++i) {
            StPdfElement item;
            if (!container->FetchElementAt(i, item, false) || item.IsEmpty())
                continue;
            if (item.isRef()) {
                const SPdfObjRef ref = item.getRef();
                ioMap.emplace(ref, ref);
            } else if (const auto* inner = dynamic_cast<const LPdfContainer*>(item.get())) {
                pending.push_back(inner);
            }
        }
    }
}

// The Kids items of the tree under inRoot, each Kids array of the file
// counted once however many nodes share it or list its node: what bounds
// the copies a walk may make. Each node is entered once, with a stack of
// its own, so the count costs one look at each item.
int64_t CountFileItems(const TPdfElement<LPdfDict>& inRoot) {
    int64_t items = 0;
    std::unordered_set<const LPdfDict*> entered{inRoot.get()};
    std::unordered_set<const LPdfArray*> counted;
    std::vector<StPdfElement> held{inRoot};
    std::vector<TPdfElement<LPdfDict>> pending{inRoot};
    while (!pending.empty()) {
        const TPdfElement<LPdfDict> node = pending.back();
        pending.pop_back();
        TPdfElement<LPdfArray> kids;
        try {
            if (!node->FetchArrayWithKey("Kids", kids) || !counted.insert(kids.get()).second)
                continue;
        } catch (const LPdfException&) {
            continue;
        }
        held.push_back(kids);
        items += kids->GetCount();
        for (int64_t i = 0; i < kids->GetCount(); ++i) {
            try {
                TPdfElement<LPdfDict> kid;
                if (kids->FetchDictAt(i, kid) && kid->HasKey("Kids") &&
                    entered.insert(kid.get()).second) {
                    held.push_back(kid);
                    pending.push_back(kid);
                }
            } catch (const LPdfException&) {
                // The walk names what cannot be read.
            }
        }
    }
    return items;
}

void LogFailure(const std::string& inWhat, const LPdfException& inFailure) {
    TS_LOG_WARN("PdfPageTreeWalk") << inWhat << ": " << inFailure.what();
}

} // namespace

std::vector<TPdfElement<LPdfDict>> PdfPageTreeWalk::Walk(const TPdfElement<LPdfDict>& inRoot) {
    if (inRoot.IsEmpty())
        return {};
    std::string type;
    TPdfElement<LPdfArray> kids;
    inRoot->FetchNameWithKey("Type", type);
    if (type != "Pages" && inRoot->FetchArrayWithKey("Kids", kids)) {
        inRoot->SetNameWithKey("Type", "Pages");
        Note(NodeName(*inRoot) + ": the page tree root " +
             (type.empty() ? std::string("has no Type") : "has Type /" + type) +
             "; read as a page tree node");
    }
    const int64_t items = CountFileItems(inRoot);
    mBound =
        kCopiesFree + kCopiesPerItem * std::min<int64_t>(items, INT64_MAX / 2 / kCopiesPerItem);
    Kid root{Kid::kNode, inRoot, inRoot.get()};
    Enter(root, false, false);
    while (!mStack.empty()) {
        Frame& frame = mStack.back();
        if (frame.mKids.IsEmpty() || frame.mNext >= frame.mKids->GetCount()) {
            Leave();
            continue;
        }
        const int64_t index = frame.mNext++;
        ++mVisits;
        // Entering a node pushes a frame, which may move this one.
        const Kid kid = TakeKid(frame, index);
        if (kid.mKind == Kid::kLeftOut || kid.mKind == Kid::kCut)
            frame.mLeftOut[size_t(index)] = true;
        if (kid.mKind == Kid::kCut)
            ++frame.mCut;
        else if (kid.mKind == Kid::kNode)
            Enter(kid, frame.mInCopy || kid.mPaid, frame.mUnderCopy || kid.mNodeIsCopy);
    }
    // Each node of the file under which listings were cut is named once.
    for (const auto& [node, listings] : mCuts)
        Note(node + ": " + std::to_string(listings) +
             (listings == 1 ? " page or node listed under it again was"
                            : " pages or nodes listed under it again were") +
             " left out, beyond the copies the file holds room for");
    return std::move(mPages);
}

void PdfPageTreeWalk::Enter(const Kid& inKid, bool inInCopy, bool inUnderCopy) {
    const TPdfElement<LPdfDict>& node = inKid.mNode;
    mEntered.insert(node.get());
    mEntered.insert(inKid.mOriginal);
    mPath.insert(node.get());
    mPath.insert(inKid.mOriginal);
    mHeld.push_back(node);
    Frame frame;
    frame.mNode = node;
    frame.mOriginal = inKid.mOriginal;
    frame.mName = NodeName(*node);
    frame.mFirstPage = mPages.size();
    frame.mInCopy = inInCopy;
    frame.mUnderCopy = inUnderCopy;
    frame.mPaid = inKid.mPaid;
    frame.mMediaBoxAbove =
        (!mStack.empty() && mStack.back().mMediaBoxAbove) || node->HasKey("MediaBox");
    try {
        node->FetchArrayWithKey("Kids", frame.mKids);
    } catch (const LPdfException& e) {
        // The node keeps an empty Kids array, which a save can write.
        LogFailure(frame.mName, e);
        LPdfObject* holder = node->GetHolder() != nullptr ? node->GetHolder() : node.get();
        const TPdfElement<LPdfArray> empty(
            new LPdfArray(node->GetDocServices(), holder, node.get()));
        node->AssignElementWithKey("Kids", empty.get());
        frame.mKids.Reset();
        Note(frame.mName + ": its Kids cannot be read; emptied, no pages under it");
    }
    if (!frame.mKids.IsEmpty()) {
        mWalkedKids.insert(frame.mKids.get());
        mHeld.push_back(frame.mKids);
        frame.mLeftOut.assign(size_t(frame.mKids->GetCount()), false);
    }
    mStack.push_back(std::move(frame));
}

void PdfPageTreeWalk::Leave() {
    Frame& frame = mStack.back();
    if (!frame.mKids.IsEmpty())
        RemoveFlaggedItems(*frame.mKids, frame.mLeftOut);
    const int64_t found = int64_t(mPages.size() - frame.mFirstPage);
    const bool copy = frame.mNode.get() != frame.mOriginal;
    if (copy && found == 0 && frame.mCut > 0 && mStack.size() > 1) {
        // A copy of a node whose listings were all cut holds no page: it is
        // left out of its parent's Kids in their place (and not written).
        Frame& parent = mStack[mStack.size() - 2];
        parent.mLeftOut[size_t(parent.mNext - 1)] = true;
        ++parent.mCut;
    } else {
        if (frame.mCut > 0)
            NoteCut(frame.mOriginal, frame.mCut);
        CorrectCount(*frame.mNode, frame.mName, found);
    }
    mPath.erase(frame.mNode.get());
    mPath.erase(frame.mOriginal);
    mStack.pop_back();
}

void PdfPageTreeWalk::NoteCut(const LPdfDict* inOriginal, int64_t inListings) {
    const auto [at, added] = mCutAt.emplace(inOriginal, mCuts.size());
    if (added)
        mCuts.push_back({NodeName(*inOriginal), 0});
    mCuts[at->second].second += inListings;
}

bool PdfPageTreeWalk::TakeCopyOf(const LPdfDict* inOriginal) {
    int32_t& copies = mCopiesOf[inOriginal];
    if (copies >= kCopiesPerObject)
        return false;
    ++copies;
    return true;
}

const LPdfDict* PdfPageTreeWalk::OriginalOf(const LPdfDict* inDict) const {
    const auto found = mOriginalOf.find(inDict);
    return found == mOriginalOf.end() ? inDict : found->second;
}

bool PdfPageTreeWalk::Spend(int64_t inCopies) {
    if (mBoundMet || inCopies > mBound - mCopies) {
        mBoundMet = true;
        return false;
    }
    mCopies += inCopies;
    return true;
}

PdfPageTreeWalk::Kid PdfPageTreeWalk::TakeKid(Frame& ioFrame, int64_t inIndex) {
    LPdfArray& kids = *ioFrame.mKids;
    SPdfObjRef ref;
    if (!kids.FetchRefAt(inIndex, ref))
        ref = SPdfObjRef();
    const std::string item = "Kids item " + std::to_string(inIndex);
    // A kid by reference is named by its object, a direct one by its place
    // in the node.
    const std::string kid =
        ref.IsValid() ? ObjectName(ref) + ": page tree kid" : ioFrame.mName + ": " + item;
    const std::string where = ref.IsValid() ? " (" + item + " of " + ioFrame.mName + ")" : "";
    // Within a copy of a node the same item of the file was named when
    // the node was first walked.
    const auto leaveOut = [&](const std::string& inWhy) {
        if (!ioFrame.mInCopy)
            Note(kid + " " + inWhy + "; left out" + where);
        return Kid{Kid::kLeftOut, {}};
    };
    try {
        const StPdfElement element = FetchKid(ioFrame, inIndex, ref, kid, where);
        if (element.IsEmpty())
            return leaveOut(ref.IsValid() ? "is missing" : "is null");
        if (element.isNull())
            return leaveOut("is null");
        if (!element.isDict())
            return leaveOut("is not a dictionary");
        const TPdfElement<LPdfDict> dict = element.getDict();
        if (mPath.count(dict.get()) != 0 || mPath.count(OriginalOf(dict.get())) != 0)
            return leaveOut("leads back to a page tree node it lies under");
        TPdfElement<LPdfArray> grandKids;
        if (dict->FetchArrayWithKey("Kids", grandKids))
            return TakeNode(ioFrame, inIndex, dict, grandKids, kid, where);
        std::string type;
        dict->FetchNameWithKey("Type", type);
        if (!HasPageContent(*dict) && !type.empty() && type != "Page")
            return leaveOut(type == "Pages" ? "is a page tree node without Kids"
                                            : "is not a page (its Type is /" + type + ")");
        return TakePage(ioFrame, inIndex, dict, type, kid, where);
    } catch (const LPdfException& e) {
        LogFailure(kid, e);
        // An object the file holds but the parser cannot read is a page to
        // every reader that mends its syntax: it keeps its place as an
        // empty page (the object itself is written as the save writes what
        // it cannot read). A direct item that cannot be read names nothing.
        if (ref.IsValid()) {
            const TPdfElement<LPdfDict> page = EmptyPageForItem(ioFrame, inIndex);
            if (!page.IsEmpty()) {
                Note(kid + " cannot be read; an empty page takes its place, " +
                     ObjectName(page->GetObjectRef()) + where);
                mListed.insert(page.get());
                mPages.push_back(page);
                return Kid{Kid::kPage, {}};
            }
        }
        return leaveOut("cannot be read");
    }
}

StPdfElement PdfPageTreeWalk::FetchKid(Frame& ioFrame, int64_t inIndex, SPdfObjRef& ioRef,
                                       const std::string& inKid, const std::string& inWhere) {
    LPdfArray& kids = *ioFrame.mKids;
    StPdfElement element;
    if (kids.FetchElementAt(inIndex, element, true) && !element.IsEmpty())
        return element;
    element.Reset();
    // The object the file holds under that number with another generation:
    // a reader that looks objects up by number draws it there.
    LPdfXRefTable* table = mDoc != nullptr ? mDoc->GetXRefTable() : nullptr;
    LPdfXRef* slot = nullptr;
    if (!ioRef.IsValid() || table == nullptr || !table->FetchXElementAt(ioRef.mObjNum, slot) ||
        slot == nullptr || !slot->IsInUse() || slot->GetGeneration() == ioRef.mGenNum)
        return element;
    const SPdfObjRef held(ioRef.mObjNum, slot->GetGeneration());
    if (!mDoc->FetchElement(held, element) || element.IsEmpty() || element.isNull()) {
        element.Reset();
        return element;
    }
    kids.SetRefAt(inIndex, held);
    Note(inKid + " names a generation the file does not hold the object under; read as " +
         ObjectName(held) + inWhere);
    ioRef = held;
    return element;
}

PdfPageTreeWalk::Kid PdfPageTreeWalk::TakeNode(Frame& ioFrame, int64_t inIndex,
                                               TPdfElement<LPdfDict> inDict,
                                               const TPdfElement<LPdfArray>& inKids,
                                               const std::string& inKid,
                                               const std::string& inWhere) {
    Kid result{Kid::kNode, {}, OriginalOf(inDict.get())};
    if (mEntered.count(inDict.get()) != 0) {
        // Under a second parent (a loop was caught before): its pages are
        // listed again, under a copy of the node with Kids of its own; the
        // copy and a copy of each of its items are paid for now. A copy
        // inside a copy is one of those its node may have.
        if ((ioFrame.mUnderCopy && !TakeCopyOf(result.mOriginal)) || !Spend(1 + inKids->GetCount()))
            return Kid{Kid::kCut, {}};
        const TPdfElement<LPdfDict> copy = CopyForItem(ioFrame, inIndex, inDict);
        if (copy.IsEmpty())
            return Kid{Kid::kCut, {}};
        GiveOwnKids(copy, inKids);
        if (!ioFrame.mInCopy)
            Note(inKid + " is a page tree node listed a second time; written as its own copy, " +
                 ObjectName(copy->GetObjectRef()) + inWhere);
        inDict = copy;
        result.mNodeIsCopy = true;
        result.mPaid = true;
    } else if (mWalkedKids.count(inKids.get()) != 0) {
        // Two nodes over one Kids array would list its pages under both, and
        // what the walk changes in the array for one would change it for
        // the other. Every item of the array was listed before: a copy of
        // each is paid for now.
        if (!Spend(inKids->GetCount()))
            return Kid{Kid::kCut, {}};
        GiveOwnKids(inDict, inKids);
        if (!ioFrame.mInCopy)
            Note(inKid +
                 " shares its Kids array with another page tree node; given a copy of "
                 "its own" +
                 inWhere);
        result.mPaid = true;
    }
    std::string type;
    inDict->FetchNameWithKey("Type", type);
    if (type != "Pages") {
        inDict->SetNameWithKey("Type", "Pages");
        if (!ioFrame.mInCopy)
            Note(inKid + (type.empty() ? std::string(" has no Type") : " has Type /" + type) +
                 " and Kids; read as a page tree node" + inWhere);
    }
    result.mNode = inDict;
    return result;
}

PdfPageTreeWalk::Kid PdfPageTreeWalk::TakePage(Frame& ioFrame, int64_t inIndex,
                                               TPdfElement<LPdfDict> inDict,
                                               const std::string& inType, const std::string& inKid,
                                               const std::string& inWhere) {
    if (mListed.count(inDict.get()) != 0) {
        if (!ioFrame.mPaid && !Spend(1))
            return Kid{Kid::kCut, {}};
        const TPdfElement<LPdfDict> copy = CopyForItem(ioFrame, inIndex, inDict);
        if (copy.IsEmpty())
            return Kid{Kid::kCut, {}};
        if (!ioFrame.mInCopy)
            Note(inKid + " is a page listed a second time; written as its own copy, " +
                 ObjectName(copy->GetObjectRef()) + inWhere);
        inDict = copy;
    } else if (inType != "Page") {
        // Readers take such a dictionary for a page; it is checked as one
        // and written as one. A copy took the Type from its first listing.
        inDict->SetNameWithKey("Type", "Page");
        Note(inKid +
             (inType.empty() ? std::string(" has no Type")
                             : " has Type /" + inType + " but no Kids") +
             "; read as a page" + inWhere);
    }
    mListed.insert(inDict.get());
    mPages.push_back(inDict);
    return Kid{Kid::kPage, {}};
}

TPdfElement<LPdfDict> PdfPageTreeWalk::EmptyPageForItem(Frame& ioFrame, int64_t inIndex) {
    TPdfElement<LPdfDict> page;
    SPdfObjRef ref;
    if (mDoc == nullptr || !UPdfObjectUtils::CreateNewDict(mDoc, page, &ref))
        return {};
    page->SetNameWithKey("Type", "Page");
    // A page must have a MediaBox: without one to inherit it gets the size
    // readers take for a page that gives none, US Letter.
    if (!ioFrame.mMediaBoxAbove) {
        const TPdfElement<LPdfArray> box(
            new LPdfArray(page->GetDocServices(), page.get(), page.get()));
        box->SetIntArray({0, 0, 612, 792});
        page->AssignElementWithKey("MediaBox", box.get());
    }
    PlaceInItem(ioFrame, inIndex, page, ref);
    return page;
}

void PdfPageTreeWalk::PlaceInItem(Frame& ioFrame, int64_t inIndex,
                                  const TPdfElement<LPdfDict>& ioObject, const SPdfObjRef& inRef) {
    const SPdfObjRef parent = ioFrame.mNode->GetObjectRef();
    if (ioFrame.mNode->IsIndirect() && parent.IsValid())
        ioObject->SetRefWithKey("Parent", parent);
    ioFrame.mKids->SetRefAt(inIndex, inRef);
    mHeld.push_back(ioObject);
}

TPdfElement<LPdfDict> PdfPageTreeWalk::CopyForItem(Frame& ioFrame, int64_t inIndex,
                                                   const TPdfElement<LPdfDict>& inDict) {
    if (mDoc == nullptr)
        return {};
    TPdfElement<LPdfDict> copy;
    SPdfObjRef ref;
    if (!UPdfObjectUtils::CreateNewDict(mDoc, copy, &ref))
        return {};
    LPdfCloneMap references;
    KeepReferences(*inDict, references);
    copy->CloneEntries(*inDict, &references);
    mOriginalOf.emplace(copy.get(), OriginalOf(inDict.get()));
    PlaceInItem(ioFrame, inIndex, copy, ref);
    return copy;
}

void PdfPageTreeWalk::GiveOwnKids(const TPdfElement<LPdfDict>& ioNode,
                                  const TPdfElement<LPdfArray>& inKids) {
    LPdfCloneMap references;
    KeepReferences(*inKids, references);
    LPdfObject* holder = ioNode->GetHolder() != nullptr ? ioNode->GetHolder() : ioNode.get();
    const TPdfElement<LPdfArray> own(
        LPdfArray::NewCopy(ioNode->GetDocServices(), *inKids, holder, ioNode.get(), &references));
    ioNode->AssignElementWithKey("Kids", own.get());
}

void PdfPageTreeWalk::CorrectCount(LPdfDict& ioNode, const std::string& inNode, int64_t inFound) {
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

void PdfPageTreeWalk::Note(std::string inText) {
    mMended = true;
    if (mDoc != nullptr)
        mDoc->NoteRepair(std::move(inText));
    else
        TS_LOG_WARN("PdfPageTreeWalk") << inText;
}
