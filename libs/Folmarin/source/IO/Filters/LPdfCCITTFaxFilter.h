// LPdfCCITTFaxFilter ("CCITTFaxDecode", inline "CCF"): decodes CCITT fax data
// (T.4 one- and two-dimensional, T.6) into rows of one bit per pixel, 0 black
// unless BlackIs1. The coding itself is LPdfCCITTFaxDecoder. There is no
// encoder: writing through this filter stores nothing and fails.
//
// Damaged data ends the decoded data quietly after the rows decoded so far;
// a Columns entry outside 1..SPdfCCITTFaxParams::kMaxColumns is reported as
// an error and yields no data.
#pragma once

#include "IO/Filters/LPdfCCITTFaxDecoder.h"
#include "IO/Filters/LPdfFilter.h"

class LPdfDict;

class LPdfCCITTFaxFilter : public LPdfFilter {
  public:
    // Reads K, Columns and Rows (integers) and EndOfLine, EncodedByteAlign,
    // EndOfBlock and BlackIs1 (booleans) from the DecodeParms dictionary,
    // each only when present.
    LPdfCCITTFaxFilter(LPdfPDFStream* inStream, const TPdfElement<LPdfDict>& inDecodeParms);
    LPdfCCITTFaxFilter(LPdfPDFStream* inStream, const SPdfCCITTFaxParams& inParams);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    // True when a parameter other than K differs from its default.
    bool HasDecodeParms() const override;
    void ResetFilter(bool inWrite) override;
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    // No encoder: nothing is stored and the write fails.
    bool PurgeBuffer() override { return false; }

    const SPdfCCITTFaxParams& GetParams() const { return mParams; }

  private:
    static int NextByte(void* inFilter);

    SPdfCCITTFaxParams mParams;
    LPdfCCITTFaxDecoder mDecoder;
    int64_t mHeldBack = 0; // whole bytes read ahead into the bit buffer
};
