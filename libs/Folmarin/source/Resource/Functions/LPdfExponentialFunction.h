// FunctionType 2: one input x, n outputs C0 + x^N × (C1 − C0).
#pragma once

#include "Resource/Functions/LPdfFunction.h"

class LPdfExponentialFunction : public LPdfSingleFunction {
  public:
    explicit LPdfExponentialFunction(const TPdfElement<LPdfDict>& inFuncDict);
    ~LPdfExponentialFunction() override;

    static std::shared_ptr<LPdfFunction>
    NewExponentialFunction(const TPdfElement<LPdfDict>& inDict);

    // Counted from the coefficients and not from Range, which this type may lack. Init accepts a
    // single input, so the product is the coefficient count.
    int64_t GetOutputCount() const override { return int64_t(mC0.size()) * GetInputCount(); }
    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;

    double GetExponent() const { return mExponent; }

  private:
    bool InitExponentialFunction();

    // After a successful init mC0 and mC1 have equal lengths, one entry per output.
    PdfDoubles mC0;
    PdfDoubles mC1;
    double mExponent = 1.0;
};
