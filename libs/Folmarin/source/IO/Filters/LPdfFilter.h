// LPdfFilter: one member of the filter chain of a stream.
//
// A stream's data passes through a chain of filters between its raw bytes (as
// stored in the file) and its decoded bytes. The chain is a doubly linked list
// owned by the stream (LPdfPDFStream, through its LPdfFilterChain; the links
// between filters and a filter's stream pointer own nothing): the stream
// holds the head, consumers read decoded bytes from the head, and each filter
// pulls its input from the filter nearer the raw data (next) or, at the
// bottom, from the stream's raw data. Writers push plain data into the head;
// each filter pushes its output to next or, at the bottom, into the stream's
// encoded storage.
//
// For a Filter entry [F0 F1 ... Fn-1] decoding applies F0 first: F0 is the
// bottom (next is null, or the decrypting filter of an encrypted document) and
// Fn-1 the head.
//
// Writing a concrete filter:
//   - derive from LPdfFilter, own the buffer(s) and point mCur/mEnd into them;
//   - implement Clone, FillBuffer (decode the next piece, set mCur/mEnd, add
//     to mOutCount, true only when at least one byte was produced) and
//     PurgeBuffer (encode the bytes between the buffer start and mCur, pass
//     them down with WriteRaw, make the buffer free again);
//   - pull input with ReadRaw/ReadRawByte/PeekRawByte, push output with
//     WriteRaw; these count mRawCount and work the same at the bottom of the
//     chain and above it;
//   - override the flag queries (IsCompactEncoding, IsLossless, CanReencode,
//     IsImplemented), GetBufferSizeSelf, and where needed GetFilterName,
//     HasDecodeParms/BuildDecodeParms, ResetFilter (call the base first),
//     FinishOutput/FinishInput (do the own work, then call the base, which
//     forwards down the chain).
//   - the filter factory (LPdfFilterManager, FilterRegistry.cpp) constructs
//     the filters of the standard names with a constructor
//         LPdfXxxFilter(LPdfPDFStream* inStream, const TPdfElement<LPdfDict>& inDecodeParms)
//     or, for filters without DecodeParms,
//         LPdfXxxFilter(LPdfPDFStream* inStream)
//     declared in IO/Filters/LPdfXxxFilter.h. inDecodeParms is the resolved
//     DecodeParms dictionary, an empty handle when there is none.
//
// Byte and block operations return 0 on success and -1 at the end of the data
// or on failure, with the in/out length telling how many bytes moved; fill and
// purge return a bool. Nothing in the base throws except GetRawByte and
// PutRawByte on a filter that is not a predictor filter.
#pragma once

#include "Base/PdfFourCC.h"
#include "Element/TPdfElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LPdfPDFStream;
class LPdfContainer;

// Status of the raw-byte operations of a filter that is not a predictor.
inline constexpr int32_t kPdfErrNotPredictor = PdfFourCC("!prd");

class LPdfFilter {
  public:
    LPdfFilter(LPdfPDFStream* inStream, std::string_view inName);
    LPdfFilter(const LPdfFilter&) = delete;
    LPdfFilter& operator=(const LPdfFilter&) = delete;

    // --- The 35 virtual operations, in order ---------------------------------

    virtual ~LPdfFilter();

    // A new filter of the same kind and parameters bound to inStream, unlinked.
    virtual std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const = 0;

    // True when this filter or one nearer the raw data cannot decode: the
    // stream then takes the raw bytes as its data. Forwards; the bottom
    // answers false.
    virtual bool HasUnimplemented() const;
    // True when the filter writes a DecodeParms entry.
    virtual bool HasDecodeParms() const;
    // The DecodeParms item of this filter in ioElement (an item of
    // inContainer): BuildDecodeParms when HasDecodeParms, otherwise ioElement
    // becomes a null object (outChanged tells whether its kind changed).
    virtual bool GetDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                bool& outChanged);

    virtual int64_t GetBufferSize();
    virtual int64_t GetBufferOffset();
    virtual void SetBufferOffset(int64_t inOffset);
    virtual int Skip(int64_t& ioCount);

    // Starts a pass in one direction: records it, clears mCur, mEnd, mAtEnd,
    // mRawCount and mOutCount, and resets next.
    virtual void ResetFilter(bool inWrite);

    virtual int WriteBytes(const uint8_t* inData, int64_t& ioLength);
    // Copies up to ioLength buffered bytes without moving the position; stops
    // (with -1) at the end of the current buffer.
    virtual int PeekBytes(uint8_t* outDest, int64_t& ioLength);
    virtual int ReadBytes(uint8_t* outDest, int64_t& ioLength);
    // Predictor filters only: the undecoded side of the predictor. Others
    // answer kPdfErrNotPredictor.
    virtual int WriteRawBytes(const uint8_t* inData, int64_t& ioLength);
    virtual int ReadRawBytes(uint8_t* outDest, int64_t& ioLength);

    // One decoded byte (0-255), or -1 at the end.
    virtual int GetByte();
    // Stores one byte for encoding; the byte, or -1 when the flush failed.
    virtual int PutByte(int inByte);
    virtual int PeekByte();
    // Predictor filters only; others fail with "Internal: called GetRawByte()
    // on non-predictor stream" (code 'erro') and answer -1.
    virtual int GetRawByte();
    virtual int PutRawByte(int inByte);

    virtual bool IsCompactEncoding() const;
    virtual bool IsLossless() const;
    virtual bool CanReencode() const;
    virtual bool IsImplemented() const;
    virtual bool CanDetach() const;
    // The PDF name; filters with an inline-image abbreviation give it when
    // inInlineName is true.
    virtual std::string GetFilterName(bool inInlineName) const;

    // Decodes the next piece into the buffer (see the header comment).
    virtual bool FillBuffer() = 0;
    // Encodes the buffered bytes and passes them down; false on failure.
    virtual bool PurgeBuffer() = 0;
    // Flushes and ends the output; forwards, the bottom answers true.
    virtual bool FinishOutput();
    // Ends the input; forwards, the bottom answers true.
    virtual bool FinishInput();

    virtual bool BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                  bool& outChanged);
    virtual int64_t GetBufferSizeSelf();
    virtual int64_t GetBufferOffsetSelf();
    virtual void SetBufferOffsetSelf(int64_t inOffset);
    virtual int SkipSelf(int64_t& ioCount);

    // --- Input and output of the concrete filters ----------------------------

    // One byte from below: next's GetByte, or the stream's raw byte at the
    // bottom. Counts mRawCount unless -1.
    int ReadRawByte();
    // Up to ioLength bytes from below; mRawCount grows by the bytes obtained.
    int ReadRaw(uint8_t* outDest, int64_t& ioLength);
    int PeekRawByte();
    // Passes bytes down: next's WriteBytes, or the stream's encoded storage.
    int WriteRaw(const uint8_t* inData, int64_t& ioLength);

    // --- Chain -----------------------------------------------------------------

    // Links this unlinked filter into the chain whose head is ioHead: the only
    // member of an empty chain; the new head when inAfter is null; otherwise
    // right behind inAfter (towards the raw data).
    void InsertIntoChain(LPdfFilter* inAfter, LPdfFilter*& ioHead);
    // Unlinks this filter when CanDetach (moving ioHead to next when this was
    // the head) and clears its links.
    void DetachFromChain(LPdfFilter*& ioHead);
    // Unlinks this filter whatever CanDetach says: for the owner of the
    // chain, before it deletes the filter.
    void UnlinkFromChain(LPdfFilter*& ioHead);

    LPdfFilter* GetNext() const { return mNext; }
    LPdfFilter* GetPrev() const { return mPrev; }
    LPdfFilter* GetBottom();
    LPdfPDFStream* GetStream() const { return mStream; }
    void SetStream(LPdfPDFStream* inStream) { mStream = inStream; }
    const std::string& GetName() const { return mName; }
    bool IsWriting() const { return mWriting; }
    bool IsAtEnd() const { return mAtEnd; }
    uint64_t GetRawCount() const { return mRawCount; }
    int64_t GetOutCount() const { return mOutCount; }
    // Filters that serve decoding only (the decrypting filter, a data
    // limiter): the stream drops them before it re-encodes.
    bool IsDecodeOnly() const { return mDecodeOnly; }
    void SetDecodeOnly(bool inDecodeOnly) { mDecodeOnly = inDecodeOnly; }

  protected:
    // Sets mCur/mEnd around [inBegin, inBegin + inCount) and adds inCount to
    // mOutCount: the usual last step of FillBuffer.
    void SetDecodedPiece(uint8_t* inBegin, int64_t inCount);

    std::string mName;
    LPdfPDFStream* mStream = nullptr; // not owned
    LPdfFilter* mNext = nullptr;      // towards the raw data; not owned
    LPdfFilter* mPrev = nullptr;      // towards the consumer; not owned
    uint8_t* mCur = nullptr;
    uint8_t* mEnd = nullptr;
    bool mWriting = false;
    bool mAtEnd = false;
    uint64_t mRawCount = 0;
    int64_t mOutCount = 0;
    bool mDecodeOnly = false;
};

// Filters of image encoders (DCTDecode, JPXDecode) also implement this, so
// that a stream can set them up to encode new image data
// (LPdfPDFStream::MakeDCT, MakeJPX) and ask what the decoder found
// (LPdfPDFStream::GetJPXBitsPerComponent, GetJPXColorSpace).
class LPdfImageEncoderSetup {
  public:
    virtual ~LPdfImageEncoderSetup() = default;
    virtual bool SetupEncoder(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                              int32_t inBitsPerComponent) = 0;
    // Colour-space family code of the image (DeviceGray 5, DeviceRGB 9...).
    virtual bool SetColorFamily(int32_t /*inFamily*/) { return true; }
    // After decoding: the bits per component (8 or 16) and the colour-space
    // family (0 when unknown) the decoder found.
    virtual int32_t GetFoundBitsPerComponent() const { return 8; }
    virtual int32_t GetFoundColorFamily() const { return 0; }
};
