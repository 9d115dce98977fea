#include "Checks/InkWindowMeasure.h"

#include "utils/log/Logger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The pixel loops are simple enough to vectorise; the default cost model of
// -O2 leaves them value by value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

using APDFLAPI::Image;
using APDFLAPI::Separations;

// The window is two pixels per point of sample size, whatever scale the
// render used.
constexpr double kWindowPixelsPerPoint = 2.0;
// Windows wider than this are wider than any render (the renderer keeps
// sides below 32768 pixels); their sums cover the whole row or column.
constexpr double kHugeWindow = double(int64_t(1) << 30);

// The whole percent a plate value v stands for, trunc((v + 0.5) × 100 / 255):
// t = 100 v + 50 divided by 255 as (t + 1 + t / 256) / 256, exact for every
// byte, in integer steps that the pixel loops can vectorise.
constexpr int32_t Percent(int32_t inValue) {
    const int32_t t = inValue * 100 + 50;
    return (t + 1 + (t >> 8)) >> 8;
}
static_assert(Percent(0) == 0 && Percent(1) == 0 && Percent(2) == 0 && Percent(3) == 1 &&
              Percent(128) == 50 && Percent(254) == 99 && Percent(255) == 100);

bool Finite(const Rect2D& inRect) {
    return std::isfinite(inRect.x) && std::isfinite(inRect.y) && std::isfinite(inRect.width) &&
           std::isfinite(inRect.height);
}

// The plates all have the size of the first and their pixels fill every
// row; false otherwise.
bool PlatesAreSound(const Separations& inPlates, int64_t& outWidth, int64_t& outHeight) {
    const Image* first = inPlates.begin()->second.get();
    if (first == nullptr)
        return false;
    outWidth = first->width;
    outHeight = first->height;
    if (outWidth <= 0 || outHeight <= 0)
        return false;
    for (const auto& [name, plate] : inPlates) {
        if (!plate || plate->width != outWidth || plate->height != outHeight ||
            plate->channels != 1 || plate->stride < outWidth)
            return false;
        const uint64_t needed = uint64_t(plate->stride) * uint64_t(outHeight - 1) + outWidth;
        if (plate->pixels.size() < needed)
            return false;
    }
    return true;
}

// v limited to lo ... hi and truncated toward zero; lo for NaN.
int64_t ClampedTrunc(double inValue, int64_t inLow, int64_t inHigh) {
    if (!(inValue > double(inLow)))
        return inLow;
    if (inValue >= double(inHigh))
        return inHigh;
    return int64_t(inValue);
}

// A zone in pixels: columns x0 .. x1 - 1 and image rows y0 .. y1 - 1 (rows
// counted from the top of the image).
struct PixelZone {
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool HasRow(int64_t inRow) const { return inRow >= y0 && inRow < y1 && x0 < x1; }
};

// The zone in the page's pixels; rows count from the bottom of the page, so
// they are turned over to address the image from its top.
PixelZone ToPixels(const Rect2D& inZone, const Rect2D& inPage, double inSx, double inSy,
                   int64_t inWidth, int64_t inHeight) {
    PixelZone zone;
    zone.x0 = ClampedTrunc((inZone.x - inPage.x) * inSx, 0, inWidth);
    zone.x1 = std::min(inWidth, zone.x0 + ClampedTrunc(inSx * inZone.width, 0, inWidth));
    const int64_t bottom = ClampedTrunc((inZone.y - inPage.y) * inSy, 0, inHeight);
    const int64_t top =
        std::min(inHeight, bottom + ClampedTrunc(inSy * inZone.height, 0, inHeight));
    zone.y0 = inHeight - top;
    zone.y1 = inHeight - bottom;
    return zone;
}

// The inner zone kept inside the outer one (each edge is truncated on its
// own, so the inner one may reach a pixel beyond).
PixelZone Within(PixelZone inInner, const PixelZone& inOuter) {
    inInner.x0 = std::clamp(inInner.x0, inOuter.x0, inOuter.x1);
    inInner.x1 = std::clamp(inInner.x1, inInner.x0, inOuter.x1);
    inInner.y0 = std::clamp(inInner.y0, inOuter.y0, inOuter.y1);
    inInner.y1 = std::clamp(inInner.y1, inInner.y0, inOuter.y1);
    return inInner;
}

// Highest values of the three zones: trim area, bleed zone, rest.
struct ZoneMaxima {
    int64_t trim = 0, bleedZone = 0, outside = 0;
};

template <typename T> int64_t MaxOf(const T* inRow, int64_t inFrom, int64_t inTo, int64_t inMax) {
    for (int64_t x = inFrom; x < inTo; ++x)
        inMax = std::max<int64_t>(inMax, inRow[x]);
    return inMax;
}

// Takes image row y of values into the maxima of the zones it crosses. The
// trim zone lies within the bleed zone.
template <typename T>
void AddRow(const T* inRow, int64_t inY, int64_t inWidth, const PixelZone& inTrim,
            const PixelZone& inBleed, ZoneMaxima& ioMax) {
    if (!inBleed.HasRow(inY)) {
        ioMax.outside = MaxOf(inRow, 0, inWidth, ioMax.outside);
        return;
    }
    ioMax.outside = MaxOf(inRow, 0, inBleed.x0, ioMax.outside);
    ioMax.outside = MaxOf(inRow, inBleed.x1, inWidth, ioMax.outside);
    if (!inTrim.HasRow(inY)) {
        ioMax.bleedZone = MaxOf(inRow, inBleed.x0, inBleed.x1, ioMax.bleedZone);
        return;
    }
    ioMax.bleedZone = MaxOf(inRow, inBleed.x0, inTrim.x0, ioMax.bleedZone);
    ioMax.bleedZone = MaxOf(inRow, inTrim.x1, inBleed.x1, ioMax.bleedZone);
    ioMax.trim = MaxOf(inRow, inTrim.x0, inTrim.x1, ioMax.trim);
}

void AddPercents(const uint8_t* __restrict inPixels, int32_t* __restrict ioRow, int64_t inWidth) {
    for (int64_t x = 0; x < inWidth; ++x)
        ioRow[x] += Percent(inPixels[x]);
}

// The sum of the plates' percentages of image row y.
void TotalRow(const std::vector<const Image*>& inPlates, int64_t inY, int64_t inWidth,
              int32_t* outRow) {
    std::fill(outRow, outRow + inWidth, 0);
    for (const Image* plate : inPlates)
        AddPercents(plate->pixels.data() + inY * plate->stride, outRow, inWidth);
}

// A window of w pixels (made odd) along one direction: its half width in
// pixels, limited to the image, and the count the sums are divided by. A
// window below 2 leaves that direction unchanged.
struct Window {
    int64_t radius = 0;
    double divisor = 1;
};
Window MakeWindow(double inPixels, int64_t inExtent) {
    Window window;
    if (inPixels >= kHugeWindow) {
        window.radius = inExtent;
        window.divisor = inPixels;
    } else if (inPixels >= 2) {
        const int64_t odd = int64_t(inPixels) | 1;
        window.radius = std::min<int64_t>(odd / 2, inExtent);
        window.divisor = double(odd);
    }
    return window;
}

// The window's extent in pixels: trunc(2 × points); 0 (off) when the size
// is not finite.
double WindowPixels(double inPoints) {
    const double pixels = std::trunc(kWindowPixelsPerPoint * inPoints);
    return std::isfinite(pixels) ? pixels : 0.0;
}

double Clamp100(double inValue) {
    return std::clamp(inValue, 0.0, 100.0);
}

int32_t Reported(double inMean, double inQ) {
    return int32_t(Clamp100(inMean) * inQ + 0.5);
}

// The maxima of the unfiltered totals and, when windows are given, of the
// box-filtered ones. The vertical sums are kept per column as rows enter
// and leave the window, the horizontal ones from a prefix sum of each row,
// so the cost is a fixed number of passes over the pixels at any window.
// Each row's totals are made once and kept until the row leaves the window.
void Scan(const std::vector<const Image*>& inPlates, int64_t inWidth, int64_t inHeight,
          const PixelZone& inTrim, const PixelZone& inBleed, bool inFilter, const Window& inH,
          const Window& inV, ZoneMaxima& outRaw, ZoneMaxima& outFiltered) {
    // Rows y - radius ... y + radius + 1 are held at once.
    const int64_t slots = inFilter ? std::min(inHeight, 2 * inV.radius + 2) : 1;
    std::vector<int32_t> rows(size_t(slots * inWidth));
    const auto rowOf = [&](int64_t inY) { return rows.data() + (inY % slots) * inWidth; };
    std::vector<int64_t> columns(inWidth, 0);
    std::vector<int64_t> prefix(inWidth + 1, 0);
    std::vector<int64_t> window(inWidth, 0);
    const auto enter = [&](int64_t inY) {
        int32_t* row = rowOf(inY);
        TotalRow(inPlates, inY, inWidth, row);
        AddRow(row, inY, inWidth, inTrim, inBleed, outRaw);
        if (inFilter)
            for (int64_t x = 0; x < inWidth; ++x)
                columns[x] += row[x];
    };
    if (!inFilter) {
        for (int64_t y = 0; y < inHeight; ++y)
            enter(y);
        return;
    }
    for (int64_t y = 0; y <= std::min(inV.radius, inHeight - 1); ++y)
        enter(y);
    for (int64_t y = 0; y < inHeight; ++y) {
        for (int64_t x = 0; x < inWidth; ++x)
            prefix[x + 1] = prefix[x] + columns[x];
        for (int64_t x = 0; x < inWidth; ++x)
            window[x] = prefix[std::min(x + inH.radius + 1, inWidth)] -
                        prefix[std::max<int64_t>(x - inH.radius, 0)];
        AddRow(window.data(), y, inWidth, inTrim, inBleed, outFiltered);
        const int64_t entering = y + inV.radius + 1;
        const int64_t leaving = y - inV.radius;
        if (entering < inHeight)
            enter(entering);
        if (leaving >= 0 && y + 1 < inHeight) {
            const int32_t* row = rowOf(leaving);
            for (int64_t x = 0; x < inWidth; ++x)
                columns[x] -= row[x];
        }
    }
}

// True when the two agree once each number is cut to whole points.
bool SameInWholePoints(const Rect2D& inA, const Rect2D& inB) {
    return std::trunc(inA.x) == std::trunc(inB.x) && std::trunc(inA.y) == std::trunc(inB.y) &&
           std::trunc(inA.width) == std::trunc(inB.width) &&
           std::trunc(inA.height) == std::trunc(inB.height);
}

} // namespace

TACPageResult MeasureInkCoverage(const Separations& inPlates, const InkSampleSize& inSample,
                                 bool inMono, const Rect2D& inPage, const Rect2D& inBleed,
                                 const Rect2D& inTrim) {
    TACPageResult result;
    if (!Finite(inPage) || inPage.is_empty())
        return result;
    const Rect2D page(inPage.left(), inPage.bottom(), std::fabs(inPage.width),
                      std::fabs(inPage.height));
    // The zones in points: the bleed area within the page, the trim area
    // within the bleed area.
    Rect2D bleed = page;
    if (!inBleed.is_unset() && Finite(inBleed))
        bleed = inBleed.intersected(page);
    Rect2D trim = bleed;
    if (!inTrim.is_unset() && Finite(inTrim)) {
        if (inTrim.overlaps(bleed)) {
            trim = inTrim.intersected(bleed);
        } else {
            // No zones to tell apart: the bleed area is all print area.
            TS_LOG_WARN("MeasureInkCoverage")
                << "the trim area lies outside the bleed area; the bleed area is measured as "
                   "print area";
        }
    }
    const bool bleedZone = !SameInWholePoints(trim, bleed);

    result.ok = true;
    if (inPlates.empty()) {
        // Drawn without ink.
        result.bleedEmptyMax = bleedZone ? 0 : 100;
        return result;
    }
    int64_t width = 0;
    int64_t height = 0;
    if (!PlatesAreSound(inPlates, width, height))
        return TACPageResult();
    std::vector<const Image*> plates;
    for (const auto& [name, plate] : inPlates)
        plates.push_back(plate.get());

    const double n = double(plates.size());
    const double q = inMono ? 1.0 : n;
    const double sx = double(width) / page.width;
    const double sy = double(height) / page.height;
    const PixelZone bleedPixels = ToPixels(bleed, page, sx, sy, width, height);
    const PixelZone trimPixels = Within(ToPixels(trim, page, sx, sy, width, height), bleedPixels);

    const double w = WindowPixels(inSample.horizontal);
    const double h = WindowPixels(inSample.vertical);
    const bool filter = w != 0 && h != 0;
    const Window horizontal = MakeWindow(w, width);
    const Window vertical = MakeWindow(h, height);
    ZoneMaxima raw;
    ZoneMaxima filtered;
    Scan(plates, width, height, trimPixels, bleedPixels, filter, horizontal, vertical, raw,
         filtered);

    if (filter) {
        const double divisor = horizontal.divisor * vertical.divisor * n;
        result.trimMax = Reported(double(filtered.trim) / divisor, q);
        result.bleedZoneMax = Reported(double(filtered.bleedZone) / divisor, q);
        result.outsideMax = Reported(double(filtered.outside) / divisor, q);
        result.bleedEmptyMax = int32_t(std::trunc(Clamp100(double(raw.bleedZone) / n)) * q);
    } else {
        result.trimMax = Reported(double(raw.trim) / n, q);
        result.bleedZoneMax = Reported(double(raw.bleedZone) / n, q);
        result.outsideMax = Reported(double(raw.outside) / n, q);
        result.bleedEmptyMax = result.bleedZoneMax;
    }
    if (!bleedZone)
        result.bleedEmptyMax = 100;
    return result;
}
