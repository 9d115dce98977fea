/*
 * Decrypts the streams and strings of PDF objects with RC4 or AES-CBC. For a stream, FillBuffer
 * draws raw bytes through ReadRaw, decrypts them into the buffer of Output and passes them on with
 * SetDecodedPiece; an empty piece goes with the end. The AES filter does this through read, which
 * carries chaining and look-ahead blocks from call to call, so ResetFilter must restore that state
 * before data is read from the start again. Strings are decrypted whole by decryptString, which
 * uses the same object key but leaves the stream position alone.
 */
#include "Document/Encryption/StandardSecurityCrypter.h"

#include "utils/log/Logger.h"

#include <algorithm>
#include <cstring>

namespace fm {

namespace {

constexpr const char* kBlockTooShort = "AES encryption block too short";
constexpr const char* kBadKeyLength = "AES key is not 128 or 256 bits long";
constexpr const char* kPartialBlock = "AES encryption data is not a whole number of blocks";
constexpr const char* kBadPadding = "AES padding count out of range: ";

} // namespace

// ---- Crypter --------------------------------------------------------------------------------

Crypter::Crypter(LPdfPDFStream* inStream, std::string_view inName, const uint8_t* inKey,
                 size_t inKeyLength)
    : LPdfFilter(inStream, inName) {
    const size_t length = inKey != nullptr ? std::min(inKeyLength, kMaxKeyLength) : 0;
    if (length != 0)
        std::memcpy(mObjectKey.data(), inKey, length);
    mObjectKeyLength = int32_t(length);
    SetDecodeOnly(true);
}

Crypter::~Crypter() = default;

// Allocated on first use, so a crypter that just decrypts strings never gets a stream buffer.
uint8_t* Crypter::Output() {
    if (mOutput == nullptr)
        mOutput = std::make_unique<uint8_t[]>(size_t(kBufferSize));
    return mOutput.get();
}

// ---- RC4 ------------------------------------------------------------------------------------

StandardSecurityCrypter::StandardSecurityCrypter(LPdfPDFStream* inStream, const uint8_t* inKey,
                                                 size_t inKeyLength)
    : Crypter(inStream, "RC4", inKey, std::min<size_t>(inKeyLength, 16)) {
    mCipher.SetKey(mObjectKey.data(), size_t(mObjectKeyLength));
}

std::unique_ptr<LPdfFilter> StandardSecurityCrypter::Clone(LPdfPDFStream*) const {
    return nullptr;
}

void StandardSecurityCrypter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    // Setting the key again returns the key stream to its first byte; otherwise a second pass
    // would decrypt with the wrong part of it.
    mCipher.SetKey(mObjectKey.data(), size_t(mObjectKeyLength));
}

bool StandardSecurityCrypter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    uint8_t* out = Output();
    int64_t count = kBufferSize;
    ReadRaw(out, count);
    if (count <= 0) {
        mAtEnd = true;
        SetDecodedPiece(out, 0);
        return false;
    }
    mCipher.Process(out, out, size_t(count));
    SetDecodedPiece(out, count);
    return true;
}

std::string StandardSecurityCrypter::decryptString(const std::string& inBytes) const {
    // A local cipher starts each string at the first byte of the key stream and does not move
    // mCipher, which a stream may be using.
    PdfRC4 cipher(mObjectKey.data(), size_t(mObjectKeyLength));
    std::string plain(inBytes.size(), '\0');
    cipher.Process(reinterpret_cast<const uint8_t*>(inBytes.data()),
                   reinterpret_cast<uint8_t*>(plain.data()), inBytes.size());
    return plain;
}

// ---- AES ------------------------------------------------------------------------------------

StandardAESSecurityCrypter::StandardAESSecurityCrypter(LPdfPDFStream* inStream,
                                                       const uint8_t* inKey, size_t inKeyLength)
    : Crypter(inStream, "AES", inKey, inKeyLength) {
    SetUpKey();
}

std::unique_ptr<LPdfFilter> StandardAESSecurityCrypter::Clone(LPdfPDFStream*) const {
    return nullptr;
}

bool StandardAESSecurityCrypter::SetUpKey() {
    // AES-128 needs all 16 bytes, AES-256 all 32; another length (an object
    // key made from a file key below 128 bits) leaves the cipher without a
    // key and the data undecryptable.
    return mCipher.SetKey(mObjectKey.data(), size_t(mObjectKeyLength));
}

void StandardAESSecurityCrypter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    SetUpKey();
    mPrevious.fill(0);
    mNext.fill(0);
    mPlain.fill(0);
    // Position equal to end means that no plain bytes are waiting.
    mPlainPos = kBlock;
    mPlainEnd = kBlock;
    mNeedVector = true;
    mNoMoreCipher = false;
}

size_t StandardAESSecurityCrypter::ReadBlock(uint8_t* outBlock) {
    size_t got = 0;
    // A read may give less than asked, so reading goes on until the block is full or the data
    // ends. A result below kBlock therefore means the end.
    while (got < kBlock) {
        int64_t count = int64_t(kBlock - got);
        ReadRaw(outBlock + got, count);
        if (count <= 0)
            break;
        got += size_t(std::min<int64_t>(count, int64_t(kBlock - got)));
    }
    return got;
}

size_t StandardAESSecurityCrypter::UnpaddedLength(const uint8_t inLastBlock[16],
                                                  const char* inFunction) {
    // The last byte tells how many padding bytes close the block: 5 keeps 11 bytes, 16 keeps none.
    // A count of zero is taken as no padding, and the whole block is kept.
    const size_t count = inLastBlock[kBlock - 1];
    if (count == 0)
        return kBlock;
    if (count > kBlock) {
        // Damaged data or a wrong key: the block's contents cannot be told
        // from its padding, so none of it is delivered.
        TS_LOG_ERROR(inFunction) << kBadPadding << int64_t(count);
        return 0;
    }
    return kBlock - count;
}

int64_t StandardAESSecurityCrypter::read(uint8_t* outDest, int64_t inCount) {
    static constexpr const char* kFunction = "fm::StandardAESSecurityCrypter::read";
    if (mNeedVector) {
        // Cleared before the checks, so that after a failed start later calls do not try again but
        // end at once through mNoMoreCipher.
        mNeedVector = false;
        mPlainPos = kBlock;
        mPlainEnd = kBlock;
        mNoMoreCipher = false;
        if (!mCipher.HasKey()) {
            TS_LOG_ERROR(kFunction) << kBadKeyLength;
            mNoMoreCipher = true;
        } else {
            // The first 16 raw bytes are the initialization vector, which acts as the previous
            // cipher block for the first data block. At least one whole block must follow it.
            const size_t vector = ReadBlock(mPrevious.data());
            const size_t first = vector == kBlock ? ReadBlock(mNext.data()) : 0;
            if (vector < kBlock || first < kBlock) {
                TS_LOG_ERROR(kFunction) << kBlockTooShort;
                mNoMoreCipher = true;
            }
        }
    }

    int64_t delivered = 0;
    // Each round hands out waiting plain bytes or decrypts one more block. A cipher block is read
    // ahead because padding is removed from the last block alone. Of 48 raw bytes, 16 are the
    // vector, the next block gives 16 bytes, and the last one, with nothing after it and a final
    // byte of 4, gives 12: 28 in all.
    while (delivered < inCount) {
        if (mPlainPos < mPlainEnd) {
            const size_t count =
                std::min<size_t>(mPlainEnd - mPlainPos, size_t(inCount - delivered));
            std::memcpy(outDest + delivered, mPlain.data() + mPlainPos, count);
            mPlainPos += count;
            delivered += int64_t(count);
            continue;
        }
        if (mNoMoreCipher)
            break;
        std::array<uint8_t, kBlock> decrypted{};
        if (!mCipher.DecryptBlock(mNext.data(), decrypted.data())) {
            TS_LOG_ERROR(kFunction) << "AES decryption failed";
            mNoMoreCipher = true;
            break;
        }
        for (size_t i = 0; i < kBlock; ++i)
            mPlain[i] = uint8_t(decrypted[i] ^ mPrevious[i]);
        // Must come before ReadBlock overwrites mNext: the following block is XORed with this
        // cipher block, not with its plain text.
        mPrevious = mNext;
        const size_t ahead = ReadBlock(mNext.data());
        mPlainPos = 0;
        if (ahead == kBlock) {
            mPlainEnd = kBlock;
        } else {
            // The block just decrypted was the last; a short block after it
            // is dropped.
            if (ahead != 0)
                TS_LOG_ERROR(kFunction) << kPartialBlock;
            // A length of zero leaves nothing waiting, and the loop then stops on mNoMoreCipher.
            mPlainEnd = UnpaddedLength(mPlain.data(), kFunction);
            mNoMoreCipher = true;
        }
    }
    return delivered > 0 ? delivered : -1;
}

bool StandardAESSecurityCrypter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    uint8_t* out = Output();
    const int64_t count = read(out, kBufferSize);
    if (count <= 0) {
        mAtEnd = true;
        SetDecodedPiece(out, 0);
        return false;
    }
    SetDecodedPiece(out, count);
    return true;
}

std::string StandardAESSecurityCrypter::decryptString(const std::string& inBytes) {
    static constexpr const char* kFunction = "fm::StandardAESSecurityCrypter::decryptString";
    if (inBytes.size() < 2 * kBlock) {
        TS_LOG_ERROR(kFunction) << kBlockTooShort;
        return {};
    }
    if (!mCipher.HasKey()) {
        TS_LOG_ERROR(kFunction) << kBadKeyLength;
        return {};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(inBytes.data());
    // The size check above makes this at least 1. For 50 bytes it is (50 - 16) / 16 = 2, and the 2
    // bytes left over are logged and dropped.
    const size_t blocks = (inBytes.size() - kBlock) / kBlock;
    if ((inBytes.size() - kBlock) % kBlock != 0)
        TS_LOG_ERROR(kFunction) << kPartialBlock;

    std::string plain(blocks * kBlock, '\0');
    auto* out = reinterpret_cast<uint8_t*>(plain.data());
    const uint8_t* previous = bytes;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* block = bytes + kBlock * (b + 1);
        uint8_t* dest = out + kBlock * b;
        // Unlike read, which returns what it has, a failure here discards the blocks already
        // decrypted.
        if (!mCipher.DecryptBlock(block, dest)) {
            TS_LOG_ERROR(kFunction) << "AES decryption failed";
            return {};
        }
        for (size_t i = 0; i < kBlock; ++i)
            dest[i] = uint8_t(dest[i] ^ previous[i]);
        previous = block;
    }
    const uint8_t* last = out + kBlock * (blocks - 1);
    // Padding is taken from the last block alone: with 32 plain bytes and a final byte of 4, the
    // size becomes 32 - 16 + 12 = 28.
    plain.resize(plain.size() - kBlock + UnpaddedLength(last, kFunction));
    return plain;
}

} // namespace fm
