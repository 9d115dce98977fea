// CID widths and vertical metrics: the records, the map builders and the
// lookups.
#include "Resource/Font/Type0/UPdfCIDFontMetrics.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"

#include <algorithm>
#include <cmath>

namespace {

// A number truncated toward zero, held within 64 bits.
int64_t TruncatedWidth(double inValue) {
    if (!std::isfinite(inValue))
        return 0;
    return int64_t(std::clamp(inValue, -9.0e18, 9.0e18));
}

// The number at i (integer or real), truncated; asserts for anything else.
int64_t NumberAt(const TPdfElement<LPdfArray>& inArray, int64_t inIndex) {
    return TruncatedWidth(inArray->GetNumberAt(inIndex));
}

// The item after a first CID: fetched with references resolved.
bool FetchItemAfter(const TPdfElement<LPdfArray>& inArray, int64_t inIndex, StPdfElement& outItem) {
    return PDF_ASSERT(inArray->FetchElementAt(inIndex, outItem, true),
                      "!( inArray->FetchElementAt( i++, curElem ) )");
}

// Index range [a, b] of a vector whose item 0 is at inFirst, clamped.
template <class T>
std::vector<T> Slice(const std::vector<T>& inValues, int64_t inFirst, int64_t inFrom,
                     int64_t inTo) {
    const int64_t n = int64_t(inValues.size());
    const int64_t from = std::clamp<int64_t>(inFrom - inFirst, 0, n);
    const int64_t to = std::clamp<int64_t>(inTo - inFirst + 1, from, n);
    return std::vector<T>(inValues.begin() + from, inValues.begin() + to);
}

} // namespace

// ---- records ------------------------------------------------------------------------

bool SPdfCIDArrayWidth::GetWidth(int64_t inCID, int64_t& outWidth) const {
    if (inCID < mFirstCID || inCID > GetLastCID())
        return false;
    outWidth = mWidths[size_t(inCID - mFirstCID)];
    return true;
}

std::unique_ptr<SPdfCIDDim> SPdfCIDArrayWidth::Split(int64_t inA, int64_t inB) {
    auto after = std::make_unique<SPdfCIDArrayWidth>(
        inB + 1, Slice(mWidths, mFirstCID, inB + 1, GetLastCID()));
    mWidths = Slice(mWidths, mFirstCID, mFirstCID, inA - 1);
    return after;
}

void SPdfCIDArrayWidth::Restrict(int64_t inA, int64_t inB) {
    // The record is re-keyed at a, so its answers keep their CIDs.
    mWidths = Slice(mWidths, mFirstCID, inA, inB);
    mFirstCID = std::max(mFirstCID, inA);
}

bool SPdfCIDRangeWidth::GetWidth(int64_t inCID, int64_t& outWidth) const {
    if (inCID < mFirstCID || inCID > mLastCID)
        return false;
    outWidth = mWidth;
    return true;
}

std::unique_ptr<SPdfCIDDim> SPdfCIDRangeWidth::Split(int64_t inA, int64_t inB) {
    auto after = std::make_unique<SPdfCIDRangeWidth>(inB + 1, mLastCID, mWidth);
    mLastCID = inA - 1;
    return after;
}

void SPdfCIDRangeWidth::Restrict(int64_t inA, int64_t inB) {
    mFirstCID = std::max(mFirstCID, inA);
    mLastCID = std::min(mLastCID, inB);
}

bool SPdfCIDVerticalArrayMetrics::GetVerticalMetrics(int64_t inCID,
                                                     PdfVerticalMetrics& outMetrics) const {
    if (inCID < mFirstCID || inCID > GetLastCID())
        return false;
    outMetrics = mMetrics[size_t(inCID - mFirstCID)];
    return true;
}

std::unique_ptr<SPdfCIDDim> SPdfCIDVerticalArrayMetrics::Split(int64_t inA, int64_t inB) {
    auto after = std::make_unique<SPdfCIDVerticalArrayMetrics>(
        inB + 1, Slice(mMetrics, mFirstCID, inB + 1, GetLastCID()));
    mMetrics = Slice(mMetrics, mFirstCID, mFirstCID, inA - 1);
    return after;
}

void SPdfCIDVerticalArrayMetrics::Restrict(int64_t inA, int64_t inB) {
    mMetrics = Slice(mMetrics, mFirstCID, inA, inB);
    mFirstCID = std::max(mFirstCID, inA);
}

bool SPdfCIDVerticalRangeMetrics::GetVerticalMetrics(int64_t inCID,
                                                     PdfVerticalMetrics& outMetrics) const {
    if (inCID < mFirstCID || inCID > mLastCID)
        return false;
    outMetrics = mMetrics;
    return true;
}

std::unique_ptr<SPdfCIDDim> SPdfCIDVerticalRangeMetrics::Split(int64_t inA, int64_t inB) {
    auto after = std::make_unique<SPdfCIDVerticalRangeMetrics>(inB + 1, mMetrics, mLastCID);
    mLastCID = inA - 1;
    return after;
}

void SPdfCIDVerticalRangeMetrics::Restrict(int64_t inA, int64_t inB) {
    mFirstCID = std::max(mFirstCID, inA);
    mLastCID = std::min(mLastCID, inB);
}

// ---- maps ---------------------------------------------------------------------------

void PutCIDDim(std::unique_ptr<SPdfCIDDim> inRecord, PdfCIDDimMap& ioMap) {
    const int64_t first = inRecord->mFirstCID;
    ioMap[first] = std::move(inRecord);
}

void ClearCIDDimMap(PdfCIDDimMap& ioMap) {
    ioMap.clear();
}

namespace {

const SPdfCIDDim* NearestRecord(int64_t inCID, const PdfCIDDimMap& inMap) {
    auto it = inMap.upper_bound(inCID);
    if (it == inMap.begin())
        return nullptr;
    const SPdfCIDDim* record = std::prev(it)->second.get();
    return inCID <= record->GetLastCID() ? record : nullptr;
}

} // namespace

bool FindCIDWidth(int64_t inCID, const PdfCIDDimMap& inMap, int64_t& outWidth) {
    const SPdfCIDDim* record = NearestRecord(inCID, inMap);
    return record != nullptr && record->GetWidth(inCID, outWidth);
}

bool FindCIDVerticalMetrics(int64_t inCID, const PdfCIDDimMap& inMap,
                            PdfVerticalMetrics& outMetrics) {
    const SPdfCIDDim* record = NearestRecord(inCID, inMap);
    return record != nullptr && record->GetVerticalMetrics(inCID, outMetrics);
}

// W: c [w1 w2 ...] or c1 c2 w. Widths and the range's width may be reals
// (truncated toward zero).
void UPdfCIDFontMetrics::BuildWidthMap(const TPdfElement<LPdfArray>& inW, PdfCIDDimMap& ioMap) {
    ClearCIDDimMap(ioMap);
    if (inW.IsEmpty())
        return;
    const int64_t n = inW->GetCount();
    // Entries may name one array object many times: the values read are
    // counted over the whole array, not per entry.
    int64_t budget = UPdfCIDFontMetrics::kMaxRecordValues;
    for (int64_t i = 0; i < n;) {
        const int64_t first = inW->GetIntAt(i);
        StPdfElement item;
        if (!FetchItemAfter(inW, i + 1, item))
            return; // only while throwing is refused: nothing more to read
        if (item.isNumber()) {
            const int64_t last = TruncatedWidth(item.getNumber());
            const int64_t width = NumberAt(inW, i + 2);
            PutCIDDim(std::make_unique<SPdfCIDRangeWidth>(first, last, width), ioMap);
            i += 3;
            continue;
        }
        TPdfElement<LPdfArray> list = item.getArray();
        std::vector<int64_t> widths;
        if (!list.IsEmpty()) {
            const int64_t count = std::min(list->GetCount(), budget);
            budget -= count;
            widths.reserve(size_t(count));
            for (int64_t k = 0; k < count; ++k)
                widths.push_back(NumberAt(list, k));
        }
        PutCIDDim(std::make_unique<SPdfCIDArrayWidth>(first, std::move(widths)), ioMap);
        i += 2;
    }
}

// W2: c [w1y vx vy ...] or c1 c2 w1y vx vy; every value may be a real.
void UPdfCIDFontMetrics::BuildVerticalMetricsMap(const TPdfElement<LPdfArray>& inW2,
                                                 PdfCIDDimMap& ioMap) {
    ClearCIDDimMap(ioMap);
    if (inW2.IsEmpty())
        return;
    const int64_t n = inW2->GetCount();
    // Counted over the whole array, as in BuildWidthMap.
    int64_t budget = UPdfCIDFontMetrics::kMaxRecordValues;
    for (int64_t i = 0; i < n;) {
        const int64_t first = inW2->GetIntAt(i);
        StPdfElement item;
        if (!FetchItemAfter(inW2, i + 1, item))
            return;
        if (item.isNumber()) {
            const int64_t last = TruncatedWidth(item.getNumber());
            const PdfVerticalMetrics metrics = {NumberAt(inW2, i + 2), NumberAt(inW2, i + 3),
                                                NumberAt(inW2, i + 4)};
            PutCIDDim(std::make_unique<SPdfCIDVerticalRangeMetrics>(first, metrics, last), ioMap);
            i += 5;
            continue;
        }
        TPdfElement<LPdfArray> list = item.getArray();
        std::vector<PdfVerticalMetrics> metrics;
        if (!list.IsEmpty()) {
            // Triples begun, an incomplete last one included (it fails).
            const int64_t count = std::min((list->GetCount() + 2) / 3, budget);
            budget -= count;
            metrics.reserve(size_t(count));
            for (int64_t k = 0; k < 3 * count; k += 3)
                metrics.push_back(
                    {NumberAt(list, k), NumberAt(list, k + 1), NumberAt(list, k + 2)});
        }
        PutCIDDim(std::make_unique<SPdfCIDVerticalArrayMetrics>(first, std::move(metrics)), ioMap);
        i += 2;
    }
}
