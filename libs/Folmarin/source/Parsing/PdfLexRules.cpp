/*
 * Supplies the two byte tables the reading templates consult, one choosing the rule for a token's
 * first byte and one ending names and keywords, and raises their failures as messages. Both tables
 * are constant-initialized, so they are ready before dynamic initialization runs.
 */
#include "Parsing/PdfLexRules.h"

#include "Base/UPdfDebugging.h"
#include "utils/string/ustring.h"

#include <array>

namespace PdfLex {

namespace {

constexpr std::array<uint8_t, 256> MakeClassTable() {
    std::array<uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[c] = kClassNumber;
    t['-'] = kClassNumber;
    t['.'] = kClassNumber;
    t['('] = kClassLiteral;
    t['/'] = kClassName;
    t['<'] = kClassAngle;
    t['>'] = kClassCloseAngle;
    t['['] = kClassOpenBracket;
    t[']'] = kClassCloseBracket;
    t[')'] = kClassIllegal;
    t['{'] = kClassIllegal;
    t['}'] = kClassIllegal;
    t['%'] = kClassComment;
    // This range takes in VT (0x0B), which IsSkippedWhite and the delimiter table leave out: VT is
    // not skipped before a token, and inside a name it is kept.
    for (int c = 0x09; c <= 0x0D; ++c)
        t[c] = kClassWhite;
    t[0x20] = kClassWhite;
    t[0xCA] = kClassWhite;
    t[0xFF] = kClassEndMark;
    return t;
}

constexpr std::array<uint8_t, 256> MakeDelimiterTable() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        t[c] = 1;
    for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        t[c] = 1;
    return t;
}

} // namespace

const std::array<uint8_t, 256> kCharClass = MakeClassTable();
const std::array<uint8_t, 256> kDelimiter = MakeDelimiterTable();

void RaiseMessage(const char* inMessage) {
    UPdfDebugging::ThrowFmtMsg(ustring(inMessage));
}

void RaiseByteMessage(const char* inFormat, int inByte) {
    UPdfDebugging::ThrowFmtMsg(ustring::format(inFormat, inByte & 0xFF));
}

} // namespace PdfLex
