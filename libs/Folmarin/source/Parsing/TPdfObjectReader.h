// TPdfObjectReader: the object syntax shared by the file-object parser
// (LPdfIParser) and the content parser (LPdfParser): two tokens of
// look-ahead, the inline-image mode entered at the keyword ID, and elements
// read from tokens (numbers, references, strings, arrays, dictionaries and
// the stream after a dictionary).
//
// The parser derives from TPdfObjectReader<itself> and supplies, as members
// the reader may see (it is the parser's friend):
//   Tokens()              the token source (GetNextToken, GetByte);
//   ElementDoc()          the document elements are made in;
//   ReadStreamData(dict, container, endMissing)
//                         makes the stream of a dictionary followed by the
//                         keyword stream and leaves the token source after
//                         its data; false when no stream could be made.
//                         container: what holds the dictionary (an array,
//                         a dictionary, or nothing: the root read);
//                         endMissing is set when the input holds no end of
//                         the data, which then ran to where its object
//                         ends (PdfStreamEnds);
//   NoteNameAsWritten(name)
//                         told of each name made into an element or a
//                         dictionary key that holds a '#' not followed by
//                         two hex digits (LPdfToken::IsNameAsWritten);
//   NoteHexStringRepairs(repairs)
//                         told of each hex string made into an element that
//                         was mended (LPdfToken::HexRepairs).
//
// The definitions, the instantiations for the two parsers and the table of
// where they fail or recover differently (kRules) are in
// TPdfObjectReader.cpp.
#pragma once

#include "Element/TPdfElement.h"
#include "Parsing/LPdfToken.h"

#include <cstdint>
#include <string>
#include <string_view>

class LPdfContainer;
class LPdfDocServices;
class LPdfElement;
class LPdfObject;
class LPdfParseServices;

template <class Parser> class TPdfObjectReader {
  protected:
    // inHolder is given to every element made (null: the parent of each call
    // holds its elements); inParent is the parent used when a call gives none.
    TPdfObjectReader(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent);

    // Where a new element goes before its contents are read.
    struct Slot {
        LPdfContainer* mParent = nullptr;
        bool mIsDict = false;
        bool mAttach = false; // the root of a call is not added to its parent
        std::string mKey;

        // The slot of the items of an array or the values of a dictionary,
        // added to it as soon as they are made.
        static Slot ItemsOf(LPdfContainer* inParent, bool inIsDict) {
            Slot slot;
            slot.mParent = inParent;
            slot.mIsDict = inIsDict;
            slot.mAttach = true;
            return slot;
        }
    };

    static bool IsKeyword(const LPdfToken& inTok, std::string_view inText) {
        return inTok.isCmd() && inTok.getTextView() == inText;
    }

    void Advance();
    // Leaves the inline-image state once its placeholder tokens are passed.
    void SettleTokens();
    // Reads the current and the look-ahead token afresh and leaves the
    // inline-image state.
    void ReadFreshTokens();

    // Reads one object into a new element whose parent is inParent (else the
    // reader's parent); the element is not added to that parent.
    void ReadRoot(StPdfElement& outElement, LPdfContainer* inParent);
    // Makes the element of the current token in inSlot (attached to its
    // parent at once, so that a failure half way leaves no orphan) and reads
    // its contents; outElement pins it.
    void ReadObject(StPdfElement& outElement, const Slot& inSlot);
    void ReadArray(StPdfElement& outElement, const Slot& inSlot);
    void ReadDict(StPdfElement& outElement, const Slot& inSlot);
    // Reads the key at the current token and its value into the dictionary
    // of ioValue. False, with nothing added, when the key is no name (logged
    // under inFunction) or the input ends or fails after it.
    bool ReadDictEntry(Slot& ioValue, const char* inFunction);
    void ReadStream(StPdfElement& ioElement, const Slot& inSlot);
    // With the current token on ">>" and the source after the stream's data
    // (ReadStreamData): passes over "stream" and, when inMade and the keyword
    // endstream follows the data, over that keyword too. False when not,
    // unless the data has no end in the input (inEndMissing): it then ran
    // to the end of its object, and what follows is the next object's.
    bool PassStreamEnd(bool inMade, bool inEndMissing = false);
    // Tells the parser when the current token is a name read as written or
    // a mended hex string.
    void NoteRepairOfCurrentToken();
    // Stores a new element in the slot and pins it in outElement.
    void Place(LPdfElement* inElement, const Slot& inSlot, StPdfElement& outElement);

    LPdfDocServices* mDoc;
    LPdfParseServices* mServices; // the document's, when it offers them
    LPdfObject* mHolder;
    LPdfContainer* mParent;
    LPdfToken mTok1;
    LPdfToken mTok2;
    // 0 outside an inline image; 1 with the current token on ID, the data
    // next in the source; counts up with every Advance after that.
    int32_t mInlineImg = 0;
    int64_t mTok1Pos = 0;
    int64_t mTok2Pos = 0;
    const SPdfObjRef* mStringId = nullptr; // identity for decrypting strings
    // A stream of the object read had no end in the input and ran to where
    // the object ends: the arrays and dictionaries holding it end there too
    // (at the end of the input or the next object's keywords), keeping what
    // they hold.
    bool mCutAtBound = false;

  private:
    Parser& Self() { return static_cast<Parser&>(*this); }

    // Makes a new container and the reading of its items, or (not thrown) an
    // error element in its place when the nesting is too deep, in which case
    // the items are read as siblings.
    template <class Container, class ReadItems>
    void ReadContainer(StPdfElement& outElement, const Slot& inSlot, ReadItems inReadItems);
};
