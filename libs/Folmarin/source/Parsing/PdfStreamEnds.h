// PdfStreamEnds: where the data of a stream whose Length cannot be used
// ends, decided by the structure of the bytes that hold it, never by what
// the data holds.
//
// One pass over the input lists every keyword "endstream" and "endobj" (the
// bytes of the word followed by white space, a delimiter or the end of the
// input, and not after a slash, where they are a name's text) together with
// the token that the tokenizer reads after it, white space and comments
// passed over: its start and its kind. The caller gives, for each stream,
// where its data begins (d) and where the object holding it ends (the bound
// B: the next object's offset, a cross-reference section or trailer, or the
// end of the input). Each stream's end is then a lookup.
//
// A keyword "closes" when what the tokenizer reads after it is what may
// follow an object: nothing before B (white space and comments only; the
// next object begins at B), or "xref", "trailer" or "startxref".
//
//   An indirect stream (the object's own value) ends at
//     1. the first "endstream" in [d, B) followed by an "endobj" that
//        closes: the object's own closing;
//     2. else the first "endstream" in [d, B) that closes (the object's
//        "endobj" is missing);
//     3. else the first "endobj" in [d, B) that closes (its "endstream" is
//        missing);
//     4. else nowhere: the data is cut (a truncated or damaged file) and
//        lies within [d, B).
//   The first, since a keyword inside the data is followed by more of the
//   data, up to the object's own closing at least, so it does not close;
//   after that closing only white space and comments stand, where a keyword
//   in a comment would come later.
//   A direct stream (a value in an array or a dictionary, which no "endobj"
//   follows) ends at the first "endstream" in [d, B) after which the
//   tokenizer reads the rest of its container: items (numbers, names,
//   strings, hex strings, arrays, dictionaries, true, false, null,
//   references; a dictionary's first one a key) up to the container's
//   close, the next stream's data ("stream" after a dictionary), B or the
//   end of the input. An operator or any other keyword, a stray delimiter,
//   or reading on past the next such "endstream" by more than kItemSlack
//   bytes (where the tokens are cut) makes it data. Without one, the rules
//   of an indirect stream apply.
//
// So keywords inside strings, comments or binary data never end the data of
// an indirect stream, wherever they stand on a line, unless they stand last
// in what a cut file holds of it; a direct stream (which the format does not
// allow) ends where what follows reads as the rest of its container.
//
// Cost: the pass reads each byte once and keeps a few pending followers
// (those in the same state merge); the lists it keeps grow with the keywords
// found; each lookup is a few binary searches and descents of max trees. A
// direct stream's candidates are read once each (a rejected one is passed
// over by later lookups), each up to its first token that is no item or a
// little past the next candidate, so finding the ends of all the streams of
// a file costs about one reading of it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

// What holds a stream's dictionary.
enum class PdfStreamContainer : uint8_t { kObject, kArray, kDictionary };

class PdfStreamEnds {
  public:
    // How the end was found (the rules above).
    enum class Ending : uint8_t {
        kLength,           // the dictionary's Length (not decided here)
        kEndobj,           // rule 1
        kObjectEndMissing, // rule 2
        kEndstreamMissing, // rule 3
        kItem,             // a direct stream's next item
        kNone,             // rule 4: the end is missing
    };
    struct End {
        // Where the data ends (the keyword's offset); -1 with kNone.
        int64_t mEnd = -1;
        // The bound used: the data lies before it.
        int64_t mBound = -1;
        Ending mEnding = Ending::kNone;
    };

    // How far past the next candidate the tokens after a direct stream's
    // candidate end are read at most.
    static constexpr int64_t kItemSlack = 1024;

    // Lists the keywords of ioInput's bytes from inFrom up to inTo (-1: the
    // end of the input), in one pass; the input's position is put back.
    PdfStreamEnds(std::istream& ioInput, int64_t inFrom, int64_t inTo = -1);
    ~PdfStreamEnds();
    PdfStreamEnds(const PdfStreamEnds&) = delete;
    PdfStreamEnds& operator=(const PdfStreamEnds&) = delete;

    // The end of the data of a stream that begins at inDataStart, within
    // the bound inBound (held to the bytes listed; -1: their end). ioInput
    // holds the bytes listed at the same offsets: for a direct stream the
    // tokens after its candidate ends are read there (its position is put
    // back).
    End Find(int64_t inDataStart, int64_t inBound, PdfStreamContainer inContainer,
             std::istream& ioInput);

    // Where the bytes listed end.
    int64_t ListedEnd() const { return mTo; }

    // An object header ("12 0 obj", white space between) that the tokenizer
    // reads right after an "endobj": where the next object begins when
    // objects follow each other on a line, which the rebuild of a damaged
    // file takes beside those that begin lines. mEnd: after "obj".
    struct Header {
        int64_t mAt = 0;
        int64_t mEnd = 0;
        int32_t mNumber = 0;
        int32_t mGeneration = 0;
    };
    // In the order of the input.
    const std::vector<Header>& HeadersAfterEndobj() const { return mHeadersAfterEndobj; }

    // What follows a keyword (exposed for the pass in the .cpp).
    enum class Follower : uint8_t {
        kEndobj,
        kArrayClose, // "]"
        kDictClose,  // ">>"
        kName,
        kValue,   // a number, string, hex string, "[", "<<", true, false, null
        kSection, // "xref", "trailer", "startxref"
        kInputEnd,
        kOther,
    };
    // One keyword and what follows it.
    struct Keyword {
        int64_t mAt;
        int64_t mFollower; // where the following token starts
        Follower mKind;
        bool mEndobj; // the keyword is "endobj", else "endstream"
    };

  private:
    // The first index from inFrom on whose follower starts at or after
    // inAt, -1 when none.
    struct FollowerTree {
        void Build(const std::vector<int64_t>& inFollowers);
        int64_t FirstReaching(size_t inFrom, int64_t inAt) const;

      private:
        int64_t Descend(size_t inNode, size_t inLow, size_t inHigh, size_t inFrom,
                        int64_t inAt) const;
        size_t mLeaves = 0;
        std::vector<int64_t> mMax;
    };
    // Keywords in order, each with where what closes it starts (for a
    // section keyword, any bound).
    struct Keywords {
        std::vector<int64_t> mAt;
        FollowerTree mTree;
        void Build(std::vector<int64_t> inAt, const std::vector<int64_t>& inCloses);
        // The first keyword in [inFrom, inBound) that closes before inBound
        // (what closes it starts at or after inBound); -1 when none.
        int64_t FirstClosing(int64_t inFrom, int64_t inBound) const;
    };

    int64_t mFrom = 0;
    int64_t mTo = 0;
    // "endstream" followed by "endobj", with what closes that "endobj".
    Keywords mClosed;
    // "endstream" followed by what may come next in an array, in a
    // dictionary: the candidate ends of direct streams, with where their
    // followers start. Those found to be data are passed over later.
    struct Candidates {
        std::vector<int64_t> mAt;
        std::vector<int64_t> mFollower;
        // The first candidate from an index on not found to be data; with
        // paths shortened as they are followed.
        std::vector<size_t> mNextOpen;
        void Add(int64_t inAt, int64_t inFollower);
        size_t NextOpen(size_t inIndex);
    };
    // The first candidate in [inStart, inBound) whose tokens read as the
    // rest of the container; -1 when none.
    int64_t FirstItemEnd(Candidates& ioCandidates, int64_t inStart, int64_t inBound,
                         PdfStreamContainer inContainer, std::istream& ioInput);
    Candidates mArrayItems;
    Candidates mDictItems;
    std::vector<Header> mHeadersAfterEndobj;
    Keywords mEndstreams;
    Keywords mEndobjs;
};

// Tells where the data of the streams of one input ends: the document's
// file (Document/PdfFileStructure), a content stream's input.
class PdfStreamEndFinder {
  public:
    virtual ~PdfStreamEndFinder() = default;
    // The end of the data of a stream that begins at inDataStart (an offset
    // of the finder's input), in the same offsets.
    virtual PdfStreamEnds::End FindStreamEnd(int64_t inDataStart,
                                             PdfStreamContainer inContainer) = 0;
};

// Where a stream read from an input stands, and what its loading found.
struct PdfStreamPlace {
    PdfStreamContainer mContainer = PdfStreamContainer::kObject;
    // What tells where the data ends. Null: the loading lists the keywords
    // of the input itself, from the data's start up to mBound.
    PdfStreamEndFinder* mFinder = nullptr;
    // The finder's offset of the input's position 0.
    int64_t mOrigin = 0;
    // Without a finder: where the object holding the stream ends, as a
    // position of the input; -1: the end of the input.
    int64_t mBound = -1;
    // Set by the loading: how the data's end was found.
    PdfStreamEnds::Ending mEnding = PdfStreamEnds::Ending::kLength;
};
