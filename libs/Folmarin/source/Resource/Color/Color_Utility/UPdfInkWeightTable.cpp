/*
 * Measures how heavily an image uses each counted ink. Init picks the component positions that
 * count and clears the running maxima, so it has to succeed before rows are fed. AddRows then
 * reduces up to two rows to blocks and raises a maximum per colorant with each block, and GetTable
 * turns the maxima into fractions of 1. The maxima persist between AddRows calls, so a caller
 * feeds an image pair by pair. Rows are not kept for a later call, so splitting a pair over two
 * calls would form different blocks and change the result.
 */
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
    // The depth limit ends the walk even if the spaces refer to each other in a circle. A space
    // still Indexed or ICCBased afterwards reaches the default case below and counts no colorant.
    for (int depth = 0; space && depth <= LPdfColorSpace::kMaxNesting; ++depth) {
        const PdfColorFamily family = space->GetCSType();
        if (family != kColorSpace_Indexed && family != kColorSpace_ICCBased)
            break;
        if (!space->GetBaseAltColorSpace())
            break;
        space = space->GetBaseAltColorSpace();
    }
    if (!space)
        return false;
    mComponents = std::max<int64_t>(space->GetCSComponentCount(), 1);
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
    // One maximum per counted colorant, in the order of mCounted. With none counted, AddRows
    // returns at once and GetTable gives an empty table.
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
    // With an odd width the last block is one pixel wide, and with a single row the blocks are one
    // pixel high, so n can be 1, 2 or 4.
    for (int64_t x = 0; x < inWidth; x += 2) {
        // One block: up to four pixels in reading order, with their total
        // coverage.
        const uint8_t* pixels[4];
        int32_t totals[4];
        int n = 0;
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t dx = 0; dx < 2 && x + dx < inWidth; ++dx) {
                pixels[n] = inRows + r * stride + (x + dx) * mComponents;
                totals[n] = 0;
                for (size_t c = 0; c < k; ++c)
                    totals[n] += Coverage(pixels[n], c);
                ++n;
            }
        if (n == 0)
            continue;
        // The first pixel of the highest total is set aside, and with three
        // or more pixels the first of the lowest among the others; the block
        // is the mean of the rest.
        bool skip[4] = {};
        // Totals 10, 500, 30, 40 drop the second pixel and then the first, leaving the mean of the
        // last two. Two pixels keep the lighter one, and a lone pixel is kept as it is, so count
        // below is at least 1.
        if (n >= 2) {
            int highest = 0;
            for (int i = 1; i < n; ++i)
                if (totals[i] > totals[highest])
                    highest = i;
            skip[highest] = true;
            if (n >= 3) {
                int lowest = -1;
                for (int i = 0; i < n; ++i)
                    if (!skip[i] && (lowest < 0 || totals[i] < totals[lowest]))
                        lowest = i;
                skip[lowest] = true;
            }
        }
        bool full = true;
        for (size_t c = 0; c < k; ++c) {
            int32_t sum = 0, count = 0;
            for (int i = 0; i < n; ++i)
                if (!skip[i]) {
                    sum += Coverage(pixels[i], c);
                    ++count;
                }
            // Adding half the count rounds to nearest: a sum of 71 over 2 pixels gives 72 / 2 =
            // 36.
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
