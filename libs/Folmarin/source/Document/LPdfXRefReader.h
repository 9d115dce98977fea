// LPdfXRefReader: the smallest document that reads a PDF file through its
// cross-reference table: it owns the input stream and the table, offers the
// element, parse and stream services the parser and the streams ask for, and
// fetches objects on demand. The full document class builds on the same
// pieces; this one serves tools, tests and the fuzz target.
#pragma once

#include "Element/LPdfDocServices.h"
#include "IO/LPdfStreamServices.h"
#include "Parsing/LPdfParseServices.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

class LPdfFilterManager;
class LPdfXRefTable;

class LPdfXRefReader : public LPdfDocServices, public LPdfParseServices, public LPdfStreamServices {
  public:
    // Reads the cross-reference data of inBytes (copied). Fails with an
    // LPdfException when the file cannot be read even by the rebuild.
    explicit LPdfXRefReader(std::string inBytes);
    ~LPdfXRefReader() override;
    LPdfXRefReader(const LPdfXRefReader&) = delete;
    LPdfXRefReader& operator=(const LPdfXRefReader&) = delete;

    LPdfXRefTable& GetTable() { return *mTable; }
    std::istream& GetInput() { return *mInput; }
    // Tries the password (with the empty one first at opening).
    bool Unlock(const std::string& inPassword);

    // LPdfDocServices
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override;
    bool CreateNewClone(const StPdfElement&, StPdfElement&, int32_t, LPdfCloneMap*) override {
        return false;
    }
    bool DeleteElement(const SPdfObjRef&) override { return false; }
    std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict* inDict) override;

    // LPdfParseServices
    bool IsEncrypted() const override;
    void DecryptString(std::string& outBytes, const std::string& inBytes,
                       const SPdfObjRef& inId) override;
    bool NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                            const SPdfObjRef& inId, int32_t inExpectedSize) override;

    // LPdfStreamServices
    LPdfFilterManager* GetFilterManager() override { return mFilters.get(); }
    std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef& inRef,
                                                 bool inIsMetadata) override;
    int64_t GetDecodedSizeCap() const override { return mDecodedCap; }

  private:
    std::unique_ptr<std::istream> mInput;
    std::unique_ptr<std::streambuf> mBuffer;
    std::string mBytes;
    std::unique_ptr<LPdfFilterManager> mFilters;
    std::unique_ptr<LPdfXRefTable> mTable;
    int64_t mDecodedCap = kPdfDefaultDecodedSizeCap;
};
