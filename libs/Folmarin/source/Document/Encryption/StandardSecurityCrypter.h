// The decrypting filters of the standard security handler. A crypter sits at
// the bottom of a stream's filter chain, next to the raw data, and hands the
// filter above it plain bytes. Decoding only: they never encrypt, and a
// stream copy gets no crypter (Clone gives none; copies take decoded data).
#pragma once

#include "Document/Encryption/PdfCryptoPrimitives.h"
#include "IO/Filters/LPdfFilter.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace fm {

class Crypter : public LPdfFilter {
  public:
    static constexpr int64_t kBufferSize = 4096;
    static constexpr size_t kMaxKeyLength = 32;

    // inKey: the per-object key (or, for AES-256, the file key), of which at
    // most 32 bytes are used.
    Crypter(LPdfPDFStream* inStream, std::string_view inName, const uint8_t* inKey,
            size_t inKeyLength);
    ~Crypter() override;

    bool IsCompactEncoding() const override { return true; }
    bool IsLossless() const override { return true; }
    bool CanReencode() const override { return false; }
    bool IsImplemented() const override { return true; }
    int64_t GetBufferSizeSelf() override { return kBufferSize; }
    // Nothing is ever encrypted.
    bool PurgeBuffer() override { return false; }

    const uint8_t* GetObjectKey() const { return mObjectKey.data(); }
    int32_t GetObjectKeyLength() const { return mObjectKeyLength; }

  protected:
    // The output buffer, allocated at the first use.
    uint8_t* Output();

    std::array<uint8_t, kMaxKeyLength> mObjectKey{};
    int32_t mObjectKeyLength = 0;
    std::unique_ptr<uint8_t[]> mOutput;
};

// RC4 ("RC4").
class StandardSecurityCrypter : public Crypter {
  public:
    StandardSecurityCrypter(LPdfPDFStream* inStream, const uint8_t* inKey, size_t inKeyLength);

    // Crypters are made per stream read; a copy gets none.
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    // Restarts decryption at the first byte.
    void ResetFilter(bool inWrite) override;
    bool FillBuffer() override;

    // One pass of RC4 under the object key; the length is kept.
    std::string decryptString(const std::string& inBytes) const;

  private:
    PdfRC4 mCipher;
};

// AES in CBC mode with the vector in front of the data and the padding count
// in the last byte of the last block ("AES"): AES-128 under a 16-byte key,
// AES-256 under a 32-byte key.
class StandardAESSecurityCrypter : public Crypter {
  public:
    static constexpr size_t kBlock = 16;

    StandardAESSecurityCrypter(LPdfPDFStream* inStream, const uint8_t* inKey, size_t inKeyLength);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    // Restarts decryption: the next read begins with a new vector.
    void ResetFilter(bool inWrite) override;
    bool FillBuffer() override;

    // Up to inCount plain bytes into outDest; the number delivered, or -1 at
    // the end of the data when nothing was delivered.
    int64_t read(uint8_t* outDest, int64_t inCount);
    // The plain bytes of an encrypted string: empty for fewer than 32 bytes
    // (logged), for a key that is not 16 or 32 bytes long (logged), and for the
    // last block when its padding count is above 16 (logged). Bytes after the
    // last whole block are dropped (logged).
    std::string decryptString(const std::string& inBytes);

  private:
    // Reads up to 16 bytes from below; the count obtained.
    size_t ReadBlock(uint8_t* outBlock);
    // Plain bytes of the last block after its padding: 16 - count (the whole
    // block for count 0); 0 and a log record for a count above 16.
    static size_t UnpaddedLength(const uint8_t inLastBlock[16], const char* inFunction);
    bool SetUpKey();

    PdfAESDecryptor mCipher;
    std::array<uint8_t, kBlock> mPrevious{}; // the vector at the start
    std::array<uint8_t, kBlock> mNext{};
    std::array<uint8_t, kBlock> mPlain{};
    size_t mPlainPos = kBlock;
    size_t mPlainEnd = kBlock;
    bool mNeedVector = true;
    bool mNoMoreCipher = false;
};

} // namespace fm
