// The lexical rules of PDF syntax shared by LPdfTokenizer (a plain input byte
// stream) and LPdfLexer (the streams of a page's content). Both hand their byte
// source to the templates below; a source offers
//     int Peek();       // next byte 0..255 without consuming it, or -1 at the end
//     int Get();        // the same, consuming it
//     void CountLine(); // one more line end passed
//
// Failures are raised through the library's message failure (code 'erro').
// When throwing is not allowed the failure is only logged and reading goes on
// with the continuation of each rule, always making progress.
#pragma once

#include "Parsing/LPdfToken.h"

#include <array>
#include <cstdint>
#include <string>

namespace PdfLex {

enum CharClass : uint8_t {
    kClassRegular = 0,
    kClassNumber,
    kClassLiteral,
    kClassName,
    kClassAngle,
    kClassCloseAngle,
    kClassOpenBracket,
    kClassCloseBracket,
    kClassIllegal,
    kClassComment,
    kClassWhite,
    kClassEndMark,
};

// Class of every byte value.
extern const std::array<uint8_t, 256> kCharClass;
// Non-zero for the bytes that end a keyword or a name.
extern const std::array<uint8_t, 256> kDelimiter;

// Longest keyword kept; one more byte raises "Command token too long". Names
// have no such bound: they are as long as the input holds them.
inline constexpr int kMaxKeywordLength = 127;

inline const char* const kCorruptMessage = "There was a problem parsing this file. This document "
                                           "could be corrupt or you could be out of memory.";

// Raises a message failure with code 'erro'; returns only when throwing is
// not allowed (the failure was logged).
void RaiseMessage(const char* inMessage);
// Formats the message with one byte argument and raises it.
void RaiseByteMessage(const char* inFormat, int inByte);

inline bool IsSkippedWhite(int c) {
    return c == 0x20 || c == 0x0A || c == 0x0D || c == 0x09 || c == 0x0C || c == 0x00;
}
inline bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
inline bool IsHexDigit(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline int HexValue(int c) {
    if (IsDigit(c))
        return c - '0';
    return (c & ~0x20) - 'A' + 10;
}

// Consumes a line end that starts with c (already consumed): a CR takes one LF
// after it along. Counts one line.
template <class Src> void ConsumeLineEnd(Src& src, int c) {
    src.CountLine();
    if (c == '\r' && src.Peek() == '\n')
        src.Get();
}

// Skips white space and comments; stops before the next other byte.
template <class Src> void SkipWhiteSpace(Src& src) {
    for (;;) {
        int c = src.Peek();
        if (c < 0)
            return;
        if (c == '%') {
            src.Get();
            for (;;) {
                c = src.Get();
                if (c < 0)
                    return;
                if (c == '\r' || c == '\n') {
                    ConsumeLineEnd(src, c);
                    break;
                }
            }
            continue;
        }
        if (!IsSkippedWhite(c))
            return;
        src.Get();
        if (c == '\r' || c == '\n')
            ConsumeLineEnd(src, c);
    }
}

// Consumes bytes up to and including the next line end (LF, or CR with one LF
// after it) and counts the line. Stops at the end of input.
template <class Src> void SkipToEndOfLine(Src& src) {
    for (;;) {
        int c = src.Get();
        if (c < 0)
            return;
        if (c == '\r' || c == '\n') {
            ConsumeLineEnd(src, c);
            return;
        }
    }
}

template <class Src> void ReadKeyword(Src& src, LPdfToken& tok) {
    char buf[kMaxKeywordLength + 1];
    int n = 0;
    for (;;) {
        int c = src.Peek();
        if (c < 0 || kDelimiter[c])
            break;
        src.Get();
        if (n == kMaxKeywordLength) {
            RaiseMessage("Command token too long");
            break;
        }
        buf[n++] = char(c);
    }
    if (n == 4 && buf[0] == 't' && buf[1] == 'r' && buf[2] == 'u' && buf[3] == 'e')
        tok.SetBool(true);
    else if (n == 5 && buf[0] == 'f' && buf[1] == 'a' && buf[2] == 'l' && buf[3] == 's' &&
             buf[4] == 'e')
        tok.SetBool(false);
    else if (n == 4 && buf[0] == 'n' && buf[1] == 'u' && buf[2] == 'l' && buf[3] == 'l') {
        tok.Clear();
        tok.SetKind(LPdfToken::kNull);
    } else
        tok.SetText(LPdfToken::kCommand, buf, size_t(n));
}

// Integers are gathered in unsigned 32-bit arithmetic so that long digit runs
// wrap around instead of overflowing; the whole value is gathered beside it,
// held at the largest 64-bit magnitude.
template <class Src> void ReadNumber(Src& src, LPdfToken& tok) {
    constexpr uint64_t kMaxWhole = uint64_t(INT64_MAX);
    int c = src.Get();
    bool negative = false;
    uint32_t intPart = 0;
    uint64_t whole = 0;
    bool fraction = false;
    if (c == '-')
        negative = true;
    else if (c == '.')
        fraction = true;
    else
        whole = intPart = uint32_t(c - '0');
    if (!fraction) {
        while (IsDigit(c = src.Peek())) {
            src.Get();
            intPart = intPart * 10u + uint32_t(c - '0');
            const auto digit = uint64_t(c - '0');
            whole = whole > (kMaxWhole - digit) / 10u ? kMaxWhole : whole * 10u + digit;
        }
        if (c != '.') {
            tok.SetInt(int32_t(negative ? 0u - intPart : intPart),
                       negative ? -int64_t(whole) : int64_t(whole));
            return;
        }
        src.Get();
    }
    double value = double(int32_t(intPart));
    double scale = 0.1;
    while (IsDigit(c = src.Peek())) {
        src.Get();
        value += (c - '0') * scale;
        scale *= 0.1;
    }
    tok.SetReal(negative ? -value : value);
}

// Collects bytes in a fixed chunk and appends full chunks to the result.
struct ChunkedBytes {
    std::string mResult;
    char mChunk[128];
    int mUsed = 0;
    void Put(int c) {
        if (mUsed == int(sizeof(mChunk))) {
            mResult.append(mChunk, sizeof(mChunk));
            mUsed = 0;
        }
        mChunk[mUsed++] = char(c);
    }
    const std::string& Finish() {
        mResult.append(mChunk, size_t(mUsed));
        mUsed = 0;
        return mResult;
    }
};

// Reads the bytes of a name after its slash, however many the input holds
// (they are gathered as they are read, so the cost follows the input). "#"
// and two hex digits stand for one byte. A "#" without two hex digits after
// it is kept as the byte '#' and what follows it is read as ordinary name
// bytes, as other readers of PDF do; the token is marked (IsNameAsWritten).
// The bytes after a "#" are only looked at, so a delimiter or white space
// after it still ends the name.
template <class Src> void ReadNameBody(Src& src, LPdfToken& tok) {
    ChunkedBytes bytes;
    bool asWritten = false;
    for (;;) {
        int c = src.Peek();
        if (c < 0 || kDelimiter[c])
            break;
        src.Get();
        if (c == '#' && IsHexDigit(src.Peek())) {
            const int d1 = src.Get();
            if (IsHexDigit(src.Peek())) {
                c = int((unsigned(HexValue(d1)) << 4) | unsigned(HexValue(src.Get())));
            } else {
                // "#" and one hex digit: both stand as written; the byte
                // after them is read by the loop.
                asWritten = true;
                bytes.Put('#');
                c = d1;
            }
        } else if (c == '#') {
            asWritten = true;
        }
        bytes.Put(c);
    }
    const std::string& s = bytes.Finish();
    tok.SetText(LPdfToken::kName, s.data(), s.size());
    tok.SetNameAsWritten(asWritten);
}

template <class Src> void ReadName(Src& src, LPdfToken& tok) {
    src.Get(); // the slash
    ReadNameBody(src, tok);
}

template <class Src> void ReadLiteralString(Src& src, LPdfToken& tok) {
    src.Get(); // "("
    ChunkedBytes bytes;
    int64_t depth = 1;
    for (;;) {
        int c = src.Get();
        if (c < 0) {
            RaiseMessage("Unterminated string");
            break;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 1)
                break;
            --depth;
        } else if (c == '\n') {
            src.CountLine();
        } else if (c == '\r') {
            if (src.Peek() != '\n')
                src.CountLine();
        } else if (c == '\\') {
            c = src.Get();
            if (c < 0) {
                RaiseMessage("Unterminated string");
                break;
            }
            if (c == '\r') {
                if (src.Peek() == '\n')
                    src.Get();
                src.CountLine();
                continue;
            }
            if (c == '\n') {
                src.CountLine();
                continue;
            }
            if (c >= '0' && c <= '7') {
                unsigned v = unsigned(c - '0');
                for (int i = 1; i < 3; ++i) {
                    int d = src.Peek();
                    if (d < '0' || d > '7')
                        break;
                    src.Get();
                    v = v * 8u + unsigned(d - '0');
                }
                c = int(v & 0xFFu);
            } else {
                switch (c) {
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    break;
                }
            }
        }
        bytes.Put(c);
    }
    const std::string& s = bytes.Finish();
    tok.SetText(LPdfToken::kString, s.data(), s.size());
}

// True for the bytes that end a hex string whose '>' is missing: the '/' of
// the next name, as in "<4142 /Next 1 >>", and the ']' that closes an array.
// They are left for the next token. Other delimiters are skipped as any
// byte that is no hex digit: a stray '<' stands inside a string more often
// than a value after one whose '>' is missing, and a dictionary that met a
// value where its next key belongs would end there.
inline bool EndsUnclosedHexString(int c) {
    return c == '/' || c == ']';
}

// After "<": a hex string, or the keyword "<<". White space between the
// digits is passed over; a final odd digit counts as followed by 0. Another
// byte that is no hex digit is skipped and the token marked
// (LPdfToken::kHexSkippedBytes); one that ends an unclosed hex string
// (EndsUnclosedHexString) ends it where it stands, the token marked
// (LPdfToken::kHexUnclosed). So a damaged hex string keeps its object
// readable.
template <class Src> void ReadAngle(Src& src, LPdfToken& tok) {
    src.Get(); // "<"
    if (src.Peek() == '<') {
        src.Get();
        tok.SetText(LPdfToken::kCommand, "<<", 2);
        return;
    }
    ChunkedBytes bytes;
    int high = -1;
    uint8_t repairs = 0;
    for (;;) {
        int c = src.Peek();
        if (c < 0) {
            RaiseMessage("Unterminated hex string");
            break;
        }
        if (EndsUnclosedHexString(c)) {
            repairs |= LPdfToken::kHexUnclosed;
            break;
        }
        src.Get();
        if (c == '>')
            break;
        if (c == ' ' || c == 0 || c == '\t' || c == '\f')
            continue;
        if (c == '\n' || c == '\r') {
            ConsumeLineEnd(src, c);
            continue;
        }
        if (!IsHexDigit(c)) {
            repairs |= LPdfToken::kHexSkippedBytes;
            continue;
        }
        const int v = HexValue(c);
        if (high < 0) {
            high = v;
        } else {
            bytes.Put((high << 4) | v);
            high = -1;
        }
    }
    if (high >= 0)
        bytes.Put(high << 4);
    const std::string& s = bytes.Finish();
    tok.SetText(LPdfToken::kHexString, s.data(), s.size());
    tok.SetHexRepairs(repairs);
}

// Reads one token. The token's kind is `null` until a rule sets it.
template <class Src> void ReadToken(Src& src, LPdfToken& tok) {
    tok.SetKind(LPdfToken::kNull);
    SkipWhiteSpace(src);
    int c = src.Peek();
    if (c < 0) {
        tok.Clear();
        tok.SetKind(LPdfToken::kEOF);
        return;
    }
    switch (kCharClass[c]) {
    case kClassNumber:
        ReadNumber(src, tok);
        return;
    case kClassLiteral:
        ReadLiteralString(src, tok);
        return;
    case kClassName:
        ReadName(src, tok);
        return;
    case kClassAngle:
        ReadAngle(src, tok);
        return;
    case kClassCloseAngle:
        src.Get();
        if (src.Get() == '>') {
            tok.SetText(LPdfToken::kCommand, ">>", 2);
            return;
        }
        tok.Clear();
        tok.SetKind(LPdfToken::kError);
        RaiseMessage("Illegal character '>'");
        return;
    case kClassOpenBracket:
        src.Get();
        tok.SetText(LPdfToken::kCommand, "[", 1);
        return;
    case kClassCloseBracket:
        src.Get();
        tok.SetText(LPdfToken::kCommand, "]", 1);
        return;
    case kClassIllegal:
        src.Get();
        tok.Clear();
        tok.SetKind(LPdfToken::kError);
        RaiseByteMessage("Illegal character '%c'", c);
        return;
    case kClassWhite:
    case kClassEndMark:
    case kClassComment:
        // Bytes that cannot begin a token (VT, 0xCA, 0xFF): the byte is
        // consumed so that a caller reading on never meets it again.
        src.Get();
        tok.Clear();
        tok.SetKind(LPdfToken::kError);
        RaiseMessage(kCorruptMessage);
        return;
    default:
        ReadKeyword(src, tok);
        return;
    }
}

} // namespace PdfLex
