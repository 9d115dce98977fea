// PdfKeywordSearch: finds a keyword in bytes fed one at a time, without going
// back in the input. After a mismatch the search goes on from the longest
// part of the keyword's beginning that the bytes matched so far still end
// with, so a keyword that repeats its own beginning ("endstream" holds a
// second "e") is found after a false start such as "endstrendstream".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class PdfKeywordSearch {
  public:
    static constexpr size_t kMaxKeyword = 32;

    // inKeyword must outlive the search; at most kMaxKeyword bytes are used.
    explicit constexpr PdfKeywordSearch(std::string_view inKeyword)
        : mKeyword(inKeyword.substr(0, kMaxKeyword)) {
        // mFallback[i]: the length of the longest proper beginning of the
        // keyword that is also an ending of its first i + 1 bytes.
        size_t k = 0;
        for (size_t i = 1; i < mKeyword.size(); ++i) {
            while (k > 0 && mKeyword[i] != mKeyword[k])
                k = mFallback[k - 1];
            if (mKeyword[i] == mKeyword[k])
                ++k;
            mFallback[i] = uint8_t(k);
        }
    }

    // Takes the next byte; true when it completes the keyword (the search
    // then starts afresh).
    constexpr bool Feed(char inByte) {
        if (mKeyword.empty())
            return false;
        while (mMatched > 0 && mKeyword[mMatched] != inByte)
            mMatched = mFallback[mMatched - 1];
        if (mKeyword[mMatched] == inByte)
            ++mMatched;
        if (mMatched < mKeyword.size())
            return false;
        mMatched = 0;
        return true;
    }

    constexpr size_t Length() const { return mKeyword.size(); }
    constexpr void Reset() { mMatched = 0; }

  private:
    std::string_view mKeyword;
    std::array<uint8_t, kMaxKeyword> mFallback{};
    size_t mMatched = 0;
};
