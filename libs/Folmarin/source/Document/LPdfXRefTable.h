// LPdfXRefTable: the cross-reference table of one open document: a slot per
// object number, the merged trailer, the root reference, the encryption state
// and a cache of decoded object streams (least recently used ones dropped
// beyond kObjectStreamCacheBytes).
//
// The constructor reads the file's cross-reference data: it finds
// "startxref", follows the chain of classic sections and cross-reference
// streams (Prev and XRefStm), merges the section trailers and checks the free
// list. When any of that fails the table is rebuilt by scanning the file line
// by line for object headers and trailers, and for the headers that follow
// an "endobj" on a line (LPdfXRefReconstruct.cpp).
// Objects are read on demand (LPdfXRefTableLoad.cpp); when an object is not
// found at the offset the cross-reference data gives, the file is scanned
// once and the offsets of the objects not loaded yet are mended.
//
// Hostile input: object numbers are bounded by what the file could hold
// (kMaxObjectsPerByte per byte of the file, see MaxObjectNumber), so a huge
// /Size, /Index or header number costs no memory; visited section offsets end
// Prev/XRefStm loops; loads refuse to re-enter a slot being loaded and stop
// at kMaxLoadDepth nested loads, which ends object-stream chains.
#pragma once

#include "Element/TPdfElement.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LPdfDocServices;
class LPdfOLexer;
class LPdfPDFStream;
class LPdfTokenizer;
class UDateTime;
class LPdfXRef;
class PdfFileStructure;

namespace fm {
class SecurityHandler;
}

class LPdfXRefTable {
  public:
    // Merged trailer: key bytes (without slash) -> value as read.
    using TrailerMap = std::map<std::string, StPdfElement>;

    // Nested loads (an object whose reading fetches another object) deeper
    // than this answer false.
    static constexpr int32_t kMaxLoadDepth = 32;
    // Bytes read at an object's offset to find its header; white space
    // before the header counts.
    static constexpr int kMaxHeaderBytes = 1024;

    // Reads the cross-reference data of ioInput (the document's file stream,
    // which must outlive the table). inDoc is the owning document: the parser
    // asks it for stream data and decryption, and object streams and the
    // encryption dictionary are fetched through it. ioStructure (may be
    // null; owned by the document, outliving the table) is told where the
    // objects, sections and trailers the table reads begin, every entry in
    // use of every section included, so that streams without a usable
    // Length end within their objects. Fails with an LPdfException when
    // even the rebuild finds no root.
    LPdfXRefTable(std::istream& ioInput, LPdfDocServices* inDoc,
                  PdfFileStructure* ioStructure = nullptr);
    ~LPdfXRefTable();
    LPdfXRefTable(const LPdfXRefTable&) = delete;
    LPdfXRefTable& operator=(const LPdfXRefTable&) = delete;

    void Clear();

    // ---- reading the cross-reference data ----------------------------------
    void ReadXRef(std::istream& ioInput);
    // One classic section; outFreed, when given, receives the numbers whose
    // free entries it stored.
    void readCrossReferenceTable(LPdfTokenizer& ioTokenizer, TrailerMap& outTrailer,
                                 std::vector<int32_t>* outFreed = nullptr);
    // One cross-reference stream. inClassicFree (sorted) is given for the
    // stream named by a classic section's XRefStm: the free entries that
    // section stored for those numbers give way to the stream's objects.
    void readCrossReferenceStream(LPdfTokenizer& ioTokenizer, TrailerMap& outTrailer,
                                  const std::vector<int32_t>* inClassicFree = nullptr);
    // Stores one entry under the slot rule (an existing slot stays unless the
    // new generation is strictly higher and not 65535; a free entry never
    // replaces an object of an object stream); true when it was stored.
    bool SetSlot(int32_t inNumber, int32_t inGeneration, int64_t inOffset, bool inFree);
    // Rebuilds the table from a line scan of the whole file.
    void RebuildByScan(std::istream& ioInput);
    // After an object was not found at its offset (or its entry's
    // generation is not the one at that offset): scans the file (once in the
    // table's life) and moves every slot not loaded yet whose header is not
    // at its offset to where the scan found its last definition, taking the
    // file's generation when its own is not found; numbers below the table's
    // size that have no slot get the scanned one (the table does not grow).
    // True when the scan ran now.
    bool RepairOffsetsByScan(std::istream& ioInput);

    // ---- encryption ---------------------------------------------------------
    void DetectEncryption();
    bool IsEncrypted() const { return mEncrypted; }
    bool IsSecure() const;
    bool Unlock(const std::string& inPassword);
    void TryEmptyPassword();
    const std::shared_ptr<fm::SecurityHandler>& GetSecurityHandler() const { return mHandler; }

    // ---- objects -------------------------------------------------------------
    bool FetchElement(std::istream& ioInput, int32_t inNumber, int32_t inGeneration,
                      StPdfElement& outElement);
    bool FetchRoot(std::istream& ioInput, StPdfElement& outElement);
    bool FetchXRef(int32_t inNumber, int32_t inGeneration, LPdfXRef*& outSlot) const;
    bool FetchXElementAt(int32_t inNumber, LPdfXRef*& outSlot) const;
    bool ReadXRefElement(std::istream& ioInput, LPdfXRef* inSlot, StPdfElement& outElement);
    bool ReadXRefCompressedElement(LPdfXRef* inSlot, StPdfElement& outElement);

    // ---- new objects, deletion, document information -------------------------
    // A new in-use slot numbered above every number of the table (or above
    // inHint when it is at or beyond the size; the numbers between become
    // free).
    LPdfXRef* AllocateXRef(int32_t inHint);
    // The slot of a new indirect object holding a new empty element of inKind.
    LPdfXRef* NewElementOfKind(int32_t inKind, int32_t inHint);
    // Frees the number of inRef (it heads the free list); false when there is
    // no slot of that number and generation.
    bool DeleteElement(std::istream& ioInput, const SPdfObjRef& inRef);
    // Moves a direct element into a new indirect object; ioElement becomes
    // the reference that takes its place in its container.
    void MakeIndirect(StPdfElement& ioElement, bool& outChanged);
    bool FetchInfoDict(StPdfElement& outInfo);
    bool FetchCreateInfoDict(StPdfElement& outInfo);
    bool FetchID(std::string& outFirst, std::string& outSecond);
    bool FetchCreateID(std::string& outFirst, std::string& outSecond);
    // MD5 of the date, the document's path and size and the Info strings.
    void MakeID(const UDateTime& inNow, std::string& outDigest);
    void UpdateID(const UDateTime& inNow);
    // A trailer entry by key (the name without slash); false when absent.
    bool FetchTrailerEntry(std::string_view inKey, StPdfElement& outElement) const;
    void SetTrailerEntry(std::string_view inKey, const StPdfElement& inElement);

    // ---- writing ---------------------------------------------------------------
    // Writes every object reachable from the trailer and one classic section
    // to inTarget (which must be open); unreachable numbers are freed
    // afterwards. False when the table is empty or reachability cannot be
    // followed. A document read encrypted is written in the clear, and is no
    // longer encrypted after the write.
    bool CommitOptimisedToStorage(std::istream& ioInput, std::ostream& outTarget);
    void writeTrailerDict(LPdfOLexer& outLexer, bool inDropEncrypt);
    // The streams the last write wrote (their data can move to the new file
    // once it replaces the old one); the list is emptied.
    std::vector<std::shared_ptr<LPdfPDFStream>> TakeWrittenStreams();
    // Marks the numbers reachable from inStart; false when the walk meets an
    // empty item. References to numbers outside the table read as null.
    bool MarkReachable(const StPdfElement& inStart, std::vector<bool>& ioMarks);

    // The file structure the table tells of the objects it reads from now
    // on (null: none), told at once where every object in use of the table
    // begins in the file (after a save, the file written).
    void SetStructure(PdfFileStructure* ioStructure);

    // ---- state ---------------------------------------------------------------
    bool HadXRefStreams() const { return mHadXRefStreams; }
    void ClearHadXRefStreams() { mHadXRefStreams = false; }
    int32_t GetSize() const { return int32_t(mSlots.size()); }
    const TrailerMap& GetTrailer() const { return mTrailerDict; }
    SPdfObjRef GetRoot() const { return SPdfObjRef(mRootNum, mRootGen); }
    LPdfDocServices* GetDoc() const { return mDoc; }
    // Number of the object stream used last, -1 when none; and how many
    // times the decoding of an object stream was tried, whether it gave the
    // stream or not (for tests and statistics).
    int32_t GetCachedObjectStreamNumber() const;
    int64_t GetObjectStreamDecodeCount() const { return mCacheFills; }
    // How many times an object was read from the file or an object stream
    // (for tests and statistics).
    int64_t GetObjectLoadCount() const { return mLoadCount; }
    // Bytes of the file a rebuild read to tell what its objects are (the
    // catalog, object streams...), for tests and statistics.
    int64_t GetRebuildPeekBytes() const { return mRebuildPeekBytes; }
    // Decoded bytes of object streams kept at most (at least one stream is
    // kept whatever its size).
    static constexpr int64_t kObjectStreamCacheBytes = int64_t(64) << 20;
    // Largest object number accepted from this file.
    int32_t MaxObjectNumber() const { return mMaxObjectNumber; }

    // Files can hold at most this many objects per byte (the shortest entry
    // of a cross-reference stream with W [0 0 0]... is not an object; an
    // object needs at least a few bytes, so one per byte is generous).
    static constexpr int64_t kMaxObjectsPerByte = 1;
    // Floor of the bound, for tiny files whose streams expand.
    static constexpr int32_t kMinObjectNumberBound = 1 << 16;

  private:
    // One decoded object stream: its bytes and the (number, offset) pairs of
    // its objects, sorted by number with unique numbers.
    struct DecodedObjectStream {
        int32_t mNumber = -1;
        std::shared_ptr<std::string> mBytes;
        std::vector<std::pair<int32_t, int64_t>> mOffsets;
        // The offsets sorted: each object ends where the next begins.
        std::vector<int64_t> mStarts;
    };
    // An object header found by a scan: where its line begins (or the
    // header itself, after an "endobj") and where the header begins; and
    // whether it lies in the data of a stream passed over
    // (PassOverStreamData).
    struct ScannedObject {
        int32_t mNumber;
        int32_t mGeneration;
        int64_t mOffset;
        int64_t mHeaderAt;
        bool mInData = false;
    };

    // Grows the slot vector to hold inNumber; false (and the entry is
    // dropped) when inNumber is outside 0 to MaxObjectNumber.
    bool Reserve(int32_t inNumber);
    void CheckFreeList();
    void TakeRoot();
    // Finds the offset of the newest section after "startxref".
    int64_t FindStartXRef(std::istream& ioInput);
    void ClearCache();
    // The cached decoded object stream, decoded now when it is not cached;
    // null when it cannot be read.
    const DecodedObjectStream* CachedObjectStream(int32_t inStreamNumber);
    void AddToCache(DecodedObjectStream inDecoded);
    // Decodes an object stream element (N, First, the pairs); false with an
    // LPdfException raised for a broken one.
    static bool DecodeObjectStream(const StPdfElement& inStream, DecodedObjectStream& outDecoded);
    // A "trailer" dictionary the scan read, and where its line begins.
    struct ScannedTrailer {
        int64_t mAt;
        StPdfElement mTrailer;
    };
    // Every object header line and every "trailer" dictionary of the file, in
    // file order; a trailer cut off or damaged gives the entries read before
    // the damage. The file structure is told where each trailer read as a
    // dictionary begins.
    void ScanFile(std::istream& ioInput, std::vector<ScannedObject>& outObjects,
                  std::vector<ScannedTrailer>& outTrailers);
    // ScanFile's objects and, when the table has a file structure, the
    // headers its pass found right after an "endobj" (objects that follow
    // each other on a line), in file order; each followed by what may begin
    // an object; those PassOverStreamData keeps. The trailers outside the
    // data of the streams passed over are merged into outTrailer, later
    // trailers winning key by key, and those inside it into outInData.
    void ScanObjects(std::istream& ioInput, std::vector<ScannedObject>& outObjects,
                     TrailerMap& outTrailer, TrailerMap& outInData);
    // Merges into ioObjects the headers the file structure's pass found
    // right after an "endobj" that the line scan did not find.
    void AddHeadersAfterEndobj(std::istream& ioInput, std::vector<ScannedObject>& ioObjects);
    // Passes over the data of every stream whose Length is right: the
    // dictionary, as the tokenizer reads it up to the next header, gives the
    // Length (an integer, or an integer object as the rebuilt table will
    // have it), and "endstream" follows the data where that Length ends it.
    // A header in such data never replaces an object whose header lies
    // outside all such data: ioObjects (in file order) keeps the headers
    // outside, and those inside of numbers that have no header outside,
    // marked mInData (a Length that is wrong by chance, ending at a later
    // stream's end, then loses none of the objects it spans). Streams whose
    // Length is wrong, missing or unknown keep every header in their data
    // (their ends are found later by the file structure). Reads each
    // object's bytes up to the next header at most once, and a few bytes at
    // each stream's end. outPassed gets the data passed over, from its first
    // byte to after its last, in file order.
    void PassOverStreamData(std::istream& ioInput, std::vector<ScannedObject>& ioObjects,
                            std::vector<std::pair<int64_t, int64_t>>& outPassed);
    // Tells the file structure that an object (a section) begins there.
    void NoteObjectAt(int64_t inOffset);
    void NoteSectionAt(int64_t inOffset);
    // True when the object with that number and generation starts at inOffset.
    bool HeaderAt(std::istream& ioInput, int64_t inOffset, int32_t inNumber,
                  int32_t inGeneration) const;
    // The header "n g obj" at inOffset (after white space), read from at most
    // kMaxHeaderBytes bytes; outEnd is the position after "obj".
    bool ReadHeaderAt(std::istream& ioInput, int64_t inOffset, int32_t& outNumber,
                      int32_t& outGeneration, int64_t& outEnd) const;
    // Loads the slot, mending the offsets by one scan when it is not where
    // its entry says.
    bool LoadSlot(std::istream& ioInput, LPdfXRef* ioSlot);
    // Stores a scanned object: it replaces an existing slot unless that one
    // has a higher generation, so the last definition in the file wins.
    void SetScannedSlot(int32_t inNumber, int32_t inGeneration, int64_t inOffset);
    // After a rebuild: trailer entries of cross-reference streams, those of
    // the trailers in data passed over (inInData) when the file has no
    // other, objects of object streams, and the catalog when no trailer
    // names a usable one.
    void CompleteRebuild(std::istream& ioInput, const std::vector<ScannedObject>& inObjects,
                         const TrailerMap& inInData);
    // Seeks the file stream; false when the position is outside the file.
    bool SeekInput(std::istream& ioInput, int64_t inPos) const;

    LPdfDocServices* mDoc;
    // The document's input as last given (construction, a save).
    std::istream* mInput;
    PdfFileStructure* mStructure = nullptr;
    TrailerMap mTrailerDict;
    int32_t mRootNum = -1;
    int32_t mRootGen = -1;
    bool mEncrypted = false;
    std::shared_ptr<fm::SecurityHandler> mHandler;
    bool mHadXRefStreams = false;
    std::vector<LPdfXRef*> mSlots;
    int64_t mFileSize = 0;
    int32_t mMaxObjectNumber = kMinObjectNumberBound;
    int32_t mLoadDepth = 0;
    // Object-stream cache, most recently used first, and its size in bytes.
    std::list<DecodedObjectStream> mCache;
    // The cached streams by number, so that finding one does not search
    // the cache.
    std::map<int32_t, std::list<DecodedObjectStream>::iterator> mCacheIndex;
    int64_t mCacheBytes = 0;
    int64_t mCacheFills = 0;
    int64_t mRebuildPeekBytes = 0;
    int64_t mLoadCount = 0;
    // Object streams that could not be decoded: the objects they hold are
    // unreadable, and asking for each of them does not decode them again.
    std::set<int32_t> mFailedObjectStreams;
    // Set when a load was refused for the nesting bound: such a failure says
    // nothing of the object itself and is not remembered.
    bool mLoadDepthReached = false;
    // Whether the one scan that mends offsets has run.
    bool mOffsetsRepaired = false;
    std::vector<std::shared_ptr<LPdfPDFStream>> mWrittenStreams;
    // Numbers of the cross-reference stream objects read: their strings are
    // read without decryption.
    std::set<int32_t> mXRefStreamNumbers;

    friend class LPdfXRef;
};
