// LPdfASCIIHexFilter ("ASCIIHexDecode", inline "AHx"): two hexadecimal digits
// per byte, white space ignored, ">" ends the data. An odd final digit is
// completed with "0"; any other character ends the data with an ERROR log
// record. The encoder writes upper-case digits without line breaks and ">".
#pragma once

#include "IO/Filters/LPdfFilter.h"

class LPdfASCIIHexFilter : public LPdfFilter {
  public:
    explicit LPdfASCIIHexFilter(LPdfPDFStream* inStream);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    void ResetFilter(bool inWrite) override;
    bool IsCompactEncoding() const override { return false; }
    bool CanReencode() const override { return true; }
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    int64_t GetBufferSizeSelf() override { return 1; }

  private:
    // The next byte from below that is not white space, or -1.
    int ReadDigit();

    uint8_t mByte = 0;
    bool mWriteStarted = false;
};
