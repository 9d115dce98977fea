#include "jobListClient/ReplyTextGuard.h"

#include "utils/string/Utf8Text.h"

#include <string_view>
#include <strings.h>

namespace {

// A header or framing line longer than this is not HTTP.
constexpr std::size_t kMaxLine = 64 * 1024;

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

bool ReplyTextGuard::take(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !mRefused; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (mState) {
        case State::Header:
        case State::ChunkSize:
        case State::Trailer:
            if (c != '\n') {
                if (mLine.size() >= kMaxLine)
                    mRefused = true;
                else
                    mLine += char(c);
                break;
            }
            if (mState == State::Header)
                mRefused = !headerLine();
            else if (mState == State::ChunkSize)
                mRefused = !chunkSizeLine();
            else if (trimmed(mLine).empty())
                mState = State::Done;
            mLine.clear();
            break;
        case State::ChunkData:
            mRefused = !text(c);
            if (--mChunkLeft == 0) {
                mState = State::ChunkEnd;
                mChunkEndLeft = 2;
            }
            break;
        case State::ChunkEnd:
            // The line end after a chunk's data: CR LF (a bare LF is taken).
            if (c == '\n') {
                mState = State::ChunkSize;
            } else if (c != '\r' || --mChunkEndLeft <= 0) {
                mRefused = true;
            }
            break;
        case State::Body:
            mRefused = !text(c);
            if (mSized && --mBodyLeft == 0)
                mRefused = mRefused || !bodyEnds();
            break;
        case State::Done:
            break;
        }
    }
    return !mRefused;
}

bool ReplyTextGuard::end() {
    if (!mRefused && mState != State::Done)
        mRefused = !bodyEnds();
    return !mRefused;
}

bool ReplyTextGuard::bodyEnds() {
    mState = State::Done;
    // A character begun and not ended is not text.
    return mSequenceLength == 0;
}

bool ReplyTextGuard::headerLine() {
    const std::string line = trimmed(mLine);
    if (mStatusLine) {
        mStatusLine = false;
        // "HTTP/1.1 100 Continue": a status of 1xx is followed by the real header.
        const std::size_t space = line.find(' ');
        mInterim = line.compare(0, 5, "HTTP/") == 0 && space != std::string::npos &&
                   space + 1 < line.size() && line[space + 1] == '1';
        return true;
    }
    if (line.empty()) {
        if (mInterim) { // another header follows
            mStatusLine = true;
            mInterim = false;
            mChunked = false;
            mSized = false;
            return true;
        }
        // Chunked transfer coding outweighs a length; without either the
        // body ends where the connection closes (end()).
        if (mChunked)
            mState = State::ChunkSize;
        else if (mSized && mBodyLeft == 0)
            mState = State::Done;
        else
            mState = State::Body;
        return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return true;
    const std::string name = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
        const std::size_t last = value.rfind(',');
        const std::string coding =
            trimmed(last == std::string::npos ? value : value.substr(last + 1));
        mChunked = strcasecmp(coding.c_str(), "chunked") == 0;
    } else if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        // A length that is no decimal number gives no end: the body then
        // ends where the connection closes.
        mSized = !value.empty() && value.size() <= 18 &&
                 value.find_first_not_of("0123456789") == std::string::npos;
        mBodyLeft = 0;
        for (std::size_t i = 0; mSized && i < value.size(); ++i)
            mBodyLeft = mBodyLeft * 10 + std::uint64_t(value[i] - '0');
    }
    return true;
}

bool ReplyTextGuard::chunkSizeLine() {
    std::string line = trimmed(mLine);
    const std::size_t extension = line.find(';');
    if (extension != std::string::npos)
        line = trimmed(line.substr(0, extension));
    if (line.empty() || line.size() > 15)
        return false;
    std::uint64_t size = 0;
    for (char c : line) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        size = size * 16 + std::uint64_t(digit);
    }
    if (size == 0) {
        if (!bodyEnds())
            return false;
        mState = State::Trailer;
    } else {
        mChunkLeft = size;
        mState = State::ChunkData;
    }
    return true;
}

bool ReplyTextGuard::text(unsigned char c) {
    if (mSequenceLength == 0 && c < 0x80)
        return true;
    // The bytes of the character begun so far must start a well-formed
    // sequence (no overlong form, surrogate or value past U+10FFFF); the
    // character ends when they are one.
    mSequence[mSequenceLength++] = static_cast<char>(c);
    const std::string_view begun(mSequence, static_cast<std::size_t>(mSequenceLength));
    const Utf8Sequence sequence = utf8_sequence_at(begun);
    if (sequence.length != begun.size()) {
        mSequenceLength = 0;
        return false;
    }
    if (sequence.wellFormed)
        mSequenceLength = 0;
    return true;
}
