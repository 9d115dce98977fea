#include "Parsing/LPdfIParser.h"

#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/LPdfTokenizer.h"
#include "Parsing/PdfStreamKeywords.h"
#include "Support/Error/UPdfDebugging.h"
#include "utils/log/Logger.h"

#include <istream>
#include <limits>

namespace {

// Colour spaces may refer to each other (Indexed over Indexed, an alternate
// space through a reference); a damaged file can make that chain circular.
constexpr int kMaxColorSpaceDepth = 16;

bool IsKeyword(const LPdfToken& inTok, std::string_view inText) {
    return inTok.isCmd() && inTok.getTextView() == inText;
}

int32_t ComponentCount(const StPdfElement& inCS, int inDepth) {
    if (inDepth > kMaxColorSpaceDepth)
        return 0;
    StPdfElement cs;
    if (!inCS.Resolve(cs) || cs.IsEmpty())
        return 0;
    if (cs.isName()) {
        const std::string& name = cs->getName();
        if (name == "DeviceGray")
            return 1;
        if (name == "DeviceRGB")
            return 3;
        if (name == "DeviceCMYK")
            return 4;
        return 0;
    }
    if (!cs.isArray())
        return 0;
    const auto* array = static_cast<const LPdfArray*>(cs.get());
    std::string family;
    if (!array->FetchNameAt(0, family))
        return 0;
    if (family == "CalGray")
        return 1;
    if (family == "CalRGB" || family == "Lab")
        return 3;
    StPdfElement next;
    if (family == "ICCBased") {
        TPdfElement<LPdfDict> profile;
        if (!array->FetchStreamAt(1, profile) && !array->FetchDictAt(1, profile))
            return 0;
        if (!profile->FetchElementWithKey("Alternate", next, true))
            return 0;
        return ComponentCount(next, inDepth + 1);
    }
    int64_t index = family == "Separation"                         ? 2
                    : (family == "DeviceN" || family == "Indexed") ? 1
                                                                   : -1;
    if (index < 0 || !array->FetchElementAt(index, next, true))
        return 0;
    return ComponentCount(next, inDepth + 1);
}

// True when the Filter entry (a name or an array of names) holds one of the
// names.
bool FilterHasAny(const LPdfDict& inDict, std::initializer_list<std::string_view> inNames) {
    StPdfElement filter;
    if (!inDict.FetchElementWithKey("Filter", filter, true))
        return false;
    auto matches = [&](const std::string& name) {
        for (std::string_view n : inNames)
            if (name == n)
                return true;
        return false;
    };
    if (filter.isName())
        return matches(filter->getName());
    if (!filter.isArray())
        return false;
    const auto* array = static_cast<const LPdfArray*>(filter.get());
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        std::string name;
        if (array->FetchNameAt(i, name) && matches(name))
            return true;
    }
    return false;
}

} // namespace

LPdfIParser::LPdfIParser(LPdfDocServices* inDoc, LPdfTokenizer* inTokenizer, LPdfObject* inHolder)
    : mDoc(inDoc), mServices(dynamic_cast<LPdfParseServices*>(inDoc)), mHolder(inHolder),
      mTokenizer(inTokenizer) {
    mTokenizer->GetNextToken(mTok1, &mTok1Pos);
    mTokenizer->GetNextToken(mTok2, &mTok2Pos);
}

LPdfIParser::~LPdfIParser() {
    mTok1.Clear();
    mTok2.Clear();
}

void LPdfIParser::Advance() {
    if (mInlineImg > 0) {
        ++mInlineImg;
    } else if (IsKeyword(mTok2, "ID")) {
        // The white-space byte after ID belongs to the keyword; the data
        // after it is left for an inline-image reader.
        mTokenizer->GetByte();
        mInlineImg = 1;
    }
    mTok1 = mTok2;
    mTok1Pos = mTok2Pos;
    if (mInlineImg <= 0) {
        mTokenizer->GetNextToken(mTok2, &mTok2Pos);
    } else {
        mTok2.Clear();
        mTok2.SetKind(LPdfToken::kNull);
    }
}

void LPdfIParser::SettleTokens() {
    // Once the bytes after an inline image's ID have been passed over, the
    // look-ahead is read afresh. Any later state counts too, so that the
    // placeholder tokens of that mode never repeat without end.
    if (mInlineImg >= 2)
        ReadFreshTokens();
}

void LPdfIParser::ReadFreshTokens() {
    mTok1.Clear();
    mTok2.Clear();
    mTokenizer->GetNextToken(mTok1, &mTok1Pos);
    mTokenizer->GetNextToken(mTok2, &mTok2Pos);
    mInlineImg = 0;
}

bool LPdfIParser::ReadElement(StPdfElement& outElement, const SPdfObjRef* inStreamId,
                              LPdfContainer* inParent, const SPdfObjRef* inStringId) {
    mStreamId = inStreamId;
    mStringId = inStringId;
    Slot root;
    root.mParent = inParent ? inParent : mParent;
    ReadObject(outElement, root);
    return true;
}

void LPdfIParser::Place(LPdfElement* inElement, const Slot& inSlot, StPdfElement& outElement) {
    outElement = StPdfElement(inElement);
    if (!inElement || !inSlot.mAttach)
        return;
    if (inSlot.mIsDict)
        static_cast<LPdfDict*>(inSlot.mParent)->AssignElementWithKey(inSlot.mKey, inElement, true);
    else
        static_cast<LPdfArray*>(inSlot.mParent)->Append(inElement, true);
}

void LPdfIParser::ReadObject(StPdfElement& outElement, const Slot& inSlot) {
    SettleTokens();

    // Without a slot, the parent holds the elements made for this call.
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
        int32_t value = mTok1.getInt();
        Advance();
        if (mTok1.isInt() && IsKeyword(mTok2, "R")) {
            SPdfObjRef ref(value, mTok1.getInt());
            Place(LPdfSimpleElement::NewRef(mDoc, ref, mHolder, inSlot.mParent), inSlot,
                  outElement);
            Advance();
            Advance();
        } else {
            Place(LPdfSimpleElement::NewInt(mDoc, value, mHolder, inSlot.mParent), inSlot,
                  outElement);
        }
    } else if (mTok1.isString() || mTok1.isHexString()) {
        std::string bytes(mTok1.getTextView());
        if (mServices && mStringId && mServices->IsEncrypted()) {
            std::string plain;
            mServices->DecryptString(plain, bytes, *mStringId);
            bytes.swap(plain);
        }
        Place(LPdfString::NewFromBytes(mDoc, bytes, mTok1.isHexString(), mHolder, inSlot.mParent),
              inSlot, outElement);
        Advance();
    } else {
        LPdfSimpleElement* element =
            LPdfSimpleElement::NewFromToken(mDoc, mTok1, mHolder, inSlot.mParent);
        if (!element)
            element = LPdfSimpleElement::NewOfKind(mDoc, kPdfTypeError, mHolder, inSlot.mParent);
        Place(element, inSlot, outElement);
        Advance();
    }

    if (!outElement.IsEmpty() && outElement->IsModified())
        outElement->SetModified(false);
}

void LPdfIParser::ReadArray(StPdfElement& outElement, const Slot& inSlot) {
    StPdfNestingGuard depth;
    if (depth.IsTooDeep()) {
        // Not thrown: the bracket becomes an error element and its items
        // are read as siblings.
        Place(LPdfSimpleElement::NewOfKind(mDoc, kPdfTypeError, mHolder, inSlot.mParent), inSlot,
              outElement);
        Advance();
        return;
    }
    auto* array = new LPdfArray(mDoc, mHolder, inSlot.mParent);
    Place(array, inSlot, outElement);
    Advance();
    Slot item;
    item.mParent = array;
    item.mAttach = true;
    for (SettleTokens(); !IsKeyword(mTok1, "]"); SettleTokens()) {
        if (mTok1.isEOF()) {
            UPdfDebugging::ThrowFmtMsg(ustring("End of file inside array"));
            return;
        }
        StPdfElement element;
        ReadObject(element, item);
    }
    Advance();
}

void LPdfIParser::ReadDict(StPdfElement& outElement, const Slot& inSlot) {
    StPdfNestingGuard depth;
    if (depth.IsTooDeep()) {
        Place(LPdfSimpleElement::NewOfKind(mDoc, kPdfTypeError, mHolder, inSlot.mParent), inSlot,
              outElement);
        Advance();
        return;
    }
    auto* dict = new LPdfDict(mDoc, mHolder, inSlot.mParent);
    Place(dict, inSlot, outElement);
    Advance();
    Slot value;
    value.mParent = dict;
    value.mIsDict = true;
    value.mAttach = true;
    for (SettleTokens(); !IsKeyword(mTok1, ">>") && !mTok1.isEOF(); SettleTokens()) {
        if (!mTok1.isName()) {
            TS_LOG_ERROR("LPdfIParser::ReadElement") << "Dictionary key must be a name object";
            break;
        }
        value.mKey.assign(mTok1.getTextView());
        Advance();
        if (mTok1.isEOF() || mTok1.isError())
            break;
        StPdfElement element;
        ReadObject(element, value);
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
}

void LPdfIParser::ReadStream(StPdfElement& ioElement, const Slot& inSlot) {
    auto* dict = static_cast<LPdfDict*>(ioElement.get());
    mTokenizer->SkipToEndOfLine();
    const int64_t dataStart = mTokenizer->Tell();
    const int32_t expected = ExpectedDecodedSize(*dict);
    int64_t length = 0;
    SPdfObjRef id = mStreamId ? *mStreamId : SPdfObjRef();
    bool made = mServices &&
                mServices->NewStreamFromInput(mTokenizer->GetStream(), *dict, length, id, expected);
    if (made && length > 0 && dataStart >= 0 &&
        length <= std::numeric_limits<int64_t>::max() - dataStart)
        mTokenizer->Seek(dataStart + length);
    else
        mTokenizer->Seek(dataStart);
    Advance();
    Advance();
    if (made && IsKeyword(mTok1, kPdfKeywordEndstream)) {
        Advance();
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

int32_t LPdfIParser::ColorComponentCount(const StPdfElement& inColorSpace) {
    return ComponentCount(inColorSpace, 0);
}

int32_t LPdfIParser::ExpectedDecodedSize(const LPdfDict& inDict) {
    if (!FilterHasAny(inDict, {"FlateDecode", "Fl", "CCITTFaxDecode", "CCF", "JBIG2Decode"}))
        return -1;
    std::string subtype;
    int32_t width = 0, height = 0;
    if (!inDict.FetchNameWithKey("Subtype", subtype) || subtype != "Image" ||
        !inDict.FetchIntWithKey("Width", width) || !inDict.FetchIntWithKey("Height", height))
        return -1;
    int32_t bits = 1, colors = 1;
    if (!FilterHasAny(inDict, {"CCITTFaxDecode", "CCF", "JBIG2Decode"})) {
        if (!inDict.FetchIntWithKey("BitsPerComponent", bits))
            return -1;
        TPdfElement<LPdfDict> parms;
        if (!(inDict.FetchDictWithKey("DecodeParms", parms) &&
              parms->FetchIntWithKey("Colors", colors))) {
            StPdfElement cs;
            colors =
                inDict.FetchElementWithKey("ColorSpace", cs, true) ? ColorComponentCount(cs) : 0;
        }
        if (colors == 0)
            return -1;
    }
    if (width <= 0 || height <= 0 || bits <= 0 || colors <= 0)
        return -1;
    // Whole bytes per row times rows, computed wide: a size beyond 32 bits is
    // held at the largest limit rather than wrapped into a small one that
    // would cut the image short.
    using Wide = __int128;
    Wide rowBits = Wide(width) * bits * colors + 7;
    Wide size = (rowBits / 8) * height;
    const Wide limit = std::numeric_limits<int32_t>::max();
    return size > limit ? int32_t(limit) : int32_t(size);
}
