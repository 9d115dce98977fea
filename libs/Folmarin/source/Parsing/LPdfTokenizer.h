// LPdfTokenizer: reads PDF tokens from a plain input byte stream (a PDF file,
// a decoded object stream, a CMap, AFM metrics, a calculator function).
#pragma once

#include "Parsing/LPdfToken.h"

#include <cstdint>
#include <iosfwd>

class ustring;

class LPdfTokenizer {
  public:
    // The stream is not owned and must outlive the tokenizer.
    explicit LPdfTokenizer(std::istream& inStream);

    // Reads one token. outPos, when given, receives the stream position at the
    // call, before the white space and comments that precede the token.
    void GetNextToken(LPdfToken& outToken, int64_t* outPos = nullptr);
    // Clears the stream's error state and seeks to the absolute position.
    void Seek(int64_t inPos);
    void SetPosition(int64_t inPos) { Seek(inPos); }
    // Consumes up to and including the next line end (LF, or CR with one LF).
    void SkipToEndOfLine();
    // Consumes white space and comments; stops before the next other byte.
    void SkipWhiteSpace();

    // Consumes one byte (0..255), or -1 at the end of input.
    int GetByte();

    int64_t Tell() const;
    int32_t GetLineNumber() const { return mLineNumber; }
    std::istream& GetStream() const { return *mStream; }

  private:
    struct Source;

    std::istream* mStream;
    int32_t mLineNumber = 0;
};

// Reads a name from NUL-terminated text that starts just after the slash, by
// the tokenizers' name rules (a NUL also ends it), assigns the decoded bytes
// to outName and returns the position in the text just after the name.
const char* PdfNameFromText(const char* inText, ustring& outName);
