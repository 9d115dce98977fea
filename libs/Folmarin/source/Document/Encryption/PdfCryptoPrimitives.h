// The cipher and digest pieces of the standard security handler: MD5, the
// SHA-2 digests, AES block decryption and AES-CBC without padding through
// OpenSSL's libcrypto, and RC4, which is small enough to keep here (OpenSSL 3
// hides it behind its legacy provider).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace fm {

using PdfDigest = std::array<uint8_t, 16>;

// Incremental MD5. A failure of libcrypto (no MD5 in this process) throws
// std::runtime_error.
class PdfMD5 {
  public:
    PdfMD5();
    ~PdfMD5();
    PdfMD5(const PdfMD5&) = delete;
    PdfMD5& operator=(const PdfMD5&) = delete;

    PdfMD5& Update(const void* inBytes, size_t inCount);
    PdfMD5& Update(std::string_view inBytes) { return Update(inBytes.data(), inBytes.size()); }
    // The digest; the object is ready for a new digest afterwards.
    PdfDigest Final();

    static PdfDigest Of(const void* inBytes, size_t inCount);

  private:
    struct Context;
    std::unique_ptr<Context> mContext;
};

// RC4 key stream. Keys of 1 to 256 bytes; an empty key is treated as one
// zero byte so that the state is always defined.
class PdfRC4 {
  public:
    PdfRC4() = default;
    PdfRC4(const uint8_t* inKey, size_t inKeyLength) { SetKey(inKey, inKeyLength); }

    void SetKey(const uint8_t* inKey, size_t inKeyLength);
    // XORs inCount bytes with the key stream; ioBytes may be the output of
    // the same call (in-place).
    void Process(const uint8_t* inBytes, uint8_t* outBytes, size_t inCount);

  private:
    std::array<uint8_t, 256> mState{};
    uint8_t mI = 0;
    uint8_t mJ = 0;
};

// SHA-256, SHA-384 or SHA-512 (inBits 256, 384 or 512) of inBytes into
// outDigest (room for 64 bytes); the digest length, 0 for another inBits or
// a failure of libcrypto.
size_t PdfSHA2(int inBits, const void* inBytes, size_t inCount, uint8_t* outDigest);

// AES-CBC without padding under a 16- or 32-byte key: inCount (a multiple of
// 16) bytes from inBytes into outBytes. False for another key length, a
// partial block or a failure of libcrypto.
bool PdfAESCBC(bool inEncrypt, const uint8_t* inKey, size_t inKeyLength, const uint8_t inIV[16],
               const uint8_t* inBytes, size_t inCount, uint8_t* outBytes);

// AES decryption of single 16-byte blocks under a 128- or 256-bit key (the
// CBC chaining is the caller's). SetKey answers false for another key
// length or when libcrypto refuses the key.
class PdfAESDecryptor {
  public:
    static constexpr size_t kBlockSize = 16;

    PdfAESDecryptor();
    ~PdfAESDecryptor();
    PdfAESDecryptor(const PdfAESDecryptor&) = delete;
    PdfAESDecryptor& operator=(const PdfAESDecryptor&) = delete;

    bool SetKey(const uint8_t* inKey, size_t inKeyLength);
    bool HasKey() const { return mHasKey; }
    // Decrypts one block; false (output zeroed) without a key or on failure.
    bool DecryptBlock(const uint8_t inBlock[16], uint8_t outBlock[16]);

  private:
    struct Context;
    std::unique_ptr<Context> mContext;
    bool mHasKey = false;
};

} // namespace fm
