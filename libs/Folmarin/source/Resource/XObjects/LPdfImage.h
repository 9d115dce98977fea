// LPdfImage: an image XObject or an inline image ('xImg'). Reads and checks
// the image dictionary once (the abbreviated keys W, H, BPC, CS, D, IM, I
// of an inline image are read where the full key is missing), resolves the
// colour space through the resource stack, keeps the Decode array, and
// reads the decoded samples row by row for its callers.
//
// Sizes: the row and image sizes are computed in 64 bits and compared with
// the decoded data present before any buffer is made, so a hostile Width or
// Height costs nothing.
#pragma once

#include "Resource/XObjects/LPdfXObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LPdfColorConvData;
class LPdfColorSpace;
class LPdfPDFStream;

class LPdfImage : public LPdfXObject {
  public:
    // Rows are handed to readers at most two at a time, one when two rows
    // exceed this many bytes.
    static constexpr int64_t kTwoRowLimit = 524288;

    // A new image held by a shared pointer; inResources may be empty (the
    // colour space is then read only when it needs no resource lookup).
    static std::shared_ptr<LPdfImage> NewImage(const TPdfElement<LPdfDict>& inElement,
                                               const PdfResourceStack& inResources);

    // inResources: the resource stack, or null to leave the colour space
    // unread (as ReInitImage does).
    LPdfImage(const TPdfElement<LPdfDict>& inElement, const PdfResourceStack* inResources);
    ~LPdfImage() override;

    void InitImage(const PdfResourceStack* inResources);
    // Reads the dictionary again (after a fix rewrote Width, Height,
    // BitsPerComponent, Decode or ColorSpace); the colour space held stays.
    void ReInitImage();

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetBitsPerComponent() const { return mBitsPerComponent; }
    std::shared_ptr<LPdfColorSpace> GetColorSpace() const { return mColorSpace; }
    const std::vector<double>& GetDecode() const { return mDecode; }
    bool GetInterpolate() const { return mInterpolate; }
    bool IsImageMask() const { return mImageMask; }
    int32_t GetIntent() const { return mIntent; }
    StPdfElement GetMask() const { return mMask; }
    TPdfElement<LPdfDict> GetSMask() const { return mSMask; }
    StPdfElement GetAlternates() const { return mAlternates; }
    StPdfElement GetID() const { return mID; }
    double GetPZ() const { return mPZ; }

    bool IsInlineImage() const;
    bool IsJPX() const;
    bool IsDCT() const;
    // JBIG2 data, which the library cannot decode.
    bool IsJBIG2() const;
    // Every filter of the stream can decode.
    bool CanDecodeSamples() const;

    // Components per pixel of the samples: 1 for an image mask, else the
    // colour space's count (1 for Indexed, 3 for Lab); 0 without a space.
    int64_t GetComponentCount() const;
    // Bytes of one packed row, and of all rows; -1 when the geometry is
    // invalid (size not positive, depth not 1, 2, 4, 8 or 16) or overflows.
    int64_t GetRowBytes() const;
    int64_t GetImageBytes() const;

    // The checks a reader of the samples relies on: size, depth, colour
    // space, colour-key Mask length, SMask and Matte, data present. False
    // with the problem's text when one fails.
    bool ValidateImage(std::string& outProblem);

    // Applies the Decode array to packed rows in place (see the .cpp).
    void DecodeSamples(uint8_t* ioRows, int64_t inRowCount) const;
    void RemoveDecode();

    // Reads the decoded samples (Decode applied when inApplyDecode) in
    // chunks of whole rows, at most two rows at a time; the visitor answers
    // false to stop. Rows missing from short data are not visited. Answers
    // the rows visited, -1 when the data cannot be decoded.
    int64_t ReadSampleRows(bool inApplyDecode,
                           const std::function<bool(uint8_t* ioRows, int64_t inRowCount)>& inVisit);

    // Colour conversion of the samples or of the colour space, as the
    // converter's policy asks (LPdfImageColorConvert.cpp).
    void ColorConvertXObject(LPdfColorConverter* inConverter, SPdfContext* inContext,
                             int32_t inObjectNumber) override;
    // The highest coverage (0 to 1) each counted colorant reaches: Gray one,
    // CMYK four, Separation and DeviceN every colorant but None; RGB and Lab
    // none. inLimit and inFullLimit (totals in percent, -1 = 100 per
    // colorant) only let the scan end early. Data too short for the image,
    // or that cannot be decoded, leaves the table empty: not known.
    virtual void GenerateInkWeightTable(SPdfContext* inContext, int64_t inLimit,
                                        int64_t inFullLimit, std::vector<double>& outTable);
    // Whether the image uses one colorant only, and its name; false when
    // its colorants are not known.
    bool FetchSingleColorantName(SPdfContext* inContext, std::string& outName);

    virtual void SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                               const std::shared_ptr<LPdfResources>& inResources);
    // A JPEG 2000 image without ColorSpace gets the device space of the
    // family its codestream reports.
    void FixJPXColorSpace();

    // Whether every component of every pixel is 0 once the Decode array is
    // applied and the samples are taken to 8 bits through the space's base
    // or alternate (Indexed, Separation, DeviceN). This is not an ink
    // measure: 0 is no ink in a subtractive space (CMYK, Separation,
    // DeviceN, a four-component ICC space) but black in Gray, RGB and Lab.
    // An image mask and an image whose space is unknown answer true; data
    // that cannot be decoded, or is too short for every row, answers false
    // (not known to be all zero).
    bool AreAllSamplesZero();
    // Whether a sample of all zeros puts no ink on the page in the space the
    // samples are measured in by AreAllSamplesZero.
    bool ZeroSamplesMeanNoInk() const;
    // AreAllSamplesZero of an image whose zeros mean no ink.
    bool HasNoInk();

  private:
    bool FetchImageElem(const char* inKey, const char* inShortKey, StPdfElement& outElement,
                        bool inResolve) const;
    bool FetchImageInt(const char* inKey, const char* inShortKey, int32_t& outValue) const;
    bool FetchImageBool(const char* inKey, const char* inShortKey, bool& outValue) const;
    void ResolveColorSpace(const PdfResourceStack& inResources);
    // An inline image's data decodes to a little more than the image's
    // sample bytes at most (LPdfPDFStream::LimitDecodedSize), so that data
    // that inflates without end costs what the image can use.
    void LimitInlineImageData();
    bool StreamOf(std::shared_ptr<LPdfPDFStream>& outStream) const;
    // The image's colour space, looked up by name in the context's
    // resources when it could not be read with the image.
    std::shared_ptr<LPdfColorSpace> WorkingColorSpace(SPdfContext* inContext,
                                                      bool* outByName = nullptr) const;
    void RewriteSamples(LPdfColorConverter* inConverter, SPdfContext* inImageContext,
                        const std::shared_ptr<LPdfColorSpace>& inSpace,
                        std::shared_ptr<LPdfColorConvData> inData, bool inConvert,
                        SPdfContext* inContext);

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mBitsPerComponent = 0;
    std::shared_ptr<LPdfColorSpace> mColorSpace;
    std::vector<double> mDecode;
    bool mInterpolate = false;
    bool mImageMask = false;
    int32_t mIntent = -1;
    StPdfElement mMask;
    StPdfElement mAlternates;
    StPdfElement mID;
    double mPZ = 0.0;
    TPdfElement<LPdfDict> mSMask;
};
