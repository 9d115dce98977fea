#include "IO/LPdfOLexer.h"

#include "IO/PdfSyntaxText.h"
#include "Support/Error/UPdfDebugging.h"
#include "utils/string/ustring.h"

#include <cstring>
#include <ostream>

namespace {

std::string_view UpToNul(std::string_view inBytes) {
    size_t n = inBytes.find('\0');
    return n == std::string_view::npos ? inBytes : inBytes.substr(0, n);
}

} // namespace

int LPdfOLexer::PutChar(int inByte) {
    mStream->put(char(inByte));
    return mStream->fail() ? -1 : (inByte & 0xFF);
}

void LPdfOLexer::PutBool(bool inValue) {
    if (inValue)
        WriteBlock("true", 4);
    else
        WriteBlock("false", 5);
}

void LPdfOLexer::PutString(std::string_view inBytes) {
    for (unsigned char c : UpToNul(inBytes)) {
        if (PdfSyntax::kKeywordEscape[c]) {
            char esc[3] = {'#', PdfSyntax::kHexDigits[c >> 4], PdfSyntax::kHexDigits[c & 15]};
            WriteBlock(esc, 3);
        } else {
            mStream->put(char(c));
        }
    }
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
    for (unsigned char c : UpToNul(inBytes)) {
        if (PdfSyntax::kNameEscape[c]) {
            char esc[3] = {'#', PdfSyntax::kHexDigits[c >> 4], PdfSyntax::kHexDigits[c & 15]};
            WriteBlock(esc, 3);
        } else {
            mStream->put(char(c));
        }
    }
}

void LPdfOLexer::PutName(const char* inText) {
    PutName(std::string_view(inText));
}
void LPdfOLexer::PutName(const ustring& inBytes) {
    PutName(inBytes.view());
}

void LPdfOLexer::PutPdfString(std::string_view inBytes, bool inHex) {
    if (inHex) {
        mStream->put('<');
        for (unsigned char c : inBytes) {
            char hex[2] = {PdfSyntax::kHexDigits[c >> 4], PdfSyntax::kHexDigits[c & 15]};
            WriteBlock(hex, 2);
        }
        mStream->put('>');
        return;
    }
    mStream->put('(');
    for (char c : inBytes) {
        char esc = 0;
        switch (c) {
        case '\t':
            esc = 't';
            break;
        case '\n':
            esc = 'n';
            break;
        case '\r':
            esc = 'r';
            break;
        case '(':
        case ')':
        case '\\':
            esc = c;
            break;
        default:
            break;
        }
        if (esc) {
            char two[2] = {'\\', esc};
            WriteBlock(two, 2);
        } else {
            mStream->put(c);
        }
    }
    mStream->put(')');
}

void LPdfOLexer::PutPdfString(const ustring& inBytes, bool inHex) {
    PutPdfString(inBytes.view(), inHex);
}

void LPdfOLexer::WriteBlock(const void* inBytes, size_t inLength) {
    mStream->write(static_cast<const char*>(inBytes), std::streamsize(inLength));
}

int64_t LPdfOLexer::GetPosition() const {
    return int64_t(mStream->tellp());
}

void LPdfOLexer::SetPosition(int64_t inPos) {
    mStream->clear();
    mStream->seekp(std::streamoff(inPos), std::ios::beg);
}
