// Element handles. Code never keeps a raw element pointer across calls: it
// keeps a handle, which pins its element (LPdfObject::AddUser) and remembers
// the reference element through which the element was reached (also pinned),
// so a dictionary reached through 5 0 R stays tied to that reference.
//
// TPdfElement<T> is typed by the element class it points to; StPdfElement is
// the untyped form. All handles share one representation, so typed views of
// one element are cheap. Typed conversions (getDict, getArray...) check the
// kind and fail with the library's message failure when it does not match.
#pragma once

#include "Element/PdfElementTypes.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <string>
#include <type_traits>

class LPdfElement;
class LPdfSimpleElement;
class LPdfString;
class LPdfContainer;
class LPdfArray;
class LPdfDict;
class LPdfObject;
class LPdfDocServices;
class StPdfElement;
template <class T> class TPdfElement;

// The untyped part of every handle.
class LPdfHandleBase {
  public:
    LPdfHandleBase() noexcept = default;
    LPdfHandleBase(const LPdfHandleBase& inOther);
    LPdfHandleBase(LPdfHandleBase&& inOther) noexcept;
    LPdfHandleBase& operator=(const LPdfHandleBase& inOther);
    LPdfHandleBase& operator=(LPdfHandleBase&& inOther) noexcept;
    // Releases the element, then the reference.
    ~LPdfHandleBase();

    // The element and the reference element it was reached through.
    LPdfElement* GetElementPtr() const noexcept { return mElement; }
    LPdfElement* GetReference() const noexcept { return mReference; }
    // Replace one pointer, pinning the new one before releasing the old one.
    void SetElementPtr(LPdfElement* inElement);
    void SetReference(LPdfElement* inReference);
    // Empties the handle.
    void Reset();

    bool IsEmpty() const noexcept { return mElement == nullptr; }
    explicit operator bool() const noexcept { return mElement != nullptr; }

    // Kind of the element; 'none' for an empty handle.
    int32_t GetType() const;

    // Kind tests; never fail.
    bool isArray() const;
    bool isBool() const;
    bool isDict() const; // 'dict' only, a stream dictionary is not
    bool isInt() const;
    bool isName() const;
    bool isNull() const; // empty handle or 'null'
    bool isNumber() const;
    bool isReal() const;
    bool isRef() const;
    bool isStream() const;
    bool isString() const;

    // Typed conversions. Handles keep this handle's reference part.
    TPdfElement<LPdfArray> getArray() const;
    bool getBool() const;
    TPdfElement<LPdfDict> getDict() const;
    int32_t getInt() const;
    const std::string& getName() const;
    ustring getNameString() const;
    double getNumber() const;
    double getReal() const;
    SPdfObjRef getRef() const;
    TPdfElement<LPdfSimpleElement> getSimpleElement() const;
    TPdfElement<LPdfDict> getStream() const;
    TPdfElement<LPdfString> getString() const;

    // Makes the element an element of inKind in place (see the .cpp). False
    // when it already has that kind or the kind is unknown.
    bool ChangeType(LPdfDocServices* inDoc, int32_t inKind, LPdfObject* inHolder = nullptr,
                    LPdfContainer* inParent = nullptr);

    // Resolves a reference element that was not resolved yet; otherwise
    // copies both pointers. False when the document cannot fetch the object.
    bool Resolve(StPdfElement& outElement) const;

  protected:
    // The message failure of an empty handle; answers null.
    static LPdfElement* FailEmpty(const char* inText);

    LPdfElement* mElement = nullptr;
    LPdfElement* mReference = nullptr;
};

template <class T> class TPdfElement : public LPdfHandleBase {
  public:
    TPdfElement() noexcept = default;
    TPdfElement(T* inElement) { SetElementPtr(inElement); } // NOLINT: implicit
    TPdfElement(std::nullptr_t) noexcept {}                 // NOLINT: implicit
    TPdfElement(const TPdfElement&) = default;
    TPdfElement(TPdfElement&&) noexcept = default;
    TPdfElement& operator=(const TPdfElement&) = default;
    TPdfElement& operator=(TPdfElement&&) noexcept = default;

    // From a handle of a derived class (a dictionary handle is an element
    // handle, not the other way round).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TPdfElement(const TPdfElement<U>& inOther) : LPdfHandleBase(inOther) {} // NOLINT

    T* get() const noexcept { return static_cast<T*>(mElement); }
    T* operator->() const {
        if (mElement == nullptr)
            FailEmpty("TPdfElement<T>::operator -> - mElement == nullptr");
        return get();
    }
    T& operator*() const {
        if (mElement == nullptr)
            FailEmpty("TPdfElement<T>::operator * - mElement == nullptr");
        return *get();
    }

    void SetElement(T* inElement) { SetElementPtr(inElement); }

    // A handle of another class over the same pointers, without a kind check:
    // for callers that have tested the kind already.
    template <class U> TPdfElement<U> StaticCast() const {
        TPdfElement<U> result;
        result.SetElementPtr(mElement);
        result.SetReference(mReference);
        return result;
    }
};

// The untyped handle.
class StPdfElement : public TPdfElement<LPdfElement> {
  public:
    using TPdfElement<LPdfElement>::TPdfElement;
    StPdfElement() noexcept = default;
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, LPdfElement*>>>
    StPdfElement(const TPdfElement<U>& inOther) : TPdfElement<LPdfElement>(inOther) {} // NOLINT

    LPdfElement* operator->() const {
        if (mElement == nullptr)
            FailEmpty("StPdfElement::operator -> - mElement == nullptr");
        return get();
    }
};
