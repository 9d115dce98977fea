// LPdfJPXFilter ("JPXDecode", no inline abbreviation): decodes JPEG 2000 data
// (a JP2 file, or a raw codestream) into interleaved samples of 8 or 16 bits
// (16-bit samples little-endian), and encodes such samples into a lossless
// JP2 file. The OpenJPEG glue is UPdfJPXFilterHelpers.
//
// Decoding reads all coded data and decodes the whole image on the first
// fill; the image is delivered as one block covering the image area, with
// subsampled components repeated over the pixels they cover. Encoding
// collects exactly width x height x components samples in memory (a write
// beyond them fails) and encodes them on FinishOutput.
#pragma once

#include "IO/Filters/LPdfFilter.h"

#include <string>
#include <vector>

class LPdfJPXFilter : public LPdfFilter, public LPdfImageEncoderSetup {
  public:
    // Samples collected per step while encoding, and coded data per read.
    static constexpr int64_t kStepSize = 102400;

    explicit LPdfJPXFilter(LPdfPDFStream* inStream);
    ~LPdfJPXFilter() override;

    // A fresh filter: parameters are not copied.
    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    void ResetFilter(bool inWrite) override;
    bool IsLossless() const override { return false; }
    bool IsImplemented() const override { return true; }
    // "JPXDecode"; asking for an inline name is an assertion failure.
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;

    // True and stored when width, height and components are at least 1,
    // bitsPerComponent is 8 or 16 and the samples fit the image bound.
    bool SetupEncoder(int32_t inWidth, int32_t inHeight, int32_t inComponents,
                      int32_t inBitsPerComponent) override;
    // Stores the family; true for 5, 6, 9, 10, 17 and 34.
    bool SetColorFamily(int32_t inFamily) override;

    // After decoding: the precision of the first component and the colour
    // family of the image.
    int32_t GetBitsPerComponent() const { return mBitsPerComponent; }
    int32_t GetColorFamily() const { return mColorFamily; }
    // The same facts for callers that hold the stream, not the filter.
    int32_t GetFoundBitsPerComponent() const override { return mBitsPerComponent; }
    int32_t GetFoundColorFamily() const override { return mColorFamily; }
    int64_t GetWidth() const { return mWidth; }
    int64_t GetHeight() const { return mHeight; }
    int64_t GetComponents() const { return mComponents; }

    // OpenJPEG's message handlers; the client data is the filter.
    static void Callback_error(const char* inMessage, void* inClient);
    static void Callback_warn(const char* inMessage, void* inClient);
    static void Callback_info(const char* inMessage, void* inClient);

  private:
    void Release();

    std::string mErrorText;
    std::vector<uint8_t> mSamples; // decoded samples, or samples to encode
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    int64_t mComponents = 0;
    int64_t mExpectedBytes = 0; // samples to encode
    int32_t mBitsPerComponent = 0;
    int32_t mColorFamily = 0;
};
