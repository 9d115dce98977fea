// LPdfExponentialFunction. Only one input is accepted and C0 and C1 must have
// the same count, so evaluation never reads outside either array.
#include "Resource/Functions/LPdfExponentialFunction.h"

#include "Base/PdfBuildGuard.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

#include <cmath>

namespace {

// The array's own length sizes outValues, and that length later becomes the function's output
// count. An empty array is refused. A failed read leaves outValues partly filled, so the caller
// has to give up the function.
bool ReadCoefficients(const TPdfElement<LPdfArray>& inArray, PdfDoubles& outValues,
                      const char* inItemText) {
    const int64_t n = inArray->GetCount();
    if (!PDF_ASSERT(n > 0, "!( n > 0 )"))
        return false;
    outValues.assign(size_t(n), 0.0);
    for (int64_t i = 0; i < n; ++i)
        if (!PDF_ASSERT(inArray->FetchNumberAt(i, outValues[i]), inItemText))
            return false;
    return true;
}

} // namespace

LPdfExponentialFunction::LPdfExponentialFunction(const TPdfElement<LPdfDict>& inFuncDict)
    : LPdfSingleFunction(inFuncDict, kExponential) {}

LPdfExponentialFunction::~LPdfExponentialFunction() = default;

std::shared_ptr<LPdfFunction>
LPdfExponentialFunction::NewExponentialFunction(const TPdfElement<LPdfDict>& inDict) {
    auto function = std::make_shared<LPdfExponentialFunction>(inDict);
    if (!function->InitExponentialFunction())
        return nullptr;
    return function;
}

bool LPdfExponentialFunction::InitExponentialFunction() {
    return PdfReadGuarded("Invalid Exponential Function Dictionary (error: %1)", [&] {
        // This has to run first, because the input count tested next is half the length of the
        // Domain it reads.
        if (!InitSingleFunction())
            return false;
        // Several inputs have no defined output layout: refused.
        if (!PDF_ASSERT(GetInputCount() == 1, "GetInputCount() != 1"))
            return false;
        if (!PDF_ASSERT(mFuncDict->FetchNumberWithKey("N", mExponent),
                        "!( mFuncDict->FetchNumberWithKey( \"N\", mExponent ) )"))
            return false;
        TPdfElement<LPdfArray> arrC0, arrC1;
        const bool hasC0 = mFuncDict->FetchArrayWithKey("C0", arrC0);
        const bool hasC1 = mFuncDict->FetchArrayWithKey("C1", arrC1);
        if (hasC0 && !ReadCoefficients(arrC0, mC0, "!( arrC0->FetchNumberAt( i, mC0[i] ) )"))
            return false;
        if (hasC1 && !ReadCoefficients(arrC1, mC1, "!( arrC1->FetchNumberAt( i, mC1[i] ) )"))
            return false;
        // With neither array the function is plain x^N, one output going from 0 to 1. When one is
        // missing it takes the length of the other: C1 = [0.2 0.4 0.6] alone gives C0 = [0 0 0].
        if (!hasC0 && !hasC1) {
            mC0.assign(1, 0.0);
            mC1.assign(1, 1.0);
        } else if (!hasC0) {
            mC0.assign(mC1.size(), 0.0);
        } else if (!hasC1) {
            mC1.assign(mC0.size(), 1.0);
        }
        // The defaults above match by construction, so this can fail only when both arrays were
        // given.
        if (!PDF_ASSERT(mC0.size() == mC1.size(), "mC0.size() != mC1.size()"))
            return false;
        return true;
    });
}

void LPdfExponentialFunction::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    const size_t n = mC0.size();
    // The input is read before outResult is resized, so a caller may pass the same vector for
    // both.
    const double x = inArgs.empty() ? 0.0 : ClipToDomain(inArgs[0], 0);
    const double p = std::pow(x, mExponent);
    outResult.resize(n);
    // With C0 = 0.2, C1 = 0.8, N = 2 and x = 0.5, p is 0.25 and the output is 0.2 + 0.25 * 0.6 =
    // 0.35, then clipped to Range pair j if there is one.
    for (size_t j = 0; j < n && j < mC1.size(); ++j)
        outResult[j] = ClipToRange(mC0[j] + p * (mC1[j] - mC0[j]), int64_t(j));
}
