// A converter for the shading fuzzers: wants every colour converted,
// turns any colour into CMYK naively (C = 1 - first component ..., K = 0),
// and hands out a fixed CMYK function as every converted shading function.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Functions/LPdfFunction.h"

#include <memory>

namespace shadingfuzz {

// One object plays both roles: it answers the colour questions and, through
// GetColorFunctionManager, returns itself as the source of converted functions. The CMYK space and
// the function are set at construction and not changed by any method here, so every request gets
// the same target whatever the source space.
class Converter : public LPdfColorConverter, public LPdfColorFunctionManager {
  public:
    // inFunction may be null, as when object 4 of the input does not load as a function;
    // FetchCreateColorFunction then reports failure.
    Converter(LPdfPDFDoc* inDoc, std::shared_ptr<LPdfFunction> inFunction)
        : mDoc(inDoc), mCMYK(LPdfColorSpace::NewDeviceCMYK(inDoc)),
          mFunction(std::move(inFunction)) {}

    LPdfPDFDoc* GetDoc() const override { return mDoc; }
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                             int32_t) override {
        return true;
    }
    bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                  int32_t) override {
        return false;
    }
    bool FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext*,
                                  std::shared_ptr<LPdfColorConvData>& outData) override {
        // The source space fills both input places and CMYK both output places.
        outData = std::make_shared<LPdfColorConvData>(inSpace, inSpace, mCMYK, mCMYK);
        return true;
    }
    bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext*,
                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                  std::shared_ptr<LPdfColorSpace>& outDesired, void*,
                                  bool) override {
        outInput = inSource;
        outOutput = outDesired = mCMYK;
        // The outputs are assigned even when this returns false for want of a CMYK space.
        return mCMYK != nullptr;
    }
    void ConvertBitmap(const std::shared_ptr<LPdfColorConvData>&, const uint8_t*, int32_t, int64_t,
                       int64_t, uint8_t*, uint8_t*, uint8_t*) override {}
    bool ConvertColorValues(const std::shared_ptr<LPdfColorConvData>&, const PdfDoubles& inValues,
                            PdfDoubles& outValues) override {
        // Sizing to four zeros first leaves K, and any component the source lacks, at 0: one value
        // 0.25 gives (0.75, 0, 0, 0).
        outValues.assign(4, 0.0);
        // Components past the third are ignored, and nothing is clamped: 1.5 becomes -0.5.
        for (size_t c = 0; c < 3 && c < inValues.size(); ++c)
            outValues[c] = 1.0 - inValues[c];
        return true;
    }
    LPdfColorFunctionManager* GetColorFunctionManager() override { return this; }
    bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>&,
                                  const std::shared_ptr<LPdfFunction>&, SPdfContext*,
                                  std::shared_ptr<LPdfFunction>& outFunction) override {
        outFunction = mFunction;
        return outFunction != nullptr;
    }

  private:
    // Not owned: the document must outlive the converter.
    LPdfPDFDoc* mDoc;
    std::shared_ptr<LPdfColorSpace> mCMYK;
    std::shared_ptr<LPdfFunction> mFunction;
};

} // namespace shadingfuzz
