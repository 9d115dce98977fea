/*
 * Turns PDF values into syntax text on a std::ostream. PdfSyntax does the escaping and number
 * formatting, and its escaped pieces come back through callbacks to PutPiece, which puts or writes
 * them. The text and name overloads all end in the string_view ones. No state is held besides the
 * stream pointer, so errors collect in the stream, and a caller can save GetPosition and return
 * there with SetPosition.
 */
#include "IO/LPdfOLexer.h"

#include "Base/UPdfDebugging.h"
#include "IO/PdfSyntaxText.h"
#include "utils/string/ustring.h"

#include <cstring>
#include <ostream>

int LPdfOLexer::PutChar(int inByte) {
    mStream->put(char(inByte));
    // Masking keeps a written byte apart from the -1 of a failure: an inByte of -1 that is written
    // well answers 255.
    return mStream->fail() ? -1 : (inByte & 0xFF);
}

void LPdfOLexer::PutBool(bool inValue) {
    if (inValue)
        WriteBlock("true", 4);
    else
        WriteBlock("false", 5);
}

void LPdfOLexer::PutString(std::string_view inBytes) {
    PdfSyntax::WriteEscaped(
        PdfSyntax::UpToNul(inBytes), PdfSyntax::kKeywordEscape,
        [this](const char* inPiece, size_t inCount) { PutPiece(inPiece, inCount); });
}

void LPdfOLexer::PutString(const char* inText) {
    PutString(std::string_view(inText));
}
void LPdfOLexer::PutString(const ustring& inBytes) {
    PutString(inBytes.view());
}

void LPdfOLexer::PutInt(int32_t inValue, int inWidth) {
    // Widths above 16 write their extra zeros one by one first.
    for (; inWidth > 16; --inWidth)
        mStream->put('0');
    char buf[PdfSyntax::kIntBufferSize];
    WriteBlock(buf, PdfSyntax::FormatInt(inValue, inWidth, buf));
}

void LPdfOLexer::PutDouble(double inValue) {
    char buf[PdfSyntax::kRealBufferSize];
    bool bad = false;
    size_t n = PdfSyntax::FormatReal(inValue, buf, true, bad);
    PDF_ASSERT_IN("LPdfOLexer::PutDouble", !bad, kPdfErrAssert, "theIntegerPart > inNum");
    WriteBlock(buf, n);
}

void LPdfOLexer::PutName(std::string_view inBytes) {
    mStream->put('/');
    PdfSyntax::WriteEscaped(
        PdfSyntax::UpToNul(inBytes), PdfSyntax::kNameEscape,
        [this](const char* inPiece, size_t inCount) { PutPiece(inPiece, inCount); });
}

void LPdfOLexer::PutName(const char* inText) {
    PutName(std::string_view(inText));
}
void LPdfOLexer::PutName(const ustring& inBytes) {
    PutName(inBytes.view());
}

// The whole view is written, NUL bytes included; only names and keywords are cut with UpToNul.
void LPdfOLexer::PutPdfString(std::string_view inBytes, bool inHex) {
    const auto write = [this](const char* inPiece, size_t inCount) { PutPiece(inPiece, inCount); };
    if (inHex) {
        mStream->put('<');
        PdfSyntax::WriteHexDigits(inBytes, write);
        mStream->put('>');
        return;
    }
    mStream->put('(');
    PdfSyntax::WriteLiteralBody(inBytes, write);
    mStream->put(')');
}

void LPdfOLexer::PutPdfString(const ustring& inBytes, bool inHex) {
    PutPdfString(inBytes.view(), inHex);
}

void LPdfOLexer::WriteBlock(const void* inBytes, size_t inLength) {
    mStream->write(static_cast<const char*>(inBytes), std::streamsize(inLength));
}

void LPdfOLexer::PutPiece(const char* inPiece, size_t inCount) {
    if (inCount == 1)
        mStream->put(*inPiece);
    else
        WriteBlock(inPiece, inCount);
}

int64_t LPdfOLexer::GetPosition() const {
    // tellp gives -1 on a failed stream, so a position meant for a later rollback has to be taken
    // while the stream is still good.
    return int64_t(mStream->tellp());
}

void LPdfOLexer::SetPosition(int64_t inPos) {
    // The error state is cleared first because seekp does nothing on a failed stream. Bytes
    // already written past inPos are not removed; later output overwrites them.
    mStream->clear();
    mStream->seekp(std::streamoff(inPos), std::ios::beg);
}
