/*
 * Holds PDF strings as raw bytes and uses the element's kind to record whether they are written in
 * literal or hex form. Text is turned into bytes first: plain ASCII goes in as it is, anything
 * else becomes UTF-16 and makes the string hex. Both writers share one template, and every change
 * of the bytes sets the modified flag.
 */
#include "Element/LPdfString.h"

#include "Element/LPdfCacheSink.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"

#include <algorithm>

namespace {

bool IsPlainAscii(const ustring& inText) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative. Empty
    // text counts as plain.
    return std::none_of(inText.begin(), inText.end(), [](char c) { return uint8_t(c) >= 0x80; });
}

// The string bytes of a text, and whether they must be written in hex.
std::string TextToBytes(const ustring& inText, bool& outUnicode) {
    // "A" stays the single byte 41, while U+00E9 becomes the four bytes FE FF 00 E9 and sets the
    // flag.
    outUnicode = !IsPlainAscii(inText);
    if (!outUnicode)
        return std::string(inText.view());
    // FE FF and the UTF-16 code units, high byte first.
    return inText.to_utf16be_bytes();
}

} // namespace

LPdfString::LPdfString(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                       bool inHex, std::string inBytes)
    : LPdfElement(inDoc, inHolder, inParent, inHex ? kPdfTypeHexString : kPdfTypeString),
      mBytes(std::move(inBytes)) {}

LPdfString* LPdfString::NewEmpty(LPdfDocServices* inDoc, bool inHex, LPdfObject* inHolder,
                                 LPdfContainer* inParent) {
    return new LPdfString(inDoc, inHolder, inParent, inHex, std::string());
}

LPdfString* LPdfString::NewFromBytes(LPdfDocServices* inDoc, const std::string& inBytes, bool inHex,
                                     LPdfObject* inHolder, LPdfContainer* inParent) {
    return new LPdfString(inDoc, inHolder, inParent, inHex, inBytes);
}

LPdfString* LPdfString::NewCopy(LPdfDocServices* inDoc, const LPdfString& inSource,
                                LPdfObject* inHolder, LPdfContainer* inParent) {
    auto* copy = new LPdfString(inDoc, inHolder, inParent, inSource.IsHex(), inSource.mBytes);
    // Unlike the other factories, a copy starts out modified, and the mark also reaches its
    // holders. Clones are made here too.
    copy->SetModified(true);
    return copy;
}

LPdfString* LPdfString::NewFromText(LPdfDocServices* inDoc, const ustring& inText,
                                    LPdfObject* inHolder, LPdfContainer* inParent) {
    bool unicode = false;
    std::string bytes = TextToBytes(inText, unicode);
    return new LPdfString(inDoc, inHolder, inParent, unicode, std::move(bytes));
}

template <class W> bool LPdfString::WriteSelf(W& outWriter) {
    outWriter.PutPdfString(mBytes, IsHex());
    SetModified(false);
    return true;
}

bool LPdfString::CommitSelf(LPdfOLexer& outLexer, bool /*inInline*/, int64_t /*inStartPos*/) {
    return WriteSelf(outLexer);
}

bool LPdfString::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return WriteSelf(outLexer);
}

LPdfElement* LPdfString::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                  LPdfContainer* inParent, LPdfCloneMap* /*ioMap*/) const {
    return NewCopy(inDoc, *this, inHolder, inParent);
}

TPdfElement<LPdfString> LPdfString::getString() {
    return TPdfElement<LPdfString>(this);
}

void LPdfString::Print(FILE* outFile) const {
    // Output stops at the first zero byte, so for FE FF 00 41 only the first two bytes appear.
    if (outFile != nullptr)
        std::fprintf(outFile, "(%s)", mBytes.c_str());
}

// One tag byte, an eight-byte length and the bytes; the tag keeps the hex form apart from the
// literal one.
void LPdfString::WriteToCache(LPdfCacheSink& outCache) const {
    const uint8_t tag = IsHex() ? kPdfData_HexString : kPdfData_String;
    const uint64_t length = mBytes.size();
    outCache.WriteBlock(&tag, 1);
    outCache.WriteBlock(&length, sizeof(length));
    if (length != 0)
        outCache.WriteBlock(mBytes.data(), length);
}

void LPdfString::SetBytes(const std::string& inBytes) {
    mBytes = inBytes;
    SetModified(true);
}

void LPdfString::SetText(const ustring& inText) {
    bool unicode = false;
    mBytes = TextToBytes(inText, unicode);
    // The kind changes in one direction only: a hex string that is given plain text stays hex.
    // Assign follows the same rule.
    if (unicode)
        mKind = kPdfTypeHexString;
    if (!IsModified())
        SetModified(true);
}

void LPdfString::Assign(const LPdfString& inOther) {
    // Assigning a string to itself returns early and leaves the modified flag as it was.
    if (&inOther == this)
        return;
    mBytes = inOther.mBytes;
    if (inOther.IsHex())
        mKind = kPdfTypeHexString;
    SetModified(true);
}

std::string HexEncodeBytes(const std::string& inBytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(inBytes.size() * 2);
    for (const char c : inBytes) {
        // Without the cast, a byte from 0x80 up could be negative and give a negative index. AF
        // gives 10 and 15, so "A" and "F".
        text.push_back(kDigits[uint8_t(c) >> 4]);
        text.push_back(kDigits[uint8_t(c) & 0x0F]);
    }
    return text;
}
