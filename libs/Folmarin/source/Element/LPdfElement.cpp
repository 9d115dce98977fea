/*
 * Supplies the default behaviour of a PDF element: it links the element to a holder and a parent,
 * writes the kinds that have no value, and answers typed views with a failure message and a
 * neutral value. Container and value classes override what applies to their kind, so a default
 * view is reached when a caller asks for the wrong kind. Replacement moves parent, holder and key
 * to another element, and descriptions rely on those same parent links and keys. Resolving goes
 * through the document services and leaves both the target and the reference in the caller's
 * handle.
 */
#include "Element/LPdfElement.h"
#include "Element/PdfDescribedElements.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfString.h"
#include "Element/StPdfKeepLoaded.h"
#include "IO/LPdfOLexer.h"
#include "IO/PdfSyntaxText.h"
#include "Parsing/LPdfLexer.h"

#include <cstdint>
#include <vector>

namespace {

// The holder of a new element: the given one, else the parent's holder, else
// the parent.
LPdfObject* DefaultHolder(LPdfObject* inHolder, LPdfContainer* inParent) {
    if (inHolder != nullptr || inParent == nullptr)
        return inHolder;
    LPdfObject* parentHolder = inParent->GetHolder();
    return parentHolder != nullptr ? parentHolder : inParent;
}

// One body serves both lexer types. A kind that carries a value has to override CommitSelf,
// because here it ends in the failure branch.
template <class W> bool WriteValueless(W& outWriter, int32_t inKind) {
    switch (inKind) {
    case kPdfTypeEOF:
    case kPdfTypeError:
    case kPdfTypeNone:
        return true;
    case kPdfTypeNull:
        outWriter.PutString("null");
        return true;
    default:
        UPdfDebugging::ThrowFmtMsg("Not a non element");
        return false;
    }
}

} // namespace

LPdfElement::LPdfElement(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                         int32_t inKind)
    : LPdfObject(inDoc, DefaultHolder(inHolder, inParent), inKind), mParent(inParent) {}

LPdfElement::~LPdfElement() {
    // GetDescription sets this flag when it registers the element; forgetting it here keeps the
    // registry from naming an element that is gone.
    if ((mFlags & kPdfFlagDescribed) != 0)
        PdfForgetDescribed(this);
}

bool LPdfElement::CommitSelf(LPdfOLexer& outLexer, bool /*inInline*/, int64_t /*inStartPos*/) {
    return WriteValueless(outLexer, mKind);
}

bool LPdfElement::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return WriteValueless(outLexer, mKind);
}

void LPdfElement::ReplaceInParent(LPdfObject* inReplacement) {
    if (inReplacement == nullptr || inReplacement == this)
        return;
    // Both links are copied first, since the steps below clear them on this element while the
    // replacement still needs them.
    LPdfContainer* parent = mParent;
    LPdfObject* holder = mHolder;
    auto* replacement = dynamic_cast<LPdfElement*>(inReplacement);
    if (replacement == nullptr) {
        // A replacement that is not an element cannot sit in a container, so the parent is given
        // null for this child and only the holder passes over.
        if (parent != nullptr)
            parent->ReplaceChild(this, nullptr);
        inReplacement->SetHolder(holder);
        SetHolder(nullptr);
        mParent = nullptr;
        return;
    }
    if (parent != nullptr)
        parent->ReplaceChild(this, replacement);
    replacement->SetHolder(holder);
    replacement->SetParent(parent);
    mParent = nullptr;
    if (LPdfObject* newHolder = replacement->GetHolder(); newHolder != nullptr) {
        // Without a parent there is no container slot to update, so the holder itself is pointed
        // at the replacement.
        if (parent == nullptr)
            newHolder->SetElement(replacement);
        // This element's users leave the holder; keep the holder alive even
        // when that empties it.
        StPdfKeepLoaded keep(newHolder, true);
        SetHolder(nullptr);
    }
    // The key is read after this element has been detached, so the element must still be alive
    // here.
    replacement->SetKey(mKey);
}

LPdfElement* LPdfElement::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                   LPdfContainer* inParent, LPdfCloneMap* /*ioMap*/) const {
    // The clone map is not needed, as an element without value refers to no object. The key is not
    // copied either.
    return new LPdfElement(inDoc, inHolder, inParent, mKind);
}

ustring& LPdfElement::GetDescription(ustring& ioText) const {
    // Walk up to the root without recursion, then write root first.
    std::vector<const LPdfElement*> chain;
    for (const LPdfElement* elem = this; elem != nullptr; elem = elem->mParent)
        chain.push_back(elem);

    const LPdfElement* root = chain.back();
    // An indirect root is named by its object and generation number, which takes precedence over
    // its kind.
    if (const SPdfObjRef ref = root->GetObjectRef(); ref.IsValid()) {
        ioText.append(ustring::format("%d %d", ref.mObjNum, ref.mGenNum));
    } else if (root->mKind == kPdfTypeName) {
        PdfAppendName(ioText, root->getName());
    } else {
        // The identity is only good while the element lives: it is
        // registered so that a lookup can tell.
        auto* described = const_cast<LPdfElement*>(root);
        // The flag is what makes the destructor undo the registration, so the two must go
        // together.
        described->mFlags |= kPdfFlagDescribed;
        ioText.append(
            ustring::format("#%llu", (unsigned long long)PdfRegisterDescribed(described)));
    }

    // The root, last in the chain, is already written. With three elements the body runs for i = 1
    // and then i = 0; with a lone root it does not run.
    for (size_t i = chain.size() - 1; i-- > 0;) {
        const LPdfElement* elem = chain[i];
        const LPdfContainer* parent = elem->mParent;
        if (!ioText.empty())
            PdfAppendSpace(ioText);
        // The parent is not null here, because only the root, which the loop leaves out, has none.
        if (parent->IsArray()) {
            int64_t index = -1;
            // If the array does not find its child, the text gathered so far is returned without
            // the remaining steps.
            if (!PDF_ASSERT(parent->FetchIndexOf(elem, index),
                            "!( mParent->getArray()->FetchIndexOf( this, ix ) )"))
                return ioText;
            ioText.append(ustring::format("%lld", (long long)index));
        } else {
            const ustring& key = elem->mKey;
            PdfAppendEscapedName(ioText, key.data(), key.data() + key.size());
        }
    }
    return ioText;
}

void LPdfElement::DeleteReferencedObjects() {}

bool LPdfElement::getBool() const {
    UPdfDebugging::ThrowFmtMsg("Not a Bool");
    return false;
}

int32_t LPdfElement::getInt() const {
    UPdfDebugging::ThrowFmtMsg("Not a Int");
    return 0;
}

double LPdfElement::getReal() const {
    UPdfDebugging::ThrowFmtMsg("Not a Real");
    return 0.0;
}

double LPdfElement::getNumber() const {
    // Every 32-bit integer fits a double exactly, so 7 becomes 7.0 without loss. Other kinds go to
    // getReal, whose default reports "Not a Real".
    if (mKind == kPdfTypeInt)
        return double(getInt());
    return getReal();
}

const std::string& LPdfElement::getName() const {
    UPdfDebugging::ThrowFmtMsg("Not a Name");
    // The view returns a reference, so the neutral value must be a string that outlives the call.
    return EmptyBytes();
}

ustring LPdfElement::getNameString() const {
    UPdfDebugging::ThrowFmtMsg("Not a Name");
    return ustring();
}

TPdfElement<LPdfString> LPdfElement::getString() {
    UPdfDebugging::ThrowFmtMsg("Not a String");
    return {};
}

TPdfElement<LPdfArray> LPdfElement::getArray() {
    UPdfDebugging::ThrowFmtMsg("Not a Array");
    return {};
}

TPdfElement<LPdfDict> LPdfElement::getDict() {
    UPdfDebugging::ThrowFmtMsg("Not a Dict");
    return {};
}

TPdfElement<LPdfDict> LPdfElement::getStream() {
    UPdfDebugging::ThrowFmtMsg("Not a Stream");
    return {};
}

TPdfElement<LPdfSimpleElement> LPdfElement::getSimpleElement() {
    UPdfDebugging::ThrowFmtMsg("Not a Simple Element");
    return {};
}

void LPdfElement::Print(FILE* /*outFile*/) const {}

void LPdfElement::WriteToCache(LPdfCacheSink& /*outCache*/) const {}

void LPdfElement::SetParent(LPdfContainer* inParent) {
    mParent = inParent;
}

bool LPdfElement::ResolveReference(StPdfElement& outElement) {
    if (mKind != kPdfTypeRef) {
        outElement.SetElementPtr(this);
        // Clears a reference that the handle may still carry from earlier use, so a direct element
        // is not taken for a resolved one.
        outElement.SetReference(nullptr);
        return true;
    }
    // The fetch fills a local handle, so outElement changes only once the outcome is known. A
    // fetch that succeeds but yields nothing counts as a failure and empties outElement.
    StPdfElement target;
    if (mDoc == nullptr || !mDoc->FetchElement(GetRef(), target) || target.IsEmpty()) {
        outElement.Reset();
        return false;
    }
    // Pin this reference before the handle lets go of what it held, which
    // may be this very element.
    StPdfElement keepThis(this);
    outElement.SetElementPtr(target.GetElementPtr());
    outElement.SetReference(this);
    return true;
}

TPdfElement<LPdfContainer> LPdfElement::GetParent() const {
    return TPdfElement<LPdfContainer>(mParent);
}

bool LPdfElement::IsDict(const char* inTypeName) const {
    // The kind test comes first and makes the cast valid; a stream dictionary answers false. The
    // qualified call runs LPdfDict's own version without virtual dispatch.
    return mKind == kPdfTypeDict &&
           static_cast<const LPdfDict*>(this)->LPdfDict::IsDict(inTypeName);
}

bool LPdfElement::IsNameEqual(const char* inText) const {
    // The kind is tested before getName so that another kind answers false instead of raising "Not
    // a Name".
    return mKind == kPdfTypeName && inText != nullptr && getName() == inText;
}

const std::string& LPdfElement::EmptyBytes() {
    // Created on first use and never deleted, so references to it stay valid even while other
    // static objects are destroyed at exit.
    static const std::string* sEmpty = new std::string();
    return *sEmpty;
}

ustring PdfDescribe(const LPdfElement& inElement) {
    ustring text;
    inElement.GetDescription(text);
    return text;
}
