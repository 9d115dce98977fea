/*
 * Signs a PDF with an RSA key as proof of preflight, and later checks whether a file carries such
 * a proof. Signing saves a copy holding a new signature field with fixed-size placeholders;
 * PatchSignature then finds them in the raw bytes, writes the byte range, digests what surrounds
 * the Contents string and fills in the signature. Verification walks the form's signature fields
 * and accepts the first that names the configured certificate, covers the file and matches its
 * digest. Both directions take certificate 0 as the signer. Signing reports trouble by throwing,
 * while verification answers false.
 */
#include "Signing/SignFileForUniversalProofOfPreflight.h"

#include "Base/PdfDate.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "utils/file/FileTree.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

// Both texts are searched for in the saved bytes, so they must not occur in ordinary documents: a
// second hit makes PatchSignature refuse the copy.
constexpr char kContentsPlaceholder[] = "com.corvalen.placeholder.for.contents";
constexpr char kByteRangePlaceholder[] = "com.corvalen.placeholder.for.digest.byterange";
// The numbers are written over exactly these bytes. Changing the placeholder name changes this
// length too, and it must stay long enough for four offsets.
constexpr size_t kByteRangeField = 46; // "/" and the placeholder name
// Both limits are far below the range of int, so the casts of file sizes handed to OpenSSL cannot
// cut a value short.
constexpr int64_t kMaxKeyFileBytes = 64 * 1024;
constexpr int64_t kMaxCertificateFileBytes = 1024 * 1024;

// Signing lets this exception reach its caller. Verification catches it and turns it into a plain
// false.
[[noreturn]] void Fail(const std::string& inWhy) {
    throw std::runtime_error(inWhy);
}

// These deleters hand the OpenSSL objects to unique_ptr, so they are also released when Fail
// throws halfway through a function.
struct KeyFree {
    void operator()(EVP_PKEY* inKey) const { EVP_PKEY_free(inKey); }
};
struct CertFree {
    void operator()(X509* inCert) const { X509_free(inCert); }
};
struct BioFree {
    void operator()(BIO* inBio) const { BIO_free(inBio); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* inCtx) const { EVP_MD_CTX_free(inCtx); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* inCtx) const { EVP_PKEY_CTX_free(inCtx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Bytes wiped when they go, on every path.
struct SecretBytes {
    // Size this once, before the secret is read in. Growing it later could move the bytes and
    // leave an unwiped copy in the old block.
    std::vector<char> bytes;
    ~SecretBytes() {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

// A regular file read whole, never blocking on a FIFO or device; with
// inPrivate, one that group and others cannot read.
void ReadSettingFile(const UFileSpecCore& inFile, int64_t inLimit, bool inPrivate,
                     std::vector<char>& outBytes, const char* inWhat) {
    const std::string path = inFile.native_path();
    const int fd = tsu::file::open_regular_file(path.c_str());
    // EINVAL falls through to the "not a regular file" message below; other errors are reported as
    // a failed open.
    if (fd < 0 && errno != EINVAL)
        Fail(std::string("cannot open ") + inWhat + ": " + path);
    struct stat info {};
    const bool ok = fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size <= inLimit;
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        Fail(std::string(inWhat) + " is not a regular file of at most " + std::to_string(inLimit) +
             " bytes: " + path);
    }
    // The mode comes from the open descriptor, so the file tested is the file read. Mode 0600
    // passes, 0640 and 0604 do not.
    if (inPrivate && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        ::close(fd);
        Fail(std::string(inWhat) + " may be read by others; allow its owner only: " + path);
    }
    outBytes.resize(size_t(info.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the size seen by
    // fstat is reached. A file that shrank meanwhile ends the loop early and is caught by the
    // count below.
    while (done < outBytes.size()) {
        const ssize_t n = ::read(fd, outBytes.data() + done, outBytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    if (done != outBytes.size())
        Fail(std::string("cannot read ") + inWhat + ": " + path);
}

// Never asks for a pass phrase: an encrypted key does not open.
int NoPassPhrase(char*, int, int, void*) {
    return 0;
}

// The PEM text lives in a buffer that is wiped on return and on a throw; what leaves the function
// is the parsed key. The BIO only points into that buffer, so it is declared after it and goes
// first.
KeyPtr ReadPrivateKey(const UFileSpecCore& inFile) {
    SecretBytes text;
    ReadSettingFile(inFile, kMaxKeyFileBytes, true, text.bytes, "signing key");
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.bytes.data(), int(text.bytes.size())));
    // Without a callback OpenSSL would prompt on the terminal for an encrypted key and could hang
    // an unattended process.
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassPhrase, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        Fail("the signing key is not an unencrypted RSA key in PEM form");
    return key;
}

// The certificates in order, each as DER bytes.
std::vector<std::string> ReadCertificates(const std::vector<UFileSpecCore>& inFiles,
                                          CertPtr* outSigner) {
    // Later code uses element 0 without a test. This check, and the failure on any unreadable file
    // below, guarantee that it exists.
    if (inFiles.empty())
        Fail("no signing certificate is configured");
    std::vector<std::string> der;
    for (const UFileSpecCore& file : inFiles) {
        std::vector<char> bytes;
        ReadSettingFile(file, kMaxCertificateFileBytes, false, bytes, "certificate");
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        // DER is tried first, then PEM. d2i_X509 moves p, so the PEM attempt starts again from the
        // buffer itself. From a PEM file with several certificates only the first is taken.
        CertPtr cert(d2i_X509(nullptr, &p, long(bytes.size())));
        if (!cert) {
            std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
            cert.reset(bio ? PEM_read_bio_X509(bio.get(), nullptr, NoPassPhrase, nullptr)
                           : nullptr);
        }
        if (!cert)
            Fail("not a certificate: " + file.native_path());
        unsigned char* out = nullptr;
        // Encoding the parsed certificate again gives the same form for DER and PEM input, so it
        // can be compared byte for byte with the Cert entry of a signature. With a null out
        // pointer OpenSSL allocates the buffer, which is freed below.
        const int length = i2d_X509(cert.get(), &out);
        if (length <= 0)
            Fail("cannot encode certificate: " + file.native_path());
        der.emplace_back(reinterpret_cast<char*>(out), size_t(length));
        OPENSSL_free(out);
        // Filled by the first file only, so the signer always matches element 0 of the result.
        if (outSigner != nullptr && !*outSigner)
            *outSigner = std::move(cert);
    }
    return der;
}

// The DER header of an OCTET STRING of the length.
std::string OctetStringHeader(size_t inLength) {
    // The tag byte of an OCTET STRING is 04.
    std::string header(1, '\x04');
    if (inLength < 0x80) {
        header += char(inLength);
    } else if (inLength < 0x100) {
        header += '\x81';
        header += char(inLength);
    } else {
        header += '\x82';
        header += char(inLength >> 8);
        header += char(inLength & 0xFF);
    }
    return header;
}

// Upper case serves the search for the placeholder in the saved copy, lower case the signature
// written over it. The loop variable is unsigned so that bytes from 0x80 up do not give a negative
// index: 0x2F gives digits 2 and 15, "2F".
std::string Hex(const std::string& inBytes, bool inUpper) {
    const char* digits = inUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(inBytes.size() * 2);
    for (unsigned char c : inBytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The first string of a Cert entry (one string, or an array of them).
std::string FirstCertificate(const TPdfElement<LPdfDict>& inSignature) {
    // Both shapes occur because signing writes one certificate as a string and several as an array
    // with the signer first. Anything else gives an empty string, which matches no encoded
    // certificate.
    StPdfElement cert;
    if (!inSignature->FetchElementWithKey("Cert", cert, true))
        return std::string();
    if (cert.isString())
        return cert.getString()->GetBytes();
    TPdfElement<LPdfString> first;
    if (cert.isArray() && cert.getArray()->FetchStringAt(0, first))
        return first->GetBytes();
    return std::string();
}

// Recognises a proof by its format names and signer certificate alone. The signature is not
// verified, so a proof whose file has changed since is still found and replaced.
bool IsOurProof(const TPdfElement<LPdfDict>& inSignature, const std::string& inSignerDer) {
    std::string filter, subFilter;
    return inSignature->FetchNameWithKey("Filter", filter) && filter == "Adobe.PPKLite" &&
           inSignature->FetchNameWithKey("SubFilter", subFilter) &&
           subFilter == "adbe.x509.rsa_sha1" && FirstCertificate(inSignature) == inSignerDer;
}

struct SignatureField {
    int64_t index;                   // in Fields
    SPdfObjRef ref;                  // of the field
    TPdfElement<LPdfDict> signature; // its value, empty when unsigned
};

// Lists the entries of Fields whose type is Sig, in ascending index order, which the removal in
// BuildObjectStructureForSignature depends on. Unsigned fields are listed too, with an empty
// signature.
std::vector<SignatureField> SignatureFields(const TPdfElement<LPdfArray>& inFields) {
    std::vector<SignatureField> found;
    for (int64_t i = 0; i < inFields->GetCount(); ++i) {
        StPdfElement item;
        TPdfElement<LPdfDict> field;
        std::string type;
        // The item is fetched unresolved to keep its reference, which is needed later to find the
        // widget in a page's Annots. A field stored directly in the array gets an invalid
        // reference.
        if (!inFields->FetchElementAt(i, item, false))
            continue;
        const SPdfObjRef ref = item.isRef() ? item.getRef() : SPdfObjRef();
        if (!inFields->FetchDictAt(i, field) || !field->FetchNameWithKey("FT", type) ||
            type != "Sig")
            continue;
        TPdfElement<LPdfDict> value;
        field->FetchDictWithKey("V", value);
        found.push_back({i, ref, value});
    }
    return found;
}

// Removes references to the object from an array.
void RemoveReferences(const TPdfElement<LPdfArray>& ioArray, const SPdfObjRef& inRef) {
    // Going backwards keeps the indexes still to be visited unchanged after a removal.
    for (int64_t i = ioArray->GetCount() - 1; i >= 0; --i) {
        StPdfElement item;
        if (ioArray->FetchElementAt(i, item, false) && item.isRef() && item.getRef() == inRef)
            ioArray->RemoveAt(i, 1);
    }
}

TPdfElement<LPdfDict> NewDict(LPdfPDFDoc* inDoc, SPdfObjRef& outRef) {
    TPdfElement<LPdfDict> dict;
    if (!UPdfObjectUtils::CreateNewDict(inDoc, dict, &outRef) || !outRef.IsValid())
        Fail("cannot create dictionary");
    return dict;
}

// Returns the array under the key, creating an empty one if there is none. The new array is read
// back through the dictionary, so a failed assignment shows up here and not in later writes.
TPdfElement<LPdfArray> ArrayWithKey(const TPdfElement<LPdfDict>& ioDict, const char* inKey) {
    TPdfElement<LPdfArray> array;
    if (!ioDict->FetchArrayWithKey(inKey, array)) {
        ioDict->AssignElementWithKey(
            inKey, new LPdfArray(ioDict->GetDocServices(), ioDict->GetHolder(), ioDict.get()));
        if (!ioDict->FetchArrayWithKey(inKey, array))
            Fail(std::string("cannot create ") + inKey);
    }
    return array;
}

// Adds the signature field to the document (replacing an earlier proof of
// ours) and saves it as inCopy.
void BuildObjectStructureForSignature(const UFileSpecCore& inFile, const UFileSpecCore& inCopy,
                                      const std::vector<std::string>& inCertificates,
                                      const ustring& inReason, size_t inContentsBytes) {
    std::shared_ptr<LPdfPDFDoc> doc = UPdfObjectManager::OpenDocumentFile(inFile);
    if (!doc)
        Fail("cannot open file");
    LPdfCatalog* catalog = doc->GetCatalog();
    LPdfPage* firstPage = catalog ? catalog->GetPageAt(0) : nullptr;
    if (firstPage == nullptr)
        Fail("the file has no page to hold the signature field");
    const TPdfElement<LPdfDict> catalogDict = catalog->GetCatalogDict();

    // Fields signed by someone else would be broken by the rewrite; an
    // earlier proof of ours is replaced.
    TPdfElement<LPdfDict> form;
    SPdfObjRef formRef;
    const bool hadForm = catalogDict->FetchDictWithKey("AcroForm", form);
    if (hadForm) {
        TPdfElement<LPdfArray> fields;
        if (form->FetchArrayWithKey("Fields", fields)) {
            const std::vector<SignatureField> signatures = SignatureFields(fields);
            // All signatures are checked before any field is removed, so a foreign one stops the
            // work with the document untouched.
            for (const SignatureField& field : signatures)
                if (!field.signature.IsEmpty() && !IsOurProof(field.signature, inCertificates[0]))
                    Fail("the file carries another party's signature");
            // Removal runs from the highest index down. With proofs at 1 and 3, removing 1 first
            // would move the other to 2 and make its stored index wrong.
            for (auto it = signatures.rbegin(); it != signatures.rend(); ++it) {
                if (it->signature.IsEmpty())
                    continue;
                fields->RemoveAt(it->index, 1);
                TPdfElement<LPdfArray> annots;
                // The widget is looked for on the first page, where this function places it.
                // Without this step the page would keep pointing at a field that is gone from the
                // form.
                if (it->ref.IsValid() &&
                    firstPage->GetPageDict()->FetchArrayWithKey("Annots", annots))
                    RemoveReferences(annots, it->ref);
            }
        }
    } else {
        form = NewDict(doc.get(), formRef);
    }

    SPdfObjRef signatureRef, widgetRef;
    TPdfElement<LPdfDict> signature = NewDict(doc.get(), signatureRef);
    signature->SetNameWithKey("Type", "Sig");
    signature->SetNameWithKey("Filter", "Adobe.PPKLite");
    signature->SetNameWithKey("SubFilter", "adbe.x509.rsa_sha1");
    UDateTime now(UDateTime::kLocal);
    now.set_now();
    signature->SetTextStringWithKey("M", FormatPdfDate(now));
    signature->SetTextStringWithKey("Reason", inReason);
    // The string gets its final size now, because patching may not move any later byte of the
    // file. For a 2048-bit key that is 4 header bytes and 256 signature bytes, written as 520 hex
    // digits between angle brackets.
    std::string placeholder = kContentsPlaceholder;
    placeholder.resize(inContentsBytes, ' ');
    signature->SetStringWithKey("Contents", placeholder, true);
    // Set after Contents: PatchSignature expects the range to follow that string closely in the
    // saved file. The single name in the array reserves the room that the four numbers take over.
    TPdfElement<LPdfArray> byteRange = ArrayWithKey(signature, "ByteRange");
    byteRange->SetNameAt(0, kByteRangePlaceholder);
    if (inCertificates.size() == 1) {
        signature->SetStringWithKey("Cert", inCertificates[0], true);
    } else {
        TPdfElement<LPdfArray> certs = ArrayWithKey(signature, "Cert");
        for (const std::string& cert : inCertificates)
            certs->SetStringAt(certs->GetCount(), cert, true);
    }

    TPdfElement<LPdfDict> widget = NewDict(doc.get(), widgetRef);
    widget->SetNameWithKey("Type", "Annot");
    widget->SetNameWithKey("Subtype", "Widget");
    widget->SetNameWithKey("FT", "Sig");
    widget->SetStringWithKey("T", "Signature1", false);
    TPdfElement<LPdfArray> rect = ArrayWithKey(widget, "Rect");
    // A rectangle without width or height makes the signature field invisible on the page.
    rect->SetIntArray({0, 0, 0, 0});
    // The annotation flags Print (4) and Locked (128) together.
    widget->SetIntWithKey("F", 132);
    const SPdfObjRef pageRef = firstPage->GetPageDict().getRef();
    if (pageRef.IsValid())
        widget->SetRefWithKey("P", pageRef);
    // The widget and the form field are one dictionary, so it is linked twice: from the page's
    // Annots and from the form's Fields.
    widget->SetRefWithKey("V", signatureRef);
    TPdfElement<LPdfArray> annots = ArrayWithKey(firstPage->GetPageDict(), "Annots");
    annots->SetRefAt(annots->GetCount(), widgetRef);

    TPdfElement<LPdfArray> fields = ArrayWithKey(form, "Fields");
    int32_t flags = 0;
    form->FetchIntWithKey("SigFlags", flags);
    // Sets SignaturesExist (1) and AppendOnly (2) and keeps whatever other flags the form had.
    form->SetIntWithKey("SigFlags", flags | 3);
    fields->SetRefAt(fields->GetCount(), widgetRef);
    if (!hadForm)
        catalogDict->SetRefWithKey("AcroForm", formRef);

    // Offsets exist only once the file is written, which is why the signature is patched into the
    // saved bytes and not set through the document.
    if (!doc->SavePDFDocAs(inCopy))
        Fail("cannot save the signed copy");
}

// Every offset of the text in the file.
std::vector<int64_t> FindAll(std::fstream& ioFile, const std::string& inText) {
    std::vector<int64_t> found;
    ioFile.clear();
    ioFile.seekg(0);
    std::string window;
    std::vector<char> block(1 << 20);
    int64_t windowStart = 0;
    while (ioFile) {
        ioFile.read(block.data(), std::streamsize(block.size()));
        const std::streamsize n = ioFile.gcount();
        if (n <= 0)
            break;
        window.append(block.data(), size_t(n));
        // The next search starts one byte after a hit, so overlapping matches are found as well.
        for (size_t at = window.find(inText); at != std::string::npos;
             at = window.find(inText, at + 1))
            found.push_back(windowStart + int64_t(at));
        // Keep what could start a match across the block boundary.
        const size_t keep = std::min(window.size(), inText.size() - 1);
        windowStart += int64_t(window.size() - keep);
        window.erase(0, window.size() - keep);
    }
    // Reaching the end of the file sets the stream's error bits, which would block the reads and
    // writes that follow.
    ioFile.clear();
    return found;
}

// Feeds the bytes from inFrom up to but not including inTo to the callback in blocks of 64 KiB.
// Signing and verification share it with different callbacks. A short read throws, so a partial
// digest is never taken for a whole one.
void Digest(std::fstream& ioFile, int64_t inFrom, int64_t inTo,
            const std::function<void(const char*, size_t)>& inUpdate) {
    ioFile.clear();
    ioFile.seekg(inFrom);
    std::vector<char> block(64 * 1024);
    for (int64_t left = inTo - inFrom; left > 0;) {
        const std::streamsize want =
            std::streamsize(std::min<int64_t>(left, int64_t(block.size())));
        ioFile.read(block.data(), want);
        if (ioFile.gcount() != want)
            Fail("cannot read the signed copy");
        inUpdate(block.data(), size_t(want));
        left -= want;
    }
}

// Patches the byte range and the signature into the saved copy.
void PatchSignature(const UFileSpecCore& inCopy, EVP_PKEY* inKey, size_t inSignatureBytes) {
    // Opened for both reading and writing without truncation: the placeholders are overwritten in
    // place and the length stays the same.
    std::fstream file(inCopy.native_path(), std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        Fail("cannot open file");
    // Contents is saved as a hex string, so the placeholder is searched for in its hex form
    // together with the opening bracket. The hit is then the offset of the bracket itself.
    const std::string contentsText = "<" + Hex(kContentsPlaceholder, true);
    const std::string rangeText = std::string("/") + kByteRangePlaceholder;
    const std::vector<int64_t> contents = FindAll(file, contentsText);
    const std::vector<int64_t> ranges = FindAll(file, rangeText);
    // Exactly one of each, the byte range just after the Contents string:
    // text the file brought along can never take the signature's place.
    const size_t contentsBytes = OctetStringHeader(inSignatureBytes).size() + inSignatureBytes;
    // Two hex digits for each byte and the two brackets: 260 bytes take 522 characters.
    const int64_t stringLength = int64_t(2 * contentsBytes + 2);
    if (contents.size() != 1 || ranges.size() != 1 || ranges[0] < contents[0] + stringLength ||
        ranges[0] > contents[0] + stringLength + 64)
        Fail("the signature placeholders are not where they were written");
    const int64_t h = contents[0];
    file.seekg(0, std::ios::end);
    const int64_t length = int64_t(file.tellg());

    // The numbers are start and length of the part before Contents, then of the part after it.
    // With Contents at 1000, 522 characters long, in a file of 2020 bytes they are 0 1000 1522
    // 498.
    std::string numbers = "0 " + std::to_string(h) + " " + std::to_string(h + stringLength) + " " +
                          std::to_string(length - h - stringLength);
    if (numbers.size() > kByteRangeField)
        Fail("the file is too large to sign");
    // Leading spaces fill the field to exactly the placeholder's length. They are harmless inside
    // a PDF array, and nothing behind them moves.
    numbers.insert(0, kByteRangeField - numbers.size(), ' ');
    file.seekp(ranges[0]);
    file.write(numbers.data(), std::streamsize(numbers.size()));
    // The byte range lies in the digested part of the file, so it has to be in place before the
    // digest below is computed.
    file.flush();

    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, inKey) != 1)
        Fail("cannot start the signature");
    const auto update = [&](const char* inBytes, size_t inCount) {
        if (EVP_DigestSignUpdate(ctx.get(), inBytes, inCount) != 1)
            Fail("cannot compute the signature");
    };
    Digest(file, 0, h, update);
    Digest(file, h + stringLength, length, update);
    std::string signature(inSignatureBytes, '\0');
    // Holds the room in the buffer on entry and the bytes written on return. A different length
    // would not fit the header and the space reserved in the file.
    size_t signatureLength = signature.size();
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()),
                            &signatureLength) != 1 ||
        signatureLength != inSignatureBytes)
        Fail("cannot compute the signature");
    const std::string hex = Hex(OctetStringHeader(inSignatureBytes) + signature, false);
    // Starts behind the opening bracket. The digits fill the string exactly, so the closing
    // bracket stays, and since Contents is left out of the digest this write does not disturb the
    // signature.
    file.seekp(h + 1);
    file.write(hex.data(), std::streamsize(hex.size()));
    file.flush();
    if (!file)
        Fail("cannot write the signature");
}

// The signature of a Contents value: an OCTET STRING's content.
bool SignatureOf(const std::string& inContents, std::string& outSignature) {
    if (inContents.size() < 2 || inContents[0] != '\x04')
        return false;
    size_t length = 0, header = 0;
    const auto b = [&](size_t i) { return size_t(static_cast<unsigned char>(inContents[i])); };
    if (b(1) < 0x80) {
        length = b(1);
        header = 2;
    } else if (b(1) == 0x81 && inContents.size() >= 3) {
        length = b(2);
        header = 3;
    } else if (b(1) == 0x82 && inContents.size() >= 4) {
        length = b(2) << 8 | b(3);
        header = 4;
    } else {
        return false;
    }
    if (header + length > inContents.size())
        return false;
    outSignature = inContents.substr(header, length);
    return true;
}

// At most this many distinct byte ranges are read in one verification. A
// file our proof verifies has one signature field; a file that lists more
// ranges than this cannot make the reader go over the whole file again and
// again.
constexpr int64_t kMaxDistinctRanges = 8;

// The SHA-256 digests of the byte ranges read so far in one verification,
// so that each distinct range of the file is read once whatever the number
// of fields that name it.
class RangeDigests {
  public:
    // Keeps references only, so the file name and the scan must outlive this object.
    RangeDigests(const UFileSpecCore& inFile, SignatureScan& ioScan)
        : mFile(inFile), mScan(ioScan) {}

    // The digest of the two ranges [0, r1) and [r2, r2 + r3); false when
    // the file cannot be read or the budget of distinct ranges is spent.
    bool Of(const ByteRange& inRange, std::string& outDigest) {
        const auto found = mDigests.find(inRange);
        if (found != mDigests.end()) {
            outDigest = found->second;
            // An empty entry records an earlier failure, so a range that could not be read is not
            // tried again.
            return !outDigest.empty();
        }
        // Ranges already in the map are answered above and cost nothing; a ninth distinct one is
        // refused.
        if (mScan.rangesDigested >= kMaxDistinctRanges)
            return false;
        ++mScan.rangesDigested;
        // The entry is created empty before any reading, so each early return below leaves the
        // failure on record.
        std::string& digest = mDigests[inRange];
        // The file is opened as a regular file only, so that a pipe in its
        // place is refused rather than waited on.
        std::fstream file;
        if (const int fd = tsu::file::open_regular_file(mFile.native_path().c_str()); fd >= 0) {
            // The stream opens the descriptor's path, so the descriptor may be closed only
            // afterwards.
            file.open(tsu::file::descriptor_path(fd), std::ios::in | std::ios::binary);
            ::close(fd);
        }
        std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
        if (!file || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
            return false;
        try {
            const auto update = [&](const char* inBytes, size_t inCount) {
                if (EVP_DigestUpdate(ctx.get(), inBytes, inCount) != 1)
                    Fail("digest");
            };
            // The second number is a length but serves as the end offset here. That holds because
            // Verifies lets only ranges that start at 0 through.
            Digest(file, inRange[0], inRange[1], update);
            Digest(file, inRange[2], inRange[2] + inRange[3], update);
        } catch (const std::exception&) {
            return false;
        }
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx.get(), bytes, &length) != 1)
            return false;
        digest.assign(reinterpret_cast<const char*>(bytes), length);
        outDigest = digest;
        return true;
    }

  private:
    const UFileSpecCore& mFile;
    SignatureScan& mScan;
    std::map<ByteRange, std::string> mDigests; // empty: the range could not be read
};

// The cheap tests on the dictionary come first, and the file is read only when they all pass. A
// field that fails them uses up none of the budget of distinct ranges.
bool Verifies(int64_t inFileLength, const TPdfElement<LPdfDict>& inSignature, X509* inCert,
              const std::string& inCertDer, RangeDigests& ioDigests) {
    if (FirstCertificate(inSignature) != inCertDer)
        return false;
    ByteRange r{};
    if (!ReadByteRange(inSignature, r))
        return false;
    std::string contents, signature;
    if (!inSignature->FetchStringWithKey("Contents", contents) || !SignatureOf(contents, signature))
        return false;
    // The ranges cover the whole file but the Contents string.
    if (r[0] != 0 || r[2] - r[1] != int64_t(2 * contents.size() + 2) || r[2] + r[3] != inFileLength)
        return false;
    std::string digest;
    if (!ioDigests.Of(r, digest))
        return false;
    // The key comes from the configured certificate, not from the one in the file. X509_get_pubkey
    // hands over a reference of its own, which KeyPtr releases.
    KeyPtr key(X509_get_pubkey(inCert));
    if (!key)
        return false;
    // The digest is already computed, so the key context checks it directly instead of hashing the
    // file again. It must be told SHA-256, because the padded signature block names the hash.
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // RSA with PKCS #1 v1.5 padding over the SHA-256 digest, as signed.
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                           signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                           digest.size()) == 1;
}

} // namespace

// Accepts exactly four non-negative whole numbers. On failure outRange may be partly filled, so
// use it only after true.
bool ReadByteRange(const TPdfElement<LPdfDict>& inSignature, ByteRange& outRange) {
    TPdfElement<LPdfArray> range;
    if (inSignature.IsEmpty() || !inSignature->FetchArrayWithKey("ByteRange", range) ||
        range->GetCount() != 4)
        return false;
    // Offsets past 2 GiB come as reals from the parser: any whole number
    // from 0 up to 2^53 (exact in a double) is taken.
    constexpr double kLargest = 9007199254740992.0;
    for (int i = 0; i < 4; ++i) {
        double value = -1;
        // Written as a negated range test so that a NaN, for which every comparison is false, is
        // refused too.
        if (!range->FetchNumberAt(i, value) || !(value >= 0 && value <= kLargest) ||
            value != std::floor(value))
            return false;
        outRange[size_t(i)] = int64_t(value);
    }
    return true;
}

// Missing values are no error here: the key file stays unset and the list empty, and the functions
// that use them report it. Empty paths are skipped and the order is kept. The first certificate
// must belong to the signing key, because verification takes the public key from it.
ProofSigningSettings ProofSigningSettingsFrom(const umessage& inContext) {
    ProofSigningSettings settings;
    ustring path;
    if (inContext.get_string("ProofSigningKey", 0, path) && !path.empty())
        settings.keyFile = UFileSpecCore(path);
    uint64_t count = 0;
    inContext.value_count("ProofSigningCertificates", count);
    for (uint64_t i = 0; i < count; ++i)
        if (inContext.get_string("ProofSigningCertificates", i, path) && !path.empty())
            settings.certificateFiles.emplace_back(path);
    return settings;
}

void SignFileWithPreflightProof(const UFileSpecCore& inFile, const ProofSigningSettings& inSettings,
                                const ustring& inReason) {
    if (!inSettings.keyFile.is_valid())
        Fail("no signing key is configured");
    const KeyPtr key = ReadPrivateKey(inSettings.keyFile);
    const std::vector<std::string> certificates =
        ReadCertificates(inSettings.certificateFiles, nullptr);
    // The RSA signature is as long as the key's modulus, 256 bytes for 2048 bits. It must be known
    // before the document is built, since it sets the size of the Contents placeholder.
    const size_t signatureBytes = size_t(EVP_PKEY_get_size(key.get()));
    if (signatureBytes == 0 || signatureBytes > 0xFFFF)
        Fail("unusable signing key");
    const size_t contentsBytes = OctetStringHeader(signatureBytes).size() + signatureBytes;

    // A sibling copy replaces the file only once it is signed.
    std::random_device random;
    // The copy lies in the same directory, because a rename cannot cross file systems. A reader
    // sees either the old file or the signed one.
    const std::string copyPath =
        inFile.native_path() + ".signing-" + std::to_string(random()) + ".tmp";
    const UFileSpecCore copy{ustring(std::string_view(copyPath))};
    try {
        BuildObjectStructureForSignature(inFile, copy, certificates, inReason, contentsBytes);
        PatchSignature(copy, key.get(), signatureBytes);
        std::filesystem::rename(copyPath, inFile.native_path());
    } catch (...) {
        std::error_code ignored;
        // The overload with an error code does not throw, so the exception that caused the failure
        // is the one passed on, even when no copy had been written yet.
        std::filesystem::remove(copyPath, ignored);
        throw;
    }
}

// Returns true at the first field that verifies. outReason is written only then, and only if the
// signature has a Reason, so the caller's text otherwise stays as it was.
bool VerifyPreflightSignature(const UFileSpecCore& inFile, const ProofSigningSettings& inSettings,
                              ustring& outReason, SignatureScan* outScan) {
    SignatureScan scan;
    // The destructor hands the counts to the caller on every return, early ones included. It is
    // declared after scan, so it runs while scan still exists.
    struct Report {
        SignatureScan& scan;
        SignatureScan* out;
        ~Report() {
            if (out != nullptr)
                *out = scan;
        }
    } report{scan, outScan};
    CertPtr signer;
    std::vector<std::string> certificates;
    try {
        certificates = ReadCertificates(inSettings.certificateFiles, &signer);
    } catch (const std::exception&) {
        return false;
    }
    // A file too damaged to read carries no proof: the reader's errors end
    // in "not signed", never in an exception for the caller.
    try {
        std::shared_ptr<LPdfPDFDoc> doc = UPdfObjectManager::OpenDocumentFile(inFile);
        LPdfCatalog* catalog = doc ? doc->GetCatalog() : nullptr;
        TPdfElement<LPdfDict> form;
        TPdfElement<LPdfArray> fields;
        if (catalog == nullptr || !catalog->GetCatalogDict()->FetchDictWithKey("AcroForm", form) ||
            !form->FetchArrayWithKey("Fields", fields))
            return false;
        std::error_code error;
        const auto length = std::filesystem::file_size(inFile.native_path(), error);
        if (error)
            return false;
        // One cache serves all fields, so the budget of distinct ranges applies to the whole
        // verification and not to each field.
        RangeDigests digests(inFile, scan);
        for (const SignatureField& field : SignatureFields(fields)) {
            if (field.signature.IsEmpty())
                continue;
            ++scan.fieldsChecked;
            // A field that fails does not decide the result; a later one may still hold the proof.
            if (!Verifies(int64_t(length), field.signature, signer.get(), certificates[0], digests))
                continue;
            std::string reason;
            if (field.signature->FetchStringWithKey("Reason", reason))
                outReason = ustring(std::string_view(reason));
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return false;
}
