/*
 * Holds one token's value and lets copies share its text: names, commands and strings point to one
 * heap block with a reference count, while other values sit in the token itself. Each setter drops
 * the old block before it records the new kind. Copying text raises the count, and the holder that
 * brings it to zero frees the block.
 */
#include "Parsing/LPdfToken.h"

#include <cstdlib>
#include <new>

LPdfToken::LPdfToken(const LPdfToken& other) {
    *this = other;
}

LPdfToken& LPdfToken::operator=(const LPdfToken& other) {
    if (this == &other)
        return *this;
    mKind = other.mKind;
    switch (mKind) {
    case kBool:
        mBool = other.mBool;
        break;
    case kInt:
        mInt = other.mInt;
        mInt64 = other.mInt64;
        break;
    case kReal:
        mReal = other.mReal;
        break;
    case kRef:
        mRef = other.mRef;
        break;
    case kName:
    case kCommand:
    case kString:
    case kHexString:
        mNameAsWritten = other.mNameAsWritten;
        mHexRepairs = other.mHexRepairs;
        // When both tokens already share the block, this one's reference is counted, so the count
        // stays.
        if (other.mText != mText) {
            if (other.mText)
                ++other.mText->mCount;
            ReleaseText();
            mText = other.mText;
        }
        break;
    default:
        break;
    }
    return *this;
}

LPdfToken::~LPdfToken() {
    ReleaseText();
}

void LPdfToken::ReleaseText() {
    if (mText && --mText->mCount <= 0)
        std::free(mText);
    mText = nullptr;
}

void LPdfToken::SetBool(bool v) {
    ReleaseText();
    mKind = kBool;
    mBool = v;
}

void LPdfToken::SetInt(int32_t v) {
    SetInt(v, v);
}

void LPdfToken::SetInt(int32_t inWrapped, int64_t inValue) {
    ReleaseText();
    mKind = kInt;
    mInt = inWrapped;
    mInt64 = inValue;
}

void LPdfToken::SetReal(double v) {
    ReleaseText();
    mKind = kReal;
    mReal = v;
}

void LPdfToken::SetRef(int32_t objNum, int32_t gen) {
    ReleaseText();
    mKind = kRef;
    // The number fills the upper 32 bits, the generation the lower: 5 and 2 give 21474836482. The
    // uint32_t cast keeps a negative generation out of the upper half.
    mRef = int64_t((uint64_t(uint32_t(objNum)) << 32) | uint64_t(uint32_t(gen)));
}

void LPdfToken::SetText(uint32_t kind, const char* bytes, size_t length) {
    // This may free the old block, so bytes must not point into this token's own text.
    ReleaseText();
    auto* block = static_cast<TextBlock*>(std::malloc(offsetof(TextBlock, mBytes) + length + 1));
    if (!block)
        throw std::bad_alloc();
    block->mCount = 1;
    block->mLength = length;
    if (length)
        std::memcpy(block->mBytes, bytes, length);
    block->mBytes[length] = '\0';
    mText = block;
    mKind = kind;
    mNameAsWritten = false;
    mHexRepairs = 0;
}

void LPdfToken::Clear() {
    ReleaseText();
    mKind = kNone;
    mNameAsWritten = false;
    mHexRepairs = 0;
}

bool LPdfToken::isCmd(const char* text) const {
    if (mKind != kCommand)
        return false;
    size_t n = std::strlen(text);
    // Comparing lengths first keeps memcmp within the text and stops "E" from matching "EI".
    return getTextLength() == n && std::memcmp(getText(), text, n) == 0;
}
