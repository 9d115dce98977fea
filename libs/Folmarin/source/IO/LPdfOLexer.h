// LPdfOLexer: the PDF-syntax writer over a plain output byte stream. The
// document writer and the Commit operations on an output stream use it; it
// formats exactly like the content lexer's output side. Failures show in the
// stream's state; nothing is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

class ustring;

class LPdfOLexer {
  public:
    // The stream is not owned and must outlive the writer.
    explicit LPdfOLexer(std::ostream& inStream) : mStream(&inStream) {}

    // Returns -1 when the stream is in a failed state after the write, else
    // the byte.
    int PutChar(int inByte);
    void PutBool(bool inValue);
    // A keyword: the bytes up to the first NUL, bytes outside 0x21..0x7E
    // written as "#" and two hex digits.
    void PutString(std::string_view inBytes);
    void PutString(const char* inText);
    void PutString(const ustring& inBytes);
    // Decimal integer, zero-filled on the left to inWidth characters.
    void PutInt(int32_t inValue, int inWidth = 0);
    // Fixed-point real with at most five fraction digits, never an exponent.
    void PutDouble(double inValue);
    // "/" and the bytes up to the first NUL through the name escapes.
    void PutName(std::string_view inBytes);
    void PutName(const char* inText);
    void PutName(const ustring& inBytes);
    // Every byte of the string: "<hex>" with inHex, else "(...)" with the
    // escapes \t \n \r \( \) \\.
    void PutPdfString(std::string_view inBytes, bool inHex);
    void PutPdfString(const ustring& inBytes, bool inHex);
    void PutPdfString(const char* inText, bool inHex) {
        return PutPdfString(std::string_view(inText), inHex);
    }
    void WriteBlock(const void* inBytes, size_t inLength);

    std::ostream& GetStream() const { return *mStream; }
    // Write position of the stream, and moving it (used to roll back a
    // failed commit).
    int64_t GetPosition() const;
    void SetPosition(int64_t inPos);

  private:
    // One piece of escaped text: a single byte put, an escape written.
    void PutPiece(const char* inPiece, size_t inCount);

    std::ostream* mStream;
};
