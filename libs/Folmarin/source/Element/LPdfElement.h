// LPdfElement: a PDF value of the element tree. Adds to LPdfObject the parent
// container and the key under which a dictionary holds the element, the typed
// views, the textual description and the clone operation.
#pragma once

#include "Element/LPdfObject.h"
#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <cstdio>
#include <string>

class LPdfCacheSink;

class LPdfElement : public LPdfObject {
  public:
    LPdfElement(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                int32_t inKind);
    ~LPdfElement() override;

    // Writes nothing for 'eof ', 'erro' and 'none', "null" for 'null', and
    // fails with "Not a non element" for any other kind.
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;

    void ReplaceInParent(LPdfObject* inReplacement) override;

    // A copy for inDoc with the given holder and parent; references stay
    // references. The base makes an element of the same kind without value.
    virtual LPdfElement* NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                  LPdfContainer* inParent, LPdfCloneMap* ioMap) const;
    // Appends the readable location of the element to ioText and answers it:
    // the parent's description, a blank and the key or index; for an
    // indirect object "12 0"; for a free name "/Name"; else "#" and an
    // identity number.
    virtual ustring& GetDescription(ustring& ioText) const;
    // Containers: deletes the indirect objects their items refer to.
    virtual void DeleteReferencedObjects();

    // Typed views. The wrong kind fails with the library's message failure
    // ("Not a Dict"...) and answers the neutral value.
    virtual bool getBool() const;
    virtual int32_t getInt() const;
    virtual double getReal() const;
    virtual double getNumber() const;
    virtual const std::string& getName() const;
    virtual ustring getNameString() const;
    virtual TPdfElement<LPdfString> getString();
    virtual TPdfElement<LPdfArray> getArray();
    virtual TPdfElement<LPdfDict> getDict();
    virtual TPdfElement<LPdfDict> getStream();
    virtual TPdfElement<LPdfSimpleElement> getSimpleElement();

    // Debugging aid: writes the element to a C file.
    virtual void Print(FILE* outFile) const;
    // Writes the element's record into the parsed-content cache.
    virtual void WriteToCache(LPdfCacheSink& outCache) const;
    virtual void SetParent(LPdfContainer* inParent);

    // For a 'refe' element, the referenced object into outElement with this
    // element as its reference part; false without document or when the
    // fetch fails. Any other element gives itself.
    bool ResolveReference(StPdfElement& outElement);
    // Handle of the parent container (empty for a root).
    TPdfElement<LPdfContainer> GetParent() const;
    LPdfContainer* GetParentPtr() const { return mParent; }
    const ustring& GetKey() const { return mKey; }
    void SetKey(const ustring& inKey) { mKey = inKey; }
    // Where an array last placed or found this element: a hint that
    // LPdfContainer::FetchIndexOf checks before it searches; -1 for none.
    int64_t GetIndexHint() const { return mIndexHint; }
    void SetIndexHint(int64_t inIndex) const {
        mIndexHint = inIndex >= 0 && inIndex <= INT32_MAX ? int32_t(inIndex) : -1;
    }

    bool IsDict() const { return mKind == kPdfTypeDict; }
    // A plain dictionary whose Type entry is the name inTypeName.
    bool IsDict(const char* inTypeName) const;
    bool IsArray() const { return mKind == kPdfTypeArray; }
    bool IsStream() const { return mKind == kPdfTypeStreamDict; }
    bool IsNameEqual(const char* inText) const;

    // The empty byte string that name views answer on failure.
    static const std::string& EmptyBytes();

  protected:
    // First, so that it takes the padding at the end of LPdfObject.
    mutable int32_t mIndexHint = -1;
    LPdfContainer* mParent;
    ustring mKey;
};

// The description of an element as a new text.
ustring PdfDescribe(const LPdfElement& inElement);
