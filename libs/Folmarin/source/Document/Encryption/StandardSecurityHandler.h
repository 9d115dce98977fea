// fm::StandardSecurityHandler: the standard security handler of PDF, reading
// side only. Encryption versions (V) 1, 2 and 4 with revisions (R) 2 to 4:
// RC4 with file keys of 40 to 128 bits and AES-128 in CBC mode (crypt filter
// method AESV2); there only the user password is authenticated. Version 5
// with revisions 5 and 6: AES-256 in CBC mode (crypt filter method AESV3)
// under a 256-bit file key taken from UE or OE with the user or the owner
// password (UTF-8, its first 127 bytes), checked against Perms. Permissions
// are not enforced.
#pragma once

#include "Document/Encryption/PdfCryptoPrimitives.h"
#include "Document/Encryption/SecurityHandler.h"

#include <array>
#include <string>
#include <unordered_map>

namespace fm {

class StandardSecurityHandler : public SecurityHandler {
  public:
    // One entry of the CF dictionary.
    struct CryptFilter {
        std::string mCFM = "None";
    };

    // Reads the Encrypt dictionary; a rule it breaks throws
    // std::runtime_error with "Encrypt dictionary: missing V entry",
    // "... invalid V entry", "... invalid Length entry", "... invalid O
    // entry" or "... invalid U entry"; for V 5 also "... invalid R entry",
    // "... invalid OE entry", "... invalid UE entry", "... invalid Perms
    // entry" or "... invalid CF entry".
    explicit StandardSecurityHandler(const LPdfDict& inEncrypt);
    ~StandardSecurityHandler() override;

    bool unlock(const std::string& inFileID, const std::string& inPassword) override;
    bool IsUnlocked() const override { return mUnlocked; }
    // A locked handler has no key: the call fails (code 'pAsr') and, when
    // the failure cannot be thrown, gives the bytes unchanged.
    std::string DecryptString(const std::string& inBytes, int32_t inObjNum,
                              int32_t inGenNum) override;
    std::unique_ptr<Crypter> NewDecryptFilter(LPdfPDFStream* inStream, bool inIsMetadata,
                                              int32_t inObjNum, int32_t inGenNum) override;
    std::string GetHandlerName() const override { return "Standard"; }

    int32_t GetV() const { return mV; }
    int32_t GetR() const { return mR; }
    // File-key length in bits.
    int32_t GetLength() const { return mLength; }
    int32_t GetP() const { return mP; }
    bool GetEncryptMetadata() const { return mEncryptMetadata; }
    const std::string& GetStmF() const { return mStmF; }
    const std::string& GetStrF() const { return mStrF; }
    const std::unordered_map<std::string, CryptFilter>& GetCryptFilters() const {
        return mCryptFilters;
    }

    // The 32-byte padding string of the standard handler.
    static const std::array<uint8_t, 32> kPadding;

  private:
    enum class Cipher { kNone, kRC4, kAES, kAES256 };

    // Reads EncryptMetadata, CF, StmF and StrF (versions 4 and 5).
    void ReadCryptFilters(const LPdfDict& inEncrypt);
    // Reads the rest of a version 5 dictionary.
    void ReadVersion5(const LPdfDict& inEncrypt);
    // The cipher of crypt filter inName (StmF or StrF).
    Cipher CipherFor(const std::string& inName) const;
    // Computes the file key for a password into mFileKey.
    void ComputeFileKey(const std::string& inFileID, const std::string& inPassword);
    // True when mFileKey authenticates as the user password's key.
    bool CheckUserKey(const std::string& inFileID) const;
    // Version 5: the hash of a password with an 8-byte salt and, for the
    // owner password, the 48 bytes of U (revision 5: SHA-256; revision 6:
    // the iterated hash).
    std::array<uint8_t, 32> HashV5(const std::string& inPassword, const char* inSalt,
                                   const std::string& inUserEntry) const;
    // Version 5: tries inPassword as the user and then as the owner password;
    // on success the file key is in mFileKey and Perms agrees with it.
    bool UnlockV5(const std::string& inPassword);
    // Key bytes in use: mLength / 8.
    size_t KeyBytes() const { return size_t(mLength / 8); }

    int32_t mV = 0;
    int32_t mLength = 40;
    // Whether the Encrypt dictionary gave Length: without it a V 2 file is
    // tried at 40 bits and then at 128.
    bool mLengthGiven = false;
    int32_t mR = 0;
    int32_t mP = 0;
    std::string mO;
    std::string mU;
    // Version 5: the encrypted file keys and permissions.
    std::string mOE;
    std::string mUE;
    std::string mPerms;
    bool mEncryptMetadata = true;
    std::unordered_map<std::string, CryptFilter> mCryptFilters;
    std::string mStmF;
    std::string mStrF;
    // 5 to 16 bytes for RC4 and AES-128, 32 for AES-256.
    std::array<uint8_t, 32> mFileKey{};
    bool mUnlocked = false;
};

// The per-object key of object (inObjNum, inGenNum): MD5 of the file key, the
// object number's three and the generation's two low-order bytes (low byte
// first) and, for AES, "sAlT"; its first inFileKeyLength + 5 bytes, at most
// 16, are the key. Answers that length.
size_t PdfObjectKey(const uint8_t* inFileKey, size_t inFileKeyLength, int32_t inObjNum,
                    int32_t inGenNum, bool inAES, PdfDigest& outKey);

} // namespace fm
