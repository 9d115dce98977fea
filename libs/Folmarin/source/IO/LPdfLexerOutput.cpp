// Output side of LPdfLexer: PDF syntax written into the content's output
// stream. Formats exactly like LPdfOLexer.
#include "Base/UPdfDebugging.h"
#include "IO/LPdfStream.h"
#include "IO/PdfSyntaxText.h"
#include "Parsing/LPdfLexer.h"
#include "utils/log/Logger.h"
#include "utils/string/ustring.h"

// Returns the status of the stream's Write, where 0 is success, and not the byte as
// LPdfOLexer::PutChar does. Without an output stream the answer is -1.
int LPdfLexer::PutChar(int inByte) {
    if (!mOutputStream)
        return -1;
    char c = char(inByte);
    int64_t length = 1;
    return mOutputStream->Write(&c, length);
}

// Hands the status of the stream's own WriteBlock back to the caller and adds no raise here,
// unlike LPdfLexer::WriteBlock.
int LPdfLexer::WriteChecked(const void* inBytes, size_t inLength) {
    if (!mOutputStream)
        return -1;
    return mOutputStream->WriteBlock(inBytes, int64_t(inLength));
}

int LPdfLexer::WriteBlock(const void* inBytes, size_t inLength) {
    if (!mOutputStream)
        return -1;
    int64_t length = int64_t(inLength);
    int status = mOutputStream->Write(inBytes, length);
    // A failed write goes to ThrowStatus, while a missing output stream only gives -1 above.
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "LPdfLexer::WriteBlock", __FILE__, __LINE__);
    return status;
}

int LPdfLexer::PutBool(bool inValue) {
    return inValue ? WriteChecked("true", 4) : WriteChecked("false", 5);
}

int LPdfLexer::PutString(std::string_view inBytes) {
    int status = 0;
    // The callback may run several times, once per piece; the status kept is that of the last
    // piece, and it stays 0 when there is nothing to write.
    PdfSyntax::WriteEscaped(
        PdfSyntax::UpToNul(inBytes), PdfSyntax::kKeywordEscape,
        [&](const char* inPiece, size_t inCount) { status = WriteChecked(inPiece, inCount); });
    return status;
}

int LPdfLexer::PutString(const char* inText) {
    return PutString(std::string_view(inText));
}
int LPdfLexer::PutString(const ustring& inBytes) {
    return PutString(inBytes.view());
}

// Unpacks an operator held as up to four characters, first character in the highest used byte. For
// 0x0000426D the two leading zero bytes are skipped, then 0x42 and 0x6D give "Bm".
int LPdfLexer::PutOperator(uint32_t inOperator) {
    char chars[4];
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((inOperator >> shift) & 0xFF);
        if (n == 0 && c == 0)
            continue;
        chars[n++] = c;
    }
    // A zero byte after the first character would end the keyword early;
    // PutString stops there as it does for every keyword.
    return PutString(std::string_view(chars, size_t(n)));
}

int LPdfLexer::PutInt(int32_t inValue, int inWidth) {
    int status = 0;
    // Widths above 16 put their extra zeros out first: width 20 writes four, then FormatInt fills
    // the remaining 16 characters.
    for (; inWidth > 16; --inWidth)
        status = WriteBlock("0", 1);
    char buf[PdfSyntax::kIntBufferSize];
    size_t n = PdfSyntax::FormatInt(inValue, inWidth, buf);
    int last = WriteBlock(buf, n);
    return last != 0 ? last : status;
}

int LPdfLexer::PutDouble(double inValue) {
    char buf[PdfSyntax::kRealBufferSize];
    bool bad = false;
    size_t n = PdfSyntax::FormatReal(inValue, buf, true, bad);
    PDF_ASSERT_IN("LPdfLexer::PutDouble", !bad, kPdfErrAssert, "theIntegerPart > inNum");
    return WriteBlock(buf, n);
}

int LPdfLexer::PutName(std::string_view inBytes) {
    int status = PutChar('/');
    PdfSyntax::WriteEscaped(
        PdfSyntax::UpToNul(inBytes), PdfSyntax::kNameEscape,
        [&](const char* inPiece, size_t inCount) { status = WriteChecked(inPiece, inCount); });
    return status;
}

int LPdfLexer::PutName(const char* inText) {
    return PutName(std::string_view(inText));
}
int LPdfLexer::PutName(const ustring& inBytes) {
    return PutName(inBytes.view());
}

// The bytes go in whole, not cut at the first NUL as names and keywords are, since a PDF string
// may hold binary data. The status returned is that of the closing delimiter.
int LPdfLexer::PutPdfString(std::string_view inBytes, bool inHex) {
    const auto write = [this](const char* inPiece, size_t inCount) {
        WriteChecked(inPiece, inCount);
    };
    if (inHex) {
        PutChar('<');
        PdfSyntax::WriteHexDigits(inBytes, write);
        return PutChar('>');
    }
    PutChar('(');
    PdfSyntax::WriteLiteralBody(inBytes, write);
    return PutChar(')');
}

int LPdfLexer::PutPdfString(const ustring& inBytes, bool inHex) {
    return PutPdfString(inBytes.view(), inHex);
}

int LPdfLexer::PutSeparator(bool inInline) {
    return inInline ? PutChar(' ') : WriteBlock(" \n", 2);
}

std::shared_ptr<LPdfStream> LPdfLexer::GetOutputStreamPtr() const {
    if (!mOutputStream) {
        TS_LOG_FAULT("LPdfLexer::GetOutputStreamPtr") << "!( mOutputStream )";
    }
    return mOutputStream;
}

// The position is the stream's size, not its marker, because RollBackOutput undoes output by
// cutting the stream back to such a value.
int64_t LPdfLexer::GetOutputPosition() const {
    return mOutputStream ? mOutputStream->GetSize() : 0;
}

void LPdfLexer::RollBackOutput(int64_t inPosition) {
    // Output is only ever shortened. With 120 saved and 150 bytes present the last 30 go; a
    // position at or past the end changes nothing.
    if (mOutputStream && mOutputStream->GetSize() > inPosition)
        mOutputStream->SetSize(inPosition);
}
