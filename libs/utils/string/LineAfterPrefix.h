// The rest of the first line that begins with a given prefix, in text that
// arrives in pieces (a child's output as it is read, a file block by block),
// and the form in which such a line is shown to a user.
//
// The finder keeps none of the text it is fed: only the line it looks for,
// and of that at most a few bytes past its bound, so memory stays bounded
// whatever the size of the text or the length of its lines; each byte is
// looked at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class LineAfterPrefixFinder {
  public:
    // prefix: not empty; maxBytes bounds the text() answer (the ellipsis
    // aside).
    LineAfterPrefixFinder(std::string prefix, std::size_t maxBytes);

    // The next piece of the text; a line may be split across pieces.
    void feed(std::string_view piece);
    // Whether a line began with the prefix.
    bool found() const { return mFound; }
    // Whether that line is whole: further pieces change nothing.
    bool lineComplete() const { return mFound && (mLineEnded || mCut); }
    // The rest of that line as shown_line_text gives it; empty when no line
    // began with the prefix.
    std::string text() const;

  private:
    std::string mPrefix;
    std::size_t mMaxBytes;
    // How much of the prefix the current line has matched so far; npos once
    // the line can no longer match.
    std::size_t mMatched = 0;
    bool mFound = false;
    // The found line has ended, or its bytes past the bound are dropped.
    bool mLineEnded = false;
    bool mCut = false;
    std::string mLine;
};

// One line of outside text as a user is shown it: control characters as
// blanks, ill-formed UTF-8 as U+FFFD, blanks at either end trimmed, and at
// most maxBytes bytes of whole characters, followed by "…" when it was cut
// here or when `cut` says it had been cut before.
std::string shown_line_text(std::string_view bytes, std::size_t maxBytes, bool cut = false);
