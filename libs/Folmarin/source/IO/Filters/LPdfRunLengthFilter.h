// LPdfRunLengthFilter ("RunLengthDecode", inline "RL"): records of a length
// byte L and data: L 0 to 127 copies the next L + 1 bytes, L 129 to 255
// repeats the next byte 257 - L times, 128 ends the data. A record cut short
// by the end of the input delivers the bytes that are there.
#pragma once

#include "IO/Filters/LPdfByteCodecs.h"
#include "IO/Filters/LPdfFilter.h"

#include <vector>

class LPdfRunLengthFilter : public LPdfFilter {
  public:
    static constexpr int64_t kBufferSize = 128;

    explicit LPdfRunLengthFilter(LPdfPDFStream* inStream);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    void ResetFilter(bool inWrite) override;
    bool IsCompactEncoding() const override { return false; }
    bool CanReencode() const override { return true; }
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    int64_t GetBufferSizeSelf() override { return kBufferSize; }

  private:
    bool WriteOut();

    uint8_t mBuffer[kBufferSize] = {};
    LPdfRunLengthEncoder mEncoder;
    std::vector<uint8_t> mOut; // encoded records waiting to be passed down
    bool mWriteStarted = false;
};
