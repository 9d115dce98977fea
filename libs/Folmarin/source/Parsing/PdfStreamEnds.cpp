#include "Parsing/PdfStreamEnds.h"

#include "Base/LPdfException.h"
#include "Parsing/LPdfToken.h"
#include "Parsing/LPdfTokenizer.h"
#include "Parsing/PdfLexRules.h"
#include "Parsing/PdfStreamKeywords.h"
#include "Parsing/PdfWindowBuffer.h"
#include "Parsing/StKeepPosition.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <limits>
#include <string_view>
#include <utility>

namespace {

using Follower = PdfStreamEnds::Follower;
using Keyword = PdfStreamEnds::Keyword;

constexpr std::string_view kEndobj = "endobj";
// Words told apart after a keyword; a longer word is none of them.
constexpr size_t kWordKept = 10;
constexpr int64_t kChunk = int64_t(1) << 16;

Follower WordKind(std::string_view inWord) {
    if (inWord == kEndobj)
        return Follower::kEndobj;
    if (inWord == "true" || inWord == "false" || inWord == "null")
        return Follower::kValue;
    if (inWord == "xref" || inWord == "trailer" || inWord == "startxref")
        return Follower::kSection;
    return Follower::kOther;
}

// What follows one or more keywords, read as the tokenizer reads it from
// the byte after them: white space and comments, then a token whose first
// bytes tell its kind. Keywords whose followers reach the same state read
// the same from then on and share one.
struct Pending {
    enum Mode : uint8_t { kFirst, kBlank, kComment, kGreater, kWord };
    Mode mMode = kFirst;
    uint8_t mLength = 0;
    std::array<char, kWordKept> mWord{};
    int64_t mStart = -1;
    // The keywords waiting: their offsets and whether each is "endobj".
    std::vector<std::pair<int64_t, bool>> mMembers;

    bool SameState(const Pending& inOther) const {
        return mMode == inOther.mMode && mStart == inOther.mStart;
    }
};

// Reads an object header ("12 0 obj") that begins with a number after
// "endobj": the number's digits, white space, the generation's, white space,
// "obj" and a delimiter. Each digit run is held to nine digits.
struct HeaderScan {
    enum Mode : uint8_t { kNumber, kWhite, kGeneration, kWhiteAfter, kKeyword, kEnd };
    PdfStreamEnds::Header mHeader;
    Mode mMode = kNumber;
    uint8_t mCount = 1;

    // False once it is no header; outDone when it is one (ending before
    // inByte).
    bool Feed(int inByte, int64_t inAt, bool& outDone) {
        outDone = false;
        const bool white = PdfLex::IsSkippedWhite(inByte);
        switch (mMode) {
        case kNumber:
        case kGeneration: {
            if (PdfLex::IsDigit(inByte)) {
                if (++mCount > 9)
                    return false;
                int32_t& value = mMode == kNumber ? mHeader.mNumber : mHeader.mGeneration;
                value = value * 10 + (inByte - '0');
                return true;
            }
            if (!white)
                return false;
            mMode = mMode == kNumber ? kWhite : kWhiteAfter;
            return true;
        }
        case kWhite:
            if (white)
                return true;
            if (!PdfLex::IsDigit(inByte))
                return false;
            mMode = kGeneration;
            mCount = 1;
            mHeader.mGeneration = inByte - '0';
            return true;
        case kWhiteAfter:
            if (white)
                return true;
            if (inByte != 'o')
                return false;
            mMode = kKeyword;
            mCount = 1;
            return true;
        case kKeyword:
            if (inByte != "obj"[mCount])
                return false;
            if (++mCount == 3)
                mMode = kEnd;
            return true;
        case kEnd:
            if (PdfLex::kDelimiter[size_t(inByte)] == 0)
                return false;
            mHeader.mEnd = inAt;
            outDone = true;
            return false;
        }
        return false;
    }
};

class Pass {
  public:
    Pass(std::vector<Keyword>& outFound, std::vector<PdfStreamEnds::Header>& outHeaders)
        : mFound(outFound), mHeaders(outHeaders) {}

    void Feed(int inByte, int64_t inAt) {
        if (!mScans.empty())
            FeedScans(inByte, inAt);
        if (!mPending.empty())
            FeedPending(inByte, inAt);
        mRecent[size_t(inAt) & 15u] = char(inByte);
        ++mSeen;
        // What begins after a keyword is read from the next byte on.
        if (inByte == 'm' && IsKeyword(kPdfKeywordEndstream, inAt))
            Add(inAt + 1 - int64_t(kPdfKeywordEndstream.size()), false);
        else if (inByte == 'j' && IsKeyword(kEndobj, inAt))
            Add(inAt + 1 - int64_t(kEndobj.size()), true);
    }

    void Finish(int64_t inEnd) {
        for (HeaderScan& scan : mScans) {
            if (scan.mMode == HeaderScan::kEnd) {
                scan.mHeader.mEnd = inEnd;
                mHeaders.push_back(scan.mHeader);
            }
        }
        mScans.clear();
        for (Pending& pending : mPending) {
            switch (pending.mMode) {
            case Pending::kFirst:
            case Pending::kBlank:
            case Pending::kComment:
                pending.mStart = inEnd;
                Settle(pending, Follower::kInputEnd);
                break;
            case Pending::kWord:
                Settle(pending, WordOf(pending));
                break;
            case Pending::kGreater:
                break;
            }
        }
        mPending.clear();
    }

  private:
    // True when the bytes up to inAt end with inWord, and no slash stands
    // before it (which makes it the text of a name). Any other byte may:
    // data need not end with a line end before "endstream".
    bool IsKeyword(std::string_view inWord, int64_t inAt) const {
        if (mSeen < inWord.size())
            return false;
        const auto first = inAt + 1 - int64_t(inWord.size());
        for (size_t i = 0; i < inWord.size(); ++i)
            if (mRecent[size_t(first + int64_t(i)) & 15u] != inWord[i])
                return false;
        return mSeen == inWord.size() || mRecent[size_t(first - 1) & 15u] != '/';
    }

    void Add(int64_t inAt, bool inEndobj) {
        Pending pending;
        pending.mMembers.emplace_back(inAt, inEndobj);
        mPending.push_back(std::move(pending));
    }

    static Follower WordOf(const Pending& inPending) {
        if (inPending.mLength >= kWordKept)
            return Follower::kOther;
        return WordKind(std::string_view(inPending.mWord.data(), inPending.mLength));
    }

    // The kind of the token that begins with inByte, or kOther with
    // ioPending left to read more of it (a word, ">").
    static bool StartToken(Pending& ioPending, int inByte, int64_t inAt, Follower& outKind) {
        ioPending.mStart = inAt;
        switch (PdfLex::kCharClass[size_t(inByte)]) {
        case PdfLex::kClassNumber:
        case PdfLex::kClassLiteral:
        case PdfLex::kClassAngle:
        case PdfLex::kClassOpenBracket:
            outKind = Follower::kValue;
            return true;
        case PdfLex::kClassName:
            outKind = Follower::kName;
            return true;
        case PdfLex::kClassCloseBracket:
            outKind = Follower::kArrayClose;
            return true;
        case PdfLex::kClassCloseAngle:
            ioPending.mMode = Pending::kGreater;
            return false;
        case PdfLex::kClassRegular:
            ioPending.mMode = Pending::kWord;
            ioPending.mWord[0] = char(inByte);
            ioPending.mLength = 1;
            return false;
        default:
            // Bytes the tokenizer reads as an error.
            outKind = Follower::kOther;
            return true;
        }
    }

    // Reads one byte into the follower; true when it is decided (outKind;
    // kOther also for a keyword that turned out to be part of a longer
    // word, which then has no members left to record).
    static bool Step(Pending& ioPending, int inByte, int64_t inAt, Follower& outKind) {
        switch (ioPending.mMode) {
        case Pending::kFirst:
            // The keyword stands as a word only when a delimiter ends it.
            if (PdfLex::kDelimiter[size_t(inByte)] == 0) {
                ioPending.mMembers.clear();
                outKind = Follower::kOther;
                return true;
            }
            ioPending.mMode = Pending::kBlank;
            [[fallthrough]];
        case Pending::kBlank:
            if (PdfLex::IsSkippedWhite(inByte))
                return false;
            if (inByte == '%') {
                ioPending.mMode = Pending::kComment;
                return false;
            }
            return StartToken(ioPending, inByte, inAt, outKind);
        case Pending::kComment:
            if (inByte == '\r' || inByte == '\n')
                ioPending.mMode = Pending::kBlank;
            return false;
        case Pending::kGreater:
            outKind = inByte == '>' ? Follower::kDictClose : Follower::kOther;
            return true;
        case Pending::kWord:
            if (PdfLex::kDelimiter[size_t(inByte)] != 0) {
                outKind = WordOf(ioPending);
                return true;
            }
            if (ioPending.mLength < kWordKept)
                ioPending.mWord[ioPending.mLength] = char(inByte);
            ioPending.mLength = uint8_t(std::min<size_t>(ioPending.mLength + 1u, kWordKept));
            return false;
        }
        return false;
    }

    void FeedScans(int inByte, int64_t inAt) {
        size_t kept = 0;
        for (size_t i = 0; i < mScans.size(); ++i) {
            bool done = false;
            if (mScans[i].Feed(inByte, inAt, done))
                mScans[kept++] = mScans[i];
            else if (done)
                mHeaders.push_back(mScans[i].mHeader);
        }
        mScans.resize(kept);
    }

    void Settle(Pending& ioPending, Follower inKind, int inByte = -1) {
        // A number after "endobj" may begin the next object's header.
        if (inKind == Follower::kValue && inByte >= 0 && PdfLex::IsDigit(inByte) &&
            std::any_of(ioPending.mMembers.begin(), ioPending.mMembers.end(),
                        [](const auto& inMember) { return inMember.second; })) {
            HeaderScan scan;
            scan.mHeader.mAt = ioPending.mStart;
            scan.mHeader.mNumber = inByte - '0';
            mScans.push_back(scan);
        }
        // Keywords followed by a token that can end no stream are not kept.
        if (inKind == Follower::kOther)
            return;
        for (const auto& [at, endobj] : ioPending.mMembers)
            mFound.push_back({at, ioPending.mStart, inKind, endobj});
    }

    void FeedPending(int inByte, int64_t inAt) {
        size_t kept = 0;
        for (size_t i = 0; i < mPending.size(); ++i) {
            Pending& pending = mPending[i];
            Follower kind = Follower::kOther;
            if (Step(pending, inByte, inAt, kind)) {
                Settle(pending, kind, inByte);
                continue;
            }
            // Followers in the same state merge, the smaller list into the
            // larger, so that each keyword moves a bounded number of times
            // and few followers are ever pending.
            bool merged = false;
            for (size_t j = 0; j < kept && !merged; ++j) {
                Pending& other = mPending[j];
                if (!other.SameState(pending))
                    continue;
                if (other.mMembers.size() < pending.mMembers.size())
                    std::swap(other.mMembers, pending.mMembers);
                other.mMembers.insert(other.mMembers.end(), pending.mMembers.begin(),
                                      pending.mMembers.end());
                merged = true;
            }
            if (!merged) {
                if (kept != i)
                    mPending[kept] = std::move(pending);
                ++kept;
            }
        }
        mPending.resize(kept);
    }

    std::vector<Keyword>& mFound;
    std::vector<PdfStreamEnds::Header>& mHeaders;
    std::vector<Pending> mPending;
    std::vector<HeaderScan> mScans;
    std::array<char, 16> mRecent{};
    size_t mSeen = 0;
};

} // namespace

// ---- the follower tree -----------------------------------------------------------------------

void PdfStreamEnds::FollowerTree::Build(const std::vector<int64_t>& inFollowers) {
    mLeaves = 1;
    while (mLeaves < inFollowers.size())
        mLeaves *= 2;
    mMax.assign(2 * mLeaves, std::numeric_limits<int64_t>::min());
    std::copy(inFollowers.begin(), inFollowers.end(), mMax.begin() + int64_t(mLeaves));
    for (size_t node = mLeaves; node-- > 1;)
        mMax[node] = std::max(mMax[2 * node], mMax[2 * node + 1]);
}

int64_t PdfStreamEnds::FollowerTree::Descend(size_t inNode, size_t inLow, size_t inHigh,
                                             size_t inFrom, int64_t inAt) const {
    // Nodes wholly before inFrom or whose followers all start before inAt
    // are passed over; one path down finds the first that reaches.
    if (inHigh <= inFrom || mMax[inNode] < inAt)
        return -1;
    if (inHigh - inLow == 1)
        return int64_t(inLow);
    const size_t middle = inLow + (inHigh - inLow) / 2;
    const int64_t left = Descend(2 * inNode, inLow, middle, inFrom, inAt);
    return left >= 0 ? left : Descend(2 * inNode + 1, middle, inHigh, inFrom, inAt);
}

int64_t PdfStreamEnds::FollowerTree::FirstReaching(size_t inFrom, int64_t inAt) const {
    if (mMax.empty() || inFrom >= mLeaves)
        return -1;
    return Descend(1, 0, mLeaves, inFrom, inAt);
}

void PdfStreamEnds::Keywords::Build(std::vector<int64_t> inAt,
                                    const std::vector<int64_t>& inCloses) {
    mAt = std::move(inAt);
    mTree.Build(inCloses);
}

int64_t PdfStreamEnds::Keywords::FirstClosing(int64_t inFrom, int64_t inBound) const {
    const auto from = std::lower_bound(mAt.begin(), mAt.end(), inFrom);
    const int64_t index = mTree.FirstReaching(size_t(from - mAt.begin()), inBound);
    if (index < 0 || mAt[size_t(index)] >= inBound)
        return -1;
    return mAt[size_t(index)];
}

// ---- the pass --------------------------------------------------------------------------------

PdfStreamEnds::PdfStreamEnds(std::istream& ioInput, int64_t inFrom, int64_t inTo) {
    ioInput.clear();
    std::streambuf* buffer = ioInput.rdbuf();
    const std::streampos saved =
        buffer != nullptr ? buffer->pubseekoff(0, std::ios::cur, std::ios::in) : std::streampos(-1);
    mFrom = std::max<int64_t>(inFrom, 0);
    mTo = mFrom;
    std::vector<Keyword> found;
    if (buffer != nullptr &&
        buffer->pubseekpos(std::streampos(mFrom), std::ios::in) == std::streampos(mFrom)) {
        Pass pass(found, mHeadersAfterEndobj);
        std::vector<char> chunk(static_cast<size_t>(kChunk));
        int64_t at = mFrom;
        for (;;) {
            int64_t want = kChunk;
            if (inTo >= 0)
                want = std::min(want, inTo - at);
            if (want <= 0)
                break;
            const int64_t got = int64_t(buffer->sgetn(chunk.data(), std::streamsize(want)));
            if (got <= 0)
                break;
            for (int64_t i = 0; i < got; ++i)
                pass.Feed(int(uint8_t(chunk[size_t(i)])), at + i);
            at += got;
        }
        mTo = at;
        pass.Finish(mTo);
    }
    ioInput.clear();
    if (buffer != nullptr && saved != std::streampos(-1))
        buffer->pubseekpos(saved, std::ios::in);

    // Followers are decided out of order (one waiting in a comment is
    // decided after those of the keywords in it).
    std::sort(found.begin(), found.end(),
              [](const Keyword& inA, const Keyword& inB) { return inA.mAt < inB.mAt; });
    // Where what closes a keyword starts: its follower, or for a section
    // keyword any bound.
    const auto closer = [](const Keyword& inKeyword) {
        return inKeyword.mKind == Follower::kSection ? std::numeric_limits<int64_t>::max()
                                                     : inKeyword.mFollower;
    };
    std::vector<int64_t> endobjAt, endobjCloses;
    for (const Keyword& keyword : found) {
        if (!keyword.mEndobj)
            continue;
        endobjAt.push_back(keyword.mAt);
        endobjCloses.push_back(closer(keyword));
    }
    std::vector<int64_t> endstreamAt, endstreamCloses, closedAt, closedCloses;
    for (const Keyword& keyword : found) {
        if (keyword.mEndobj)
            continue;
        endstreamAt.push_back(keyword.mAt);
        endstreamCloses.push_back(closer(keyword));
        switch (keyword.mKind) {
        case Follower::kEndobj: {
            // The "endobj" read after it (listed unless a token that may
            // follow no object follows it).
            const auto it = std::lower_bound(endobjAt.begin(), endobjAt.end(), keyword.mFollower);
            if (it != endobjAt.end() && *it == keyword.mFollower) {
                closedAt.push_back(keyword.mAt);
                closedCloses.push_back(endobjCloses[size_t(it - endobjAt.begin())]);
            }
            break;
        }
        case Follower::kName:
            mArrayItems.Add(keyword.mAt, keyword.mFollower);
            mDictItems.Add(keyword.mAt, keyword.mFollower);
            break;
        case Follower::kArrayClose:
        case Follower::kValue:
            mArrayItems.Add(keyword.mAt, keyword.mFollower);
            break;
        case Follower::kDictClose:
            mDictItems.Add(keyword.mAt, keyword.mFollower);
            break;
        default:
            break;
        }
    }
    std::sort(mHeadersAfterEndobj.begin(), mHeadersAfterEndobj.end(),
              [](const Header& inA, const Header& inB) { return inA.mAt < inB.mAt; });
    mClosed.Build(std::move(closedAt), closedCloses);
    mEndstreams.Build(std::move(endstreamAt), endstreamCloses);
    mEndobjs.Build(std::move(endobjAt), endobjCloses);
}

// ---- lookups ---------------------------------------------------------------------------------

PdfStreamEnds::~PdfStreamEnds() = default;

void PdfStreamEnds::Candidates::Add(int64_t inAt, int64_t inFollower) {
    mNextOpen.push_back(mAt.size());
    mAt.push_back(inAt);
    mFollower.push_back(inFollower);
}

size_t PdfStreamEnds::Candidates::NextOpen(size_t inIndex) {
    size_t open = inIndex;
    while (open < mNextOpen.size() && mNextOpen[open] != open)
        open = mNextOpen[open];
    // Every index passed on the way now leads there at once.
    for (size_t at = inIndex; at < mNextOpen.size() && mNextOpen[at] != at;) {
        const size_t next = mNextOpen[at];
        mNextOpen[at] = open;
        at = next;
    }
    return open;
}

namespace {

// True when the tokens from inFrom on read as the rest of a container:
// items up to its close, the next stream's data ("stream" after a
// dictionary), inBound or the end of the input; false at anything else, or
// when reading reaches inBudget (before inBound) first. Only the bytes up to
// the nearer of the two are read.
bool ReadsAsItems(std::istream& ioInput, int64_t inFrom, int64_t inBound, int64_t inBudget,
                  PdfStreamContainer inContainer) {
    if (ioInput.rdbuf() == nullptr)
        return false;
    const StKeepPosition keep(ioInput);
    const bool toBound = inBound <= inBudget;
    PdfWindowBuffer window(*ioInput.rdbuf(), inFrom, toBound ? inBound : inBudget);
    std::istream input(&window);
    // Failures of the tokenizer become error tokens.
    const StPdfThrowRefused refused;
    LPdfTokenizer tokenizer(input);
    int depth = 0;
    bool first = true;
    bool afterDictionary = false;
    for (;;) {
        LPdfToken token;
        tokenizer.GetNextToken(token);
        // The end of what is read: the bound (the rest reads as items) or
        // the reading's limit.
        if (token.isEOF())
            return toBound;
        if (token.isError())
            return false;
        const bool wasAfterDictionary = std::exchange(afterDictionary, false);
        const bool key = std::exchange(first, false);
        if (!token.isCmd()) {
            // A dictionary's next entry begins with its key.
            if (key && inContainer == PdfStreamContainer::kDictionary && !token.isName())
                return false;
            continue;
        }
        const std::string_view text = token.getTextView();
        if (text == "[" || text == "<<") {
            if (key && inContainer == PdfStreamContainer::kDictionary)
                return false;
            ++depth;
        } else if (text == "]" || text == ">>") {
            if (depth == 0)
                return (text == "]") == (inContainer == PdfStreamContainer::kArray);
            --depth;
            afterDictionary = text == ">>";
        } else if (text == kPdfKeywordStream) {
            return wasAfterDictionary && depth == 0;
        } else if (text != "R") {
            return false;
        }
    }
}

} // namespace

int64_t PdfStreamEnds::FirstItemEnd(Candidates& ioCandidates, int64_t inStart, int64_t inBound,
                                    PdfStreamContainer inContainer, std::istream& ioInput) {
    const auto& at = ioCandidates.mAt;
    size_t index =
        ioCandidates.NextOpen(size_t(std::lower_bound(at.begin(), at.end(), inStart) - at.begin()));
    for (; index < at.size() && at[index] < inBound; index = ioCandidates.NextOpen(index)) {
        // The next candidate after this one bounds how far its tokens are
        // read, so that no two candidates' readings overlap by much.
        const int64_t next = index + 1 < at.size() ? std::min(at[index + 1], inBound) : inBound;
        if (ReadsAsItems(ioInput, ioCandidates.mFollower[index], inBound, next + kItemSlack,
                         inContainer))
            return at[index];
        ioCandidates.mNextOpen[index] = index + 1;
    }
    return -1;
}

PdfStreamEnds::End PdfStreamEnds::Find(int64_t inDataStart, int64_t inBound,
                                       PdfStreamContainer inContainer, std::istream& ioInput) {
    const int64_t start = std::clamp(inDataStart, mFrom, mTo);
    const int64_t bound = inBound < 0 ? mTo : std::clamp(inBound, start, mTo);
    End end;
    end.mBound = bound;
    const auto found = [&](int64_t inAt, Ending inEnding) {
        end.mEnd = inAt;
        end.mEnding = inEnding;
        return end;
    };
    if (inContainer != PdfStreamContainer::kObject) {
        const int64_t item =
            FirstItemEnd(inContainer == PdfStreamContainer::kArray ? mArrayItems : mDictItems,
                         start, bound, inContainer, ioInput);
        if (item >= 0)
            return found(item, Ending::kItem);
    }
    if (const int64_t at = mClosed.FirstClosing(start, bound); at >= 0)
        return found(at, Ending::kEndobj);
    if (const int64_t at = mEndstreams.FirstClosing(start, bound); at >= 0)
        return found(at, Ending::kObjectEndMissing);
    if (const int64_t at = mEndobjs.FirstClosing(start, bound); at >= 0)
        return found(at, Ending::kEndstreamMissing);
    return end;
}
