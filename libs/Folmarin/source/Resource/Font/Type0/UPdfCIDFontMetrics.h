// The widths (W) and vertical metrics (W2) of a CID font: each entry of the
// arrays becomes one record (SPdfCIDDim kinds) in an ordered map keyed by the
// record's first CID, which owns it. A lookup takes the record with the
// greatest first CID <= the CID and asks it.
#pragma once

#include "Element/TPdfElement.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class LPdfArray;

// w1y, vx, vy: the order in which a W2 entry lists them.
using PdfVerticalMetrics = std::array<int64_t, 3>;

struct SPdfCIDDim {
    explicit SPdfCIDDim(int64_t inFirstCID) : mFirstCID(inFirstCID) {}
    virtual ~SPdfCIDDim() = default;
    virtual int64_t GetLastCID() const = 0;
    // A new record for the CIDs from b + 1 on; this one then ends at a - 1.
    virtual std::unique_ptr<SPdfCIDDim> Split(int64_t inA, int64_t inB) = 0;
    // Keeps the CIDs from a to b.
    virtual void Restrict(int64_t inA, int64_t inB) = 0;
    virtual bool GetWidth(int64_t, int64_t&) const { return false; }
    virtual bool GetVerticalMetrics(int64_t, PdfVerticalMetrics&) const { return false; }

    int64_t mFirstCID;
};

struct SPdfCIDArrayWidth : SPdfCIDDim {
    SPdfCIDArrayWidth(int64_t inFirst, std::vector<int64_t> inWidths)
        : SPdfCIDDim(inFirst), mWidths(std::move(inWidths)) {}
    int64_t GetLastCID() const override { return mFirstCID + int64_t(mWidths.size()) - 1; }
    std::unique_ptr<SPdfCIDDim> Split(int64_t inA, int64_t inB) override;
    void Restrict(int64_t inA, int64_t inB) override;
    bool GetWidth(int64_t inCID, int64_t& outWidth) const override;
    std::vector<int64_t> mWidths;
};

struct SPdfCIDRangeWidth : SPdfCIDDim {
    SPdfCIDRangeWidth(int64_t inFirst, int64_t inLast, int64_t inWidth)
        : SPdfCIDDim(inFirst), mLastCID(inLast), mWidth(inWidth) {}
    int64_t GetLastCID() const override { return mLastCID; }
    std::unique_ptr<SPdfCIDDim> Split(int64_t inA, int64_t inB) override;
    void Restrict(int64_t inA, int64_t inB) override;
    bool GetWidth(int64_t inCID, int64_t& outWidth) const override;
    int64_t mLastCID;
    int64_t mWidth;
};

struct SPdfCIDVerticalArrayMetrics : SPdfCIDDim {
    SPdfCIDVerticalArrayMetrics(int64_t inFirst, std::vector<PdfVerticalMetrics> inMetrics)
        : SPdfCIDDim(inFirst), mMetrics(std::move(inMetrics)) {}
    int64_t GetLastCID() const override { return mFirstCID + int64_t(mMetrics.size()) - 1; }
    std::unique_ptr<SPdfCIDDim> Split(int64_t inA, int64_t inB) override;
    void Restrict(int64_t inA, int64_t inB) override;
    bool GetVerticalMetrics(int64_t inCID, PdfVerticalMetrics& outMetrics) const override;
    std::vector<PdfVerticalMetrics> mMetrics;
};

struct SPdfCIDVerticalRangeMetrics : SPdfCIDDim {
    SPdfCIDVerticalRangeMetrics(int64_t inFirst, const PdfVerticalMetrics& inMetrics,
                                int64_t inLast)
        : SPdfCIDDim(inFirst), mMetrics(inMetrics), mLastCID(inLast) {}
    int64_t GetLastCID() const override { return mLastCID; }
    std::unique_ptr<SPdfCIDDim> Split(int64_t inA, int64_t inB) override;
    void Restrict(int64_t inA, int64_t inB) override;
    bool GetVerticalMetrics(int64_t inCID, PdfVerticalMetrics& outMetrics) const override;
    PdfVerticalMetrics mMetrics;
    int64_t mLastCID;
};

using PdfCIDDimMap = std::map<int64_t, std::unique_ptr<SPdfCIDDim>>;

namespace UPdfCIDFontMetrics {

// Widths (or W2 metric triples) read at most from one W (or W2) array, over
// all its entries: a font holds no more values than that, however often its
// entries name one large array.
inline constexpr int64_t kMaxRecordValues = int64_t(1) << 20;

void BuildWidthMap(const TPdfElement<LPdfArray>& inW, PdfCIDDimMap& ioMap);
void BuildVerticalMetricsMap(const TPdfElement<LPdfArray>& inW2, PdfCIDDimMap& ioMap);

} // namespace UPdfCIDFontMetrics

bool FindCIDWidth(int64_t inCID, const PdfCIDDimMap& inMap, int64_t& outWidth);
bool FindCIDVerticalMetrics(int64_t inCID, const PdfCIDDimMap& inMap,
                            PdfVerticalMetrics& outMetrics);
void PutCIDDim(std::unique_ptr<SPdfCIDDim> inRecord, PdfCIDDimMap& ioMap);
void ClearCIDDimMap(PdfCIDDimMap& ioMap);
