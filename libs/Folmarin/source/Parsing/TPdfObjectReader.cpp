// TPdfObjectReader: token handling and element reading, instantiated at the
// end for the file-object parser and the content parser.
#include "Parsing/TPdfObjectReader.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/LPdfParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "Parsing/PdfStreamEnds.h"
#include "Parsing/PdfStreamKeywords.h"
#include "utils/log/Logger.h"

namespace {

// Where the two parsers fail or recover differently.
struct SReaderRules {
    // The function named in the log when a dictionary key is no name.
    const char* mReadElementName;
    // "[" or "<<" is passed over before the nesting is checked (else once
    // its element is placed): where reading stands when that check throws.
    bool mPassOpenerFirst;
    // The inline-image mode is left before fresh tokens are read (else
    // after): the mode the parser is in when reading them throws.
    bool mLeaveImageModeFirst;
    // Strings read for object number 0 are decrypted too.
    bool mDecryptObjectZero;
    // An array still open at a keyword that only stands between objects of
    // a file ("endobj", "obj" of the next header, the cross-reference
    // keywords) fails there, rather than taking in the objects after it
    // (and, with each of many such objects read, the rest of the file).
    bool mArrayEndsWithObject;
};

// Set for the two parsers instantiated at the end of this file only.
template <class Parser> constexpr SReaderRules kRules{};
template <>
constexpr SReaderRules kRules<LPdfIParser>{.mReadElementName = "LPdfIParser::ReadElement",
                                           .mPassOpenerFirst = false,
                                           .mLeaveImageModeFirst = false,
                                           .mDecryptObjectZero = true,
                                           .mArrayEndsWithObject = true};
template <>
constexpr SReaderRules kRules<LPdfParser>{.mReadElementName = "LPdfParser::ReadElement",
                                          .mPassOpenerFirst = true,
                                          .mLeaveImageModeFirst = true,
                                          .mDecryptObjectZero = false,
                                          .mArrayEndsWithObject = false};

// True for the keywords that never stand inside an object of a file.
bool IsBetweenObjectsKeyword(const LPdfToken& inToken) {
    if (!inToken.isCmd())
        return false;
    const std::string_view text = inToken.getTextView();
    return text == "endobj" || text == "obj" || text == "xref" || text == "trailer" ||
           text == "startxref";
}

} // namespace

template <class Parser>
TPdfObjectReader<Parser>::TPdfObjectReader(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                           LPdfContainer* inParent)
    : mDoc(inDoc), mServices(dynamic_cast<LPdfParseServices*>(inDoc)), mHolder(inHolder),
      mParent(inParent) {}

// ---- tokens ----------------------------------------------------------------------------------

template <class Parser> void TPdfObjectReader<Parser>::Advance() {
    if (mInlineImg > 0) {
        ++mInlineImg;
    } else if (IsKeyword(mTok2, "ID")) {
        // The white-space byte after ID belongs to the keyword; the image
        // data after it is left for an inline-image reader.
        Self().Tokens().GetByte();
        mInlineImg = 1;
    }
    mTok1 = mTok2;
    mTok1Pos = mTok2Pos;
    if (mInlineImg <= 0) {
        Self().Tokens().GetNextToken(mTok2, &mTok2Pos);
    } else {
        mTok2.Clear();
        mTok2.SetKind(LPdfToken::kNull);
    }
}

template <class Parser> void TPdfObjectReader<Parser>::SettleTokens() {
    // Once the bytes after an inline image's ID have been passed over, the
    // look-ahead is read afresh. Any later state counts too, so that the
    // placeholder tokens of that mode never repeat without end.
    if (mInlineImg >= 2)
        ReadFreshTokens();
}

template <class Parser> void TPdfObjectReader<Parser>::ReadFreshTokens() {
    mTok1.Clear();
    mTok2.Clear();
    if constexpr (kRules<Parser>.mLeaveImageModeFirst)
        mInlineImg = 0;
    Self().Tokens().GetNextToken(mTok1, &mTok1Pos);
    Self().Tokens().GetNextToken(mTok2, &mTok2Pos);
    if constexpr (!kRules<Parser>.mLeaveImageModeFirst)
        mInlineImg = 0;
}

// ---- elements --------------------------------------------------------------------------------

template <class Parser>
void TPdfObjectReader<Parser>::ReadRoot(StPdfElement& outElement, LPdfContainer* inParent) {
    mCutAtBound = false;
    Slot root;
    root.mParent = inParent ? inParent : mParent;
    ReadObject(outElement, root);
}

template <class Parser> void TPdfObjectReader<Parser>::NoteRepairOfCurrentToken() {
    if (mTok1.IsNameAsWritten())
        Self().NoteNameAsWritten(mTok1.getTextView());
    else if (const uint8_t repairs = mTok1.HexRepairs())
        Self().NoteHexStringRepairs(repairs);
}

template <class Parser>
void TPdfObjectReader<Parser>::Place(LPdfElement* inElement, const Slot& inSlot,
                                     StPdfElement& outElement) {
    outElement = StPdfElement(inElement);
    if (!inElement || !inSlot.mAttach)
        return;
    if (inSlot.mIsDict)
        static_cast<LPdfDict*>(inSlot.mParent)->AssignElementWithKey(inSlot.mKey, inElement, true);
    else
        static_cast<LPdfArray*>(inSlot.mParent)->Append(inElement, true);
}

template <class Parser>
void TPdfObjectReader<Parser>::ReadObject(StPdfElement& outElement, const Slot& inSlot) {
    SettleTokens();
    LPdfDocServices* const doc = Self().ElementDoc();

    // Without a holder, the parent holds the elements made for this call.
    LPdfObject* const savedHolder = mHolder;
    if (!mHolder)
        mHolder = inSlot.mParent;
    struct RestoreHolder {
        LPdfObject*& holder;
        LPdfObject* saved;
        ~RestoreHolder() { holder = saved; }
    } restore{mHolder, savedHolder};

    if (IsKeyword(mTok1, "[")) {
        ReadArray(outElement, inSlot);
    } else if (IsKeyword(mTok1, "<<")) {
        ReadDict(outElement, inSlot);
    } else if (mTok1.isInt()) {
        const int32_t value = mTok1.getInt();
        const int64_t whole = mTok1.getInt64();
        Advance();
        if (mTok1.isInt() && IsKeyword(mTok2, "R")) {
            Place(LPdfSimpleElement::NewRef(doc, SPdfObjRef(value, mTok1.getInt()), mHolder,
                                            inSlot.mParent),
                  inSlot, outElement);
            Advance();
            Advance();
        } else if (whole != value) {
            // An integer beyond 32 bits (an offset past 2 GiB, a large
            // length) keeps its value as a real rather than wrapping.
            Place(LPdfSimpleElement::NewReal(doc, double(whole), mHolder, inSlot.mParent), inSlot,
                  outElement);
        } else {
            Place(LPdfSimpleElement::NewInt(doc, value, mHolder, inSlot.mParent), inSlot,
                  outElement);
        }
    } else if (mTok1.isString() || mTok1.isHexString()) {
        NoteRepairOfCurrentToken();
        std::string bytes(mTok1.getTextView());
        if (mServices && mStringId &&
            (kRules<Parser>.mDecryptObjectZero || mStringId->mObjNum != 0) &&
            mServices->IsEncrypted()) {
            std::string plain;
            mServices->DecryptString(plain, bytes, *mStringId);
            bytes.swap(plain);
        }
        Place(LPdfString::NewFromBytes(doc, bytes, mTok1.isHexString(), mHolder, inSlot.mParent),
              inSlot, outElement);
        Advance();
    } else {
        NoteRepairOfCurrentToken();
        LPdfSimpleElement* element =
            LPdfSimpleElement::NewFromToken(doc, mTok1, mHolder, inSlot.mParent);
        if (!element)
            element = LPdfSimpleElement::NewOfKind(doc, kPdfTypeError, mHolder, inSlot.mParent);
        Place(element, inSlot, outElement);
        Advance();
    }

    if (!outElement.IsEmpty() && outElement->IsModified())
        outElement->SetModified(false);
}

template <class Parser>
template <class Container, class ReadItems>
void TPdfObjectReader<Parser>::ReadContainer(StPdfElement& outElement, const Slot& inSlot,
                                             ReadItems inReadItems) {
    if constexpr (kRules<Parser>.mPassOpenerFirst)
        Advance();
    StPdfNestingGuard depth;
    if (depth.IsTooDeep()) {
        Place(LPdfSimpleElement::NewOfKind(mDoc, kPdfTypeError, mHolder, inSlot.mParent), inSlot,
              outElement);
        if constexpr (!kRules<Parser>.mPassOpenerFirst)
            Advance();
        return;
    }
    auto* container = new Container(mDoc, mHolder, inSlot.mParent);
    Place(container, inSlot, outElement);
    if constexpr (!kRules<Parser>.mPassOpenerFirst)
        Advance();
    inReadItems(container);
}

template <class Parser>
void TPdfObjectReader<Parser>::ReadArray(StPdfElement& outElement, const Slot& inSlot) {
    ReadContainer<LPdfArray>(outElement, inSlot, [&](LPdfArray* inArray) {
        const Slot item = Slot::ItemsOf(inArray, false);
        for (SettleTokens(); !IsKeyword(mTok1, "]"); SettleTokens()) {
            // A stream of the object ran to where the object ends: the
            // array holds what came before, and what follows is not its.
            if (mCutAtBound)
                return;
            if (mTok1.isEOF()) {
                UPdfDebugging::ThrowFmtMsg(ustring("End of file inside array"));
                return;
            }
            if (kRules<Parser>.mArrayEndsWithObject && IsBetweenObjectsKeyword(mTok1)) {
                UPdfDebugging::ThrowFmtMsg(ustring("Array not closed within its object"));
                return;
            }
            StPdfElement element;
            ReadObject(element, item);
        }
        Advance();
    });
}

template <class Parser>
void TPdfObjectReader<Parser>::ReadDict(StPdfElement& outElement, const Slot& inSlot) {
    ReadContainer<LPdfDict>(outElement, inSlot, [&](LPdfDict* inDict) {
        Slot value = Slot::ItemsOf(inDict, true);
        {
            for (SettleTokens(); !IsKeyword(mTok1, ">>") && !mTok1.isEOF(); SettleTokens()) {
                if (!ReadDictEntry(value, kRules<Parser>.mReadElementName))
                    break;
                if (mCutAtBound)
                    return;
            }
        }
        if (mTok1.isEOF()) {
            UPdfDebugging::ThrowFmtMsg(ustring("End of file inside dictionary"));
            return;
        }
        if (IsKeyword(mTok2, kPdfKeywordStream)) {
            ReadStream(outElement, inSlot);
            return;
        }
        Advance();
    });
}

template <class Parser>
bool TPdfObjectReader<Parser>::ReadDictEntry(Slot& ioValue, const char* inFunction) {
    if (!mTok1.isName()) {
        TS_LOG_ERROR(inFunction) << "Dictionary key must be a name object";
        return false;
    }
    NoteRepairOfCurrentToken();
    ioValue.mKey.assign(mTok1.getTextView());
    Advance();
    if (mTok1.isEOF() || mTok1.isError())
        return false;
    StPdfElement element;
    ReadObject(element, ioValue);
    return true;
}

template <class Parser>
bool TPdfObjectReader<Parser>::PassStreamEnd(bool inMade, bool inEndMissing) {
    Advance();
    Advance();
    if (inMade && IsKeyword(mTok1, kPdfKeywordEndstream)) {
        Advance();
        return true;
    }
    // A damaged object whose "endstream" is missing: its data ended at the
    // "endobj" that closes the object, which the caller reads; or a cut
    // one, whose data ran to where its object ends.
    return inMade && (inEndMissing || IsKeyword(mTok1, "endobj"));
}

template <class Parser>
void TPdfObjectReader<Parser>::ReadStream(StPdfElement& ioElement, const Slot& inSlot) {
    const PdfStreamContainer container = !inSlot.mAttach  ? PdfStreamContainer::kObject
                                         : inSlot.mIsDict ? PdfStreamContainer::kDictionary
                                                          : PdfStreamContainer::kArray;
    bool endMissing = false;
    const bool made =
        Self().ReadStreamData(*static_cast<LPdfDict*>(ioElement.get()), container, endMissing);
    if (PassStreamEnd(made, endMissing)) {
        mCutAtBound = mCutAtBound || endMissing;
        return;
    }
    UPdfDebugging::ThrowFmtMsg(ustring("missing endstream"));
    // Not thrown: the stream dictionary gives way to an error element.
    LPdfSimpleElement* error =
        LPdfSimpleElement::NewOfKind(mDoc, kPdfTypeError, mHolder, inSlot.mParent);
    StPdfElement errorHandle(error);
    if (inSlot.mAttach) {
        if (inSlot.mIsDict) {
            static_cast<LPdfDict*>(inSlot.mParent)->AssignElementWithKey(inSlot.mKey, error, true);
        } else {
            auto* parent = static_cast<LPdfArray*>(inSlot.mParent);
            parent->SetAt(parent->GetCount() - 1, error);
        }
    }
    ioElement = errorHandle;
}

// ---- the two parsers ------------------------------------------------------------------------

template class TPdfObjectReader<LPdfIParser>;
template class TPdfObjectReader<LPdfParser>;
