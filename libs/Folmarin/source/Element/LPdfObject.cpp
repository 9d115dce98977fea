/*
 * Keeps the use counts, flags and holder links that decide when an object of the element tree is
 * deleted, and counts the live nesting guards of each thread against a limit. Pins and the
 * modified flag travel from an object up its holder chain, and it is the last object of that chain
 * that gets released. Moving an object to another holder therefore moves its users as well, and
 * the new chain gains them before the old one loses them.
 */
#include "Element/LPdfObject.h"

#include "Base/UPdfDebugging.h"

#include <algorithm>

namespace {
thread_local int32_t tNestingDepth = 0;
}

StPdfNestingGuard::StPdfNestingGuard() : mTooDeep(++tNestingDepth > kPdfMaxNesting) {
    if (mTooDeep) {
        // Leave the count balanced when the failure is thrown from here.
        --tNestingDepth;
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrAssert,
                                           "Nesting of arrays and dictionaries is too deep");
        // Reached only if the call above returns. The guard then exists, and its destructor will
        // take this one off again.
        ++tNestingDepth;
    }
}

StPdfNestingGuard::~StPdfNestingGuard() {
    --tNestingDepth;
}

LPdfObject::LPdfObject(LPdfDocServices* inDoc, LPdfObject* inHolder, int32_t inKind)
    : mHolder(inHolder), mDoc(inDoc), mKind(inKind) {}

LPdfObject::~LPdfObject() = default;

bool LPdfObject::Commit(LPdfOLexer& outLexer, bool inInline) {
    if (!LPdfPersistent::Commit(outLexer, inInline))
        return false;
    SetModified(false);
    return true;
}

bool LPdfObject::Commit(LPdfLexer& outLexer, bool inInline) {
    if (!LPdfPersistent::Commit(outLexer, inInline))
        return false;
    SetModified(false);
    return true;
}

// A count of -1 marks an object that was never pinned, so the first pin gives 1, not 0. Two pins
// and two removals run -1, 1, 2, 1, 0.
void LPdfObject::AddUser() {
    for (LPdfObject* obj = this; obj != nullptr; obj = obj->mHolder)
        obj->mUseCount = obj->mUseCount < 0 ? 1 : obj->mUseCount + 1;
}

int32_t LPdfObject::RemoveUser() {
    LPdfObject* obj = this;
    for (;;) {
        if (--obj->mUseCount < 0)
            UPdfDebugging::ThrowFmtMsg("LPdfObject::RemoveUser() - Reference Count < 0");
        LPdfObject* next = obj->mHolder;
        if (next == nullptr)
            break;
        obj = next;
    }
    // obj is the last object of the chain.
    if (obj->mUseCount > 0)
        return obj->mUseCount;
    // Comes after the walk, when no further holder has to be read. It may delete obj, which can be
    // this object, so no member is touched afterwards.
    obj->Release();
    return 0;
}

void LPdfObject::GainUsers(int32_t inCount) {
    for (int32_t i = 0; i < inCount; ++i)
        AddUser();
}

void LPdfObject::LoseUsers(int32_t inCount) {
    for (int32_t i = 0; i < inCount; ++i) {
        // A loss that empties the chain releases its last object, which may
        // be this one; stop touching it then.
        LPdfObject* last = this;
        while (last->mHolder != nullptr)
            last = last->mHolder;
        // Read before the removal, because the release can delete the object that last points to.
        const bool lastMayGo = last->mUseCount <= 1;
        RemoveUser();
        if (lastMayGo)
            break;
    }
}

void LPdfObject::SetHolder(LPdfObject* inHolder) {
    LPdfObject* oldHolder = mHolder;
    if (inHolder == oldHolder)
        return;
    // mHolder is still the old holder here, so this marks the old chain; the new holder is marked
    // separately below.
    if (!IsModified())
        SetModified(true);
    const int32_t users = std::max(mUseCount, 0);
    const bool oldHeld = oldHolder != nullptr && oldHolder->Holds(this);
    if (inHolder != nullptr) {
        // The gain comes first, so that a last object shared by both chains cannot fall to zero
        // and be released in between.
        inHolder->GainUsers(users);
        if (oldHeld)
            inHolder->SetElement(this);
        if (!inHolder->IsModified())
            inHolder->SetModified(true);
    }
    if (oldHolder != nullptr) {
        // The old holder lets go before it loses the users, since the last
        // loss may release it.
        if (oldHeld && oldHolder->Holds(this))
            oldHolder->SetElement(nullptr);
        oldHolder->LoseUsers(users);
    }
    mHolder = inHolder;
}

SPdfObjRef LPdfObject::GetRef() const {
    return GetObjectRef();
}

void LPdfObject::SetElement(LPdfObject* /*inObject*/) {}

void LPdfObject::ReplaceInParent(LPdfObject* inReplacement) {
    // An object that is not an element has no parent: the replacement takes
    // its holder, and its holder's hold on it.
    LPdfObject* holder = mHolder;
    if (inReplacement == nullptr || inReplacement == this)
        return;
    if (holder != nullptr && holder->Holds(this))
        holder->SetElement(inReplacement);
    inReplacement->SetHolder(holder);
    SetHolder(nullptr);
}

void LPdfObject::Release() {
    if (mHolder == nullptr && !IsKeptLoaded())
        delete this;
}

bool LPdfObject::Holds(const LPdfObject* /*inObject*/) const {
    return false;
}

void LPdfObject::SetModified(bool inModified) {
    if (!inModified) {
        mFlags &= ~kPdfFlagModified;
        return;
    }
    if (IsModified())
        return;
    mFlags |= kPdfFlagModified;
    if (mHolder != nullptr && !mHolder->IsModified())
        mHolder->SetModified(true);
}

void LPdfObject::SetKeepLoaded(LPdfObject* inObject, bool inClear) {
    if (inObject == nullptr)
        return;
    if (inClear) {
        inObject->mFlags &= ~kPdfFlagKeepLoaded;
        return;
    }
    for (LPdfObject* obj = inObject; obj != nullptr; obj = obj->mHolder) {
        const bool hadIt = obj->IsKeptLoaded();
        obj->mFlags |= kPdfFlagKeepLoaded;
        if (hadIt || (obj->mHolder != nullptr && obj->mHolder->IsKeptLoaded()))
            break;
    }
}

// Nested elements have the same holder as the top element of their tree, so a non-null holder is
// not enough: the holder must hold this very object.
bool LPdfObject::IsIndirect() const {
    return mHolder != nullptr && mHolder->Holds(this);
}

SPdfObjRef LPdfObject::GetObjectRef() const {
    return IsIndirect() ? mHolder->GetRef() : SPdfObjRef();
}

void LPdfObject::SetDeleted(bool inDeleted) {
    if (inDeleted)
        mFlags |= kPdfFlagDeleted;
    else
        mFlags &= ~kPdfFlagDeleted;
}
