// FMStreamCache: the parsed-content cache. A growable byte buffer with one
// read/write position into which PDF values and content operators are written
// as tagged binary records (see PdfCacheTag in Element/PdfElementTypes.h) and
// from which they are read back with their types, far faster than by parsing
// PDF syntax again. Numbers are kept in the machine's byte order
// (little-endian), without alignment. The records never leave the process.
//
// Element records:
//   0 null | 1 bool: 1 byte | 2 int: int32 | 3 real: double
//   4 name, 5 command, 7 string, 8 hex string: uint64 byte count, the bytes
//   6 reference: int32 object number, int32 generation
//   9 array: uint64 item count, uint64 body size, the item records
//   10 dictionary: uint64 entry count, uint64 body size, per entry the key
//      (uint64 byte count, bytes) and the value record
//   11 stream dictionary: as 10, then uint64 data byte count and the encoded
//      data (counted in the body size)
// Operator records (tag 13) are written and read by the content parser
// (Parsing/LPdfParser.h).
//
// Reading hostile or damaged records never reads beyond the cache: a count
// or length that claims more bytes than are left fails like a read past the
// end (code -1), and container nesting is bounded (kPdfMaxNesting).
#pragma once

#include "Element/LPdfCacheSink.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <ios>
#include <iosfwd>
#include <memory>
#include <string>

class FMStorage;
class LPdfContainer;
class LPdfDocServices;
class LPdfElement;
class LPdfObject;
class LPdfStream;

class FMStreamCache : public LPdfCacheSink {
  public:
    // Transfer directions of TransferBlock.
    static constexpr uint32_t kTransferRead = 1;
    static constexpr uint32_t kTransferWrite = 2;

    // An empty cache whose elements are made for inDoc (may be null).
    explicit FMStreamCache(LPdfDocServices* inDoc);
    ~FMStreamCache() override;
    FMStreamCache(const FMStreamCache&) = delete;
    FMStreamCache& operator=(const FMStreamCache&) = delete;

    LPdfDocServices* GetDoc() const { return mDoc; }
    uint32_t GetTransferMode() const { return mTransferMode; }
    void SetTransferMode(uint32_t inMode) { mTransferMode = inMode; }

    // ---- position and size --------------------------------------------------
    int64_t GetMarker() override { return mPosition; }
    int64_t GetSize() const;
    // Whence 0 from the start, 1 from the position, 2 from the end (any
    // other whence aims at -1). A target outside 0..size fails with "Tried to
    // position stream after end" ('pRng'); when that is only logged, the
    // position is left unchanged.
    void SetMarker(int64_t inOffset, int inWhence) override;
    // Cuts or extends the storage (new bytes are zero); a position beyond
    // the new size moves to the end.
    void SetSize(int64_t inSize);
    // Position 0 and size 0 (the storage keeps its capacity for reuse).
    void Clear();
    // Bytes between the position and the end.
    int64_t GetRemaining() const;

    // ---- raw access -----------------------------------------------------------
    // Writes ioCount bytes at the position, growing the storage; 0.
    int WriteData(const void* inBytes, int64_t& ioCount);
    // The same; a non-zero status fails with the status as code.
    void WriteBlock(const void* inBytes, uint64_t inCount) override;
    // Copies min(ioCount, remaining) bytes and advances; ioCount becomes the
    // number copied. 0, or -1 when bytes were asked and none were left.
    int ReadData(void* outBytes, int64_t& ioCount);
    // ReadData without moving the position.
    int PeekData(void* outBytes, int64_t& ioCount);
    // Peeks inCount bytes (normally the tag of the next record); a non-zero
    // status fails with the status as code.
    void PeekObject(void* outBytes, int64_t inCount);
    // The tag byte of the next record, -1 at the end (nothing raised).
    int PeekTag();
    // Reads up to inCount bytes (a short read is not reported); with no byte
    // left fails with code -1 and empty texts. Answers the bytes read.
    int64_t ReadBlock(void* outBytes, int64_t inCount);
    // Reads (transfer mode 1) or writes (mode 2) inCount bytes at inAddress.
    void TransferBlock(void* inAddress, int64_t inCount);
    // False, after failing with code -1 ("FMStreamCache::ReadBlock"), when
    // fewer than inCount bytes are left: a count read from a record is
    // checked with it before anything is allocated or read for it.
    bool CheckAvailable(uint64_t inCount);

    // Fixed-size values in the machine's byte order.
    template <class T> void Put(const T& inValue) { WriteBlock(&inValue, sizeof(T)); }
    // A value read from the cache; zero bytes where the cache ended.
    template <class T> T Get() {
        T value{};
        if (CheckAvailable(sizeof(T)))
            ReadBlock(&value, sizeof(T));
        return value;
    }
    // A 64-bit byte count and the bytes.
    void PutCounted(const void* inBytes, uint64_t inCount);
    // Reads a 64-bit byte count and that many bytes into outBytes; a count
    // beyond the bytes left fails with code -1 (only what is left is read
    // when that is not thrown).
    void ReadCountedBytes(std::string& outBytes);
    std::string ReadCountedString();

    // ---- typed reads of operand records (the tag first) -----------------------
    // Wrong tags fail with "Not an integer (%d)", "Not a name (%d)", "Not a
    // number type (%d)" or "Not a string (%d)" ('erro'); the neutral result
    // is given and the position stays after the tag.
    int32_t ReadInt();
    bool ReadName(std::string& outName);
    double ReadNumber();
    bool ReadString(std::string& outBytes);

    // ---- element records ----------------------------------------------------
    // Appends the record of inElement at the position. Kinds without a
    // record ('eof ', 'erro', 'none') fail with "Unknown element type".
    void SaveElement(const LPdfElement& inElement);
    // Reads one element record at the position and makes the element for the
    // cache's document, with inParent as parent and inHolder (or inParent
    // when null) as holder; its modified flag is clear. A tag above 11 fails
    // with "Unknown element type" and makes nothing.
    void LoadElement(StPdfElement& outElement, LPdfContainer* inParent = nullptr,
                     LPdfObject* inHolder = nullptr);
    // As LoadElement, for the record of an inline image (the stream
    // dictionary after BI): its stream data are marked as an inline image's,
    // so that they keep the abbreviated entries (F, DP, no Length) when they
    // are encoded again.
    void LoadInlineImage(StPdfElement& outElement);
    // Skips one element record (its extent taken from its header or counts).
    void SkipElement();

    // ---- copying out -----------------------------------------------------------
    // Positions the cache (SetMarker) and copies inCount bytes (all up to the
    // end when negative) to the output in blocks of 4096 bytes, stopping
    // early at the end of the cache. Answers the bytes copied. A failed write
    // fails with the stream's status as code.
    int64_t CopyToStream(LPdfStream& outStream, int64_t inCount, int64_t inPosition, int inWhence);
    int64_t CopyToStream(std::ostream& outStream, int64_t inCount, int64_t inPosition,
                         int inWhence);

    // The whole content of the cache (for tests and debugging).
    std::string GetBytes() const;

    // The tag byte of the next record, or -1 (after failing with code -1)
    // at the end.
    int ReadTag();

  private:
    // Answers whether a record was written.
    bool SaveElementAtImpl(const LPdfElement& inElement);
    // inSlot (an SPdfCacheSlot of the .cpp, or null) says where the element
    // made is placed at once.
    // inInlineImage marks the stream data of the record (not of the records
    // within it) as an inline image's.
    void LoadRecord(StPdfElement& outElement, LPdfContainer* inParent, LPdfObject* inHolder,
                    const void* inSlot, bool inInlineImage = false);
    void LoadContainer(int inTag, StPdfElement& outElement, LPdfContainer* inParent,
                       LPdfObject* inHolder, const void* inSlot, bool inInlineImage);
    template <class F>
    int64_t CopyOut(int64_t inCount, int64_t inPosition, int inWhence, F&& inWrite);

    LPdfDocServices* mDoc;
    uint32_t mTransferMode = kTransferRead;
    int64_t mPosition = 0;
    std::unique_ptr<FMStorage> mStorage;
};

// Byte-stream devices over a cache, for PdfDeviceStreamBuf (IO/LPdfStreamDevices.h):
// the sink writes through FMStreamCache::WriteData, the source reads through
// FMStreamCache::ReadData (and is not seekable: only the current position
// can be asked).
class FMStreamCache_sink {
  public:
    static constexpr bool kReadable = false;
    static constexpr bool kWritable = true;
    explicit FMStreamCache_sink(FMStreamCache& inCache) : mCache(&inCache) {}
    std::streamsize write(const char* inBytes, std::streamsize inCount);

  private:
    FMStreamCache* mCache;
};

class FMStreamCache_source {
  public:
    static constexpr bool kReadable = true;
    static constexpr bool kWritable = false;
    explicit FMStreamCache_source(FMStreamCache& inCache) : mCache(&inCache) {}
    // Bytes read, or -1 at the end.
    std::streamsize read(char* outBytes, std::streamsize inCount);
    // Answers the bytes read so far for (0, current) and -1 for every move.
    std::streamoff seek(std::streamoff inOffset, std::ios_base::seekdir inDirection);

  private:
    FMStreamCache* mCache;
    int64_t mStart = -1;
};

// Puts the cache's position back where it was at construction when the
// scope ends, also by a failure. Writers that jump back to fill in a header
// or a count use it.
class StPdfRestoreMarker {
  public:
    explicit StPdfRestoreMarker(FMStreamCache& ioCache);
    ~StPdfRestoreMarker();
    StPdfRestoreMarker(const StPdfRestoreMarker&) = delete;
    StPdfRestoreMarker& operator=(const StPdfRestoreMarker&) = delete;

  private:
    FMStreamCache& mCache;
    int64_t mSaved;
};
