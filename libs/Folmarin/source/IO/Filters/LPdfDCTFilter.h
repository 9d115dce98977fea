// LPdfDCTFilter ("DCTDecode", inline "DCT"): decodes baseline and progressive
// JPEG data into scanlines with libjpeg's default output colour space, and
// encodes scanlines into a baseline JPEG of quality 75. The libjpeg glue,
// which turns libjpeg's fatal errors into return values, is LPdfJpegCodec.
//
// Every fatal libjpeg error is raised as "invalid jpeg : <libjpeg's text>".
// Data that ends inside the image delivers the scanlines decoded before the
// cut and then fails ("Application transferred too few scanlines").
//
// Encoding: SetupEncoder, ResetFilter(true), the samples row after row (one
// scanline buffered), FinishOutput. 16-bit samples (big-endian, as in PDF
// image data) are written with their most significant byte, since JPEG data
// holds 8 bits per sample.
#pragma once

#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/UPdfDCTFilterHelpers.h"

#include <memory>
#include <vector>

class LPdfDCTFilter : public LPdfFilter, public LPdfImageEncoderSetup, private LPdfJpegCodec::IO {
  public:
    explicit LPdfDCTFilter(LPdfPDFStream* inStream);
    ~LPdfDCTFilter() override;

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    void ResetFilter(bool inWrite) override;
    bool IsLossless() const override { return false; }
    bool CanReencode() const override { return true; }
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    bool FinishInput() override;
    int64_t GetBufferSizeSelf() override { return mRowSize; }

    // Accepted when width, height and components are at least 1 (and within
    // JPEG's limits of 65500 pixels and 10 components) and bitsPerComponent
    // is 8 or 16; otherwise false and nothing changes.
    bool SetupEncoder(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                      int32_t inBitsPerComponent) override;

  private:
    int ReadCompressed(uint8_t* outDest, int64_t& ioLength) override;
    int WriteCompressed(const uint8_t* inData, int64_t& ioLength) override;
    // "invalid jpeg", then " : " and the codec's text when there is one.
    void RaiseJpegError();
    void ReleaseCodec();

    std::unique_ptr<LPdfJpegCodec> mCodec;
    std::vector<uint8_t> mRowBuffer;
    std::vector<uint8_t> mNarrowRow; // 8-bit copy of a 16-bit row
    int64_t mRowSize = 0;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    int64_t mComponents = 0;
    int64_t mBitsPerComponent = 0;
};
