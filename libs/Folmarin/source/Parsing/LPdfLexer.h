// LPdfLexer: the tokenizer and PDF-syntax writer of a page's, form's or tiling
// pattern's content. Its input is one stream dictionary, or an array of them
// read one after the other as one byte sequence with a line break between
// two streams, so a token never runs from one stream into the next. Its
// output is one stream dictionary that receives the rewritten content: the
// same stream for single-stream content, a new one in place of an array.
//
// The output operations format exactly like LPdfOLexer's. Each byte, escape
// or word written by PutBool, PutString, PutName and PutPdfString is checked:
// a failed write raises an LPdfException whose code is the stream's status.
#pragma once

#include "Element/TPdfElement.h"
#include "Parsing/LPdfToken.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class LPdfStream;
class ustring;

class LPdfLexer {
  public:
    // inElem is the content: a stream dictionary or an array of stream
    // dictionaries (references are followed). A null element fails with
    // "( inElem ) == NULL" ('pNul'), anything else that is not content with
    // "LPdfLexer can only read a stream or an array of streams.". What is
    // written replaces the content: content whose decoded data was cut at
    // the size limit raises PdfDecodeCutError before anything changes.
    explicit LPdfLexer(const StPdfElement& inElem);
    // Over given streams, for content that is not held by elements. The
    // output may be the input; it may be null for a reader only.
    LPdfLexer(std::shared_ptr<LPdfStream> inInput, std::shared_ptr<LPdfStream> inOutput);
    ~LPdfLexer();
    LPdfLexer(const LPdfLexer&) = delete;
    LPdfLexer& operator=(const LPdfLexer&) = delete;

    // ---- input --------------------------------------------------------------
    // Reads one token; outPos receives the position within the current stream
    // at the call (0 when there is none). A name with a '#' not followed by
    // two hex digits is read as written and logged (the first few of the
    // content one by one), a mended hex string likewise.
    void GetNextToken(LPdfToken& outToken, int64_t* outPos = nullptr);
    // The next byte of the content (0..255), or -1 after the last stream.
    int GetByte();
    int PeekByte();
    void SkipToEndOfLine();
    // Skips inline-image data up to the keyword EI. outPos receives the
    // position of the "E" in the current stream. The token becomes the
    // keyword "EI", or `eof ` at the end of the content.
    void SkipToEI(LPdfToken& outToken, int64_t* outPos);
    std::shared_ptr<LPdfStream> GetInputStreamPtr() const;
    uint64_t GetLineNumber() const { return mLineNumber; }
    // Sizes of the streams already finished.
    uint64_t GetConsumed() const { return mConsumed; }

    // ---- output -------------------------------------------------------------
    // The byte; the stream's write result (0 on success), never raised.
    int PutChar(int inByte);
    int PutBool(bool inValue);
    // A keyword: bytes up to the first NUL, outside 0x21..0x7E as "#xx".
    int PutString(std::string_view inBytes);
    int PutString(const char* inText);
    int PutString(const ustring& inBytes);
    // The operator's characters, most significant byte first, leading zero
    // bytes left out (0 writes nothing).
    int PutOperator(uint32_t inOperator);
    int PutInt(int32_t inValue, int inWidth = 0);
    int PutDouble(double inValue);
    int PutName(std::string_view inBytes);
    int PutName(const char* inText);
    int PutName(const ustring& inBytes);
    int PutPdfString(std::string_view inBytes, bool inHex);
    int PutPdfString(const ustring& inBytes, bool inHex);
    int PutPdfString(const char* inText, bool inHex) {
        return PutPdfString(std::string_view(inText), inHex);
    }
    // The bytes unchanged; a failed write raises with the stream's status.
    int WriteBlock(const void* inBytes, size_t inLength);
    // A space; without inInline a space and a LF.
    int PutSeparator(bool inInline);
    std::shared_ptr<LPdfStream> GetOutputStreamPtr() const;

    // Size of the output written so far, and cutting the output back to such
    // a size (the guarded commits roll a failed write back with them).
    int64_t GetOutputPosition() const;
    void RollBackOutput(int64_t inPosition);

  private:
    struct Source;

    // Moves to the next stream of the content array that can be read; false
    // after the last one.
    bool AdvanceStream();
    // Writes bytes with the check of the keyword, name and string writers.
    int WriteChecked(const void* inBytes, size_t inLength);
    void OpenStreams();

    StPdfElement mContents; // the array of streams, when the content is one
    std::shared_ptr<LPdfStream> mCurrentStream;
    std::shared_ptr<LPdfStream> mOutputStream;
    StPdfElement mOutputElement; // the stream dictionary written
    int64_t mStreamIndex = 0;
    int64_t mStreamCount = 0;
    uint64_t mLineNumber = 0;
    uint64_t mConsumed = 0;
    // Names read as written so far (LPdfToken::IsNameAsWritten).
    int64_t mNamesAsWritten = 0;
    // Hex strings mended so far (LPdfToken::HexRepairs).
    int64_t mHexStringRepairs = 0;
};
