// LPdfJpegCodec: libjpeg (libjpeg-turbo) behind a small interface that never
// leaves through a non-returning call.
//
// libjpeg reports fatal errors by calling the error manager's error exit,
// which must not return. Every libjpeg call made here runs under a jump point
// kept in the codec's client data; the error exit collects the message text,
// destroys the libjpeg object and jumps back, and the call answers false with
// ErrorText() telling why. Nothing in here calls exit() or lets an exception
// run through libjpeg's C frames: exceptions of the compressed-data I/O are
// caught in the source and destination managers and turned into an error exit
// with the exception's code and text.
//
// Bounds: libjpeg's memory manager is limited (MemoryLimit), so that a small
// file announcing a huge progressive image fails cleanly instead of
// allocating its coefficient buffers, and a progressive file may hold at most
// kMaxScans scans.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

class LPdfJpegCodec {
  public:
    static constexpr int kIOBufferSize = 4096;
    static constexpr int kMaxScans = 1000;
    static constexpr int64_t kDefaultMemoryLimit = int64_t(2) << 30;

    // Compressed data below the codec. Both answer 0 on success; a read
    // answers the bytes obtained in ioLength (0 at the end of the data). They
    // may throw.
    class IO {
      public:
        virtual ~IO() = default;
        virtual int ReadCompressed(uint8_t* outDest, int64_t& ioLength) = 0;
        virtual int WriteCompressed(const uint8_t* inData, int64_t& ioLength) = 0;
    };

    // What BeginDecode found out.
    struct SDecodeInfo {
        int64_t mWidth = 0;  // output width
        int64_t mHeight = 0; // output height
        int64_t mComponents = 0;
        int64_t mPrecision = 0;
        int64_t mRowSize = 0; // bytes in a scanline
    };

    explicit LPdfJpegCodec(IO& inIO);
    ~LPdfJpegCodec();
    LPdfJpegCodec(const LPdfJpegCodec&) = delete;
    LPdfJpegCodec& operator=(const LPdfJpegCodec&) = delete;

    // Limit of libjpeg's memory manager for codecs made afterwards
    // (process-wide; fuzz targets lower it).
    static void SetMemoryLimit(int64_t inBytes);
    static int64_t GetMemoryLimit();

    // Destroys the libjpeg object if there is one; clears the texts.
    void Destroy();
    bool Exists() const;

    // Decoding: creates the decompression object, reads the header and starts
    // decompression with libjpeg's default output parameters. False on a
    // fatal error, also when the data ends before the image starts.
    bool BeginDecode(SDecodeInfo& outInfo);
    // Reads one scanline into outRow (at least mRowSize bytes): 1 when a line
    // came, 0 when none came (all lines read, or the input ended), -1 on a
    // fatal error.
    int ReadRow(uint8_t* outRow);
    // Finishes decompression (fails when lines are missing) and destroys the
    // object. outUnread: compressed bytes read from below but not used.
    bool FinishDecode(int64_t& outUnread);

    // Encoding: creates the compression object for the image (components 1
    // grey, 3 RGB, 4 CMYK, others unknown; 8-bit samples), quality 75 with
    // baseline-compatible tables, and starts compression writing all tables.
    bool BeginEncode(int64_t inWidth, int64_t inHeight, int64_t inComponents);
    // Writes one scanline of 8-bit samples.
    bool WriteRow(const uint8_t* inRow);
    bool AllRowsWritten() const;
    // Finishes compression (fails when lines are missing), flushes and
    // destroys the object.
    bool FinishEncode();

    // The messages of the fatal error(s), lines separated by a line feed.
    const std::string& ErrorText() const { return mErrorText; }
    bool InputEnded() const { return mInputEnded; }
    int WarningCount() const;

  private:
    template <class F> bool Protected(F&& inCall);

    // libjpeg callbacks.
    static void ErrorExit(j_common_ptr inInfo);
    static void EmitMessage(j_common_ptr inInfo, int inLevel);
    static void OutputMessage(j_common_ptr inInfo);
    static void FormatMessage(j_common_ptr inInfo, char* outBuffer);
    static void ProgressMonitor(j_common_ptr inInfo);
    static void InitSource(j_decompress_ptr inInfo);
    static boolean FillInput(j_decompress_ptr inInfo);
    static void SkipInput(j_decompress_ptr inInfo, long inCount);
    static void TermSource(j_decompress_ptr inInfo);
    static void InitDestination(j_compress_ptr inInfo);
    static boolean EmptyOutput(j_compress_ptr inInfo);
    static void TermDestination(j_compress_ptr inInfo);

    static LPdfJpegCodec& Of(j_common_ptr inInfo);
    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&mCodec); }
    j_decompress_ptr Decompress() { return &mCodec.mDecompress; }
    j_compress_ptr Compress() { return &mCodec.mCompress; }
    void InstallHandlers();
    // Raises libjpeg's error exit for an exception or failure of the I/O.
    [[noreturn]] void FailIO(int inCode, bool inReading);
    bool PassDown(const uint8_t* inData, size_t inCount);

    IO& mIO;
    union Codec {
        jpeg_compress_struct mCompress;
        jpeg_decompress_struct mDecompress;
    } mCodec;
    bool mDecoding = false;
    jpeg_error_mgr mErrorManager;
    jpeg_source_mgr mSource;
    jpeg_destination_mgr mDestination;
    jpeg_progress_mgr mProgress;
    jmp_buf mJump;
    bool mJumpSet = false;
    std::string mErrorText;
    std::string mIOText; // text of the exception that failed the I/O
    bool mInputEnded = false;
    bool mBufferIsReal = false; // the source buffer holds bytes read from below
    int mTraceLevel = 0;
    uint8_t mIOBuffer[kIOBufferSize];
};
