// LPdfStitchingFunction. A sub-function that leads back to the stitching
// function itself is refused by the factory's nesting guard; an empty
// sub-domain (two equal bounds) maps every input onto its Encode low value.
#include "Resource/Functions/LPdfStitchingFunction.h"

#include <algorithm>

#include "Base/PdfBuildGuard.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"

LPdfStitchingFunction::LPdfStitchingFunction(const TPdfElement<LPdfDict>& inFuncDict)
    : LPdfSingleFunction(inFuncDict, kStitching) {}

LPdfStitchingFunction::~LPdfStitchingFunction() {
    // The sub-functions are released here, while refuse is still in scope. Left to the member
    // destructor, they would go only after the body had ended and refuse with it.
    StPdfThrowRefused refuse;
    mFunctions.clear();
}

std::shared_ptr<LPdfFunction>
LPdfStitchingFunction::NewStitchingFunction(const TPdfElement<LPdfDict>& inDict) {
    auto function = std::make_shared<LPdfStitchingFunction>(inDict);
    // Reading is a separate step because a constructor cannot return false. A function that fails
    // part way is dropped here, so a caller gets a fully read one or null.
    if (!function->InitStitchingFunction())
        return nullptr;
    return function;
}

bool LPdfStitchingFunction::InitStitchingFunction() {
    return PdfReadGuarded("Invalid Stitching Function Dictionary (error: %1)", [&] {
        if (!InitSingleFunction())
            return false;
        if (!PDF_ASSERT(GetInputCount() == 1, "GetInputCount() != 1"))
            return false;
        TPdfElement<LPdfArray> arrFunctions, arrBounds, arrEncode;
        if (!PDF_ASSERT(mFuncDict->FetchArrayWithKey("Functions", arrFunctions),
                        "!( mFuncDict->FetchArrayWithKey( \"Functions\", arrFunctions ) )"))
            return false;
        if (!PDF_ASSERT(mFuncDict->FetchArrayWithKey("Bounds", arrBounds),
                        "!( mFuncDict->FetchArrayWithKey( \"Bounds\", arrBounds ) )"))
            return false;
        if (!PDF_ASSERT(mFuncDict->FetchArrayWithKey("Encode", arrEncode),
                        "!( mFuncDict->FetchArrayWithKey( \"Encode\", arrEncode ) )"))
            return false;
        // n is reused below for the lengths of Bounds and Encode, while the number of sub-domains
        // k comes from mFunctions. Both later arrays are measured against k, so Functions has to
        // be read first.
        int64_t n = arrFunctions->GetCount();
        if (!PDF_ASSERT(n > 0, "!( n > 0 )"))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            StPdfElement curFuncElem;
            if (!PDF_ASSERT(arrFunctions->FetchElementAt(i, curFuncElem, true),
                            "!( arrFunctions->FetchElementAt( i, curFuncElem, true ) )"))
                return false;
            std::shared_ptr<LPdfFunction> curFunc = NewFunction(curFuncElem);
            if (!curFunc)
                return false;
            // Stored before it is checked, since GetOutputCount() asks the first stored function.
            // From the second function on, each must give as many outputs as the first, because
            // Calculate may pick any of them for the same caller.
            mFunctions.push_back(curFunc);
            if (!PDF_ASSERT(curFunc->GetInputCount() == 1, "curFunc->GetInputCount() != 1"))
                return false;
            if (i > 0 && !PDF_ASSERT(curFunc->GetOutputCount() == GetOutputCount(),
                                     "!( curFunc->GetOutputCount() == GetOutputCount() )"))
                return false;
        }
        n = arrBounds->GetCount();
        // k sub-domains are parted by k - 1 bounds: three functions need two bounds, a single
        // function an empty array.
        if (!PDF_ASSERT((n + 1) == GetSubDomainCount(), "( n + 1 ) != GetSubDomainCount()"))
            return false;
        mBounds.assign(size_t(n), 0.0);
        for (int64_t i = 0; i < n; ++i) {
            if (!PDF_ASSERT(arrBounds->FetchNumberAt(i, mBounds[i]),
                            "!( arrBounds->FetchNumberAt( i, mBounds[i] ) )"))
                return false;
            // GetLowerBound(i) is the bound before this one, or the start of the Domain for i = 0,
            // so the bounds may repeat but not fall. With a Domain from 0 to 1, bounds 0.3 0.3
            // pass, while 0.5 0.2 fail at i = 1. FindSubDomain's binary search rests on this
            // order.
            if (!PDF_ASSERT(mBounds[i] >= GetLowerBound(i),
                            "!( mBounds[i] >= GetLowerBound( i ) )"))
                return false;
        }
        // Closes the chain: the last bound may not lie beyond the end of the Domain. With one
        // function and no bounds it compares the two ends of the Domain themselves.
        if (!PDF_ASSERT(GetLowerBound(GetSubDomainCount() - 1) <=
                            GetUpperBound(GetSubDomainCount() - 1),
                        "!( GetLowerBound( GetSubDomainCount() - 1 ) <= GetUpperBound( "
                        "GetSubDomainCount() - 1 ) )"))
            return false;
        n = arrEncode->GetCount();
        // Sub-domain i takes its low value from index 2 * i and its high value from 2 * i + 1.
        // Calculate reads both without a further check.
        if (!PDF_ASSERT(n == GetSubDomainCount() * 2, "n != ( GetSubDomainCount() * 2 )"))
            return false;
        mEncode.assign(size_t(n), 0.0);
        for (int64_t i = 0; i < n; ++i)
            if (!PDF_ASSERT(arrEncode->FetchNumberAt(i, mEncode[i]),
                            "!( arrEncode->FetchNumberAt( i, mEncode[i] ) )"))
                return false;
        return true;
    });
}

int64_t LPdfStitchingFunction::GetOutputCount() const {
    return mFunctions.empty() ? 0 : mFunctions.front()->GetOutputCount();
}

double LPdfStitchingFunction::GetLowerBound(int64_t inIndex) const {
    // With no sub-functions this gives -1, which the range check below turns down.
    if (inIndex == kLastSubDomain)
        inIndex = GetSubDomainCount() - 1;
    if (!PDF_ASSERT(ValidSubDomainIndex(inIndex), "!( ValidSubDomainIndex( inIndex ) )"))
        return mDomain.empty() ? 0.0 : mDomain[0];
    // With a Domain from 0 to 1 and the single bound 0.4, sub-domain 0 starts at 0 and sub-domain
    // 1 at 0.4. GetUpperBound mirrors this with ends 0.4 and 1.
    return inIndex == 0 ? mDomain[0] : mBounds[size_t(inIndex - 1)];
}

double LPdfStitchingFunction::GetUpperBound(int64_t inIndex) const {
    if (inIndex == kLastSubDomain)
        inIndex = GetSubDomainCount() - 1;
    if (!PDF_ASSERT(ValidSubDomainIndex(inIndex), "!( ValidSubDomainIndex( inIndex ) )"))
        return mDomain.size() < 2 ? 0.0 : mDomain[1];
    return inIndex == GetSubDomainCount() - 1 ? mDomain[1] : mBounds[size_t(inIndex)];
}

int64_t LPdfStitchingFunction::FindSubDomain(double inX) const {
    // The first sub-domain whose upper bound lies above inX: a bound belongs
    // to the sub-domain it starts. The bounds never decrease (checked when
    // read), so the search halves them.
    const int64_t k = GetSubDomainCount();
    if (k <= 1)
        return 0;
    const auto end = mBounds.begin() + std::min<ptrdiff_t>(k - 1, ptrdiff_t(mBounds.size()));
    // The index equals the number of bounds not above inX, so it is at most k - 1. With bounds 0.3
    // 0.3 0.7, an input of 0.3 gives 2 and passes over the empty sub-domain 1, and 0.9 gives 3.
    return int64_t(std::upper_bound(mBounds.begin(), end, inX) - mBounds.begin());
}

// Merges the sub-functions' ranges into the smallest intervals that hold them all, output by
// output. Ranges 0 1 and -1 0.5 become -1 1.
void LPdfStitchingFunction::GetRange(PdfDoubles& outRange) const {
    outRange.clear();
    if (mFunctions.empty())
        return;
    mFunctions.front()->GetRange(outRange);
    PdfDoubles range;
    for (size_t f = 1; f < mFunctions.size(); ++f) {
        mFunctions[f]->GetRange(range);
        // Measured before the longer range is appended, so only pairs present on both sides are
        // merged.
        const size_t common = std::min(range.size(), outRange.size());
        for (size_t i = outRange.size(); i < range.size(); ++i)
            outRange.push_back(range[i]);
        for (size_t i = 0; i + 1 < common; i += 2) {
            outRange[i] = std::min(outRange[i], range[i]);
            outRange[i + 1] = std::max(outRange[i + 1], range[i + 1]);
        }
    }
}

void LPdfStitchingFunction::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    if (mFunctions.empty()) {
        outResult.clear();
        return;
    }
    double x = inArgs.empty() ? mDomain[0] : ClipToDomain(inArgs[0], 0);
    // A NaN compares false with each bound, so the search would end in the last sub-domain and the
    // interpolation would pass the NaN on to the sub-function.
    if (x != x) // NaN: the start of the Domain
        x = mDomain[0];
    const int64_t i = FindSubDomain(x);
    const double lo = GetLowerBound(i);
    const double hi = GetUpperBound(i);
    const double e0 = mEncode[size_t(2 * i)];
    const double e1 = mEncode[size_t(2 * i + 1)];
    // Linear interpolation from the sub-domain to its Encode pair. With a Domain from 0 to 1,
    // bound 0.5 and Encode 0 1 1 0, x = 0.75 falls in sub-domain 1 and gives 0.25 * -1 / 0.5 + 1 =
    // 0.5. The test on hi and lo avoids a division by zero, which can come up when the last bound
    // equals the end of the Domain and x lies there.
    PdfDoubles sub(1, hi > lo ? (x - lo) * (e1 - e0) / (hi - lo) + e0 : e0);
    mFunctions[size_t(i)]->Calculate(sub, outResult);
}
