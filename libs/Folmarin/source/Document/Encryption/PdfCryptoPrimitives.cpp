/*
 * Wraps libcrypto for MD5, SHA-2 and AES, and implements RC4 directly. The MD5 and AES classes
 * hold their libcrypto context in a Context struct that frees it. RC4 keeps its permutation and
 * two indices between calls, so SetKey must come before Process and restarts the key stream. MD5
 * failures throw, while SHA-2 and AES failures are reported through the return value.
 */
#include "Document/Encryption/PdfCryptoPrimitives.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace fm {

// ---- MD5 ------------------------------------------------------------------------------------

struct PdfMD5::Context {
    EVP_MD_CTX* mCtx = nullptr;
    ~Context() { EVP_MD_CTX_free(mCtx); }
};

PdfMD5::PdfMD5() : mContext(std::make_unique<Context>()) {
    mContext->mCtx = EVP_MD_CTX_new();
    // If this throws, the destructor does not run, but the already built mContext member still
    // frees the libcrypto context.
    if (mContext->mCtx == nullptr || EVP_DigestInit_ex(mContext->mCtx, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest is not available");
}

PdfMD5::~PdfMD5() = default;

PdfMD5& PdfMD5::Update(const void* inBytes, size_t inCount) {
    if (inCount != 0 && EVP_DigestUpdate(mContext->mCtx, inBytes, inCount) != 1)
        throw std::runtime_error("MD5 digest failed");
    return *this;
}

PdfDigest PdfMD5::Final() {
    PdfDigest digest{};
    unsigned int length = 0;
    // The init at the end starts the next digest on the same context; without it a further Update
    // would work on a finished one.
    if (EVP_DigestFinal_ex(mContext->mCtx, digest.data(), &length) != 1 ||
        length != digest.size() || EVP_DigestInit_ex(mContext->mCtx, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

PdfDigest PdfMD5::Of(const void* inBytes, size_t inCount) {
    PdfMD5 md5;
    md5.Update(inBytes, inCount);
    return md5.Final();
}

// ---- RC4 ------------------------------------------------------------------------------------

void PdfRC4::SetKey(const uint8_t* inKey, size_t inKeyLength) {
    static const uint8_t kZero = 0;
    // An empty key would make the modulo in the key loop divide by zero.
    if (inKey == nullptr || inKeyLength == 0) {
        inKey = &kZero;
        inKeyLength = 1;
    }
    for (size_t i = 0; i < mState.size(); ++i)
        mState[i] = uint8_t(i);
    uint8_t j = 0;
    // The uint8_t arithmetic wraps at 256, which keeps j a valid index, and a short key is
    // repeated. With a first key byte of 5, the first step gives j = 0 + 0 + 5 and swaps entries 0
    // and 5.
    for (size_t i = 0; i < mState.size(); ++i) {
        j = uint8_t(j + mState[i] + inKey[i % inKeyLength]);
        std::swap(mState[i], mState[j]);
    }
    mI = 0;
    mJ = 0;
}

void PdfRC4::Process(const uint8_t* inBytes, uint8_t* outBytes, size_t inCount) {
    uint8_t i = mI;
    uint8_t j = mJ;
    for (size_t k = 0; k < inCount; ++k) {
        i = uint8_t(i + 1);
        j = uint8_t(j + mState[i]);
        std::swap(mState[i], mState[j]);
        // The input byte is read before the output byte at the same place is written, which is
        // what makes in-place use work.
        outBytes[k] = uint8_t(inBytes[k] ^ mState[uint8_t(mState[i] + mState[j])]);
    }
    // Saved so that the next call goes on in the key stream: two calls of 10 bytes give the same
    // result as one of 20.
    mI = i;
    mJ = j;
}

// ---- SHA-2 ----------------------------------------------------------------------------------

size_t PdfSHA2(int inBits, const void* inBytes, size_t inCount, uint8_t* outDigest) {
    const EVP_MD* md = inBits == 256   ? EVP_sha256()
                       : inBits == 384 ? EVP_sha384()
                       : inBits == 512 ? EVP_sha512()
                                       : nullptr;
    unsigned int length = 0;
    if (md == nullptr || EVP_Digest(inBytes, inCount, outDigest, &length, md, nullptr) != 1)
        return 0;
    return size_t(length);
}

// ---- AES ------------------------------------------------------------------------------------

namespace {

// ECB serves PdfAESDecryptor, which handles lone blocks; PdfAESCBC leaves the chaining to
// libcrypto. Null for other lengths, 24 included, makes the callers fail.
const EVP_CIPHER* AESCipher(size_t inKeyLength, bool inCBC) {
    if (inKeyLength == 16)
        return inCBC ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (inKeyLength == 32)
        return inCBC ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    return nullptr;
}

} // namespace

bool PdfAESCBC(bool inEncrypt, const uint8_t* inKey, size_t inKeyLength, const uint8_t inIV[16],
               const uint8_t* inBytes, size_t inCount, uint8_t* outBytes) {
    const EVP_CIPHER* cipher = AESCipher(inKeyLength, true);
    // EVP_CipherUpdate takes its length as an int, hence the upper limit.
    if (cipher == nullptr || inCount % 16 != 0 || inCount > size_t(INT_MAX))
        return false;
    struct StContext {
        EVP_CIPHER_CTX* mCtx = EVP_CIPHER_CTX_new();
        ~StContext() { EVP_CIPHER_CTX_free(mCtx); }
    } context;
    int length = 0;
    // With padding off the update writes out every block itself, so no final call is needed and
    // the length must equal the input's. The chain stops at the first failure, so a null context
    // is never used.
    return context.mCtx != nullptr &&
           EVP_CipherInit_ex(context.mCtx, cipher, nullptr, inKey, inIV, inEncrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.mCtx, 0) == 1 &&
           EVP_CipherUpdate(context.mCtx, outBytes, &length, inBytes, int(inCount)) == 1 &&
           length == int(inCount);
}

struct PdfAESDecryptor::Context {
    EVP_CIPHER_CTX* mCtx = nullptr;
    ~Context() { EVP_CIPHER_CTX_free(mCtx); }
};

PdfAESDecryptor::PdfAESDecryptor() : mContext(std::make_unique<Context>()) {}

PdfAESDecryptor::~PdfAESDecryptor() = default;

bool PdfAESDecryptor::SetKey(const uint8_t* inKey, size_t inKeyLength) {
    // Cleared first, so that a refused new key does not leave the old one in use.
    mHasKey = false;
    const EVP_CIPHER* cipher = AESCipher(inKeyLength, false);
    if (cipher == nullptr)
        return false;
    if (mContext->mCtx == nullptr)
        mContext->mCtx = EVP_CIPHER_CTX_new();
    if (mContext->mCtx == nullptr ||
        EVP_DecryptInit_ex(mContext->mCtx, cipher, nullptr, inKey, nullptr) != 1)
        return false;
    // Single raw blocks: the padding of the PDF data is removed by the caller.
    EVP_CIPHER_CTX_set_padding(mContext->mCtx, 0);
    mHasKey = true;
    return true;
}

bool PdfAESDecryptor::DecryptBlock(const uint8_t inBlock[16], uint8_t outBlock[16]) {
    int length = 0;
    // The key flag is tested first because without a successful SetKey the context may be null.
    if (!mHasKey ||
        EVP_DecryptUpdate(mContext->mCtx, outBlock, &length, inBlock, int(kBlockSize)) != 1 ||
        length != int(kBlockSize)) {
        std::memset(outBlock, 0, kBlockSize);
        return false;
    }
    return true;
}

} // namespace fm
