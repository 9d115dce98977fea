// LPdfFunctionConverter: replaces a function f followed by a conversion step
// c by one new sampled function (FunctionType 0) holding c(f(x)) on a
// regular grid over f's Domain. Every sample is computed before the new
// stream object is made, so a failed conversion leaves nothing behind in
// the document.
#pragma once

#include "Base/InlineVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class LPdfFunction;
class LPdfPDFDoc;

class LPdfFunctionConverter {
  public:
    // Grid points of one new function at most: a tint transform of many
    // inputs gets fewer samples per input instead of an unbounded table.
    static constexpr int64_t kMaxGridPoints = int64_t(1) << 18;

    LPdfFunctionConverter(LPdfPDFDoc* inDoc, std::shared_ptr<LPdfFunction> inInputFunction,
                          std::shared_ptr<LPdfFunction> inOutputFunction = nullptr);
    virtual ~LPdfFunctionConverter();

    // Fixes the grid: inSamplesPerInput for each input (fewer when the grid
    // would exceed kMaxGridPoints), inBitsPerSample (8 or 16), inOrder (1 or
    // 3). Nothing is written yet. A function whose grid of two samples per
    // input would exceed kMaxGridPoints (more than 18 inputs) is refused:
    // "Function has too many inputs to be resampled"; ConvertFunction then
    // fails.
    virtual void CreateSampledOutputFunction(int32_t inSamplesPerInput, int32_t inBitsPerSample,
                                             int32_t inOrder);
    // Evaluates the grid and writes the new function stream; the result is
    // mOutputFunction. False (and nothing written) when a value failed.
    virtual bool ConvertFunction();
    virtual void ConvertValues(const PdfDoubles& inPoint, const PdfDoubles& inValues,
                               PdfDoubles& outResult) = 0;
    virtual void FetchDomainAndRange(PdfDoubles& outDomain, PdfDoubles& outRange);

    const std::shared_ptr<LPdfFunction>& GetOutputFunction() const { return mOutputFunction; }
    const std::vector<int32_t>& GetSampleSize() const { return mSampleSize; }
    // inPerInput^inInputs, or kMaxGridPoints + 1 when that is more.
    static int64_t GridPoints(int64_t inPerInput, int64_t inInputs);

  protected:
    LPdfPDFDoc* _docID;
    std::shared_ptr<LPdfFunction> mInputFunction;
    std::shared_ptr<LPdfFunction> mOutputFunction;

  private:
    std::vector<int32_t> mSampleSize;
    int32_t mBitsPerSample = 8;
    int32_t mOrder = 1;
    bool mPrepared = false;
};
