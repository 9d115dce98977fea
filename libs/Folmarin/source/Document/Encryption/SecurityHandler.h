// fm::SecurityHandler: decryption of an encrypted PDF file, made from the
// file's Encrypt dictionary by NewSecurityHandler.
//
// How a document uses it:
//   - when the trailer has an Encrypt entry, fetch the Encrypt dictionary
//     without decryption, call NewSecurityHandler and keep the handler for
//     the life of the document (an exception means the file cannot be
//     decrypted: the document stays locked);
//   - call unlock with the first string of the trailer's ID array (empty when
//     there is none) and the empty password right after opening, and again
//     with a password given by the user while the handler is locked;
//   - refuse to read objects while IsUnlocked is false;
//   - decrypt each string read inside indirect object (n, g), n != 0, with
//     DecryptString(bytes, n, g);
//   - put NewDecryptFilter's crypter, when it gives one, at the bottom of the
//     filter chain of each stream of object (n, g), next to the raw data.
// Only the reading half exists: nothing is ever encrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LPdfDict;
class LPdfPDFStream;

namespace fm {

class Crypter;

class SecurityHandler {
  public:
    SecurityHandler() = default;
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;

    virtual ~SecurityHandler();

    // Authenticates inPassword as a password of the file whose trailer ID
    // begins with inFileID: for versions 1 to 4 its first 32 bytes as the
    // user password; for version 5 its first 127 bytes (UTF-8) as the user
    // or the owner password. True when the handler
    // is unlocked, at once when it already was; a wrong password leaves it
    // locked and may be followed by another try.
    virtual bool unlock(const std::string& inFileID, const std::string& inPassword) = 0;
    virtual bool IsUnlocked() const = 0;
    // The plain bytes of a string of object (inObjNum, inGenNum).
    virtual std::string DecryptString(const std::string& inBytes, int32_t inObjNum,
                                      int32_t inGenNum) = 0;
    // The decrypting filter of a stream of object (inObjNum, inGenNum) whose
    // raw data comes from inStream (may be null when the filter is linked
    // above another filter), or null when the stream is not encrypted or the
    // handler is locked. The caller owns it.
    virtual std::unique_ptr<Crypter> NewDecryptFilter(LPdfPDFStream* inStream, bool inIsMetadata,
                                                      int32_t inObjNum, int32_t inGenNum) = 0;
    // The Filter name of the handler.
    virtual std::string GetHandlerName() const = 0;
};

// The handler for an Encrypt dictionary: null when inEncrypt is null or its
// Filter is not the name Standard; otherwise a StandardSecurityHandler. A
// dictionary the handler cannot use throws std::runtime_error with a text
// "Encrypt dictionary: ..." (a V entry other than 1, 2, 4 and 5, for
// instance, gives "Encrypt dictionary: invalid V entry").
std::shared_ptr<SecurityHandler> NewSecurityHandler(const LPdfDict* inEncrypt);

} // namespace fm
