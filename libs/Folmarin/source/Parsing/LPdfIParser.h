// LPdfIParser: builds element trees from PDF object syntax read through an
// LPdfTokenizer: numbers, booleans, names, strings, null, references (two
// integers and R), arrays, dictionaries and streams. One object per call; the
// object header ("n g obj") and "endobj" are the caller's. Two tokens of
// look-ahead are enough for every construct, so the parser never backs up.
// The token handling and the element reading it shares with the content
// parser are in TPdfObjectReader.
//
// Hostile input: nesting of arrays and dictionaries is bounded (deeper input
// fails with an LPdfException), and every rule consumes at least one token.
#pragma once

#include "Element/TPdfElement.h"
#include "Parsing/LPdfToken.h"
#include "Parsing/PdfStreamEnds.h"
#include "Parsing/TPdfObjectReader.h"

#include <cstdint>
#include <string_view>

class LPdfContainer;
class LPdfDict;
class LPdfDocServices;
class LPdfObject;
class LPdfTokenizer;

class LPdfIParser : private TPdfObjectReader<LPdfIParser> {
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

    // Where the object read ends in the tokenizer's stream (the next
    // object's offset, for an object of an object stream), which bounds the
    // data of a stream without a usable Length in an input whose structure
    // the document does not know; -1: the end of the input.
    void SetObjectEnd(int64_t inOffset) { mObjectEnd = inOffset; }

    const LPdfToken& GetCurrentToken() const { return mTok1; }
    int64_t GetCurrentTokenPos() const { return mTok1Pos; }
    const LPdfToken& GetLookAheadToken() const { return mTok2; }

    // Expected decoded size of an image stream whose decoding may be limited
    // (Flate, CCITT fax or JBIG2 data), or -1 when there is none.
    static int32_t ExpectedDecodedSize(const LPdfDict& inDict);
    // Number of colour components of a colour-space element; 0 when unknown.
    static int32_t ColorComponentCount(const StPdfElement& inColorSpace);

  private:
    friend class TPdfObjectReader<LPdfIParser>;

    LPdfTokenizer& Tokens() { return *mTokenizer; }
    LPdfDocServices* ElementDoc() const { return mDoc; }
    // Makes the stream from the tokenizer's stream at the line after the
    // keyword, its decoding limited for images, and seeks past its data.
    bool ReadStreamData(LPdfDict& ioDict, PdfStreamContainer inContainer, bool& outEndMissing);
    // Tell the document of a name read as written and of a mended hex
    // string, naming the object read.
    void NoteNameAsWritten(std::string_view inName);
    void NoteHexStringRepairs(uint8_t inRepairs);
    // The object read: the slot's, else the identity given for its strings.
    SPdfObjRef ObjectRead() const;

    LPdfTokenizer* mTokenizer;
    // The cross-reference slot given at construction: it names the object.
    LPdfObject* mObjectSlot;
    const SPdfObjRef* mStreamId = nullptr;
    int64_t mObjectEnd = -1;
};
