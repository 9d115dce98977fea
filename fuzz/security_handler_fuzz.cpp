// Fuzzes the standard security handler: hostile Encrypt dictionaries (PDF
// object syntax), trailer IDs and passwords, and hostile data through the
// decrypting filters and string decryption. The stream and string forms of
// the same data must decrypt to the same bytes.
//
// Input layout (short input reads as zeros):
//   byte 0      flags: bit 0 AES (else RC4) for the direct crypter, bit 1
//               metadata stream, bits 2-6 direct key length (0 to 31; 31
//               stands for 32, the AES-256 key), bit 7 a version 5
//               dictionary built from the D bytes (else they are its text)
//   byte 1      piece size of the raw data source (1 to 256)
//   bytes 2-3   length D of the dictionary text (little-endian)
//   D bytes     the Encrypt dictionary, or for bit 7: R (even 6, odd 5),
//               the sizes of O, U, OE, UE and Perms (each 0 to 255, 255
//               meaning left out) and the bytes they are filled from
//   1 byte      length of the ID, then the ID
//   1 byte      length of the password, then the password
//   4 + 2 bytes object number and generation (little-endian)
//   the rest    the encrypted data
#include "Base/LPdfException.h"
#include "Document/Encryption/StandardSecurityCrypter.h"
#include "Document/Encryption/StandardSecurityHandler.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfFilter.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The raw data below a crypter, handed out in pieces of a chosen size.
class PieceSource : public LPdfFilter {
  public:
    PieceSource(const std::string& inData, size_t inPiece)
        : LPdfFilter(nullptr, "source"), mData(inData), mPiece(inPiece), mBuffer(inPiece) {}
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream*) const override { return nullptr; }
    void ResetFilter(bool inWrite) override {
        LPdfFilter::ResetFilter(inWrite);
        mPos = 0;
    }
    bool FillBuffer() override {
        if (mPos >= mData.size())
            return false;
        const size_t count = std::min(mPiece, mData.size() - mPos);
        std::memcpy(mBuffer.data(), mData.data() + mPos, count);
        mPos += count;
        SetDecodedPiece(mBuffer.data(), int64_t(count));
        return true;
    }
    bool PurgeBuffer() override { return false; }

  private:
    const std::string& mData;
    size_t mPiece;
    std::vector<uint8_t> mBuffer;
    size_t mPos = 0;
};

// Everything a crypter delivers over inData, read as the stream reads.
std::string DecodeThrough(LPdfFilter& ioCrypter, const std::string& inData, size_t inPiece) {
    PieceSource source(inData, inPiece);
    LPdfFilter* head = nullptr;
    source.InsertIntoChain(nullptr, head);
    ioCrypter.InsertIntoChain(nullptr, head);
    std::string out;
    for (int pass = 0; pass < 2; ++pass) {
        out.clear();
        ioCrypter.ResetFilter(false);
        uint8_t buffer[1000];
        for (;;) {
            int64_t length = sizeof buffer;
            ioCrypter.ReadBytes(buffer, length);
            if (length <= 0)
                break;
            out.append(reinterpret_cast<const char*>(buffer), size_t(length));
        }
        ioCrypter.FinishInput();
    }
    ioCrypter.DetachFromChain(head);
    source.DetachFromChain(head);
    return out;
}

class Reader {
  public:
    Reader(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}
    std::string Take(size_t inCount) {
        const size_t count = std::min(inCount, mSize - mPos);
        std::string bytes(reinterpret_cast<const char*>(mData + mPos), count);
        mPos += count;
        return bytes;
    }
    uint32_t Number(size_t inBytes) {
        const std::string bytes = Take(inBytes);
        uint32_t value = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
        return value;
    }
    std::string Rest() { return Take(mSize - mPos); }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// A version 5 Encrypt dictionary whose entries have the sizes and bytes
// inSpec chooses: the handler must bound every length it reads.
std::string Version5Text(const std::string& inSpec) {
    static const char* const kEntries[] = {"O", "U", "OE", "UE", "Perms"};
    static const char kHex[] = "0123456789ABCDEF";
    const auto byteAt = [&](size_t inIndex) {
        return inIndex < inSpec.size() ? uint8_t(inSpec[inIndex]) : uint8_t(0);
    };
    std::string text = std::string("<< /Filter /Standard /V 5 /R ") +
                       ((byteAt(0) & 1) != 0 ? "5" : "6") +
                       " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF";
    size_t fill = 6;
    for (size_t i = 0; i < 5; ++i) {
        const size_t size = byteAt(1 + i);
        if (size == 255)
            continue;
        text += std::string(" /") + kEntries[i] + " <";
        for (size_t b = 0; b < size; ++b) {
            const uint8_t value = byteAt(fill++);
            text += kHex[value >> 4];
            text += kHex[value & 15];
        }
        text += ">";
    }
    return text + " >>";
}

void Check(bool inCondition) {
    if (!inCondition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    // Damaged data is logged at every turn; keep the run quiet.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;

    Reader reader(inData, inSize);
    const uint32_t flags = reader.Number(1);
    const size_t piece = 1 + reader.Number(1);
    const std::string dictText = reader.Take(reader.Number(2));
    const std::string fileID = reader.Take(reader.Number(1));
    const std::string password = reader.Take(reader.Number(1));
    const int32_t objNum = int32_t(reader.Number(4));
    const int32_t genNum = int32_t(reader.Number(2));
    const std::string data = reader.Rest();

    // The decrypting filters on their own, with any key length: stream and
    // string must agree.
    {
        const size_t keyLength = ((flags >> 2) & 31) == 31 ? 32 : (flags >> 2) & 31;
        uint8_t key[32] = {};
        std::memcpy(key, data.data(), std::min(data.size(), sizeof key));
        if (flags & 1) {
            fm::StandardAESSecurityCrypter crypter(nullptr, key, keyLength);
            const std::string stream = DecodeThrough(crypter, data, piece);
            Check(stream == crypter.decryptString(data));
            Check(stream.size() <= data.size());
        } else {
            fm::StandardSecurityCrypter crypter(nullptr, key, keyLength);
            const std::string stream = DecodeThrough(crypter, data, piece);
            Check(stream == crypter.decryptString(data));
            Check(stream.size() == data.size());
        }
    }

    // A hostile Encrypt dictionary, ID and password.
    try {
        std::istringstream in((flags & 0x80) != 0 ? Version5Text(dictText) : dictText);
        LPdfTokenizer tokenizer(in);
        LPdfIParser parser(nullptr, &tokenizer);
        StPdfElement dict;
        parser.ReadElement(dict);
        if (!dict.isDict())
            return 0;
        std::shared_ptr<fm::SecurityHandler> handler;
        try {
            handler = fm::NewSecurityHandler(dict.getDict().get());
        } catch (const std::runtime_error&) {
            return 0;
        }
        if (handler == nullptr)
            return 0;
        handler->unlock(fileID, "");
        handler->unlock(fileID, password);
        if (!handler->IsUnlocked()) {
            Check(handler->NewDecryptFilter(nullptr, false, objNum, genNum) == nullptr);
            return 0;
        }
        const std::string text = handler->DecryptString(data, objNum, genNum);
        std::unique_ptr<fm::Crypter> crypter =
            handler->NewDecryptFilter(nullptr, (flags & 2) != 0, objNum, genNum);
        if (crypter != nullptr) {
            const std::string stream = DecodeThrough(*crypter, data, piece);
            Check(stream.size() <= data.size());
        }
    } catch (const LPdfException&) {
        // Damaged dictionary text.
    }
    return 0;
}
