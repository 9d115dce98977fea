// LPdfToken: one lexical token of PDF syntax, as delivered by LPdfTokenizer and
// LPdfLexer. Names, keywords and strings keep their bytes in a reference-counted
// text block that copies of the token share. A name whose '#' was not
// followed by two hex digits is read as written and carries a mark, and so
// does a hex string that was mended (bytes that are no hex digits skipped,
// a missing '>'), so that its reader can tell where the file was damaged.
#pragma once

#include "Base/PdfFourCC.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class LPdfToken {
  public:
    // Four-character kind codes, first character in the most significant byte.
    static constexpr uint32_t kNone = uint32_t(PdfFourCC("none"));
    static constexpr uint32_t kNull = uint32_t(PdfFourCC("null"));
    static constexpr uint32_t kBool = uint32_t(PdfFourCC("bool"));
    static constexpr uint32_t kInt = uint32_t(PdfFourCC("inte"));
    static constexpr uint32_t kReal = uint32_t(PdfFourCC("doub"));
    static constexpr uint32_t kName = uint32_t(PdfFourCC("name"));
    static constexpr uint32_t kCommand = uint32_t(PdfFourCC("comm"));
    static constexpr uint32_t kString = uint32_t(PdfFourCC("stri"));
    static constexpr uint32_t kHexString = uint32_t(PdfFourCC("strX"));
    static constexpr uint32_t kRef = uint32_t(PdfFourCC("refe"));
    static constexpr uint32_t kEOF = uint32_t(PdfFourCC("eof "));
    static constexpr uint32_t kError = uint32_t(PdfFourCC("erro"));

    // What was mended in a hex string (HexRepairs), one bit each.
    static constexpr uint8_t kHexSkippedBytes = 1; // bytes that are no hex digits
    static constexpr uint8_t kHexUnclosed = 2;     // ended before a delimiter, no '>'

    // Shared text: count, length, then the bytes and one NUL (not counted).
    struct TextBlock {
        int32_t mCount;
        uint64_t mLength;
        char mBytes[1];
    };

    LPdfToken() = default;
    LPdfToken(const LPdfToken& other);
    LPdfToken& operator=(const LPdfToken& other);
    ~LPdfToken();

    uint32_t mKind = kNone;
    bool mBool = false;
    int32_t mInt = 0;
    // The whole value of an `inte` token, held at the 64-bit limits: file
    // offsets beyond 2 GiB are read from it while mInt keeps the low 32 bits.
    int64_t mInt64 = 0;
    double mReal = 0.0;
    TextBlock* mText = nullptr;
    int64_t mRef = -1;
    // A name holding a '#' not followed by two hex digits, kept as the byte
    // '#' (see IsNameAsWritten).
    bool mNameAsWritten = false;
    // The repairs of a hex string (kHexSkippedBytes, kHexUnclosed).
    uint8_t mHexRepairs = 0;

    // Kind and value setters. SetKind keeps the text block; the value setters
    // release it because their kinds carry none.
    void SetKind(uint32_t kind) { mKind = kind; }
    void SetBool(bool v);
    void SetInt(int32_t v);
    // An integer whose whole value (inValue) may not fit 32 bits; mInt takes
    // inWrapped.
    void SetInt(int32_t inWrapped, int64_t inValue);
    void SetReal(double v);
    void SetRef(int32_t objNum, int32_t gen);
    // Gives the token new text (a fresh block with count 1) and the kind;
    // the marks of a name read as written and of a mended hex string are
    // cleared.
    void SetText(uint32_t kind, const char* bytes, size_t length);
    // Marks a name token that holds a '#' not followed by two hex digits.
    void SetNameAsWritten(bool inAsWritten) { mNameAsWritten = inAsWritten; }
    // Marks a hex string with what was mended in it.
    void SetHexRepairs(uint8_t inRepairs) { mHexRepairs = inRepairs; }
    // Drops the text block and makes the token kind `none`.
    void Clear();

    uint32_t getKind() const { return mKind; }
    bool getBool() const { return mBool; }
    int32_t getInt() const { return mInt; }
    int64_t getInt64() const { return mInt64; }
    double getNum() const { return mReal; }
    double getReal() const { return mReal; }
    int64_t getRef() const { return mRef; }
    int32_t getRefObjNum() const { return int32_t(uint64_t(mRef) >> 32); }
    int32_t getRefGen() const { return int32_t(uint32_t(uint64_t(mRef) & 0xFFFFFFFFu)); }
    // Bytes of a name, keyword or string; empty when the token has no text.
    const char* getText() const { return mText ? mText->mBytes : ""; }
    size_t getTextLength() const { return mText ? size_t(mText->mLength) : 0; }
    std::string_view getTextView() const { return {getText(), getTextLength()}; }

    bool isNone() const { return mKind == kNone; }
    bool isNull() const { return mKind == kNull; }
    bool isBool() const { return mKind == kBool; }
    bool isInt() const { return mKind == kInt; }
    bool isNum() const { return mKind == kReal; }
    bool isName() const { return mKind == kName; }
    bool isCmd() const { return mKind == kCommand; }
    bool isCmd(const char* text) const;
    bool isString() const { return mKind == kString; }
    bool isHexString() const { return mKind == kHexString; }
    bool isRef() const { return mKind == kRef; }
    bool isEOF() const { return mKind == kEOF; }
    bool isError() const { return mKind == kError; }
    // A name with a '#' not followed by two hex digits: the '#' and the bytes
    // after it stand in the name as they were written.
    bool IsNameAsWritten() const { return mKind == kName && mNameAsWritten; }
    // What was mended in a hex string (kHexSkippedBytes, kHexUnclosed); 0
    // for one read as written and for every other token.
    uint8_t HexRepairs() const { return mKind == kHexString ? mHexRepairs : 0; }

  private:
    void ReleaseText();
};
