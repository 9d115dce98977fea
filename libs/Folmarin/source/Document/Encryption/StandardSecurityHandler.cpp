/*
 * Parses the Encrypt dictionary into a handler, turns a password into the file key, and then
 * decrypts strings and builds stream filters with that key. The constructor settles version, key
 * length, password entries and crypt filters, and throws at the first rule broken; unlock relies
 * on those checked values and fills mFileKey, and nothing is decrypted until it has succeeded.
 * Versions 1, 2 and 4 derive the file key from the password and mix the object number into it for
 * each object. Version 5 unwraps a stored key and applies it to all objects unchanged. CipherFor
 * maps a crypt filter name to an algorithm for both paths, so strings (StrF) and streams (StmF)
 * may use different ones.
 */
#include "Document/Encryption/StandardSecurityHandler.h"

#include "Base/UPdfDebugging.h"
#include "Document/Encryption/StandardSecurityCrypter.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fm {

// Fills up short passwords in ComputeFileKey and is the known plain text behind U in CheckUserKey,
// so a changed byte makes passwords fail.
const std::array<uint8_t, 32> StandardSecurityHandler::kPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// Size of O and U before version 5, and also the size to which ComputeFileKey cuts or fills a
// password.
constexpr size_t kPasswordEntryLength = 32;
constexpr size_t kV5PasswordEntryLength = 48;
constexpr size_t kV5KeyEntryLength = 32;
constexpr size_t kV5PermsLength = 16;

// Thrown out of the constructor, so a handler with a half-read dictionary never exists.
[[noreturn]] void Refuse(const char* inEntry) {
    throw std::runtime_error(std::string("Encrypt dictionary: ") + inEntry);
}

// An integer entry: true with the value when present; a present entry of
// another kind is refused with inInvalid.
bool FetchStrictInt(const LPdfDict& inDict, const char* inKey, const char* inInvalid,
                    int32_t& outValue) {
    StPdfElement value;
    // An absent or null entry leaves outValue untouched, so the caller's default stands: 40 for
    // mLength, 0 for mR.
    if (!inDict.FetchElementWithKey(inKey, value, true) || value.isNull())
        return false;
    if (!value.isInt())
        Refuse(inInvalid);
    outValue = value.getInt();
    return true;
}

// P is a 32-bit field; files write it signed (-3904) or unsigned
// (4294963392), and the unsigned form may arrive as a real.
int32_t ReadPermissions(const LPdfDict& inDict) {
    StPdfElement value;
    if (!inDict.FetchElementWithKey("P", value, true))
        return 0;
    if (value.isInt())
        return value.getInt();
    if (value.isNumber()) {
        const double number = value.getNumber();
        // The range is tested before the casts because converting a double that does not fit the
        // integer type is undefined. Going through int64_t and uint32_t then wraps modulo 2^32:
        // 4294963392.0 and -3904.0 both end as 0xFFFFF0C0, that is -3904. The exact bits matter,
        // since P is hashed into the file key.
        if (std::isfinite(number) && number >= -2147483648.0 && number < 4294967296.0)
            return int32_t(uint32_t(int64_t(number)));
    }
    return 0;
}

// inBytes may be at most 4, as a 32-bit value cannot be shifted by 32 or more. Higher bytes are
// dropped: 300 in 3 bytes gives 2C 01 00.
void LittleEndian(uint32_t inValue, size_t inBytes, uint8_t* outBytes) {
    for (size_t i = 0; i < inBytes; ++i)
        outBytes[i] = uint8_t(inValue >> (8 * i));
}

} // namespace

SecurityHandler::~SecurityHandler() = default;

// An empty pointer means there is no dictionary or its Filter is not Standard. A Standard
// dictionary that breaks a rule throws from the constructor instead, so callers have two outcomes
// to handle.
std::shared_ptr<SecurityHandler> NewSecurityHandler(const LPdfDict* inEncrypt) {
    if (inEncrypt == nullptr)
        return {};
    std::string filter;
    if (!inEncrypt->FetchNameWithKey("Filter", filter) || filter != "Standard")
        return {};
    return std::make_shared<StandardSecurityHandler>(*inEncrypt);
}

// ---- Encrypt dictionary ---------------------------------------------------------------------

StandardSecurityHandler::StandardSecurityHandler(const LPdfDict& inEncrypt) {
    if (!FetchStrictInt(inEncrypt, "V", "invalid V entry", mV))
        Refuse("missing V entry");
    if (mV != 1 && mV != 2 && mV != 4 && mV != 5)
        Refuse("invalid V entry");
    // Version 5 leaves before the Length check below, whose upper limit of 128 bits does not suit
    // its 256-bit key.
    if (mV == 5) {
        ReadVersion5(inEncrypt);
        return;
    }

    const bool hasLength = FetchStrictInt(inEncrypt, "Length", "invalid Length entry", mLength);
    // Whole bytes are required because KeyBytes divides by 8. The range gives 5 to 16 bytes, which
    // fits the 16-byte MD5 digest the key is cut from and the 16-byte round key in CheckUserKey.
    if (hasLength && (mLength < 40 || mLength > 128 || mLength % 8 != 0))
        Refuse("invalid Length entry");
    mLengthGiven = hasLength;

    // A missing R is not refused here: for versions 1 and 2 mR stays 0 and unlock turns it down,
    // while version 4 is set to 4 below.
    int32_t r = 0;
    if (FetchStrictInt(inEncrypt, "R", "invalid R entry", r))
        mR = r;
    if (mV == 4 && mR != 4) {
        TS_LOG_WARN("fm::StandardSecurityHandler::StandardSecurityHandler")
            << "Encrypt dictionary: R should be 4";
        mR = 4;
    }

    // The exact size is a precondition of CheckUserKey, which reads 16 or 32 bytes of U without
    // looking at its length.
    if (!inEncrypt.FetchStringWithKey("O", mO) || mO.size() != kPasswordEntryLength)
        Refuse("invalid O entry");
    if (!inEncrypt.FetchStringWithKey("U", mU) || mU.size() != kPasswordEntryLength)
        Refuse("invalid U entry");

    mP = ReadPermissions(inEncrypt);

    if (mV == 4) {
        ReadCryptFilters(inEncrypt);
        // AES-128 needs a 128-bit file key. Without a Length entry that is
        // the only length the file can have been made with; a shorter Length
        // given with AES cannot be decrypted.
        if (CipherFor(mStmF) == Cipher::kAES || CipherFor(mStrF) == Cipher::kAES) {
            if (!hasLength)
                mLength = 128;
            else if (mLength != 128)
                Refuse("invalid Length entry");
        }
    }
}

// Without CF both filter names stay empty, which CipherFor answers with RC4 for version 4 and with
// no encryption for version 5. With CF, a name that is not given becomes Identity.
void StandardSecurityHandler::ReadCryptFilters(const LPdfDict& inEncrypt) {
    bool encryptMetadata = true;
    if (inEncrypt.FetchBoolWithKey("EncryptMetadata", encryptMetadata))
        mEncryptMetadata = encryptMetadata;
    TPdfElement<LPdfDict> cf;
    if (inEncrypt.FetchDictWithKey("CF", cf)) {
        for (int64_t i = 0; i < cf->GetCount(); ++i) {
            // An entry that is no dictionary is left out, so a filter name pointing to it is
            // treated like an unknown name.
            StPdfElement entry;
            if (!cf->FetchElementAt(i, entry, true) || !entry.isDict())
                continue;
            CryptFilter record;
            std::string method;
            if (entry.getDict()->FetchNameWithKey("CFM", method))
                record.mCFM = method;
            mCryptFilters[cf->KeyAt(i).str()] = record;
        }
        if (!inEncrypt.FetchNameWithKey("StmF", mStmF))
            mStmF = "Identity";
        if (!inEncrypt.FetchNameWithKey("StrF", mStrF))
            mStrF = "Identity";
    }
}

void StandardSecurityHandler::ReadVersion5(const LPdfDict& inEncrypt) {
    // The file key is always 256 bits; a Length entry only has to be a number.
    int32_t length = 0;
    FetchStrictInt(inEncrypt, "Length", "invalid Length entry", length);
    mLength = 256;
    mLengthGiven = true;
    // The 0 that mR starts with is never accepted here, and HashV5 later chooses between the plain
    // and the iterated hash by this value.
    if (!FetchStrictInt(inEncrypt, "R", "invalid R entry", mR) || (mR != 5 && mR != 6))
        Refuse("invalid R entry");

    // O and U: a 32-byte hash, an 8-byte validation salt and an 8-byte key
    // salt; some writers pad them further, and only the first 48 bytes count.
    // UE and OE hold the 32-byte file key encrypted, Perms one 16-byte block.
    const auto fetch = [&](const char* inKey, size_t inLength, const char* inInvalid,
                           std::string& outValue) {
        if (!inEncrypt.FetchStringWithKey(inKey, outValue) || outValue.size() < inLength)
            Refuse(inInvalid);
        // The cut is needed, not cosmetic: HashV5 appends the whole of mU for the owner password,
        // and surplus bytes would change the hash. The minimum length keeps the salts at offsets
        // 32 and 40 within the string.
        outValue.resize(inLength);
    };
    fetch("O", kV5PasswordEntryLength, "invalid O entry", mO);
    fetch("U", kV5PasswordEntryLength, "invalid U entry", mU);
    fetch("OE", kV5KeyEntryLength, "invalid OE entry", mOE);
    fetch("UE", kV5KeyEntryLength, "invalid UE entry", mUE);
    fetch("Perms", kV5PermsLength, "invalid Perms entry", mPerms);

    mP = ReadPermissions(inEncrypt);
    ReadCryptFilters(inEncrypt);
    // Only AES-256 and no encryption can go with a 256-bit file key.
    for (const std::string* name : {&mStmF, &mStrF}) {
        // CipherFor answers RC4 for a name it cannot place, so this also refuses a filter missing
        // from CF and one whose CFM is AESV2.
        const Cipher cipher = CipherFor(*name);
        if (cipher != Cipher::kNone && cipher != Cipher::kAES256)
            Refuse("invalid CF entry");
    }
}

StandardSecurityHandler::~StandardSecurityHandler() = default;

// RC4 is the fallback. Versions 1 and 2 always reach it, as they read no crypt filters, and
// version 4 does for a name that is neither Identity nor an AESV2 filter. In version 5 that answer
// leads ReadVersion5 to refuse the dictionary.
StandardSecurityHandler::Cipher
StandardSecurityHandler::CipherFor(const std::string& inName) const {
    if (mV == 4) {
        if (inName == "Identity")
            return Cipher::kNone;
        const auto found = mCryptFilters.find(inName);
        if (found != mCryptFilters.end() && found->second.mCFM == "AESV2")
            return Cipher::kAES;
    }
    if (mV == 5) {
        if (inName == "Identity" || inName.empty())
            return Cipher::kNone;
        const auto found = mCryptFilters.find(inName);
        if (found != mCryptFilters.end()) {
            if (found->second.mCFM == "AESV3")
                return Cipher::kAES256;
            if (found->second.mCFM == "None")
                return Cipher::kNone;
        }
    }
    return Cipher::kRC4;
}

// ---- Password -------------------------------------------------------------------------------

void StandardSecurityHandler::ComputeFileKey(const std::string& inFileID,
                                             const std::string& inPassword) {
    std::array<uint8_t, kPasswordEntryLength> padded{};
    // Longer passwords count only up to 32 bytes and shorter ones are completed from the start of
    // kPadding: "abc" is followed by its first 29 bytes, and an empty password becomes kPadding
    // itself.
    const size_t used = std::min(inPassword.size(), kPasswordEntryLength);
    std::memcpy(padded.data(), inPassword.data(), used);
    std::memcpy(padded.data() + used, kPadding.data(), kPasswordEntryLength - used);

    uint8_t permissions[4];
    LittleEndian(uint32_t(mP), 4, permissions);

    PdfMD5 md5;
    // MD5 runs over the joined bytes, so the order of these updates is part of the key. P goes in
    // low byte first: -3904 is hashed as C0 F0 FF FF.
    md5.Update(padded.data(), padded.size()).Update(mO).Update(permissions, 4).Update(inFileID);
    if (mR >= 4 && !mEncryptMetadata) {
        static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.Update(kNoMetadata, 4);
    }
    PdfDigest digest = md5.Final();
    // Each extra round hashes only as many bytes of the previous digest as the key will have, 5
    // for a 40-bit key, so mLength must be final before this call. Reusing md5 relies on Final
    // leaving it ready for new data.
    if (mR >= 3) {
        for (int i = 0; i < 50; ++i)
            digest = md5.Update(digest.data(), KeyBytes()).Final();
    }
    mFileKey.fill(0);
    // All 16 digest bytes are stored whatever the key length, so users of this key must take
    // KeyBytes() bytes and not the array's size.
    std::memcpy(mFileKey.data(), digest.data(), digest.size());
}

bool StandardSecurityHandler::CheckUserKey(const std::string& inFileID) const {
    const size_t n = KeyBytes();
    // In revision 2, U is kPadding encrypted once with the file key, so encrypting it again must
    // reproduce all 32 bytes.
    if (mR == 2) {
        std::array<uint8_t, kPasswordEntryLength> check{};
        PdfRC4(mFileKey.data(), n).Process(kPadding.data(), check.data(), check.size());
        return std::memcmp(check.data(), mU.data(), check.size()) == 0;
    }
    // Revision 3 and 4: the first 16 bytes of U are MD5(padding, ID)
    // encrypted 20 times; undo the rounds on U and compare.
    PdfMD5 md5;
    const PdfDigest expected =
        md5.Update(kPadding.data(), kPadding.size()).Update(inFileID).Final();
    PdfDigest value{};
    std::memcpy(value.data(), mU.data(), value.size());
    // RC4 is its own inverse, so processing again removes a round. Each round has a fresh cipher
    // whose key is the file key with every byte XORed with the round number; round 0 uses the file
    // key itself.
    for (int round = 19; round >= 0; --round) {
        std::array<uint8_t, 16> key{};
        for (size_t i = 0; i < n; ++i)
            key[i] = uint8_t(mFileKey[i] ^ uint8_t(round));
        PdfRC4(key.data(), n).Process(value.data(), value.data(), value.size());
    }
    return value == expected;
}

// inSalt points into O or U and has no terminator, so exactly 8 bytes are taken. inUserEntry is
// empty when the user password is tried.
std::array<uint8_t, 32> StandardSecurityHandler::HashV5(const std::string& inPassword,
                                                        const char* inSalt,
                                                        const std::string& inUserEntry) const {
    std::array<uint8_t, 32> hash{};
    uint8_t k[64] = {};
    const std::string first = inPassword + std::string(inSalt, 8) + inUserEntry;
    size_t kLength = PdfSHA2(256, first.data(), first.size(), k);
    if (mR == 6) {
        // Rounds of AES-128-CBC over 64 copies of (password, K, U data) under
        // the key and vector taken from K, each followed by the SHA-2 digest
        // the encrypted bytes choose: at least 64 rounds, then until the last
        // encrypted byte is at most the round count less 32 (at most 288).
        std::string block;
        std::vector<uint8_t> repeated;
        std::vector<uint8_t> encrypted;
        // The length test ends the loop when no digest was produced, and it guarantees the 16 key
        // bytes and 16 vector bytes that are taken from k.
        for (int round = 1; kLength >= 32; ++round) {
            block.assign(inPassword);
            block.append(reinterpret_cast<const char*>(k), kLength);
            block.append(inUserEntry);
            // With 64 copies the total is a multiple of 16 for any password length, so CBC needs
            // no padding.
            repeated.resize(block.size() * 64);
            for (size_t i = 0; i < 64; ++i)
                std::memcpy(repeated.data() + i * block.size(), block.data(), block.size());
            encrypted.resize(repeated.size());
            if (!PdfAESCBC(true, k, 16, k + 16, repeated.data(), repeated.size(),
                           encrypted.data())) {
                kLength = 0;
                break;
            }
            // The first 16 bytes as a big-endian number modulo 3: 256 is 1
            // modulo 3, so the sum of the bytes gives the same remainder.
            unsigned sum = 0;
            for (size_t i = 0; i < 16; ++i)
                sum += encrypted[i];
            static const int kBits[3] = {256, 384, 512};
            kLength = PdfSHA2(kBits[sum % 3], encrypted.data(), encrypted.size(), k);
            // At round 64 the last byte must be at most 32 to stop. The bound grows by one a round
            // and reaches 255 at round 287, which every byte meets, so the loop ends.
            if (round >= 64 && int(encrypted.back()) <= round - 32)
                break;
        }
    }
    // A round may end with a 48- or 64-byte digest; only its first 32 bytes are the result.
    if (kLength >= hash.size())
        std::memcpy(hash.data(), k, hash.size());
    return hash;
}

bool StandardSecurityHandler::UnlockV5(const std::string& inPassword) {
    static constexpr const char* kFunction = "fm::StandardSecurityHandler::unlock";
    // The password's UTF-8 bytes, at most 127 of them.
    const std::string password = inPassword.substr(0, std::min<size_t>(inPassword.size(), 127));
    const std::string noUserEntry;
    std::array<uint8_t, 32> intermediate{};
    const std::string* encryptedKey = nullptr;
    // The salt at offset 32 serves to check the password and the one at 40 to derive the key that
    // unwraps UE or OE. The user password is tried first; the owner hashes also take in U, which
    // ties O to this U.
    if (std::memcmp(HashV5(password, mU.data() + 32, noUserEntry).data(), mU.data(), 32) == 0) {
        intermediate = HashV5(password, mU.data() + 40, noUserEntry);
        encryptedKey = &mUE;
    } else if (std::memcmp(HashV5(password, mO.data() + 32, mU).data(), mO.data(), 32) == 0) {
        intermediate = HashV5(password, mO.data() + 40, mU);
        encryptedKey = &mOE;
    } else {
        return false;
    }
    static const uint8_t kZeroVector[16] = {};
    std::array<uint8_t, 16> perms{};
    // The order matters: the first call writes the file key that the second one uses on Perms, and
    // the second is skipped when the first fails.
    const bool decrypted =
        PdfAESCBC(false, intermediate.data(), intermediate.size(), kZeroVector,
                  reinterpret_cast<const uint8_t*>(encryptedKey->data()), kV5KeyEntryLength,
                  mFileKey.data()) &&
        PdfAESCBC(false, mFileKey.data(), mFileKey.size(), kZeroVector,
                  reinterpret_cast<const uint8_t*>(mPerms.data()), perms.size(), perms.data());
    // Perms decrypted under the file key must read "adb" at bytes 9 to 11:
    // otherwise UE or OE does not hold the key of this file.
    if (!decrypted || std::memcmp(perms.data() + 9, "adb", 3) != 0) {
        TS_LOG_ERROR(kFunction) << "Encrypt dictionary: Perms does not match the file key";
        // The unwrapped bytes are already in mFileKey by now, so they are cleared before the
        // failure is reported.
        mFileKey.fill(0);
        return false;
    }
    // P is stored low byte first in Perms: C0 F0 FF FF reads as -3904. A difference is only
    // logged, and the values from the dictionary stay in force.
    uint32_t p = 0;
    for (size_t i = 0; i < 4; ++i)
        p |= uint32_t(perms[i]) << (8 * i);
    if (p != uint32_t(mP) || (perms[8] == 'T') != mEncryptMetadata)
        TS_LOG_WARN(kFunction) << "Encrypt dictionary: P or EncryptMetadata differs from Perms";
    return true;
}

// Once unlocked, further calls succeed without looking at the password. Version 5 does not use
// inFileID.
bool StandardSecurityHandler::unlock(const std::string& inFileID, const std::string& inPassword) {
    if (mUnlocked)
        return true;
    if (mV == 5) {
        mUnlocked = UnlockV5(inPassword);
        return mUnlocked;
    }
    if (mR < 2) {
        TS_LOG_ERROR("fm::StandardSecurityHandler::unlock") << "unknown security handler revision";
        return false;
    }
    ComputeFileKey(inFileID, inPassword);
    if (!CheckUserKey(inFileID)) {
        mFileKey.fill(0);
        // 40 bits is the default of a missing Length, but files of V 2
        // without it are commonly written with 128-bit keys.
        if (mV != 2 || mLengthGiven || mLength != 40)
            return false;
        // Set before the key is computed again, because ComputeFileKey and CheckUserKey both take
        // their length from KeyBytes.
        mLength = 128;
        ComputeFileKey(inFileID, inPassword);
        if (!CheckUserKey(inFileID)) {
            mFileKey.fill(0);
            // Going back to 40 lets a later call with another password try both lengths again.
            mLength = 40;
            return false;
        }
    }
    mUnlocked = true;
    return true;
}

// ---- Decryption -----------------------------------------------------------------------------

size_t PdfObjectKey(const uint8_t* inFileKey, size_t inFileKeyLength, int32_t inObjNum,
                    int32_t inGenNum, bool inAES, PdfDigest& outKey) {
    // outKey receives the whole digest, but only the returned count of bytes is the key: a 5-byte
    // file key gives 10, a 16-byte one gives 16 rather than 21.
    const size_t n = std::min<size_t>(inFileKeyLength, 16);
    uint8_t suffix[9];
    LittleEndian(uint32_t(inObjNum), 3, suffix);
    LittleEndian(uint32_t(inGenNum), 2, suffix + 3);
    std::memcpy(suffix + 5, "sAlT", 4);
    PdfMD5 md5;
    // The salt is always written to suffix but hashed only for AES, where 9 bytes are taken
    // instead of 5. Object 300, generation 0 contributes 2C 01 00 00 00.
    outKey = md5.Update(inFileKey, n).Update(suffix, inAES ? 9 : 5).Final();
    return std::min<size_t>(n + 5, 16);
}

std::string StandardSecurityHandler::DecryptString(const std::string& inBytes, int32_t inObjNum,
                                                   int32_t inGenNum) {
    if (!PDF_ASSERT_IN("fm::StandardSecurityHandler::DecryptString", mUnlocked, kPdfErrAssert,
                       "!( mUnlocked )"))
        return inBytes;
    const Cipher cipher = CipherFor(mStrF);
    if (cipher == Cipher::kNone)
        return inBytes;
    // AES-256 uses the file key directly, so the object and generation numbers play no part. No
    // stream is passed, since decryptString gets its bytes as an argument.
    if (cipher == Cipher::kAES256)
        return StandardAESSecurityCrypter(nullptr, mFileKey.data(), mFileKey.size())
            .decryptString(inBytes);
    PdfDigest key{};
    const size_t keyLength =
        PdfObjectKey(mFileKey.data(), KeyBytes(), inObjNum, inGenNum, cipher == Cipher::kAES, key);
    if (cipher == Cipher::kAES)
        return StandardAESSecurityCrypter(nullptr, key.data(), keyLength).decryptString(inBytes);
    return StandardSecurityCrypter(nullptr, key.data(), keyLength).decryptString(inBytes);
}

std::unique_ptr<Crypter> StandardSecurityHandler::NewDecryptFilter(LPdfPDFStream* inStream,
                                                                   bool inIsMetadata,
                                                                   int32_t inObjNum,
                                                                   int32_t inGenNum) {
    // A null result tells the caller to read the stream without a decrypting filter. It covers a
    // locked handler, metadata left in the clear and a filter that means no encryption; unlike
    // DecryptString, the locked case raises no assertion. The metadata setting concerns streams
    // only.
    if (!mUnlocked || (inIsMetadata && !mEncryptMetadata))
        return nullptr;
    const Cipher cipher = CipherFor(mStmF);
    if (cipher == Cipher::kNone)
        return nullptr;
    if (cipher == Cipher::kAES256)
        return std::make_unique<StandardAESSecurityCrypter>(inStream, mFileKey.data(),
                                                            mFileKey.size());
    // This buffer ends with the call while the filter lives on, so the filter must hold the key
    // itself, in mObjectKey.
    PdfDigest key{};
    const size_t keyLength =
        PdfObjectKey(mFileKey.data(), KeyBytes(), inObjNum, inGenNum, cipher == Cipher::kAES, key);
    if (cipher == Cipher::kAES)
        return std::make_unique<StandardAESSecurityCrypter>(inStream, key.data(), keyLength);
    return std::make_unique<StandardSecurityCrypter>(inStream, key.data(), keyLength);
}

} // namespace fm
