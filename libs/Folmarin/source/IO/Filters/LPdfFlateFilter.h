// LPdfFlateFilter ("FlateDecode", inline "Fl"): zlib data. Decoding checks the
// two-byte zlib header itself, inflates the rest as raw deflate data and
// compares the Adler-32 trailer with the data (a mismatch is logged and the
// data kept); encoding writes a complete zlib stream at kPdfFlateLevel. A predictor
// in DecodeParms is undone after inflating and applied before deflating
// (LPdfPredictorFilter).
//
// Memory is fixed per filter: a 4096-byte decoded buffer, a 32768-byte
// compressed buffer and zlib's state; the total decoded size is bounded by
// the chain's data limiter, not here.
#pragma once

#include "IO/Filters/LPdfFlateCodec.h"
#include "IO/Filters/LPdfPredictorFilter.h"

#include <memory>

class LPdfFlateFilter : public LPdfPredictorFilter {
  public:
    static constexpr int64_t kPlainSize = 4096;
    static constexpr int64_t kCodedSize = 32768;

    LPdfFlateFilter(LPdfPDFStream* inStream, const TPdfElement<LPdfDict>& inDecodeParms);
    LPdfFlateFilter(LPdfPDFStream* inStream, int32_t inPredictor = 1, int32_t inColumns = 1,
                    int32_t inColors = 1, int32_t inBitsPerComponent = 8);
    ~LPdfFlateFilter() override;

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    // Ends the zlib state of the previous pass and starts one in the given
    // direction; reading also takes the zlib header from below.
    void ResetFilter(bool inWrite) override;
    bool IsCompactEncoding() const override { return true; }
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    bool FinishInput() override;
    int64_t GetBufferSizeSelf() override { return kPlainSize; }

  private:
    // Reads and checks the zlib header (white space before it is skipped).
    void ReadHeader();
    // After the end of the deflate data: takes the four trailer bytes and
    // compares them with the Adler-32 of the data.
    void CheckTrailer();
    // Fills the compressed buffer from below; false at the end of the input.
    bool RefillCoded();
    // Compresses the buffered bytes (and, finishing, ends the zlib stream).
    bool Purge(bool inFinish);
    void ReleaseBuffers();

    std::unique_ptr<uint8_t[]> mPlain; // decoded bytes, kPlainSize
    std::unique_ptr<uint8_t[]> mCoded; // compressed bytes, kCodedSize
    const uint8_t* mCodedNext = nullptr;
    size_t mCodedAvail = 0;
    bool mInputEnded = false;
    LPdfInflater mInflater;
    LPdfDeflater mDeflater;
};
