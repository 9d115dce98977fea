// LPdfLZWFilter ("LZWDecode", inline "LZW"): LZW data with an optional
// predictor (LPdfPredictorFilter). The coding itself is LPdfLZWDecoder and
// LPdfLZWEncoder; this class feeds them from and to the chain in blocks of
// 4096 bytes. DecodeParms EarlyChange (default 1) is honoured in both
// directions and written back when it is 0.
#pragma once

#include "IO/Filters/LPdfLZWCodec.h"
#include "IO/Filters/LPdfPredictorFilter.h"

#include <array>
#include <memory>

class LPdfLZWFilter : public LPdfPredictorFilter {
  public:
    static constexpr int64_t kBufferSize = 4096;

    LPdfLZWFilter(LPdfPDFStream* inStream, const TPdfElement<LPdfDict>& inDecodeParms);
    LPdfLZWFilter(LPdfPDFStream* inStream, int32_t inEarlyChange = 1, int32_t inPredictor = 1,
                  int32_t inColumns = 1, int32_t inColors = 1, int32_t inBitsPerComponent = 8);
    ~LPdfLZWFilter() override;

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    bool HasDecodeParms() const override;
    // The predictor's entries when there is one, then EarlyChange.
    bool BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                          bool& outChanged) override;
    void ResetFilter(bool inWrite) override;
    bool IsCompactEncoding() const override { return true; }
    bool IsImplemented() const override { return true; }
    bool CanReencode() const override { return false; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    int64_t GetBufferSizeSelf() override { return kBufferSize; }

    int32_t GetEarlyChange() const { return mEarlyChange; }

  private:
    // Passes a block of codes down; a failed write is an assertion failure
    // with the write's status as code.
    bool WriteCodes(const uint8_t* inData, size_t inCount);

    int32_t mEarlyChange;
    std::unique_ptr<LPdfLZWDecoder> mDecoder;
    std::unique_ptr<LPdfLZWEncoder> mEncoder;
    std::array<uint8_t, kBufferSize> mPlain{}; // decoded bytes, or bytes to encode
    std::array<uint8_t, kBufferSize> mCodes{}; // codes read from below
    size_t mCodePos = 0;
    size_t mCodeCount = 0;
    bool mInputEnded = false;
    bool mWriteStarted = false;
};
