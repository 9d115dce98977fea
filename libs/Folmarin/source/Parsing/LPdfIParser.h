// LPdfIParser: builds element trees from PDF object syntax read through an
// LPdfTokenizer: numbers, booleans, names, strings, null, references (two
// integers and R), arrays, dictionaries and streams. One object per call; the
// object header ("n g obj") and "endobj" are the caller's. Two tokens of
// look-ahead are enough for every construct, so the parser never backs up.
//
// Hostile input: nesting of arrays and dictionaries is bounded (deeper input
// fails with an LPdfException), and every rule consumes at least one token.
#pragma once

#include "Element/TPdfElement.h"
#include "Parsing/LPdfToken.h"

#include <cstdint>
#include <string>

class LPdfContainer;
class LPdfDict;
class LPdfDocServices;
class LPdfObject;
class LPdfParseServices;
class LPdfTokenizer;

class LPdfIParser {
  public:
    // The tokenizer must stand where the object begins; two tokens are read
    // at once. inHolder is the cross-reference slot of the object being read
    // (every element made gets it as holder), or null for a free tree.
    LPdfIParser(LPdfDocServices* inDoc, LPdfTokenizer* inTokenizer, LPdfObject* inHolder = nullptr);
    ~LPdfIParser();
    LPdfIParser(const LPdfIParser&) = delete;
    LPdfIParser& operator=(const LPdfIParser&) = delete;

    // Reads one object starting at the current token and leaves the current
    // token on the one after it. inStreamId is the identity of the object
    // for its stream data, inStringId for decrypting its strings (either may
    // be null). The element is made with inParent as parent but not added to
    // it. Always true; every failure is raised.
    bool ReadElement(StPdfElement& outElement, const SPdfObjRef* inStreamId = nullptr,
                     LPdfContainer* inParent = nullptr, const SPdfObjRef* inStringId = nullptr);

    const LPdfToken& GetCurrentToken() const { return mTok1; }
    int64_t GetCurrentTokenPos() const { return mTok1Pos; }
    const LPdfToken& GetLookAheadToken() const { return mTok2; }

    // Expected decoded size of an image stream whose decoding may be limited
    // (Flate, CCITT fax or JBIG2 data), or -1 when there is none.
    static int32_t ExpectedDecodedSize(const LPdfDict& inDict);
    // Number of colour components of a colour-space element; 0 when unknown.
    static int32_t ColorComponentCount(const StPdfElement& inColorSpace);

  private:
    // Where a new element goes before its contents are read.
    struct Slot {
        LPdfContainer* mParent = nullptr;
        bool mIsDict = false;
        bool mAttach = false; // the root of a call is not added to its parent
        std::string mKey;
    };

    void Advance();
    void ReadFreshTokens();
    // Leaves the inline-image state once its placeholder tokens are passed.
    void SettleTokens();
    // Makes the element of the current token in inSlot (attached to its
    // parent at once, so that a failure half way leaves no orphan) and reads
    // its contents; outElement pins it.
    void ReadObject(StPdfElement& outElement, const Slot& inSlot);
    void ReadArray(StPdfElement& outElement, const Slot& inSlot);
    void ReadDict(StPdfElement& outElement, const Slot& inSlot);
    void ReadStream(StPdfElement& ioElement, const Slot& inSlot);
    // Stores a new element in the slot and pins it in outElement.
    void Place(LPdfElement* inElement, const Slot& inSlot, StPdfElement& outElement);

    LPdfDocServices* mDoc;
    LPdfParseServices* mServices; // the document's, when it offers them
    LPdfObject* mHolder;
    LPdfContainer* mParent = nullptr;
    LPdfTokenizer* mTokenizer;
    LPdfToken mTok1;
    LPdfToken mTok2;
    int32_t mInlineImg = 0;
    int64_t mTok1Pos = 0;
    int64_t mTok2Pos = 0;
    const SPdfObjRef* mStreamId = nullptr;
    const SPdfObjRef* mStringId = nullptr;
};
