// LPdfObject: the bookkeeping every object of the element tree carries: its
// document, its holder (the object that keeps it alive), flags, kind and use
// count.
//
// Ownership and pinning. A container owns its items. Every element of one
// tree has the same holder: the cross-reference slot of its indirect object,
// or the root of a free tree. Pinning an element (AddUser, done by handles)
// counts on the element and on each object up its holder chain; containers
// between the element and its holder are not counted. When the count of the
// last object of a chain falls to zero, that object is released: a free root
// without the kept-loaded flag is deleted, a slot decides for itself.
//
// Nothing here is locked: a document and its elements are used by one thread
// at a time.
#pragma once

#include "Element/PdfElementTypes.h"
#include "IO/LPdfPersistent.h"

#include <cstdint>

class LPdfDocServices;
class LPdfPDFDoc;

class LPdfObject : public LPdfPersistent {
  public:
    LPdfObject(LPdfDocServices* inDoc, LPdfObject* inHolder, int32_t inKind);
    ~LPdfObject() override;
    LPdfObject(const LPdfObject&) = delete;
    LPdfObject& operator=(const LPdfObject&) = delete;

    // Guarded writes (LPdfPersistent); a successful write clears the
    // modified flag.
    bool Commit(LPdfOLexer& outLexer, bool inInline) override;
    bool Commit(LPdfLexer& outLexer, bool inInline) override;

    // Moves the object and its users to another holder chain.
    virtual void SetHolder(LPdfObject* inHolder);
    // Own object number and generation, asked of the holder when the holder
    // holds this object; else (-1, -1).
    virtual SPdfObjRef GetRef() const;
    // A slot takes over or lets go of its element; nothing for other objects.
    virtual void SetElement(LPdfObject* inObject);
    // Puts inReplacement in this object's place.
    virtual void ReplaceInParent(LPdfObject* inReplacement);
    // Called when the last user of a chain's last object goes: deletes the
    // object when it has no holder and is not kept loaded.
    virtual void Release();
    // True in a slot for the element it holds.
    virtual bool Holds(const LPdfObject* inObject) const;
    // Sets or clears the modified flag; setting propagates to the holder.
    virtual void SetModified(bool inModified);

    // Pin and unpin. RemoveUser answers the root's remaining count, or 0 when
    // the root was released.
    void AddUser();
    int32_t RemoveUser();

    // With inClear false: sets the kept-loaded flag on inObject and then on
    // each holder up the chain, stopping after an object that already had it
    // or whose holder has it. With inClear true: clears it on inObject only.
    static void SetKeepLoaded(LPdfObject* inObject, bool inClear);

    // True for the top element of an indirect object.
    bool IsIndirect() const;
    bool IsHeldBy() const { return IsIndirect(); }
    // Reference of the indirect object whose top element this is; (-1, -1)
    // for a direct element.
    SPdfObjRef GetObjectRef() const;

    LPdfDocServices* GetDocServices() const { return mDoc; }
    // The document; D is LPdfPDFDoc by default (include its header to use it).
    template <class D = LPdfPDFDoc> D* GetDoc() const { return static_cast<D*>(mDoc); }
    LPdfObject* GetHolder() const { return mHolder; }
    int32_t GetKind() const { return mKind; }
    int32_t GetType() const { return mKind; }
    int32_t GetUseCount() const { return mUseCount; }
    uint32_t GetFlags() const { return mFlags; }
    bool IsModified() const { return (mFlags & kPdfFlagModified) != 0; }
    bool IsKeptLoaded() const { return (mFlags & kPdfFlagKeepLoaded) != 0; }
    bool IsDeleted() const { return (mFlags & kPdfFlagDeleted) != 0; }
    // Marks the object as deleted from its document (see kPdfFlagDeleted).
    void SetDeleted(bool inDeleted);

  protected:
    // The raw kind change of a stream dictionary; no other use.
    void SetKindRaw(int32_t inKind) { mKind = inKind; }
    // Users gained or lost one at a time up this object's chain; a loss that
    // empties the chain's last object releases it.
    void GainUsers(int32_t inCount);
    void LoseUsers(int32_t inCount);

    LPdfObject* mHolder;
    LPdfDocServices* mDoc;
    uint32_t mFlags = 0;
    int32_t mKind;
    int32_t mUseCount = -1;
};
