// Converted colour functions: a tint transform or shading function whose
// outputs are colours of one space, resampled with those colours converted
// through the converter's conversion data; and the per-converter cache that
// makes each such function once and shares its new stream.
#pragma once

#include "Element/PdfElementTypes.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Functions/LPdfFunctionConverter.h"

#include <map>
#include <string>

class LPdfColorFunctionConverter : public LPdfFunctionConverter {
  public:
    // Samples per input and sample depth of converted colour functions.
    static constexpr int32_t kSamplesPerInput = 255;
    static constexpr int32_t kBitsPerSample = 8;

    LPdfColorFunctionConverter(LPdfColorConverter* inConverter,
                               std::shared_ptr<LPdfColorConvData> inConvData,
                               std::shared_ptr<LPdfFunction> inInputFunction);
    ~LPdfColorFunctionConverter() override;

    void ConvertValues(const PdfDoubles& inPoint, const PdfDoubles& inValues,
                       PdfDoubles& outResult) override;
    void FetchDomainAndRange(PdfDoubles& outDomain, PdfDoubles& outRange) override;

  private:
    // Under an ink limit, a CMYK colour becomes the 8-bit samples it is
    // stored as, limited in those units.
    void LimitSampledInk(PdfDoubles& ioColor) const;

    LPdfColorConverter* mColorConverter;
    std::shared_ptr<LPdfColorConvData> mConvData;
    // The 8-bit ink limit of the samples; 0 for none.
    int32_t mInkLimit8 = 0;
};

// The converter's cache of converted functions, by the key of the colour
// space the function feeds and the place of the function in the document.
class LPdfDocColorFunctionManager : public LPdfColorFunctionManager {
  public:
    LPdfDocColorFunctionManager(LPdfPDFDoc* inDoc, LPdfColorConverter* inConverter)
        : _doc(inDoc), mConverter(inConverter) {}

    bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                  const std::shared_ptr<LPdfFunction>& inFunction,
                                  SPdfContext* inContext,
                                  std::shared_ptr<LPdfFunction>& outFunction) override;
    virtual bool CreateColorFunction(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                     const std::shared_ptr<LPdfFunction>& inFunction,
                                     SPdfContext* inContext,
                                     std::shared_ptr<LPdfFunction>& outFunction);
    virtual bool AddColorFunction(const std::string& inKey,
                                  const std::shared_ptr<LPdfFunction>& inFunction);

  private:
    LPdfPDFDoc* _doc;
    LPdfColorConverter* mConverter;
    std::map<std::string, SPdfObjRef> mFunctions;
};
