/*
 * Serves a document from a string of PDF bytes: the constructor sets up input, filters and table
 * in that order, and later fetches go through the table. Strings and streams are decrypted by the
 * table's security handler when the table is encrypted, and otherwise pass through as they are.
 */
#include "Document/LPdfXRefReader.h"

#include "Document/LPdfXRefTable.h"
#include "Document/PdfMemoryInput.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "Support/Encryption/SecurityHandler.h"
#include "Support/Encryption/StandardSecurityCrypter.h"

LPdfXRefReader::LPdfXRefReader(std::string inBytes)
    : mBytes(std::move(inBytes)), mFilters(std::make_unique<LPdfFilterManager>()) {
    // The parameter has been moved from by now, so pointer and size must come from the member.
    mInput = std::make_unique<PdfMemoryIStream>(mBytes.data(), int64_t(mBytes.size()));
    mDecodedCap = PdfDecodedSizeCapFor(int64_t(mBytes.size()));
    // The table receives this object while it is still being constructed, so the input, the
    // filters and the size cap have to be in place first.
    mTable = std::make_unique<LPdfXRefTable>(*mInput, this);
    // The result is not checked: a file that needs another password still opens, and Unlock can be
    // called later.
    mTable->TryEmptyPassword();
}

LPdfXRefReader::~LPdfXRefReader() {
    // Slots go first: their elements' streams still refer to the filters.
    mTable.reset();
}

bool LPdfXRefReader::Unlock(const std::string& inPassword) {
    return mTable->Unlock(inPassword);
}

bool LPdfXRefReader::FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) {
    outElement.Reset();
    // The pointer is still null while the table's constructor runs, and null again while the
    // destructor resets it, so calls made back from there end here.
    if (!mTable)
        return false;
    return mTable->FetchElement(*mInput, inRef.mObjNum, inRef.mGenNum, outElement);
}

std::shared_ptr<LPdfStreamData> LPdfXRefReader::NewEmptyStream(LPdfDict* inDict) {
    return LPdfPDFStream::NewEmpty(this, inDict);
}

bool LPdfXRefReader::IsEncrypted() const {
    return mTable && mTable->IsEncrypted() && mTable->GetSecurityHandler() != nullptr;
}

void LPdfXRefReader::DecryptString(std::string& outBytes, const std::string& inBytes,
                                   const SPdfObjRef& inId) {
    const auto& handler = mTable ? mTable->GetSecurityHandler() : nullptr;
    // A null table gives a null handler, so the last test is reached only with a table. Object
    // number 0 names no containing object, and its strings are copied unchanged.
    if (handler == nullptr || inId.mObjNum == 0 || !mTable->IsEncrypted()) {
        outBytes = inBytes;
        return;
    }
    outBytes = handler->DecryptString(inBytes, inId.mObjNum, inId.mGenNum);
}

bool LPdfXRefReader::NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                                        const SPdfObjRef& inId, int32_t inExpectedSize) {
    ioDict.SetStream(
        LPdfPDFStream::NewFromFile(ioInput, this, &ioDict, outLength, inId, inExpectedSize));
    return true;
}

std::unique_ptr<LPdfFilter> LPdfXRefReader::NewDecryptFilter(LPdfPDFStream* inStream,
                                                             const SPdfObjRef& inRef,
                                                             bool inIsMetadata) {
    const auto& handler = mTable ? mTable->GetSecurityHandler() : nullptr;
    // Null tells the caller that no decryption applies to this stream.
    if (handler == nullptr || !mTable->IsEncrypted() || !inRef.IsValid())
        return nullptr;
    return handler->NewDecryptFilter(inStream, inIsMetadata, inRef.mObjNum, inRef.mGenNum);
}
