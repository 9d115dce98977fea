/*
 * Resamples the input function, followed by the subclass's ConvertValues, into one new table-based
 * function. CreateSampledOutputFunction must run first: it fixes samples per input, bit depth and
 * order, and sets mPrepared, without which ConvertFunction refuses to work. ConvertFunction then
 * gets the domain and range through FetchDomainAndRange, walks the grid calling Calculate and
 * ConvertValues at each point, and quantises the results against the range. The finished function
 * replaces mOutputFunction only at the very end, so an earlier failure leaves the previous one in
 * place.
 */
#include "Resource/Functions/LPdfFunctionConverter.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/LPdfDict.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Functions/LPdfSampledFunction.h"

#include <cmath>

LPdfFunctionConverter::LPdfFunctionConverter(LPdfPDFDoc* inDoc,
                                             std::shared_ptr<LPdfFunction> inInputFunction,
                                             std::shared_ptr<LPdfFunction> inOutputFunction)
    : _docID(inDoc), mInputFunction(std::move(inInputFunction)),
      mOutputFunction(std::move(inOutputFunction)) {
    if (mOutputFunction && mInputFunction)
        PDF_ASSERT(mOutputFunction->GetInputCount() == mInputFunction->GetInputCount(),
                   "!( mOutputFunction->GetInputCount() == mInputFunction->GetInputCount() )");
}

LPdfFunctionConverter::~LPdfFunctionConverter() = default;

// The number of outputs is found by converting one probe point, the low end of each input's
// domain. Each output then gets the range 0 to 1, and ConvertFunction clamps to it, so a
// conversion with results outside 0 to 1 needs an override.
void LPdfFunctionConverter::FetchDomainAndRange(PdfDoubles& outDomain, PdfDoubles& outRange) {
    mInputFunction->GetDomain(outDomain);
    PdfDoubles x;
    for (size_t i = 0; i + 1 < outDomain.size(); i += 2)
        x.push_back(outDomain[i]);
    PdfDoubles values, result;
    mInputFunction->Calculate(x, values);
    ConvertValues(x, values, result);
    outRange.clear();
    for (size_t i = 0; i < result.size(); ++i) {
        outRange.push_back(0.0);
        outRange.push_back(1.0);
    }
}

int64_t LPdfFunctionConverter::GridPoints(int64_t inPerInput, int64_t inInputs) {
    int64_t points = 1;
    for (int64_t i = 0; i < inInputs; ++i) {
        // Dividing the bound tests the next product without computing it, so points cannot
        // overflow. inPerInput must be at least 1.
        if (points > kMaxGridPoints / inPerInput)
            return kMaxGridPoints + 1;
        points *= inPerInput;
    }
    return points;
}

void LPdfFunctionConverter::CreateSampledOutputFunction(int32_t inSamplesPerInput,
                                                        int32_t inBitsPerSample, int32_t inOrder) {
    if (!PDF_ASSERT_NOT_NULL(mInputFunction.get(), "( mInputFunction.get() ) == NULL"))
        return;
    // Dropping the old grid first means a refused call cannot leave ConvertFunction running on
    // earlier settings.
    mPrepared = false;
    mSampleSize.clear();
    const int64_t inputs = std::max<int64_t>(mInputFunction->GetInputCount(), 1);
    // Even two samples per input would exceed the bound: the function is not
    // resampled at all, rather than on a grid that ignores some inputs.
    if (GridPoints(2, inputs) > kMaxGridPoints) {
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("Function has too many inputs to be resampled (%ld)", long(inputs)));
        return;
    }
    // The count shrinks until the whole grid fits: with 3 inputs and 100 samples asked for, it
    // stops at 64, as 64^3 is exactly 262144. The check above guarantees that 2 fits.
    int64_t perInput = std::max(inSamplesPerInput, 2);
    while (perInput > 2 && GridPoints(perInput, inputs) > kMaxGridPoints)
        --perInput;
    mSampleSize.assign(size_t(inputs), int32_t(perInput));
    mBitsPerSample = inBitsPerSample == 16 ? 16 : 8;
    mOrder = inOrder == 3 ? 3 : 1;
    mPrepared = true;
}

bool LPdfFunctionConverter::ConvertFunction() {
    if (!PDF_ASSERT_NOT_NULL(mPrepared ? this : nullptr, "( mOutputFunction.get() ) == NULL"))
        return false;
    PdfDoubles domain, range;
    FetchDomainAndRange(domain, range);
    const size_t inputs = mSampleSize.size();
    const size_t outputs = range.size() / 2;
    if (!PDF_ASSERT(domain.size() == 2 * inputs && outputs > 0,
                    "!( theDomain.size() == 2 * theInputCount )"))
        return false;
    int64_t points = 1;
    for (int32_t size : mSampleSize)
        points *= size;
    if (!PDF_ASSERT(points <= kMaxGridPoints, "points > kMaxGridPoints"))
        return false;
    const uint32_t maxSample = mBitsPerSample == 16 ? 65535u : 255u;

    // The grid is walked with input 0 innermost, which is the order of the
    // samples in the table.
    std::vector<uint32_t> samples(size_t(points) * outputs);
    PdfDoubles x(inputs), values, result;
    std::vector<int32_t> index(inputs, 0);
    for (int64_t p = 0; p < points; ++p) {
        for (size_t a = 0; a < inputs; ++a) {
            const double low = domain[2 * a], high = domain[2 * a + 1];
            const int32_t size = mSampleSize[a];
            // The first and last index land exactly on the domain's ends: for 0 to 1 with 5
            // samples, index 3 gives 0.75. A single sample would divide by zero, so it takes the
            // low end.
            x[a] = size > 1 ? low + index[a] * (high - low) / (size - 1) : low;
        }
        mInputFunction->Calculate(x, values);
        ConvertValues(x, values, result);
        for (size_t o = 0; o < outputs; ++o) {
            const double low = range[2 * o], high = range[2 * o + 1];
            // A point that yields fewer values than the probe did is filled with the range's low
            // end, which becomes sample 0.
            const double v = o < result.size() ? result[o] : low;
            double t = high > low ? (v - low) / (high - low) : 0.0;
            // NaN is replaced first because clamp would pass it through to lround.
            t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
            // Rounded to the nearest sample value: truncation would turn
            // 0.999 into 254 instead of 255.
            samples[size_t(p) * outputs + o] = uint32_t(std::lround(t * maxSample));
        }
        // Counts like an odometer: with sizes 2 and 2 the indices run (0,0), (1,0), (0,1), (1,1).
        // The carry moves on only when an input wraps to 0.
        for (size_t a = 0; a < inputs; ++a) {
            if (++index[a] < mSampleSize[a])
                break;
            index[a] = 0;
        }
    }

    // Only now, with every sample known, is the new stream made.
    TPdfElement<LPdfDict> stream;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewStreamDict(_docID, stream),
                    "!( _docID->CreateNewElement( kPdfTypeStreamDict, elemOutputFunction ) )"))
        return false;
    LPdfSampledFunction::NewFunctionDict(stream, domain, range, mSampleSize, mBitsPerSample, mOrder,
                                         PdfDoubles(), PdfDoubles());
    std::shared_ptr<LPdfFunction> function = LPdfSampledFunction::NewSampledFunction(stream);
    auto* sampled = dynamic_cast<LPdfSampledFunction*>(function.get());
    if (!PDF_ASSERT_NOT_NULL(sampled, "( mOutputFunction.get() ) == NULL"))
        return false;
    for (size_t s = 0; s < samples.size(); ++s)
        sampled->SetSampleAt(int64_t(s), samples[s]);
    sampled->UpdateFunctionElem();
    mOutputFunction = std::move(function);
    return true;
}
