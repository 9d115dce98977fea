// FunctionType 3: one input; Domain split by Bounds into k sub-domains, each
// mapped through its Encode pair onto one of k sub-functions.
#pragma once

#include "Resource/Functions/LPdfFunction.h"

#include <cstdint>
#include <limits>

class LPdfStitchingFunction : public LPdfSingleFunction {
  public:
    // The index that stands for the last sub-domain.
    static constexpr int64_t kLastSubDomain = std::numeric_limits<int64_t>::max();

    explicit LPdfStitchingFunction(const TPdfElement<LPdfDict>& inFuncDict);
    ~LPdfStitchingFunction() override;

    static std::shared_ptr<LPdfFunction> NewStitchingFunction(const TPdfElement<LPdfDict>& inDict);

    int64_t GetOutputCount() const override;
    void GetRange(PdfDoubles& outRange) const override;
    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;

    int64_t GetSubDomainCount() const { return int64_t(mFunctions.size()); }
    double GetLowerBound(int64_t inIndex) const;
    double GetUpperBound(int64_t inIndex) const;
    int64_t FindSubDomain(double inX) const;
    const std::shared_ptr<LPdfFunction>& GetSubFunction(int64_t inIndex) const {
        return mFunctions[size_t(inIndex)];
    }

  private:
    bool InitStitchingFunction();
    bool ValidSubDomainIndex(int64_t inIndex) const {
        return inIndex >= 0 && inIndex < GetSubDomainCount();
    }

    std::vector<std::shared_ptr<LPdfFunction>> mFunctions;
    PdfDoubles mBounds;
    PdfDoubles mEncode;
};
