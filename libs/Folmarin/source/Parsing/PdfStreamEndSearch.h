// PdfStreamEndSearch: where the data of a stream whose Length cannot be used
// ends, found in one pass over the bytes after its "stream" line, by what
// the file's structure puts after the keyword "endstream".
//
// The data ends at the first "endstream" that is followed, after white space
// and comments, by "endobj"; in a damaged file missing that, by what may
// follow an object (the next object's header "12 0 obj", "xref", "trailer",
// "startxref" or the end of the input); and, for a stream nested in an array
// or a dictionary (a direct stream, never followed by "endobj"), also by
// what may follow an item there ("<<", ">>", "]" or "/"). An "endstream"
// followed by anything else (text in a content stream's comment, a string,
// binary bytes) is data; so is the word inside another (as "endstreamX").
// The data runs up to the keyword: the line end before it stays in it.
//
// The search stops at such an "endstream", at "endobj", a header, "xref",
// "trailer" or "startxref" that begins a line (only white space before it on
// its line), at the start of another stream's data (">>", white space or
// comments, "stream") or at the end of the input. Each stream's search thus
// ends before the next object or stream, so reading a file reads its bytes
// about once. A stream stopped before any such "endstream" (its keyword is
// missing or damaged) ends at, in this order: an "endobj" followed by what
// may follow an object, or the keyword that began a line, whichever comes
// first; the last "endstream" standing as a word; the first "endobj" or
// header anywhere; else nowhere (End() is -1), and the data lies within the
// bytes searched (Bound()).
//
// PdfFollowingToken reads what follows a keyword (or begins a line) and tells
// whether it is one of the tokens allowed.
#pragma once

#include "Parsing/PdfKeywordSearch.h"

#include <array>
#include <cstdint>

class PdfFollowingToken {
  public:
    // What may follow (bits of inAllowed).
    enum : uint16_t {
        kEndobj = 1 << 0,
        // The header of an object ("12 0 obj"), "xref", "trailer" or
        // "startxref".
        kObjectEnd = 1 << 1,
        kInputEnd = 1 << 2,
        // What follows an item in an array or a dictionary: "<<", ">>", "]"
        // or "/".
        kItem = 1 << 3,
        kStream = 1 << 4,
        // Comments count as white space.
        kComments = 1 << 5,
        // The first byte must end the keyword before (white space or a
        // delimiter).
        kAfterKeyword = 1 << 6,
    };
    enum class Verdict : uint8_t { kPending, kAccepted, kRefused };

    PdfFollowingToken() = default;
    // inPosition is the reader's own mark (the keyword's offset, say).
    PdfFollowingToken(uint16_t inAllowed, int64_t inPosition);

    // Takes the next byte, at offset inOffset.
    Verdict Feed(char inByte, int64_t inOffset);
    // The input ended.
    Verdict Finish();

    int64_t Position() const { return mPosition; }
    // Where the token began; -1 before it.
    int64_t TokenStart() const { return mTokenStart; }
    // True when both read the same way from now on.
    bool SameState(const PdfFollowingToken& inOther) const;
    // Takes the other's position when it is earlier (the two merge).
    void TakeEarlier(const PdfFollowingToken& inOther) {
        mPosition = inOther.mPosition < mPosition ? inOther.mPosition : mPosition;
    }

  private:
    enum Mode : uint8_t {
        kFirst,
        kBlank,
        kComment,
        kKeyword,
        kLess,
        kGreater,
        kNumber,
        kNumberSpace,
        kGeneration,
        kGenerationSpace,
    };
    // Passes a digit of a header's number; false past ten.
    bool TakeDigit();
    Verdict StartToken(char inByte, int64_t inOffset);
    Verdict Refuse();

    uint16_t mAllowed = 0;
    Mode mMode = kBlank;
    uint8_t mKeywords = 0; // bits of the keywords still matching
    uint8_t mMatched = 0;
    uint8_t mDigits = 0;
    int64_t mPosition = -1;
    int64_t mTokenStart = -1;
};

class PdfStreamEndSearch {
  public:
    // inNested: the stream's dictionary stands inside an array or another
    // dictionary.
    explicit PdfStreamEndSearch(bool inNested);

    // Takes the next byte; true when the search is over.
    bool Feed(char inByte);
    // The input ended; the search is over.
    void Finish();

    // Where the data ends, as an offset from the first byte fed; -1 when
    // nothing ends it.
    int64_t End() const { return mEnd; }
    // The bytes searched before the search stopped: the data lies within.
    int64_t Bound() const { return mBound; }

  private:
    // Followings that read the same from now on merge, keeping the earlier
    // position, so few are ever pending together.
    class Followings {
      public:
        void Add(const PdfFollowingToken& inFollowing);
        void Feed(char inByte, int64_t inOffset);
        void Finish();
        bool Pending() const { return mCount > 0; }
        // True when one before inPosition is pending.
        bool PendingBefore(int64_t inPosition) const;
        // The first accepted: its position and token start; -1 for none.
        int64_t Accepted() const { return mAccepted; }
        int64_t AcceptedToken() const { return mAcceptedToken; }

      private:
        void Settle(size_t inIndex, PdfFollowingToken::Verdict inVerdict);

        static constexpr size_t kMost = 8;
        std::array<PdfFollowingToken, kMost> mItems{};
        size_t mCount = 0;
        int64_t mAccepted = -1;
        int64_t mAcceptedToken = -1;
    };

    void Stop(int64_t inAt, bool inLine);
    void Decide();

    uint16_t mEndAllowed;
    PdfKeywordSearch mEndstream;
    PdfKeywordSearch mEndobj;
    PdfObjectHeaderSearch mHeader;
    Followings mEnds;       // of every "endstream"
    Followings mObjectEnds; // of every "endobj"
    Followings mLines;      // of every line start
    Followings mStreams;    // of every ">>"
    // Where the unclosed "<<" before began (the last kOpens of them).
    static constexpr size_t kOpens = 16;
    std::array<int64_t, kOpens> mOpens{};
    size_t mDepth = 0;
    char mPrevious = '\0';
    bool mPairTaken = false; // the byte before closed a "<<" or ">>"

    int64_t mFed = 0;
    // A keyword whose next byte tells whether it stands as a word.
    int64_t mMaybeEndstream = -1;
    int64_t mMaybeEndobj = -1;
    int64_t mLastEndstream = -1;
    int64_t mFirstBare = -1; // "endobj" or a header
    bool mStopping = false;
    bool mStopLine = false;
    int64_t mStopAt = -1;
    bool mOver = false;
    int64_t mEnd = -1;
    int64_t mBound = -1;
};
