// Searches in bytes fed one at a time, without going back in the input.
//
// PdfKeywordSearch finds a keyword. After a mismatch the search goes on from
// the longest part of the keyword's beginning that the bytes matched so far
// still end with, so a keyword that repeats its own beginning ("endstream"
// holds a second "e") is found after a false start such as
// "endstrendstream".
//
// PdfObjectHeaderSearch finds the header of an indirect object ("12 0 obj").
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

class PdfObjectHeaderSearch {
  public:
    // Takes the next byte; when it completes a header, the header's length
    // from the first digit of the object number on, else 0. The header must
    // begin the bytes fed or follow white space or a delimiter.
    size_t Feed(char inByte) {
        mRecent[mFed % kRecent] = inByte;
        ++mFed;
        if (!mObj.Feed(inByte))
            return 0;
        size_t back = 3; // "obj"
        const size_t white1 = Skip(back, IsWhite, kRecent);
        const size_t generation = Skip(back, IsDigit, 10);
        const size_t white2 = Skip(back, IsWhite, kRecent);
        const size_t number = Skip(back, IsDigit, 10);
        if (white1 == 0 || generation == 0 || white2 == 0 || number == 0 || back >= kRecent)
            return 0;
        const int before = At(back);
        if (before >= 0 && !IsWhite(char(before)) && !IsDelimiter(char(before)))
            return 0;
        return back;
    }

  private:
    static constexpr size_t kRecent = 64;

    static bool IsWhite(char inByte) {
        return inByte == ' ' || inByte == '\t' || inByte == '\n' || inByte == '\r' ||
               inByte == '\f' || inByte == '\0';
    }
    static bool IsDigit(char inByte) { return inByte >= '0' && inByte <= '9'; }
    static bool IsDelimiter(char inByte) {
        return std::string_view("()<>[]{}/%").find(inByte) != std::string_view::npos;
    }
    // The byte inBack places before the last one fed; -1 before the first.
    int At(size_t inBack) const {
        return inBack < mFed && inBack < kRecent
                   ? int(uint8_t(mRecent[(mFed - 1 - inBack) % kRecent]))
                   : -1;
    }
    // Passes over at most inMost bytes of a kind going back from ioBack;
    // answers how many.
    size_t Skip(size_t& ioBack, bool (*inIs)(char), size_t inMost) const {
        size_t count = 0;
        for (int byte = At(ioBack); byte >= 0 && count < inMost && inIs(char(byte));
             byte = At(ioBack)) {
            ++ioBack;
            ++count;
        }
        return count;
    }

    PdfKeywordSearch mObj{"obj"};
    std::array<char, kRecent> mRecent{};
    uint64_t mFed = 0;
};
