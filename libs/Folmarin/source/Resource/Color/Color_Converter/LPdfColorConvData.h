// Conversion data: the record of one source colour space's conversion. It
// names four spaces (source: the colours to convert; input: what the
// conversion reads, the source or its base, alternate or Default space;
// output: what it yields; desired: what is written, differing from the
// output only for Pattern, Separation and DeviceN targets) and converts
// sample buffers and single colours from input to output.
//
// The kinds: ICC (through a colour world), ink limit only (optionally after
// a colour world), black to grey, and process (a spot colour through its
// tint transform, no colour management).
#pragma once

#include "Base/InlineVector.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfColorConverter;
class LPdfColorSpace;
class LPdfPDFDoc;

class LPdfColorConvData {
  public:
    // All four spaces must be set ('pAsr' otherwise).
    LPdfColorConvData(LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
                      std::shared_ptr<LPdfColorSpace> inSource,
                      std::shared_ptr<LPdfColorSpace> inInput,
                      std::shared_ptr<LPdfColorSpace> inOutput,
                      std::shared_ptr<LPdfColorSpace> inDesired);
    // A record without document, name and converter, for callers that only
    // need the four spaces.
    LPdfColorConvData(std::shared_ptr<LPdfColorSpace> inSource,
                      std::shared_ptr<LPdfColorSpace> inInput,
                      std::shared_ptr<LPdfColorSpace> inOutput,
                      std::shared_ptr<LPdfColorSpace> inDesired)
        : LPdfColorConvData(nullptr, std::string(), nullptr, std::move(inSource),
                            std::move(inInput), std::move(inOutput), std::move(inDesired)) {}
    virtual ~LPdfColorConvData();
    LPdfColorConvData(const LPdfColorConvData&) = delete;
    LPdfColorConvData& operator=(const LPdfColorConvData&) = delete;

    const std::shared_ptr<LPdfColorSpace>& GetSourceColorSpace() const { return mSourceColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetInputColorSpace() const { return mInputColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetOutputColorSpace() const { return mOutputColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetDesiredColorSpace() const {
        return mDesiredColorSpace;
    }
    LPdfPDFDoc* GetDoc() const { return mDoc; }
    LPdfColorConverter* GetConverter() const { return mConverter; }
    const std::string& GetName() const { return mName; }
    // Coercing the samples into the input space is the whole conversion.
    bool IsProcess() const { return mProcess; }
    // Colours are taken as they are, not through the source's base first.
    bool IsBlackToGray() const { return mBlackToGray; }

    // inWidth × inHeight pixels of inInputComponents samples at
    // inBitsPerComponent into the output space's samples. The base record
    // converts nothing.
    virtual void ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                                   int64_t inInputComponents, int64_t inBitsPerComponent,
                                   int64_t inWidth, int64_t inHeight, uint8_t* outDest);
    // One colour of the input space into the output space. The base record
    // copies.
    virtual void ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput);

  protected:
    bool mProcess = false;
    bool mBlackToGray = false;

  private:
    LPdfPDFDoc* mDoc;
    std::shared_ptr<LPdfColorSpace> mSourceColorSpace;
    std::shared_ptr<LPdfColorSpace> mInputColorSpace;
    std::shared_ptr<LPdfColorSpace> mOutputColorSpace;
    std::shared_ptr<LPdfColorSpace> mDesiredColorSpace;
    LPdfColorConverter* mConverter;
    std::string mName;
};

// Black-only colours to grey: the black component, inverted when more of it
// is darker.
class LPdfBlackToGrayConvData : public LPdfColorConvData {
  public:
    LPdfBlackToGrayConvData(LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
                            std::shared_ptr<LPdfColorSpace> inSource,
                            std::shared_ptr<LPdfColorSpace> inInput,
                            std::shared_ptr<LPdfColorSpace> inOutput,
                            std::shared_ptr<LPdfColorSpace> inDesired);
    void ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                           int64_t inInputComponents, int64_t inBitsPerComponent, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest) override;
    void ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) override;

  private:
    int64_t mBlackComponentIndex = 0;
    bool mIsSubtractive = false;
    bool mIsLab = false;
};

// A spot colour through its tint transform into its alternate space.
class LPdfProcessConvData : public LPdfColorConvData {
  public:
    LPdfProcessConvData(LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
                        std::shared_ptr<LPdfColorSpace> inSource,
                        std::shared_ptr<LPdfColorSpace> inInput,
                        std::shared_ptr<LPdfColorSpace> inOutput,
                        std::shared_ptr<LPdfColorSpace> inDesired);
    void ConvertBitmapData(const uint8_t*, PdfColorFamily, int64_t, int64_t, int64_t, int64_t,
                           uint8_t*) override {}
    void ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) override;
};
