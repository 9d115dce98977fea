#include "utils/string/LineAfterPrefix.h"

#include "utils/string/Utf8Text.h"

#include <utility>

namespace {

// A UTF-8 sequence is at most four bytes: bytes kept past the bound let the
// last character that fits be told from one that is cut.
constexpr std::size_t kLineSequenceRoom = 4;

const char kLineEllipsis[] = "\xE2\x80\xA6";        // U+2026
const char kLineReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool isLineBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

LineAfterPrefixFinder::LineAfterPrefixFinder(std::string prefix, std::size_t maxBytes)
    : mPrefix(std::move(prefix)), mMaxBytes(maxBytes) {}

void LineAfterPrefixFinder::feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (mFound) {
            if (mLineEnded)
                return;
            if (c == '\n' || c == '\r') {
                mLineEnded = true;
                return;
            }
            if (mLine.size() < mMaxBytes + kLineSequenceRoom)
                mLine.push_back(c);
            else
                mCut = true;
            continue;
        }
        if (c == '\n') {
            mMatched = 0;
        } else if (mMatched != std::string::npos) {
            if (c == mPrefix[mMatched]) {
                if (++mMatched == mPrefix.size())
                    mFound = true;
            } else {
                mMatched = std::string::npos;
            }
        }
    }
}

std::string LineAfterPrefixFinder::text() const {
    return mFound ? shown_line_text(mLine, mMaxBytes, mCut) : std::string();
}

std::string shown_line_text(std::string_view bytes, std::size_t maxBytes, bool cut) {
    // Sequences first, so that a cut never falls inside a character.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(bytes.substr(at));
        const auto first = static_cast<unsigned char>(bytes[at]);
        if (!sequence.wellFormed)
            text += kLineReplacement;
        else if (first < 0x20 || first == 0x7F)
            text += ' ';
        else
            text.append(bytes.substr(at, sequence.length));
        at += sequence.length;
    }
    std::size_t begin = 0, end = text.size();
    while (begin < end && isLineBlank(text[begin]))
        ++begin;
    while (end > begin && isLineBlank(text[end - 1]))
        --end;
    if (end - begin > maxBytes) {
        end = begin + maxBytes;
        // Back to the start of the character the bound falls in.
        while (end > begin && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        while (end > begin && isLineBlank(text[end - 1]))
            --end;
        cut = true;
    }
    std::string out = text.substr(begin, end - begin);
    if (cut)
        out += kLineEllipsis;
    return out;
}
