#include "Resource/Color/Color_Utility/UPdfInkWeightTable.h"

#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"

#include <algorithm>

bool SPdfInkWeightTable::Init(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    mCounted.clear();
    mHighest.clear();
    mSaturated = false;
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    for (int depth = 0; space && depth <= LPdfColorSpace::kMaxNesting; ++depth) {
        const PdfColorFamily family = space->GetCSType();
        if (family != kColorSpace_Indexed && family != kColorSpace_ICCBased)
            break;
        space = space->GetBaseAltColorSpace();
    }
    if (!space)
        return false;
    mComponents = space->GetCSComponentCount();
    switch (space->GetCSType()) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        mCounted = {0};
        mSubtractive = true;
        break;
    case kColorSpace_DeviceCMYK:
        mCounted = {0, 1, 2, 3};
        break;
    case kColorSpace_Separation:
    case kColorSpace_DeviceN: {
        auto separation = space->GetSeparationColorSpace();
        for (int64_t i = 0; separation && i < mComponents; ++i)
            if (separation->GetNthComponentName(i) != "None")
                mCounted.push_back(i);
        break;
    }
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
    case kColorSpace_Lab:
        return false;
    case kColorSpace_Pattern:
        UPdfDebugging::ThrowFmtMsg(
            "The Pattern Color Space is an invalid Color Space for an Image");
        return false;
    default:
        break;
    }
    mHighest.assign(mCounted.size(), 0);
    return true;
}

uint8_t SPdfInkWeightTable::Coverage(const uint8_t* inPixel, size_t inColorant) const {
    const uint8_t c = inPixel[mCounted[inColorant]];
    return mSubtractive ? uint8_t(255 - c) : c;
}

void SPdfInkWeightTable::AddRows(const uint8_t* inRows, int64_t inWidth, int64_t inRowCount) {
    const size_t k = mCounted.size();
    if (k == 0 || mComponents <= 0 || inWidth <= 0)
        return;
    const int64_t rows = std::clamp<int64_t>(inRowCount, 0, 2);
    const int64_t stride = inWidth * mComponents;
    // One block: up to four pixels with their total coverage.
    struct Pixel {
        const uint8_t* at;
        int32_t total;
    };
    for (int64_t x = 0; x < inWidth; x += 2) {
        Pixel block[4];
        int n = 0;
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t dx = 0; dx < 2 && x + dx < inWidth; ++dx) {
                const uint8_t* at = inRows + r * stride + (x + dx) * mComponents;
                int32_t total = 0;
                for (size_t c = 0; c < k; ++c)
                    total += Coverage(at, c);
                block[n++] = {at, total};
            }
        if (n == 0)
            continue;
        // The highest pixel is set aside, and with three or more pixels the
        // lowest too; the block is the mean of the others.
        std::sort(block, block + n,
                  [](const Pixel& a, const Pixel& b) { return a.total < b.total; });
        int first = 0, last = n;
        if (n >= 2)
            --last;
        if (n >= 3)
            ++first;
        const int count = last - first;
        bool full = true;
        for (size_t c = 0; c < k; ++c) {
            int32_t sum = 0;
            for (int i = first; i < last; ++i)
                sum += Coverage(block[i].at, c);
            const auto reduced = uint8_t((sum + count / 2) / count);
            mHighest[c] = std::max(mHighest[c], reduced);
            full = full && reduced == 255;
        }
        mSaturated = mSaturated || full;
    }
}

void SPdfInkWeightTable::GetTable(PdfDoubles& outTable) const {
    outTable.resize(mHighest.size());
    for (size_t c = 0; c < mHighest.size(); ++c)
        outTable[c] = mHighest[c] / 255.0;
}
