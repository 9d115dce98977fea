/*
 * Resamples a function that yields colours so that it yields converted colours, and remembers the
 * result for reuse. A request first looks in the cache by key; a hit reopens the stored object
 * from the document, while a miss fetches conversion data, runs a sampling converter and records
 * the new function's object reference. Within the converter, each set of output values passes
 * through the colour converter and then, for CMYK with an ink limit, through a limiter that works
 * on whole 8-bit samples.
 */
#include "Resource/Color/Color_Converter/LPdfColorFunctionConverter.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfElement.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>

LPdfColorFunctionConverter::LPdfColorFunctionConverter(
    LPdfColorConverter* inConverter, std::shared_ptr<LPdfColorConvData> inConvData,
    std::shared_ptr<LPdfFunction> inInputFunction)
    : LPdfFunctionConverter(inConverter != nullptr ? inConverter->GetDoc() : nullptr,
                            std::move(inInputFunction)),
      mColorConverter(inConverter), mConvData(std::move(inConvData)) {
    static_assert(kBitsPerSample == 8, "the ink limit counts in 8-bit samples");
    // The ink limit of CMYK samples that stand for 0 to 1 (the range
    // FetchDomainAndRange gives).
    const auto* ink = dynamic_cast<const LPdfICCInkConvData*>(mConvData.get());
    PdfDoubles range;
    // If the data is not of the ink kind, ink is null and range stays empty. The comparison below
    // then fails, so ink is not dereferenced and the limit stays 0.
    if (ink != nullptr && ink->GetDesiredColorSpace())
        ink->GetDesiredColorSpace()->GetDefaultDecode(range);
    // Four exact 0 to 1 pairs show both that there are four components and that a value times 255
    // is its stored sample. A negative limit becomes 0, which means none.
    if (range == PdfDoubles{0, 1, 0, 1, 0, 1, 0, 1})
        mInkLimit8 = std::max(ink->GetInkLimit8(), 0);
}

LPdfColorFunctionConverter::~LPdfColorFunctionConverter() = default;

// The sampled point is ignored because the result depends on the colour alone. Limiting comes
// last, since it applies to the ink amounts that the conversion produces.
void LPdfColorFunctionConverter::ConvertValues(const PdfDoubles&, const PdfDoubles& inValues,
                                               PdfDoubles& outResult) {
    mColorConverter->ConvertColor(mConvData, inValues, outResult);
    LimitSampledInk(outResult);
}

void LPdfColorFunctionConverter::LimitSampledInk(PdfDoubles& ioColor) const {
    if (mInkLimit8 <= 0 || ioColor.size() != 4)
        return;
    // The colour is rounded to the samples it will be stored as, and the
    // limit applies to those: a colour limited first could round up past it.
    uint8_t samples[4];
    for (size_t i = 0; i < 4; ++i) {
        // NaN is replaced first because clamp would let it through and lround has no defined
        // result for it. After the clamp, the product lies between 0 and 255 and fits a byte.
        const double v = std::isnan(ioColor[i]) ? 0.0 : std::clamp(ioColor[i], 0.0, 1.0);
        // Halves round away from zero: 0.5 gives 127.5, stored as 128.
        samples[i] = uint8_t(std::lround(v * 255.0));
    }
    LPdfICCInkConvData::LimitPixels(samples, 1, 4, mInkLimit8);
    // Dividing by 255 gives a value that rounds back to the same sample, so storing it cannot
    // raise the ink again: 128 / 255 times 255 is 128.
    for (size_t i = 0; i < 4; ++i)
        ioColor[i] = samples[i] / 255.0;
}

// The inputs keep their domain, since only the outputs change meaning. The range becomes that of
// the desired space, and stays empty if there is none.
void LPdfColorFunctionConverter::FetchDomainAndRange(PdfDoubles& outDomain, PdfDoubles& outRange) {
    mInputFunction->GetDomain(outDomain);
    outRange.clear();
    if (mConvData && mConvData->GetDesiredColorSpace())
        mConvData->GetDesiredColorSpace()->GetDefaultDecode(outRange);
}

bool LPdfDocColorFunctionManager::FetchCreateColorFunction(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace,
    const std::shared_ptr<LPdfFunction>& inFunction, SPdfContext* inContext,
    std::shared_ptr<LPdfFunction>& outFunction) {
    // Clearing the result first means that no failure below leaves the caller with an earlier
    // function.
    outFunction.reset();
    if (!inColorSpace || !inFunction)
        return false;
    std::shared_ptr<LPdfResources> resources = inContext ? inContext->GetResources() : nullptr;
    // The key joins the space's key and the description of the function's element, so one function
    // feeding two spaces gets two entries.
    std::string key = inColorSpace->GetCSKey(resources.get()) + ",";
    const StPdfElement element = inFunction->GetFunctionElem();
    if (!element.IsEmpty()) {
        ustring path;
        element->GetDescription(path);
        key += std::string(path.view());
    }
    auto found = mFunctions.find(key);
    if (found != mFunctions.end()) {
        StPdfElement stored;
        // The map holds references, not function objects, so a hit fetches the element and wraps
        // it in a new LPdfFunction. If the fetch fails, the request fails and nothing is built in
        // its place.
        if (!PDF_ASSERT(_doc != nullptr && _doc->FetchElement(found->second, stored),
                        "!( _doc->FetchElement( iter->second, theElem ) )"))
            return false;
        outFunction = LPdfFunction::NewFunction(stored);
        return outFunction != nullptr;
    }
    // The result of AddColorFunction is not needed: a function that could not be recorded is still
    // returned, and is simply made again next time.
    if (CreateColorFunction(inColorSpace, inFunction, inContext, outFunction) && outFunction)
        AddColorFunction(key, outFunction);
    return outFunction != nullptr;
}

bool LPdfDocColorFunctionManager::CreateColorFunction(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace,
    const std::shared_ptr<LPdfFunction>& inFunction, SPdfContext* inContext,
    std::shared_ptr<LPdfFunction>& outFunction) {
    std::shared_ptr<LPdfColorConvData> data;
    mConverter->FetchCreateColorConvData(inColorSpace, inContext, data);
    if (!data)
        return false;
    LPdfColorFunctionConverter converter(mConverter, data, inFunction);
    // The output is set up before the conversion runs. With one input and four output components,
    // 255 samples of 8 bits come to 1020 bytes.
    converter.CreateSampledOutputFunction(LPdfColorFunctionConverter::kSamplesPerInput,
                                          LPdfColorFunctionConverter::kBitsPerSample, 1);
    if (!converter.ConvertFunction())
        return false;
    outFunction = converter.GetOutputFunction();
    return outFunction != nullptr;
}

bool LPdfDocColorFunctionManager::AddColorFunction(
    const std::string& inKey, const std::shared_ptr<LPdfFunction>& inFunction) {
    const StPdfElement element = inFunction ? inFunction->GetFunctionElem() : StPdfElement();
    const SPdfObjRef ref = element.IsEmpty() ? SPdfObjRef() : element->GetObjectRef();
    // Only an object with a valid reference can be found again later, so a null function or one
    // without an element is not recorded. An existing entry under the same key is replaced.
    if (!PDF_ASSERT(ref.IsValid(), "!( theRef.IsValid() )"))
        return false;
    mFunctions[inKey] = ref;
    return true;
}
