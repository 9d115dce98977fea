/*
 * Runs the shared lexical rules over a stream or over text by handing them a small byte source. A
 * source over the stream is built for one call and keeps nothing afterwards: the read position
 * stays in the stream buffer and the line count in the tokenizer, so tokens, single bytes and line
 * skips can be read in any order.
 */
#include "Parsing/LPdfTokenizer.h"

#include "Parsing/PdfLexRules.h"
#include "utils/string/ustring.h"

#include <istream>

// Byte source over the stream's buffer; reading through the buffer directly
// keeps the stream's state flags untouched at the end of input.
struct LPdfTokenizer::Source {
    LPdfTokenizer& mTok;
    std::streambuf* mBuf;

    explicit Source(LPdfTokenizer& tok) : mTok(tok), mBuf(tok.mStream->rdbuf()) {}
    int Peek() {
        if (!mBuf)
            return -1;
        auto c = mBuf->sgetc();
        return c == std::char_traits<char>::eof() ? -1 : int(c);
    }
    int Get() {
        if (!mBuf)
            return -1;
        auto c = mBuf->sbumpc();
        return c == std::char_traits<char>::eof() ? -1 : int(c);
    }
    // Adds in unsigned arithmetic, so the count wraps instead of overflowing. Seek leaves the
    // count alone: lines read again after going back are counted again.
    void CountLine() { mTok.mLineNumber = int32_t(uint32_t(mTok.mLineNumber) + 1u); }
};

LPdfTokenizer::LPdfTokenizer(std::istream& inStream) : mStream(&inStream) {}

void LPdfTokenizer::GetNextToken(LPdfToken& outToken, int64_t* outPos) {
    if (outPos)
        *outPos = Tell();
    Source src(*this);
    PdfLex::ReadToken(src, outToken);
}

void LPdfTokenizer::Seek(int64_t inPos) {
    // Cleared first because seekg does not move a stream that is in a failed state.
    mStream->clear();
    mStream->seekg(std::streamoff(inPos), std::ios::beg);
}

void LPdfTokenizer::SkipToEndOfLine() {
    Source src(*this);
    PdfLex::SkipToEndOfLine(src);
}

void LPdfTokenizer::SkipWhiteSpace() {
    Source src(*this);
    PdfLex::SkipWhiteSpace(src);
}

int LPdfTokenizer::GetByte() {
    Source src(*this);
    return src.Get();
}

int64_t LPdfTokenizer::Tell() const {
    std::streambuf* buf = mStream->rdbuf();
    if (!buf)
        return -1;
    return int64_t(buf->pubseekoff(0, std::ios::cur, std::ios::in));
}

namespace {

// Byte source over NUL-terminated text; the NUL is the end of input.
struct TextSource {
    const char* mPos;
    int Peek() const { return *mPos ? int(static_cast<unsigned char>(*mPos)) : -1; }
    int Get() { return *mPos ? int(static_cast<unsigned char>(*mPos++)) : -1; }
    void CountLine() {}
};

} // namespace

// For "A#20B/C" outName gets the three bytes "A B" and the result points at "/C".
const char* PdfNameFromText(const char* inText, ustring& outName) {
    TextSource src{inText};
    LPdfToken tok;
    PdfLex::ReadNameBody(src, tok);
    outName.assign_bytes(tok.getText(), tok.getTextLength());
    return src.mPos;
}
