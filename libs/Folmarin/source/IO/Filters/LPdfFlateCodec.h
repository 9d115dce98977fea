// Thin zlib wrappers for FlateDecode data, independent of the filter chain:
// LPdfInflater inflates raw deflate data (the caller checks the two-byte zlib
// header itself) and keeps the Adler-32 of everything it produced, so that
// the stream's trailer can be compared; LPdfDeflater writes a complete zlib
// stream. Neither allocates beyond zlib's own fixed-size state: output goes
// into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The message for a bad zlib header (CMF, FLG), or null when the header is
// one this reader accepts: compression method 8, a valid check value, no
// preset dictionary.
const char* PdfCheckZlibHeader(uint8_t inCmf, uint8_t inFlg);

class LPdfInflater {
  public:
    LPdfInflater();
    ~LPdfInflater();
    LPdfInflater(const LPdfInflater&) = delete;
    LPdfInflater& operator=(const LPdfInflater&) = delete;

    // Starts raw inflation; zlib's status (0 on success).
    int Init();
    // Ends the zlib state if one is active.
    void End();
    bool IsActive() const { return mActive; }

    // Inflates from [ioIn, ioIn + ioInCount) into outBuffer (inCapacity
    // bytes): ioIn and ioInCount advance over the bytes consumed, outProduced
    // receives the bytes produced. Returns zlib's status: 0 (more to come),
    // 1 (end of the deflate data), or a negative error.
    int Inflate(const uint8_t*& ioIn, size_t& ioInCount, uint8_t* outBuffer, size_t inCapacity,
                size_t& outProduced);

    // Adler-32 of all bytes produced since Init.
    uint32_t GetAdler() const { return mAdler; }
    // zlib's text for the last error (never null).
    const char* GetMessage() const;

  private:
    struct State;
    std::unique_ptr<State> mState;
    bool mActive = false;
    uint32_t mAdler = 1;
};

// The compression level every Flate stream the library writes is made at:
// zlib's own default. Level 9 takes several times as long for streams under
// 1 % smaller on page content and fonts (a few percent on flat synthetic
// images), which is not worth it for a writer that rewrites whole documents.
constexpr int kPdfFlateLevel = 6;

class LPdfDeflater {
  public:
    LPdfDeflater();
    ~LPdfDeflater();
    LPdfDeflater(const LPdfDeflater&) = delete;
    LPdfDeflater& operator=(const LPdfDeflater&) = delete;

    // Starts a zlib stream (header and Adler-32 trailer) at inLevel; zlib's
    // status.
    int Init(int inLevel = kPdfFlateLevel);
    void End();
    bool IsActive() const { return mActive; }

    // Compresses [ioIn, ioIn + ioInCount) into outBuffer; with inFinish set,
    // also ends the stream. Returns zlib's status: 0 (ok), 1 (the stream is
    // complete), -5 when no progress was possible, or a negative error.
    int Deflate(const uint8_t*& ioIn, size_t& ioInCount, uint8_t* outBuffer, size_t inCapacity,
                size_t& outProduced, bool inFinish);
    const char* GetMessage() const;

  private:
    struct State;
    std::unique_ptr<State> mState;
    bool mActive = false;
};
