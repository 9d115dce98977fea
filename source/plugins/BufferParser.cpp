/*
 * Reads a stream through one buffer and cuts it into lines, tokens, numbers and parenthesized
 * texts. bufferOffset_ is the stream offset of the buffer's first byte, so the current position is
 * that plus the distance of read_ from the start. The text readers leave the blank, line end or
 * stop character that ended them unread, and the caller has to move past it, for instance with
 * skipLine.
 */
#include "plugins/DscReading.h"
#include "plugins/PSCommentParser.h"

#include <istream>
#include <limits>

using namespace dscread;

UBufferParser::UBufferParser(std::istream& stream)
    : stream_(stream), buffer_(new char[kBufferSize]), read_(buffer_.get()), end_(buffer_.get()) {}

UBufferParser::~UBufferParser() = default;

// Call it only when read_ has reached end_, because the bytes held are dropped. Once the end is
// met it keeps answering false until a seek.
bool UBufferParser::refill() {
    if (atEnd_)
        return false;
    // Must come before end_ is reset: 100 bytes held from offset 200 make the next buffer start at
    // 300.
    bufferOffset_ += static_cast<std::uint64_t>(end_ - buffer_.get());
    read_ = end_ = buffer_.get();
    stream_.read(buffer_.get(), static_cast<std::streamsize>(kBufferSize));
    const std::streamsize got = stream_.gcount();
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    end_ = buffer_.get() + got;
    return true;
}

bool UBufferParser::atStreamEnd() {
    return read_ == end_ && !refill();
}

void UBufferParser::seek(std::uint64_t offset) {
    // Inside the bytes at hand only the read pointer moves.
    const std::uint64_t held = static_cast<std::uint64_t>(end_ - buffer_.get());
    // An offset just behind the last held byte also counts as inside: the stream already stands
    // there, and the next read refills.
    if (offset >= bufferOffset_ && offset - bufferOffset_ <= held) {
        read_ = buffer_.get() + (offset - bufferOffset_);
        return;
    }
    // A read that met the end leaves the stream in a failed state, in which seekg would do
    // nothing.
    stream_.clear();
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
        stream_.seekg(static_cast<std::streamoff>(offset));
    else
        stream_.setstate(std::ios::failbit);
    bufferOffset_ = offset;
    read_ = end_ = buffer_.get();
    // A place the stream cannot go to reads as its end.
    atEnd_ = !stream_;
}

void UBufferParser::unreadChar() {
    if (read_ > buffer_.get()) {
        --read_;
        return;
    }
    // At the start of the buffer the byte before is no longer held, so the stream is read again
    // from there. At offset 0 nothing happens.
    if (bufferOffset_ > 0)
        seek(bufferOffset_ - 1);
}

void UBufferParser::skipLine() {
    for (;;) {
        if (read_ == end_ && !refill())
            return;
        char* p = read_;
        while (p < end_ && *p != '\r' && *p != '\n')
            ++p;
        if (p == end_) {
            read_ = end_;
            continue;
        }
        const char first = *p;
        read_ = p + 1;
        // CR LF and LF CR count as one line end, but two equal characters as two. getChar may
        // refill here, so a pair split between two buffers is still recognised.
        const int next = getChar();
        if (next >= 0 && !((first == '\r' && next == '\n') || (first == '\n' && next == '\r')))
            unreadChar();
        return;
    }
}

void UBufferParser::skipBlanks() {
    int c;
    do
        c = getChar();
    while (isBlank(c));
    putBack(c);
}

std::string UBufferParser::readToken(std::size_t maxLength) {
    skipBlanks();
    std::string token;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            break;
        if (isBlank(c) || isLineEnd(c)) {
            unreadChar();
            break;
        }
        // Characters beyond maxLength are consumed but not kept: with a limit of 3, "abcdef" gives
        // "abc" and reading goes on behind the f.
        if (token.size() < maxLength)
            token.push_back(static_cast<char>(c));
    }
    return token;
}

std::int32_t UBufferParser::readInteger() {
    return clampToInt32(leadingInteger(readToken(kArgumentLength)));
}

double UBufferParser::readReal() {
    return leadingReal(readToken(kArgumentLength));
}

std::string UBufferParser::readText(std::size_t maxLength, char stop) {
    std::string text;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            break;
        if (isLineEnd(c) || c == static_cast<unsigned char>(stop)) {
            unreadChar();
            break;
        }
        if (text.size() < maxLength)
            text.push_back(static_cast<char>(c));
    }
    return text;
}

ustring UBufferParser::readLine() {
    // The '\r' as stop adds no further stop character, as it ends a line anyway.
    return ustring(readText(kArgumentLength, '\r'));
}

// Answers the text without its outer parentheses but with the nested ones: (a(b)c) gives a(b)c.
// Without an opening parenthesis the text is empty and the character is put back; a missing
// closing one ends the text at the line end.
std::string UBufferParser::readParenthesized() {
    skipBlanks();
    std::string text;
    int c = getChar();
    if (c != '(') {
        putBack(c);
        return text;
    }
    int nesting = 0;
    for (;;) {
        c = getChar();
        if (c < 0)
            break;
        if (isLineEnd(c)) {
            unreadChar();
            break;
        }
        // The backslash is dropped and the next character kept as it is, without counting as
        // nesting: (a\)b) gives a)b, and \n gives the letter n.
        if (c == '\\') {
            c = getChar();
            if (c < 0)
                break;
            if (isLineEnd(c)) {
                unreadChar();
                break;
            }
        } else if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (nesting == 0)
                break;
            --nesting;
        }
        if (text.size() < kArgumentLength)
            text.push_back(static_cast<char>(c));
    }
    return text;
}
