// PdfStreamEnds: where the data of a stream whose Length cannot be used
// ends, decided by the structure of the bytes that hold it, never by what
// the data holds.
//
// One pass over the input lists every keyword "endstream" and "endobj" (the
// bytes of the word followed by white space, a delimiter or the end of the
// input) together with the token that the tokenizer reads after it, white
// space and comments passed over: its start and its kind. The caller gives,
// for each stream, where its data begins (d) and where the object holding it
// ends (the bound B: the next object's offset, a cross-reference section or
// trailer, or the end of the input). Each stream's end is then a lookup:
//
//   An indirect stream (the object's own value) ends at
//     1. the last "endstream" in [d, B) that the tokenizer reads followed by
//        "endobj": the object's own closing, which comes after anything
//        the data holds;
//     2. else the first "endstream" in [d, B) after which only white space
//        and comments stand before B (the object's "endobj" is missing);
//     3. else the first "endobj" in [d, B) likewise (its "endstream" is
//        missing);
//     4. else nowhere: the data is cut (a truncated or damaged file) and
//        lies within [d, B).
//   A direct stream (a value in an array or a dictionary, which no "endobj"
//   follows) ends at the first "endstream" in [d, B) after which the
//   tokenizer reads what may come next in its container: in an array "]"
//   or the start of an item (a number, a name, a string, a hex string, "[",
//   "<<", true, false, null); in a dictionary ">>" or a name (the next key).
//   Without one, the rules of an indirect stream apply.
//
// So keywords inside strings, comments or binary data never end the data of
// an indirect stream whose object is whole, wherever they stand on a line;
// a direct stream (which the format does not allow) ends at the first
// keyword its container could follow.
//
// Cost: the pass reads each byte once and keeps a few pending followers
// (those in the same state merge); the lists it keeps grow with the keywords
// found; each lookup is a few binary searches and one descent of a max tree,
// so finding the ends of all the streams of a file costs about one reading
// of it.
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

    // Lists the keywords of ioInput's bytes from inFrom up to inTo (-1: the
    // end of the input), in one pass; the input's position is put back.
    PdfStreamEnds(std::istream& ioInput, int64_t inFrom, int64_t inTo = -1);

    // The end of the data of a stream that begins at inDataStart, within
    // the bound inBound (held to the bytes listed; -1: their end).
    End Find(int64_t inDataStart, int64_t inBound, PdfStreamContainer inContainer) const;

    // Where the bytes listed end.
    int64_t ListedEnd() const { return mTo; }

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
    // The "endstream" (or "endobj") keywords in order with their followers.
    struct Keywords {
        std::vector<int64_t> mAt;
        FollowerTree mTree;
        void Take(std::vector<Keyword>& ioKeywords, bool inEndobj);
        // The first keyword in [inFrom, inBound) whose follower starts at or
        // after inBound; -1 when none.
        int64_t FirstReaching(int64_t inFrom, int64_t inBound) const;
    };

    int64_t mFrom = 0;
    int64_t mTo = 0;
    // "endstream" followed by "endobj".
    std::vector<int64_t> mClosed;
    // "endstream" followed by what may come next in an array, in a
    // dictionary.
    std::vector<int64_t> mArrayItems;
    std::vector<int64_t> mDictItems;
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
