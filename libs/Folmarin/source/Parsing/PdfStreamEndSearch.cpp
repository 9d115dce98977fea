/*
 * Finds where a PDF stream's data ends from the bytes alone, fed one at a time and not read again.
 * Feed starts a PdfFollowingToken after "endstream", "endobj", a line end or ">>"; this small
 * state machine checks whether what comes next fits the file's structure, and Followings holds the
 * open ones and the earliest accepted. A confirmed "endstream" ends the search once no earlier one
 * is open. A line that begins a structural token, or another stream's dictionary, stops it, and
 * only keywords already open are read on. When the input runs out first, Finish must be called to
 * get a result.
 */
#include "Parsing/PdfStreamEndSearch.h"

#include "Parsing/PdfLexRules.h"
#include "Parsing/PdfStreamKeywords.h"

#include <algorithm>
#include <string_view>

namespace {

// The keywords a following token may be; "obj" only ends a header.
constexpr std::string_view kFollowingWords[] = {"endobj",    "xref",   "trailer",
                                                "startxref", "stream", "obj"};
// Index of "obj", which must stay last: loops that stop below it try the words that can begin a
// token, and loops that include it also match the end of a header.
constexpr size_t kFollowingWordObj = 5;

// Gives the permission flag that admits the word at this index of kFollowingWords, so the cases
// must keep the order of that table. "obj" gets 0 because it is reached only through the two
// numbers before it.
constexpr uint16_t FollowingWordAllowedBy(size_t inIndex) {
    switch (inIndex) {
    case 0:
        return PdfFollowingToken::kEndobj;
    case 1:
    case 2:
    case 3:
        return PdfFollowingToken::kObjectEnd;
    case 4:
        return PdfFollowingToken::kStream;
    default:
        return 0;
    }
}

bool EndsFollowingWord(char inByte) {
    return PdfLex::kDelimiter[uint8_t(inByte)] != 0;
}

// A negative offset means "none" and loses to a real one: (-1, 7) gives 7, and (-1, -1) stays
// negative.
int64_t EarlierOf(int64_t inA, int64_t inB) {
    return inA < 0 ? inB : inB < 0 ? inA : std::min(inA, inB);
}

} // namespace

// ---- what follows a keyword ------------------------------------------------------------------

PdfFollowingToken::PdfFollowingToken(uint16_t inAllowed, int64_t inPosition)
    : mAllowed(inAllowed), mMode((inAllowed & kAfterKeyword) != 0 ? kFirst : kBlank),
      mPosition(inPosition) {}

PdfFollowingToken::Verdict PdfFollowingToken::Refuse() {
    return Verdict::kRefused;
}

bool PdfFollowingToken::TakeDigit() {
    // The first digit was counted when the number began, so ten digits pass and an eleventh
    // refuses the token.
    return ++mDigits <= 10;
}

// Chooses the state from the token's first byte. "]" and "/" are accepted at once, "<" and ">"
// must still be doubled, and a digit can only begin an object header.
PdfFollowingToken::Verdict PdfFollowingToken::StartToken(char inByte, int64_t inOffset) {
    mTokenStart = inOffset;
    if ((mAllowed & kItem) != 0) {
        if (inByte == '<' || inByte == '>') {
            mMode = inByte == '<' ? kLess : kGreater;
            return Verdict::kPending;
        }
        if (inByte == ']' || inByte == '/')
            return Verdict::kAccepted;
    }
    if ((mAllowed & kObjectEnd) != 0 && PdfLex::IsDigit(uint8_t(inByte))) {
        mMode = kNumber;
        mDigits = 1;
        return Verdict::kPending;
    }
    uint8_t words = 0;
    // Each bit stands for one word that begins with this byte; later bytes clear the bits of the
    // words that no longer match.
    for (size_t i = 0; i < kFollowingWordObj; ++i)
        if ((mAllowed & FollowingWordAllowedBy(i)) != 0 && kFollowingWords[i][0] == inByte)
            words |= uint8_t(1u << i);
    if (words == 0)
        return Refuse();
    mMode = kKeyword;
    mKeywords = words;
    mMatched = 1;
    return Verdict::kPending;
}

PdfFollowingToken::Verdict PdfFollowingToken::Feed(char inByte, int64_t inOffset) {
    const int c = uint8_t(inByte);
    switch (mMode) {
    case kFirst:
        // The keyword must end here, so "endstreams" is refused. The same byte then falls through,
        // since it may be white space or already the first byte of the next token, as in
        // "endstream/".
        if (!EndsFollowingWord(inByte))
            return Refuse();
        mMode = kBlank;
        [[fallthrough]];
    case kBlank:
        if (PdfLex::IsSkippedWhite(c))
            return Verdict::kPending;
        if (c == '%') {
            if ((mAllowed & kComments) == 0)
                return Refuse();
            mMode = kComment;
            return Verdict::kPending;
        }
        return StartToken(inByte, inOffset);
    case kComment:
        // The line end only closes the comment; the token is still awaited, and further comments
        // may come before it.
        if (c == '\r' || c == '\n')
            mMode = kBlank;
        return Verdict::kPending;
    case kLess:
        return c == '<' ? Verdict::kAccepted : Refuse();
    case kGreater:
        return c == '>' ? Verdict::kAccepted : Refuse();
    case kNumber:
    case kGeneration:
        if (PdfLex::IsDigit(c))
            return TakeDigit() ? Verdict::kPending : Refuse();
        if (!PdfLex::IsSkippedWhite(c))
            return Refuse();
        mMode = mMode == kNumber ? kNumberSpace : kGenerationSpace;
        return Verdict::kPending;
    case kNumberSpace:
        if (PdfLex::IsSkippedWhite(c))
            return Verdict::kPending;
        if (!PdfLex::IsDigit(c))
            return Refuse();
        mMode = kGeneration;
        mDigits = 1;
        return Verdict::kPending;
    case kGenerationSpace:
        if (PdfLex::IsSkippedWhite(c))
            return Verdict::kPending;
        if (c != 'o')
            return Refuse();
        mMode = kKeyword;
        // After two numbers only "obj" will do, so its bit is the only one set, with the "o"
        // already matched.
        mKeywords = uint8_t(1u << kFollowingWordObj);
        mMatched = 1;
        return Verdict::kPending;
    case kKeyword: {
        uint8_t still = 0;
        for (size_t i = 0; i <= kFollowingWordObj; ++i) {
            if ((mKeywords & (1u << i)) == 0)
                continue;
            const std::string_view word = kFollowingWords[i];
            // A word whose letters are all matched is accepted only on a byte that ends it;
            // otherwise its bit is dropped, so "endobjx" is refused. That also keeps the index
            // below within the words still marked.
            if (word.size() == mMatched) {
                if (EndsFollowingWord(inByte))
                    return Verdict::kAccepted;
            } else if (word[mMatched] == inByte) {
                still |= uint8_t(1u << i);
            }
        }
        mKeywords = still;
        ++mMatched;
        return still != 0 ? Verdict::kPending : Refuse();
    }
    }
    return Refuse();
}

// The end of input ends a word as a delimiter would, so a complete "endobj" is accepted here,
// while an unfinished word or header is refused.
PdfFollowingToken::Verdict PdfFollowingToken::Finish() {
    switch (mMode) {
    case kFirst:
    case kBlank:
    case kComment:
        return (mAllowed & kInputEnd) != 0 ? Verdict::kAccepted : Refuse();
    case kKeyword:
        for (size_t i = 0; i <= kFollowingWordObj; ++i)
            if ((mKeywords & (1u << i)) != 0 && kFollowingWords[i].size() == mMatched)
                return Verdict::kAccepted;
        return Refuse();
    default:
        return Refuse();
    }
}

// Compares what later verdicts depend on, and the token's start, but not mPosition: two equal
// items get the same verdict from every further byte, so one can stand for both.
bool PdfFollowingToken::SameState(const PdfFollowingToken& inOther) const {
    return mAllowed == inOther.mAllowed && mMode == inOther.mMode &&
           mKeywords == inOther.mKeywords && mMatched == inOther.mMatched &&
           mDigits == inOther.mDigits && mTokenStart == inOther.mTokenStart;
}

// ---- followings of many keywords -------------------------------------------------------------

void PdfStreamEndSearch::Followings::Add(const PdfFollowingToken& inFollowing) {
    for (size_t i = 0; i < mCount; ++i) {
        if (mItems[i].SameState(inFollowing)) {
            mItems[i].TakeEarlier(inFollowing);
            return;
        }
    }
    // Never reached by what the merging leaves; the latest would give way.
    if (mCount < kMost)
        mItems[mCount++] = inFollowing;
}

void PdfStreamEndSearch::Followings::Settle(size_t inIndex, PdfFollowingToken::Verdict inVerdict) {
    if (inVerdict != PdfFollowingToken::Verdict::kAccepted)
        return;
    const PdfFollowingToken& item = mItems[inIndex];
    // The lowest keyword offset wins even when it is accepted later, and its token start is stored
    // with it so that the two belong together.
    if (mAccepted < 0 || item.Position() < mAccepted) {
        mAccepted = item.Position();
        mAcceptedToken = item.TokenStart();
    }
}

void PdfStreamEndSearch::Followings::Feed(char inByte, int64_t inOffset) {
    // Packs the open items to the front in place. kept never passes i, so no item is overwritten
    // before it has been fed.
    size_t kept = 0;
    for (size_t i = 0; i < mCount; ++i) {
        const PdfFollowingToken::Verdict verdict = mItems[i].Feed(inByte, inOffset);
        if (verdict != PdfFollowingToken::Verdict::kPending) {
            Settle(i, verdict);
            continue;
        }
        bool same = false;
        for (size_t j = 0; j < kept && !same; ++j) {
            same = mItems[j].SameState(mItems[i]);
            if (same)
                mItems[j].TakeEarlier(mItems[i]);
        }
        if (!same)
            mItems[kept++] = mItems[i];
    }
    mCount = kept;
}

void PdfStreamEndSearch::Followings::Finish() {
    for (size_t i = 0; i < mCount; ++i)
        Settle(i, mItems[i].Finish());
    mCount = 0;
}

bool PdfStreamEndSearch::Followings::PendingBefore(int64_t inPosition) const {
    for (size_t i = 0; i < mCount; ++i)
        if (mItems[i].Position() < inPosition)
            return true;
    return false;
}

// ---- the search ------------------------------------------------------------------------------

PdfStreamEndSearch::PdfStreamEndSearch(bool inNested)
    : mEndAllowed(PdfFollowingToken::kEndobj | PdfFollowingToken::kObjectEnd |
                  PdfFollowingToken::kInputEnd | PdfFollowingToken::kComments |
                  PdfFollowingToken::kAfterKeyword | (inNested ? PdfFollowingToken::kItem : 0)),
      mEndstream(kPdfKeywordEndstream), mEndobj("endobj") {
    // The data begins a line.
    mLines.Add(PdfFollowingToken(PdfFollowingToken::kEndobj | PdfFollowingToken::kObjectEnd, 0));
}

bool PdfStreamEndSearch::Feed(char inByte) {
    if (mOver)
        return true;
    const int64_t at = mFed++;
    // Fed before the keyword searches below, so an item added for this byte begins with the next
    // one.
    mEnds.Feed(inByte, at);
    mObjectEnds.Feed(inByte, at);
    if (mStopping) {
        // Stopped: only what follows the keywords before the stop is read.
        if (!mEnds.Pending() && !mObjectEnds.Pending())
            Decide();
        return mOver;
    }

    // Whether the keyword before stands as a word.
    const bool ends = EndsFollowingWord(inByte);
    // Only the byte straight after the keyword is tested, not the one before it, because data may
    // run right up to it, as in "Qendstream". The mMaybe offsets therefore live for one byte.
    if (mMaybeEndstream >= 0 && ends)
        mLastEndstream = mMaybeEndstream;
    if (mMaybeEndobj >= 0 && ends)
        mFirstBare = EarlierOf(mFirstBare, mMaybeEndobj);
    mMaybeEndstream = -1;
    mMaybeEndobj = -1;

    // The first "endstream" the structure confirms, when none before it
    // waits for what follows it.
    if (const int64_t end = mEnds.Accepted(); end >= 0 && !mEnds.PendingBefore(end)) {
        mEnd = end;
        mBound = mFed;
        mOver = true;
        return true;
    }

    mLines.Feed(inByte, at);
    mStreams.Feed(inByte, at);
    // For a line the stop is the first byte of its token, past any indentation; for a stream it is
    // the "<<" that opened its dictionary.
    const int64_t line = mLines.Accepted() >= 0 ? mLines.AcceptedToken() : -1;
    const int64_t stream = mStreams.Accepted();
    if (line >= 0 || stream >= 0) {
        const bool byLine = line >= 0 && (stream < 0 || line <= stream);
        Stop(byLine ? line : stream, byLine);
        return mOver;
    }

    // What begins here is read from the next byte on.
    if (mEndstream.Feed(inByte)) {
        const int64_t keyword = mFed - int64_t(mEndstream.Length());
        mEnds.Add(PdfFollowingToken(mEndAllowed, keyword));
        mMaybeEndstream = keyword;
    }
    if (mEndobj.Feed(inByte)) {
        const int64_t keyword = mFed - int64_t(mEndobj.Length());
        mObjectEnds.Add(
            PdfFollowingToken(PdfFollowingToken::kObjectEnd | PdfFollowingToken::kInputEnd |
                                  PdfFollowingToken::kComments | PdfFollowingToken::kAfterKeyword,
                              keyword));
        mMaybeEndobj = keyword;
    }
    // A header anywhere in a line counts here, but only as the last resort in Decide, since binary
    // data may hold one by chance.
    if (const size_t header = mHeader.Feed(inByte); header > 0)
        mFirstBare = EarlierOf(mFirstBare, mFed - int64_t(header));
    // "<<" and ">>" (">>>" closes one dictionary); after ">>", "stream"
    // would begin another stream's data.
    const bool pair = (inByte == '<' || inByte == '>') && inByte == mPrevious && !mPairTaken;
    mPairTaken = pair;
    mPrevious = inByte;
    if (pair && inByte == '<') {
        // Depth is counted beyond kOpens although the offset is no longer stored, so that closings
        // still match their openings. For such a deep level, or a ">>" without an opening, the
        // offset of the ">>" itself is used.
        if (mDepth < kOpens)
            mOpens[mDepth] = at - 1;
        ++mDepth;
    } else if (pair) {
        int64_t open = at - 1;
        if (mDepth > 0 && --mDepth < kOpens)
            open = mOpens[mDepth];
        mStreams.Add(
            PdfFollowingToken(PdfFollowingToken::kStream | PdfFollowingToken::kComments, open));
    }
    // After CR LF the item begun at the CR takes the LF as white space and then equals the one
    // begun at the LF, so Add merges them.
    if (inByte == '\r' || inByte == '\n')
        mLines.Add(
            PdfFollowingToken(PdfFollowingToken::kEndobj | PdfFollowingToken::kObjectEnd, mFed));
    return false;
}

void PdfStreamEndSearch::Finish() {
    if (mOver)
        return;
    mEnds.Finish();
    mObjectEnds.Finish();
    // If a stop was already found it stays as it is. Otherwise the end of input completes a
    // keyword that was its last word, and the stop is the last line's token if that is accepted,
    // else the end of the bytes fed.
    if (!mStopping) {
        if (mMaybeEndstream >= 0)
            mLastEndstream = mMaybeEndstream;
        mFirstBare = EarlierOf(mFirstBare, mMaybeEndobj);
        mLines.Finish();
        mStopping = true;
        mStopLine = mLines.Accepted() >= 0;
        mStopAt = mStopLine ? mLines.AcceptedToken() : mFed;
    }
    Decide();
}

void PdfStreamEndSearch::Stop(int64_t inAt, bool inLine) {
    mStopping = true;
    mStopAt = inAt;
    mStopLine = inLine;
    // Keywords still open may yet be confirmed by the very token that caused the stop, so the
    // decision waits for them.
    if (!mEnds.Pending() && !mObjectEnds.Pending())
        Decide();
}

// Picks the best evidence: a confirmed "endstream", then the earlier of a confirmed "endobj" and
// the stopping line, then the last unconfirmed "endstream", then the first bare "endobj" or
// header. With "AB endobj\n13 0 obj\n" the stop is at 10 and the confirmed "endobj" at 3, so
// mBound is 10 and mEnd 3. If nothing was found mEnd is negative.
void PdfStreamEndSearch::Decide() {
    mOver = true;
    mBound = std::clamp<int64_t>(mStopAt, 0, mFed);
    if (mEnds.Accepted() >= 0) {
        mEnd = mEnds.Accepted();
        return;
    }
    int64_t end = mObjectEnds.Accepted();
    // A stop at another stream's dictionary only limits the bound; it is not taken as the end of
    // this data.
    if (mStopLine)
        end = EarlierOf(end, mStopAt);
    if (end < 0)
        end = mLastEndstream;
    if (end < 0)
        end = mFirstBare;
    mEnd = end;
}
