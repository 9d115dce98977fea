// The document colour converter as the colour spaces see it: the questions
// an Indexed, Separation or DeviceN space asks while it converts itself
// (ConvertColorSpace). The converter itself, its policy, its conversion-data
// cache and its managers implement these operations.
#pragma once

#include "Support/Functions/InlineVector.h"

#include <cstdint>
#include <memory>

class LPdfColorSpace;
class LPdfFunction;
class LPdfGfxAccessor;
class LPdfPDFDoc;
class SPdfContext;

// The conversion record of one source colour space: the four spaces in the
// roles source, input, output and desired.
class LPdfColorConvData {
  public:
    LPdfColorConvData(std::shared_ptr<LPdfColorSpace> inSource,
                      std::shared_ptr<LPdfColorSpace> inInput,
                      std::shared_ptr<LPdfColorSpace> inOutput,
                      std::shared_ptr<LPdfColorSpace> inDesired)
        : mSourceColorSpace(std::move(inSource)), mInputColorSpace(std::move(inInput)),
          mOutputColorSpace(std::move(inOutput)), mDesiredColorSpace(std::move(inDesired)) {}
    virtual ~LPdfColorConvData() = default;

    const std::shared_ptr<LPdfColorSpace>& GetSourceColorSpace() const { return mSourceColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetInputColorSpace() const { return mInputColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetOutputColorSpace() const { return mOutputColorSpace; }
    const std::shared_ptr<LPdfColorSpace>& GetDesiredColorSpace() const {
        return mDesiredColorSpace;
    }

  private:
    std::shared_ptr<LPdfColorSpace> mSourceColorSpace;
    std::shared_ptr<LPdfColorSpace> mInputColorSpace;
    std::shared_ptr<LPdfColorSpace> mOutputColorSpace;
    std::shared_ptr<LPdfColorSpace> mDesiredColorSpace;
};

// The cache of converted tint-transform functions.
class LPdfColorFunctionManager {
  public:
    virtual ~LPdfColorFunctionManager() = default;
    // The converted function of a source function whose outputs are colours
    // of inColorSpace; false when none can be made.
    virtual bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          const std::shared_ptr<LPdfFunction>& inFunction,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfFunction>& outFunction) = 0;
};

class LPdfColorConverter {
  public:
    virtual ~LPdfColorConverter() = default;

    virtual LPdfPDFDoc* GetDoc() const = 0;
    virtual bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext, int32_t inPurpose) = 0;
    // The conversion data of a source space, from the cache or made.
    virtual bool FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfColorConvData>& outData) = 0;
    virtual bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfColorSpace>& outInput,
                                          std::shared_ptr<LPdfColorSpace>& outOutput,
                                          std::shared_ptr<LPdfColorSpace>& outDesired,
                                          void* outExtra = nullptr, bool inFlag = false) = 0;
    // Converts inWidth × inHeight samples at inBits with the conversion data
    // into the desired space at 8 bits; the work areas hold the input and
    // output samples.
    virtual void ConvertBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                               const uint8_t* inSource, int32_t inBits, int64_t inWidth,
                               int64_t inHeight, uint8_t* ioInputWork, uint8_t* ioOutputWork,
                               uint8_t* outDest) = 0;
    virtual LPdfColorFunctionManager* GetColorFunctionManager() = 0;

    // The questions and operations a shading or pattern asks while it
    // converts itself. The defaults answer "no" and convert nothing, so a
    // converter that handles no shadings leaves them as they are.
    virtual bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                     int32_t) {
        return false;
    }
    virtual bool WantColorSpaceAssignment(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*) {
        return false;
    }
    virtual bool FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                              std::shared_ptr<LPdfColorSpace>&,
                                              std::shared_ptr<LPdfColorSpace>&,
                                              std::shared_ptr<LPdfColorSpace>&, void* = nullptr) {
        return false;
    }
    // Converts one colour's components with the conversion data into the
    // components of its output space; false when it cannot.
    virtual bool ConvertColorValues(const std::shared_ptr<LPdfColorConvData>&, const PdfDoubles&,
                                    PdfDoubles&) {
        return false;
    }
    // Converts the colours of a content (a tiling pattern's cell).
    virtual void ConvertGfxAccessor(LPdfGfxAccessor&) {}

    // Raised while conversion data is fetched for the DeviceN base of an
    // Indexed space.
    bool IsConvertingDeviceNBase() const { return mDeviceNBase; }
    void SetConvertingDeviceNBase(bool inFlag) { mDeviceNBase = inFlag; }

  private:
    bool mDeviceNBase = false;
};
