/*
 * Creates, reads, changes and writes the scalar values of a PDF tree. An element pairs a kind with
 * a variant value, and the factories, writers and setters choose the variant alternative by that
 * kind. Text output for both writers runs through one template, except that commands bound for a
 * file object take a path of their own; the cache gets a binary form instead. The setters check
 * the kind and then share one store step, which also marks the element and its holders as
 * modified.
 */
#include "Element/LPdfSimpleElement.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfCacheSink.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfToken.h"

#include <cstring>

namespace {

// Elements of these kinds still carry a bool in mValue, since the variant cannot be empty; that
// bool has no meaning.
bool IsValueless(int32_t inKind) {
    return inKind == kPdfTypeNull || inKind == kPdfTypeEOF || inKind == kPdfTypeError ||
           inKind == kPdfTypeNone;
}

// Writes the value's bytes as they lie in memory, in the machine's byte order. The argument's type
// sets the width, hence the casts to uint8_t where tags are passed.
template <class T> void PutRaw(LPdfCacheSink& outCache, const T& inValue) {
    outCache.WriteBlock(&inValue, sizeof(T));
}

// Layout: one tag byte, an eight-byte length, then the bytes without a terminator. A three-byte
// name takes 1 + 8 + 3 = 12 bytes, and an empty one 9.
void PutCounted(LPdfCacheSink& outCache, uint8_t inTag, const std::string& inBytes) {
    PutRaw(outCache, inTag);
    PutRaw(outCache, uint64_t(inBytes.size()));
    if (!inBytes.empty())
        outCache.WriteBlock(inBytes.data(), inBytes.size());
}

} // namespace

// Kind and value are stored as given, without a check that they agree. Each caller must pass the
// alternative that belongs to the kind, because the writers pick their boost::get by mKind and
// throw boost::bad_get on a mismatch.
LPdfSimpleElement::LPdfSimpleElement(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                     LPdfContainer* inParent, int32_t inKind, Value inValue)
    : LPdfElement(inDoc, inHolder, inParent, inKind), mValue(std::move(inValue)) {}

LPdfSimpleElement* LPdfSimpleElement::NewBool(LPdfDocServices* inDoc, bool inValue,
                                              LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeBool, inValue);
}

LPdfSimpleElement* LPdfSimpleElement::NewInt(LPdfDocServices* inDoc, int32_t inValue,
                                             LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeInt, inValue);
}

LPdfSimpleElement* LPdfSimpleElement::NewReal(LPdfDocServices* inDoc, double inValue,
                                              LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeReal, inValue);
}

LPdfSimpleElement* LPdfSimpleElement::NewName(LPdfDocServices* inDoc, const std::string& inBytes,
                                              LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeName, inBytes);
}

LPdfSimpleElement* LPdfSimpleElement::NewCommand(LPdfDocServices* inDoc, const std::string& inBytes,
                                                 LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeCommand, inBytes);
}

LPdfSimpleElement* LPdfSimpleElement::NewRef(LPdfDocServices* inDoc, const SPdfObjRef& inRef,
                                             LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kPdfTypeRef, inRef);
}

LPdfSimpleElement* LPdfSimpleElement::NewDefault(LPdfDocServices* inDoc, int32_t inKind,
                                                 LPdfObject* inHolder, LPdfContainer* inParent) {
    // Serves both as the default of the boolean kind and as the filler of the kinds without value.
    Value value = false;
    switch (inKind) {
    case kPdfTypeBool:
        break;
    case kPdfTypeInt:
        value = int32_t(0);
        break;
    case kPdfTypeReal:
        value = 0.0;
        break;
    case kPdfTypeName:
    case kPdfTypeCommand:
    case kPdfTypeString:
    case kPdfTypeHexString:
        value = std::string();
        break;
    case kPdfTypeRef:
        value = SPdfObjRef();
        break;
    default:
        if (!IsValueless(inKind))
            return nullptr;
        break;
    }
    return new LPdfSimpleElement(inDoc, inHolder, inParent, inKind, std::move(value));
}

// The kind is not checked and the value is a bool filler, so pass only kinds without value. With
// kPdfTypeInt, for example, getInt and the writers would throw boost::bad_get.
LPdfSimpleElement* LPdfSimpleElement::NewOfKind(LPdfDocServices* inDoc, int32_t inKind,
                                                LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfSimpleElement(inDoc, inHolder, inParent, inKind, false);
}

LPdfSimpleElement* LPdfSimpleElement::NewCopy(LPdfDocServices* inDoc, const LPdfElement& inSource,
                                              LPdfObject* inHolder, LPdfContainer* inParent) {
    const int32_t kind = inSource.GetKind();
    // Tested before the cast, so a source of another element class is accepted too when its kind
    // has no value.
    if (IsValueless(kind))
        return NewDefault(inDoc, kind, inHolder, inParent);
    const auto* simple = dynamic_cast<const LPdfSimpleElement*>(&inSource);
    if (simple == nullptr) {
        UPdfDebugging::ThrowFmtMsg("Not a simple element");
        return nullptr;
    }
    // Only kind and value are taken over; holder and parent come from the arguments, and the flags
    // and use count start afresh.
    return new LPdfSimpleElement(inDoc, inHolder, inParent, kind, simple->mValue);
}

LPdfSimpleElement* LPdfSimpleElement::NewFromToken(LPdfDocServices* inDoc, const LPdfToken& inToken,
                                                   LPdfObject* inHolder, LPdfContainer* inParent) {
    const auto kind = int32_t(inToken.getKind());
    switch (kind) {
    case kPdfTypeBool:
        return NewBool(inDoc, inToken.getBool(), inHolder, inParent);
    case kPdfTypeInt:
        return NewInt(inDoc, inToken.getInt(), inHolder, inParent);
    case kPdfTypeReal:
        return NewReal(inDoc, inToken.getReal(), inHolder, inParent);
    case kPdfTypeName:
        // The view is copied into a string of its own, so the element does not depend on the
        // token's text.
        return NewName(inDoc, std::string(inToken.getTextView()), inHolder, inParent);
    case kPdfTypeCommand:
        return NewCommand(inDoc, std::string(inToken.getTextView()), inHolder, inParent);
    case kPdfTypeRef:
        return NewRef(inDoc, SPdfObjRef(inToken.getRefObjNum(), inToken.getRefGen()), inHolder,
                      inParent);
    default:
        if (IsValueless(kind))
            return NewDefault(inDoc, kind, inHolder, inParent);
        UPdfDebugging::ThrowFmtMsg("Not a simple element");
        return nullptr;
    }
}

// Shared by both CommitSelf overloads. The modified flag is cleared only after a known kind was
// handled; an unknown kind leaves it as it was.
template <class W> bool LPdfSimpleElement::WriteSelf(W& outWriter) {
    switch (mKind) {
    case kPdfTypeBool:
        outWriter.PutBool(boost::get<bool>(mValue));
        break;
    case kPdfTypeInt:
        outWriter.PutInt(boost::get<int32_t>(mValue), 0);
        break;
    case kPdfTypeReal:
        outWriter.PutDouble(boost::get<double>(mValue));
        break;
    case kPdfTypeName:
        outWriter.PutName(boost::get<std::string>(mValue));
        break;
    case kPdfTypeCommand:
        // Only the content lexer gets here, since the CommitSelf for file objects handles commands
        // before calling this template.
        outWriter.PutString(boost::get<std::string>(mValue));
        break;
    case kPdfTypeNull:
        outWriter.PutString("null");
        break;
    case kPdfTypeRef: {
        const SPdfObjRef& ref = boost::get<SPdfObjRef>(mValue);
        // Object 12 of generation 0 comes out as "12 0 R".
        outWriter.PutInt(ref.mObjNum, 0);
        outWriter.PutChar(' ');
        outWriter.PutInt(ref.mGenNum, 0);
        outWriter.PutChar(' ');
        outWriter.PutString("R");
        break;
    }
    case kPdfTypeEOF:
    case kPdfTypeError:
    case kPdfTypeNone:
        // These kinds put out nothing, yet the write counts as successful and clears the modified
        // flag.
        break;
    default:
        UPdfDebugging::ThrowFmtMsg("Not a simple element");
        return false;
    }
    SetModified(false);
    return true;
}

bool LPdfSimpleElement::CommitSelf(LPdfOLexer& outLexer, bool /*inInline*/,
                                   int64_t /*inStartPos*/) {
    if (mKind == kPdfTypeCommand) {
        // This writer writes file objects, where a bare keyword is no value:
        // one read there (a damaged name such as "?Type1", a damaged "R") is
        // written as a literal string of its bytes, so the saved file parses
        // and nothing read is lost. Content streams are written through the
        // content lexer, where keywords are operators and are kept.
        outLexer.PutPdfString(boost::get<std::string>(mValue), false);
        SetModified(false);
        return true;
    }
    return WriteSelf(outLexer);
}

bool LPdfSimpleElement::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return WriteSelf(outLexer);
}

// For a reference this is the target it points to, not the element's own number, which
// GetObjectRef gives. Other kinds answer the default reference even when they are the top element
// of an indirect object, unlike the base method.
SPdfObjRef LPdfSimpleElement::GetRef() const {
    if (mKind == kPdfTypeRef)
        return boost::get<SPdfObjRef>(mValue);
    return SPdfObjRef();
}

// A scalar has no children to record, so the clone map is not used. A reference keeps its numbers
// unchanged, even when inDoc is another document.
LPdfElement* LPdfSimpleElement::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                         LPdfContainer* inParent, LPdfCloneMap* /*ioMap*/) const {
    return NewCopy(inDoc, *this, inHolder, inParent);
}

bool LPdfSimpleElement::getBool() const {
    return boost::get<bool>(mValue);
}

int32_t LPdfSimpleElement::getInt() const {
    return boost::get<int32_t>(mValue);
}

double LPdfSimpleElement::getReal() const {
    return boost::get<double>(mValue);
}

// Integers are widened, which is exact for 32 bits. Any kind that holds neither an integer nor a
// real throws boost::bad_get from getReal.
double LPdfSimpleElement::getNumber() const {
    if (mKind == kPdfTypeInt)
        return double(boost::get<int32_t>(mValue));
    return getReal();
}

// Serves commands as well as names, as both store a string. The reference points into this
// element, so copy the bytes if they must outlast it or a later SetName.
const std::string& LPdfSimpleElement::getName() const {
    return boost::get<std::string>(mValue);
}

ustring LPdfSimpleElement::getNameString() const {
    const std::string& bytes = boost::get<std::string>(mValue);
    // The text ends at the first zero byte, or at the stored size if there is none. The bytes 41
    // 00 42 give just "A", while getName returns all three.
    return ustring(bytes.c_str(), ::strnlen(bytes.c_str(), bytes.size()));
}

TPdfElement<LPdfSimpleElement> LPdfSimpleElement::getSimpleElement() {
    return TPdfElement<LPdfSimpleElement>(this);
}

// Each record starts with a tag that tells which value follows. Unlike text output, the
// end-of-input, error and none kinds fail here, and the modified flag is left alone.
void LPdfSimpleElement::WriteToCache(LPdfCacheSink& outCache) const {
    switch (mKind) {
    case kPdfTypeNull:
        PutRaw(outCache, uint8_t(kPdfData_Null));
        break;
    case kPdfTypeBool:
        PutRaw(outCache, uint8_t(kPdfData_Bool));
        PutRaw(outCache, uint8_t(boost::get<bool>(mValue) ? 1 : 0));
        break;
    case kPdfTypeInt:
        PutRaw(outCache, uint8_t(kPdfData_Int));
        PutRaw(outCache, boost::get<int32_t>(mValue));
        break;
    case kPdfTypeReal:
        PutRaw(outCache, uint8_t(kPdfData_Real));
        PutRaw(outCache, boost::get<double>(mValue));
        break;
    case kPdfTypeName:
        PutCounted(outCache, kPdfData_Name, boost::get<std::string>(mValue));
        break;
    case kPdfTypeCommand:
        PutCounted(outCache, kPdfData_Command, boost::get<std::string>(mValue));
        break;
    case kPdfTypeRef: {
        const SPdfObjRef& ref = boost::get<SPdfObjRef>(mValue);
        PutRaw(outCache, uint8_t(kPdfData_Ref));
        PutRaw(outCache, ref.mObjNum);
        PutRaw(outCache, ref.mGenNum);
        break;
    }
    default:
        UPdfDebugging::ThrowFmtMsg("Not a simple element");
        break;
    }
}

// Does not compare kinds, so every setter must do that first. Storing an equal value also marks
// the element as modified.
void LPdfSimpleElement::StoreValue(Value inValue) {
    mValue = std::move(inValue);
    if (!IsModified())
        SetModified(true);
}

void LPdfSimpleElement::SetBool(bool inValue) {
    if (mKind != kPdfTypeBool)
        return UPdfDebugging::ThrowFmtMsg("Not a Bool");
    StoreValue(inValue);
}

void LPdfSimpleElement::SetInt(int32_t inValue) {
    if (mKind != kPdfTypeInt)
        return UPdfDebugging::ThrowFmtMsg("Not an Int");
    StoreValue(inValue);
}

void LPdfSimpleElement::SetRef(const SPdfObjRef& inRef) {
    if (mKind != kPdfTypeRef)
        return UPdfDebugging::ThrowFmtMsg("Not a Ref");
    StoreValue(inRef);
}

// An integer element is refused, not converted, although getNumber reads both kinds.
void LPdfSimpleElement::SetReal(double inValue) {
    if (mKind != kPdfTypeReal)
        return UPdfDebugging::ThrowFmtMsg("Not a Real");
    StoreValue(inValue);
}

// Names and commands both hold a string; the kind stays what it was.
void LPdfSimpleElement::SetName(const std::string& inBytes) {
    if (mKind != kPdfTypeName && mKind != kPdfTypeCommand)
        return UPdfDebugging::ThrowFmtMsg("Not a Name or Cmd");
    StoreValue(inBytes);
}

void AppendIntText(int32_t inValue, std::string& ioBytes) {
    // Through 64 bits, so that the smallest 32-bit value has a magnitude.
    int64_t value = inValue;
    if (value < 0) {
        ioBytes.push_back('-');
        value = -value;
    }
    // Digits are collected lowest first and then appended backwards: -305 puts out "-", collects
    // 5, 0, 3 and appends "305". A 32-bit value has at most ten digits.
    char digits[12];
    size_t n = 0;
    // The body runs at least once, so that zero gives "0" and not an empty text.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        ioBytes.push_back(digits[--n]);
}
