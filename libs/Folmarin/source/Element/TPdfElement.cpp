/*
 * Implements the counted handles through which the element tree is used. A handle holds up to two
 * pins, one on its element and one on the reference it was reached through, and the copy, move and
 * set operations keep pins and pointers in step. Typed getters deal with the empty handle here and
 * pass other calls on to the element, then carry the reference over to the handle they return.
 * ChangeType swaps the element for a new one of another kind in its parent, and Resolve follows a
 * reference that has not been followed yet.
 */
#include "Element/TPdfElement.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfStreamData.h"
#include "Element/LPdfString.h"

#include <utility>

namespace {

void Pin(LPdfElement* inElement) {
    if (inElement != nullptr)
        inElement->AddUser();
}

// Handles let go of their pointers in destructors and assignments; a count
// that goes wrong there is logged, never thrown.
void Unpin(LPdfElement* inElement) noexcept {
    if (inElement == nullptr)
        return;
    // The guard must be alive around RemoveUser: an exception leaving this noexcept function would
    // end the program.
    StPdfThrowRefused refuse;
    inElement->RemoveUser();
}

} // namespace

LPdfHandleBase::LPdfHandleBase(const LPdfHandleBase& inOther)
    : mElement(inOther.mElement), mReference(inOther.mReference) {
    // The pointers were copied without counting, so each needs a pin of its own; the destructor
    // will release both.
    Pin(mElement);
    Pin(mReference);
}

// The pins travel with the pointers, so no count changes, and the source is left empty with
// nothing to release.
LPdfHandleBase::LPdfHandleBase(LPdfHandleBase&& inOther) noexcept
    : mElement(std::exchange(inOther.mElement, nullptr)),
      mReference(std::exchange(inOther.mReference, nullptr)) {}

LPdfHandleBase& LPdfHandleBase::operator=(const LPdfHandleBase& inOther) {
    if (this != &inOther) {
        SetElementPtr(inOther.mElement);
        SetReference(inOther.mReference);
    }
    return *this;
}

LPdfHandleBase& LPdfHandleBase::operator=(LPdfHandleBase&& inOther) noexcept {
    if (this != &inOther) {
        // Both members get their new values before anything is released. Letting go of an element
        // can run other code, which then finds this handle complete and not half moved.
        LPdfElement* oldElement = std::exchange(mElement, std::exchange(inOther.mElement, nullptr));
        LPdfElement* oldReference =
            std::exchange(mReference, std::exchange(inOther.mReference, nullptr));
        Unpin(oldElement);
        Unpin(oldReference);
    }
    return *this;
}

LPdfHandleBase::~LPdfHandleBase() {
    // The member is emptied before the release, so the handle no longer points to an element that
    // may be going away.
    Unpin(std::exchange(mElement, nullptr));
    Unpin(std::exchange(mReference, nullptr));
}

// Pinning comes first because the new element may be the one already held: releasing it first
// could drop its last user before it is pinned again.
void LPdfHandleBase::SetElementPtr(LPdfElement* inElement) {
    Pin(inElement);
    Unpin(std::exchange(mElement, inElement));
}

void LPdfHandleBase::SetReference(LPdfElement* inReference) {
    Pin(inReference);
    Unpin(std::exchange(mReference, inReference));
}

void LPdfHandleBase::Reset() {
    Unpin(std::exchange(mElement, nullptr));
    Unpin(std::exchange(mReference, nullptr));
}

// When the failure is only logged, control comes back here. The getters below therefore call this
// on the left of a comma and return a neutral value, such as 0 or an empty handle, from the right.
LPdfElement* LPdfHandleBase::FailEmpty(const char* inText) {
    UPdfDebugging::ThrowFmtMsg(inText);
    return nullptr;
}

int32_t LPdfHandleBase::GetType() const {
    return mElement != nullptr ? mElement->GetKind() : kPdfTypeNone;
}

bool LPdfHandleBase::isArray() const {
    return GetType() == kPdfTypeArray;
}
bool LPdfHandleBase::isBool() const {
    return GetType() == kPdfTypeBool;
}
bool LPdfHandleBase::isDict() const {
    return GetType() == kPdfTypeDict;
}
bool LPdfHandleBase::isInt() const {
    return GetType() == kPdfTypeInt;
}
bool LPdfHandleBase::isName() const {
    return GetType() == kPdfTypeName;
}
// The pointer test is needed because an empty handle reports the kind 'none', not 'null'.
bool LPdfHandleBase::isNull() const {
    return mElement == nullptr || GetType() == kPdfTypeNull;
}
bool LPdfHandleBase::isNumber() const {
    const int32_t kind = GetType();
    return kind == kPdfTypeInt || kind == kPdfTypeReal;
}
bool LPdfHandleBase::isReal() const {
    return GetType() == kPdfTypeReal;
}
bool LPdfHandleBase::isRef() const {
    return GetType() == kPdfTypeRef;
}
bool LPdfHandleBase::isStream() const {
    return GetType() == kPdfTypeStreamDict;
}
bool LPdfHandleBase::isString() const {
    const int32_t kind = GetType();
    return kind == kPdfTypeString || kind == kPdfTypeHexString;
}

namespace {

// A converted handle keeps the source handle's reference part.
template <class T>
TPdfElement<T> WithReference(TPdfElement<T> inConverted, LPdfElement* inReference) {
    // An empty result, from a conversion that failed, gets no reference, so an empty handle does
    // not keep a reference element pinned.
    if (!inConverted.IsEmpty())
        inConverted.SetReference(inReference);
    return inConverted;
}

} // namespace

// Only the empty handle is handled here; the element's own getArray decides whether its kind fits.
// The other typed getters work the same way.
TPdfElement<LPdfArray> LPdfHandleBase::getArray() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Array"), TPdfElement<LPdfArray>();
    return WithReference(mElement->getArray(), mReference);
}

bool LPdfHandleBase::getBool() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Bool"), false;
    return mElement->getBool();
}

TPdfElement<LPdfDict> LPdfHandleBase::getDict() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Dict"), TPdfElement<LPdfDict>();
    return WithReference(mElement->getDict(), mReference);
}

int32_t LPdfHandleBase::getInt() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Int"), 0;
    return mElement->getInt();
}

const std::string& LPdfHandleBase::getName() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Name"), LPdfElement::EmptyBytes();
    return mElement->getName();
}

ustring LPdfHandleBase::getNameString() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Name"), ustring();
    return mElement->getNameString();
}

double LPdfHandleBase::getNumber() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Num"), 0.0;
    return mElement->getNumber();
}

double LPdfHandleBase::getReal() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Real"), 0.0;
    return mElement->getReal();
}

SPdfObjRef LPdfHandleBase::getRef() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Ref"), SPdfObjRef();
    return mElement->GetRef();
}

TPdfElement<LPdfSimpleElement> LPdfHandleBase::getSimpleElement() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Simple Element"), TPdfElement<LPdfSimpleElement>();
    return WithReference(mElement->getSimpleElement(), mReference);
}

TPdfElement<LPdfDict> LPdfHandleBase::getStream() const {
    if (mElement == nullptr)
        return FailEmpty("Not a Stream"), TPdfElement<LPdfDict>();
    return WithReference(mElement->getStream(), mReference);
}

TPdfElement<LPdfString> LPdfHandleBase::getString() const {
    if (mElement == nullptr)
        return FailEmpty("Not a String"), TPdfElement<LPdfString>();
    return WithReference(mElement->getString(), mReference);
}

// Builds a default element of the wanted kind and puts it where the old one was; the old value is
// not carried over. The handle ends up on the new element with no reference part. With an empty
// handle nothing is replaced in a tree: the new element is only created with the given holder and
// parent.
bool LPdfHandleBase::ChangeType(LPdfDocServices* inDoc, int32_t inKind, LPdfObject* inHolder,
                                LPdfContainer* inParent) {
    // An empty handle counts as 'none', so asking it for that kind also changes nothing.
    if (GetType() == inKind)
        return false;

    LPdfObject* holder = inHolder;
    LPdfContainer* parent = inParent;
    // An existing element's own place in the tree wins over the arguments, which matter only for
    // an empty handle.
    if (mElement != nullptr) {
        holder = mElement->GetHolder();
        parent = mElement->GetParentPtr();
    } else if (holder == nullptr && parent != nullptr) {
        // With only a parent given, the holder is the parent's holder, or the parent itself when
        // it has none.
        holder = parent->GetHolder() != nullptr ? parent->GetHolder() : parent;
    }

    LPdfElement* made = nullptr;
    switch (inKind) {
    case kPdfTypeArray:
        made = new LPdfArray(inDoc, holder, parent);
        break;
    case kPdfTypeDict:
        made = new LPdfDict(inDoc, holder, parent);
        break;
    case kPdfTypeStreamDict: {
        auto* dict = new LPdfDict(inDoc, holder, parent);
        std::shared_ptr<LPdfStreamData> data;
        if (inDoc != nullptr)
            data = inDoc->NewEmptyStream(dict);
        if (data != nullptr) {
            data->OpenData(7);
            dict->SetStream(std::move(data));
        } else {
            // No stream data without a document: the dictionary is marked as
            // a stream dictionary all the same.
            dict->SetStream(nullptr);
        }
        // The new stream has no bytes yet, so its Length entry starts at 0.
        dict->SetIntWithKey("Length", 0);
        made = dict;
        break;
    }
    case kPdfTypeString:
    case kPdfTypeHexString:
        made = LPdfString::NewEmpty(inDoc, inKind == kPdfTypeHexString, holder, parent);
        break;
    case kPdfTypeBool:
    case kPdfTypeInt:
    case kPdfTypeReal:
    case kPdfTypeName:
    case kPdfTypeCommand:
    case kPdfTypeRef:
    case kPdfTypeNull:
    case kPdfTypeNone:
    case kPdfTypeEOF:
    case kPdfTypeError:
        made = LPdfSimpleElement::NewDefault(inDoc, inKind, holder, parent);
        break;
    default:
        // When this failure is only logged, the handle is emptied, though the old element is not
        // taken out of its parent.
        UPdfDebugging::ThrowFmtMsg("Unknown object type");
        Reset();
        return false;
    }

    if (mElement != nullptr) {
        // Pin the new element first so that the replacement cannot drop it.
        StPdfElement keep(made);
        // This handle still pins the old element during the call, so it outlives its removal from
        // the parent; the next line lets it go.
        mElement->ReplaceInParent(made);
        SetElementPtr(made);
    } else {
        SetElementPtr(made);
    }
    // The old reference led to the replaced element and says nothing about the new one.
    SetReference(nullptr);
    return true;
}

// A reference part means the element was already reached through a reference, so both pointers are
// just copied. Only a bare reference element, say 5 0 R with no reference part, is looked up, and
// then the result is that of ResolveReference.
bool LPdfHandleBase::Resolve(StPdfElement& outElement) const {
    if (mReference == nullptr && mElement != nullptr && mElement->GetKind() == kPdfTypeRef)
        return mElement->ResolveReference(outElement);
    // Copy through locals: outElement may be this very handle.
    LPdfElement* element = mElement;
    LPdfElement* reference = mReference;
    StPdfElement keep(element);
    outElement.SetElementPtr(element);
    outElement.SetReference(reference);
    return true;
}
