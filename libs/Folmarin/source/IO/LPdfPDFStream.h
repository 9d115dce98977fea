// LPdfPDFStream: the data of a stream dictionary.
//
// The data is kept twice: encoded (the bytes of the file, behind the Filter
// entry) and decoded (what readers and writers of content, images, fonts...
// see). The two are converted through a chain of filters (LPdfFilter) built
// from the dictionary's Filter/DecodeParms entries, and the dictionary's
// Length, Filter and DecodeParms entries are kept in step when the data is
// re-encoded. Copies share their storages until one of them changes them.
//
// Chain order: the head (GetFilters) is the outermost filter; reading decoded
// data reads from it, and the last filter reads the raw bytes through
// ReadRaw/GetRawByte/PeekRaw/PeekRawByte. Writing goes the same way and the
// last filter appends to the encoded data (AppendEncoded).
//
// Bounds on hostile data: decoding never produces more than the document's
// decoded-size cap (LPdfStreamServices::GetDecodedSizeCap; 256 MB without a
// document); data cut there is reported by IsDecodeTruncated and logged.
// Streams read from a file keep their data in storages that spill to a
// temporary file past 4 MB.
#pragma once

#include "Element/LPdfStreamData.h"
#include "Element/PdfElementTypes.h"
#include "Element/TPdfElement.h"
#include "IO/Filters/LPdfFilterChain.h"
#include "IO/LPdfStream.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

class FMStorage;
class PdfByteSource;
class LPdfDict;
class LPdfDocServices;
class LPdfFilter;
class LPdfImageEncoderSetup;
struct PdfStreamPlace;

class LPdfPDFStream : public LPdfStream, public LPdfStreamData {
  public:
    // Mode flags of Open.
    static constexpr uint32_t kModeRead = 1;
    static constexpr uint32_t kModeWrite = 2;
    static constexpr uint32_t kModeReplace = 4;
    static constexpr uint32_t kModeDecoded = 8;
    // Piece sizes of decoding and of encoding/copying.
    static constexpr int64_t kDecodePiece = 0x4000;
    static constexpr int64_t kEncodePiece = 0x400000;
    // Raw limit meaning "length unknown".
    static constexpr int64_t kUnknownLength = INT64_MAX;

    // A stream for inDict (may be null) of inDoc (may be null). The chain is
    // built from the dictionary's entries; with inFileStorage set every
    // storage spills to a temporary file. inRef identifies the object for
    // decryption when the dictionary is not itself an indirect object.
    LPdfPDFStream(LPdfDocServices* inDoc, LPdfDict* inDict, bool inFileStorage,
                  const SPdfObjRef& inRef = SPdfObjRef());
    LPdfPDFStream(const LPdfPDFStream&) = delete;
    LPdfPDFStream& operator=(const LPdfPDFStream&) = delete;
    ~LPdfPDFStream() override;

    // --- Factories ---------------------------------------------------------
    // Empty decoded data, no encoded data.
    static std::shared_ptr<LPdfPDFStream> NewEmpty(LPdfDocServices* inDoc, LPdfDict* inDict);
    // The copy that a cloned stream dictionary receives; shares the source's
    // storages until either side changes them. The decryption of an
    // encrypted source is not copied (no document can write it): the copy
    // holds the decrypted encoded bytes and its dictionary their Length.
    static std::shared_ptr<LPdfPDFStream> NewCopy(LPdfDocServices* inDoc, LPdfPDFStream& inSource,
                                                  LPdfDict* inDict);
    // The data of a file stream: ioInput stands at the first data byte;
    // ioLength returns the encoded length found. With inDecodedLimit > 0 a
    // data limiter caps the decoded data at that many bytes (images,
    // LimitDecodedSize). ioPlace (null: the object's own stream, the
    // keywords of the input listed from the data on) tells what holds the
    // stream and what finds where its data ends when the Length cannot be
    // used (PdfStreamEnds), and receives how the end was found; such an end
    // is told to the document's stream services (NoteStreamEndFound).
    static std::shared_ptr<LPdfPDFStream>
    NewFromFile(std::istream& ioInput, LPdfDocServices* inDoc, LPdfDict* inDict, int64_t& ioLength,
                const SPdfObjRef& inRef, int64_t inDecodedLimit, PdfStreamPlace* ioPlace = nullptr);
    // The data of an inline image after "ID"; ioLength in: a known length
    // (negative: none), out: the encoded length; inDecodedSize: the decoded
    // size computed from the image's dictionary.
    static std::shared_ptr<LPdfPDFStream> NewInlineImage(std::istream& ioInput,
                                                         LPdfDocServices* inDoc, LPdfDict* inDict,
                                                         int64_t& ioLength, int64_t inDecodedSize);
    // Exactly inLength bytes of encoded data from ioInput (fewer when the
    // input ends first).
    static std::shared_ptr<LPdfPDFStream>
    NewFromInput(std::istream& ioInput, LPdfDocServices* inDoc, LPdfDict* inDict, int64_t inLength);

    // --- LPdfStream ------------------------------------------------------------
    int64_t GetMarker() override { return mReadPos; }
    int SetMarker(int64_t inOffset, int inWhence) override;
    void Open(uint32_t inMode) override;
    int64_t GetSize() override;
    void SetSize(int64_t inSize) override;
    int Read(void* outBuffer, int64_t& ioLength) override;
    int Write(const void* inBytes, int64_t& ioLength) override;
    int PeekByte() override;
    int GetByte() override;
    // Drops what was written since Open with kModeReplace and opens the
    // stream for reading: the data stays what it was before that Open. For
    // a writer that failed part-way.
    void DiscardReplacement();

    // --- LPdfStreamData --------------------------------------------------------
    std::shared_ptr<LPdfStreamData> NewCopyFor(LPdfDocServices* inDoc,
                                               LPdfDict* inDict) const override;
    bool UpdateFilterEntries() override;
    int WriteData(std::ostream& outStream) override;
    void OpenData(uint32_t inMode) override { Open(inMode); }
    bool IsInlineImage() const override { return mInlineImage; }
    // Marks data read back from a content editor's operator cache as the
    // data of an inline image (abbreviated filter keys, no Subtype).
    void SetInlineImage(bool inInline) { mInlineImage = inInline; }

    // --- Filters and encodings -------------------------------------------------
    // The innermost-filter flag of the chain now / as built at construction:
    // the last filter's IsCompactEncoding (true without filters).
    bool InnermostFilterFlag() const;
    bool InitialInnermostFilterFlag() const { return mInnermostFlag; }
    TPdfElement<LPdfDict> GetDict() const;
    LPdfDict* GetDictPtr() const { return mDict; }
    LPdfDocServices* GetDoc() const { return mDoc; }
    bool IsLossless() const { return mLossless; }
    // True when every filter of the chain is implemented.
    bool CanDecode() const;
    LPdfFilter* GetFilters() const { return mChain.Head(); }
    bool HasDCTFilter() const;
    bool HasJPXFilter() const;
    int GetJPXBitsPerComponent();
    int GetJPXColorSpace();
    // Removes and deletes the filters that follow inFilter (towards the raw
    // data); nothing when inFilter is not in the chain.
    void RemoveFiltersAfter(LPdfFilter* inFilter);
    void RemoveFilters();
    // After a save, data that still lies in the old file is moved to the
    // same bytes of the new one (where WriteData last wrote them), so the old
    // file can go; so is data the save encoded and let go.
    void RebaseEncoded(const std::shared_ptr<PdfByteSource>& inSource);
    // Called by a save once WriteData has written the stream: bytes this
    // stream encoded itself from its decoded data are let go, so that a save
    // holds one stream's encoding at a time rather than every one. The
    // rebase after the save reads them from the new file; when the save
    // fails they are encoded again, the same bytes from the same data. Data
    // encoded elsewhere (read from a file, shared with a copy) is kept.
    void ReleaseWrittenEncoding();
    // True when the encoded bytes are read from a file rather than held in
    // memory.
    bool IsEncodedInFile() const;
    // Takes the decryption filter off the raw end of the chain, decrypting
    // the encoded bytes it would have read, so that the data can be written
    // into an unencrypted file with its other filters unchanged. False when
    // the chain has no decryption filter.
    bool DropDecryption();
    // Re-encode with Flate / JPEG / JPEG 2000 from now on.
    void MakeFlate();
    void MakeDCT(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                 int32_t inBitsPerComponent);
    void MakeJPX(int32_t inFamily, int32_t inWidth, int32_t inHeight, int32_t inComponents,
                 int32_t inBitsPerComponent);
    // Takes inOutermost and every filter after it (towards the raw data) off
    // the chain. The encoded bytes are decoded through those filters alone,
    // so the filters that stay keep their encoded bytes unchanged: an ASCII
    // layer over JPEG data goes without the JPEG being decoded and encoded
    // again. Data changed since it was read is encoded by the filters that
    // stay when it is written. False, with nothing changed, when inOutermost
    // is not in the chain, one of the filters to go cannot decode, or their
    // output would pass the decoded-size cap.
    bool PeelFilters(LPdfFilter* inOutermost);
    // Asks the filter manager for a filter and puts it at the head of the
    // chain; false when none was made.
    bool AddFilter(std::string_view inName, const StPdfElement& inParms);
    // Decoding gives at most inLimit bytes from now on, for data whose
    // useful size is known in advance (an image's samples): a data limiter
    // goes to the head of the chain, so that filters whose output would
    // grow without end stop there. A limiter already at the head keeps the
    // smaller limit. Nothing when inLimit is not above 0. The limiter only
    // decodes: re-encoding drops it.
    void LimitDecodedSize(int64_t inLimit);

    // --- Raw side (the chain's last filter) ----------------------------------
    int AppendEncoded(const uint8_t* inBytes, int64_t& ioLength);
    int ReadRaw(uint8_t* outDest, int64_t& ioLength);
    int GetRawByte();
    int PeekRaw(uint8_t* outDest, int64_t& ioLength);
    int PeekRawByte();

    // --- Data ------------------------------------------------------------------
    // Fills the decoded data when it is absent.
    void Decode();
    // Decodes first, then releases the encoded data.
    void DropEncoded();
    std::shared_ptr<FMStorage> NewStorage() const;
    void LoadFileData(std::istream& ioInput, int64_t& ioLength, const SPdfObjRef& inRef,
                      PdfStreamPlace& ioPlace);
    void LoadInlineImageData(std::istream& ioInput, int64_t& ioLength, int64_t inDecodedSize);

    bool HasEncoded() const { return mEncoded != nullptr; }
    bool HasDecoded() const { return mDecoded != nullptr; }
    // Size of the encoded data (0 when absent).
    int64_t GetEncodedSize() const;
    // The encoded bytes (for callers that copy them as they are).
    std::string GetEncodedBytes() const;
    // The whole decoded data (decodes first).
    std::string GetDecodedBytes();
    // The first inMaxBytes bytes of the decoded data (fewer when the data is
    // shorter). Data not decoded yet is decoded only as far as needed and
    // not kept, so that a reader that wants a known amount never decodes or
    // holds more; a chain with a JPEG filter decodes the whole data.
    std::string GetDecodedPrefix(int64_t inMaxBytes);
    uint32_t GetMode() const { return mMode; }
    bool UsesFileStorage() const { return mFileStorage; }
    // True when decoding stopped at the decoded-size cap; the document's
    // stream services are told as it happens (NoteDecodeCut).
    bool IsDecodeTruncated() const { return mTruncated; }
    int64_t GetDecodedSizeCap() const;

  private:
    // Builds the chain from the dictionary (construction step 2 to 5).
    void BuildChain(const SPdfObjRef& inRef);
    void ComputeFlags();
    // Replaces a shared storage by its clone before it changes.
    static void Unshare(std::shared_ptr<FMStorage>& ioStorage);
    // Decodes from the current source input into a new decoded storage, at
    // most inWanted bytes (-1: until the data ends); answers the bytes made.
    int64_t DecodeInto(int64_t inWanted);
    // Reads inCount bytes of ioInput into a new encoded storage.
    void CopyEncodedFrom(std::istream& ioInput, int64_t inCount);
    // Raw bytes consumed by the chain's last filter (or read without chain).
    int64_t RawBytesConsumed(int64_t inProduced) const;
    // Rewrites Length, Filter and DecodeParms after a re-encode.
    void RewriteEntries();
    // Re-encodes the decoded data through the chain; false when a filter
    // failed.
    bool EncodeThroughChain();
    // A new image encoder filter (inName) set up for the geometry, with its
    // setup interface in outSetup. Null when none is made (the assertion
    // fails in the name of inFunction) or the geometry is not one it encodes
    // (the failure inSetupFailure; only 8 and 16 bits per component are).
    std::unique_ptr<LPdfFilter> NewImageEncoder(const char* inName, const char* inFunction,
                                                const char* inSetupFailure, int32_t inWidth,
                                                int32_t inHeight, int32_t inComponents,
                                                int32_t inBitsPerComponent,
                                                LPdfImageEncoderSetup*& outSetup);

    LPdfDocServices* mDoc = nullptr;
    bool mInlineImage = false;
    uint32_t mMode = 11;
    LPdfDict* mDict = nullptr;
    bool mFileStorage = false;
    std::shared_ptr<FMStorage> mDecoded;
    std::shared_ptr<FMStorage> mEncoded;
    std::shared_ptr<FMStorage> mWriteBuffer;
    uint64_t mWritePos = 0;
    // The decryption filter at the end of the chain, else null.
    LPdfFilter* DecryptionFilter() const;
    // The encoded bytes read through that filter: decrypted, other filters
    // still applied.
    std::shared_ptr<FMStorage> ReadDecryptedEncoded(LPdfFilter& ioDecryption);
    // The output of ioOutermost reading the encoded bytes, at most inCap
    // bytes; outOverCap tells whether it had more.
    std::shared_ptr<FMStorage> ReadEncodedThrough(LPdfFilter& ioOutermost, int64_t inCap,
                                                  bool& outOverCap);

    int64_t mRawLimit = -1;
    int64_t mRawCount = 0;
    std::istream* mSource = nullptr;
    int64_t mReadPos = 0;
    bool mInnermostFlag = true;
    bool mLossless = true;
    int64_t mWrittenOffset = -1;
    // The encoding UpdateFilterEntries made from the decoded data (empty
    // once that storage is gone or replaced), and the size of one that a
    // save let go after writing it (-1 for none).
    std::weak_ptr<FMStorage> mOwnEncoding;
    int64_t mReleasedSize = -1;
    int64_t mDecodedSize = -1;
    bool mTruncated = false;
    // The filters, owned: they go with the stream on every path, also when
    // building the chain fails part-way. Declared last, so they go first,
    // while the storages they read from are still there.
    LPdfFilterChain mChain;

    friend class StPdfStreamSource;
};

// A replacement of a stream's whole data: the constructor opens the stream
// for writing into a new buffer; Commit makes what was written the data.
// Without Commit (a write failed, raised or only logged) the destructor
// drops what was written and the data stays as it was.
class StPdfStreamReplacement {
  public:
    explicit StPdfStreamReplacement(LPdfPDFStream& ioStream);
    ~StPdfStreamReplacement();
    StPdfStreamReplacement(const StPdfStreamReplacement&) = delete;
    StPdfStreamReplacement& operator=(const StPdfStreamReplacement&) = delete;

    void Commit();

  private:
    LPdfPDFStream& mStream;
    bool mCommitted = false;
};
