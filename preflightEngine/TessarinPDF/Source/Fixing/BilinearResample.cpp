// The mapping and the arithmetic are those of Boost.GIL's resize_view with
// its bilinear sampler (same doubles, same order of sums, truncation), so
// results are the same byte for byte; but the source position of every
// column and row is worked out once instead of once per pixel, and the
// channels are summed in a plain loop instead of through GIL's generic pixel
// types.
#include "Fixing/BilinearResample.h"

#include <boost/gil/extension/numeric/affine.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace gil = boost::gil;

// Where a destination column (row) samples the source: a pair of
// neighbours (index, index + 1) blended by the fraction, or one line alone
// (the first or last one, reached exactly or by rounding just outside),
// taken whole as GIL's sampler does there.
struct Tap {
    int64_t index;
    double frac;
    bool pair;
};

Tap TapAt(double inPosition, int64_t inSize) {
    const auto index = int64_t(std::floor(inPosition));
    const double frac = inPosition - double(index);
    if (index >= 0 && index + 1 < inSize)
        return {index, frac, true};
    return {std::clamp<int64_t>(index, 0, inSize - 1), frac, false};
}

// GIL's resample_subimage mapping over the whole source, unrotated.
gil::matrix3x2<double> SourceMapping(int64_t inWidth, int64_t inHeight, int64_t inDestWidth,
                                     int64_t inDestHeight) {
    const double srcWidth = std::max<double>(double(inWidth) - 1, 1);
    const double srcHeight = std::max<double>(double(inHeight) - 1, 1);
    const double dstWidth = std::max<double>(double(inDestWidth - 1), 1);
    const double dstHeight = std::max<double>(double(inDestHeight - 1), 1);
    return gil::matrix3x2<double>::get_translate(
               gil::point<double>(-dstWidth / 2.0, -dstHeight / 2.0)) *
           gil::matrix3x2<double>::get_scale(srcWidth / dstWidth, srcHeight / dstHeight) *
           gil::matrix3x2<double>::get_rotate(-0.0) *
           gil::matrix3x2<double>::get_translate(
               gil::point<double>(srcWidth / 2.0, srcHeight / 2.0));
}

template <int kChannels>
void Resize(const uint8_t* inSource, int64_t inWidth, int64_t inHeight, uint8_t* outDest,
            int64_t inDestWidth, int64_t inDestHeight) {
    const gil::matrix3x2<double> mapping =
        SourceMapping(inWidth, inHeight, inDestWidth, inDestHeight);
    // The rotation part is zero, so a column's position does not depend on
    // the row nor a row's on the column.
    std::vector<Tap> columns(static_cast<size_t>(inDestWidth));
    for (int64_t x = 0; x < inDestWidth; ++x)
        columns[size_t(x)] = TapAt((gil::point<double>(double(x), 0.0) * mapping).x, inWidth);
    const int64_t rowBytes = inWidth * kChannels;
    uint8_t* out = outDest;
    for (int64_t y = 0; y < inDestHeight; ++y) {
        const Tap row = TapAt((gil::point<double>(0.0, double(y)) * mapping).y, inHeight);
        const uint8_t* top = inSource + row.index * rowBytes;
        const uint8_t* bottom = row.pair ? top + rowBytes : top;
        for (int64_t x = 0; x < inDestWidth; ++x, out += kChannels) {
            const Tap column = columns[size_t(x)];
            const uint8_t* p = top + column.index * kChannels;
            const uint8_t* q = bottom + column.index * kChannels;
            double sum[kChannels] = {};
            if (column.pair && row.pair) {
                const double w00 = (1 - column.frac) * (1 - row.frac);
                const double w10 = column.frac * (1 - row.frac);
                const double w01 = (1 - column.frac) * row.frac;
                const double w11 = column.frac * row.frac;
                for (int c = 0; c < kChannels; ++c) {
                    sum[c] += double(p[c]) * w00;
                    sum[c] += double(p[kChannels + c]) * w10;
                    sum[c] += double(q[c]) * w01;
                    sum[c] += double(q[kChannels + c]) * w11;
                }
            } else if (column.pair) {
                for (int c = 0; c < kChannels; ++c) {
                    sum[c] += double(p[c]) * (1 - column.frac);
                    sum[c] += double(p[kChannels + c]) * column.frac;
                }
            } else if (row.pair) {
                for (int c = 0; c < kChannels; ++c) {
                    sum[c] += double(p[c]) * (1 - row.frac);
                    sum[c] += double(q[c]) * row.frac;
                }
            } else {
                for (int c = 0; c < kChannels; ++c)
                    sum[c] += double(p[c]);
            }
            // Truncated, as GIL casts its sums.
            for (int c = 0; c < kChannels; ++c)
                out[c] = uint8_t(sum[c]);
        }
    }
}

} // namespace

bool BilinearResample(const uint8_t* inSource, int64_t inWidth, int64_t inHeight, int inChannels,
                      uint8_t* outDest, int64_t inDestWidth, int64_t inDestHeight) {
    if (inWidth < 1 || inHeight < 1 || inDestWidth < 1 || inDestHeight < 1)
        return false;
    if (inChannels != 1 && inChannels != 3 && inChannels != 4)
        return false;
    // A source one pixel wide (or high) maps the destination onto [0, 1],
    // one step past its only column, where the sampler writes nothing. The
    // column (row) doubled gives the same mapping with every position inside.
    std::vector<uint8_t> widened;
    if ((inWidth == 1 && inDestWidth > 1) || (inHeight == 1 && inDestHeight > 1)) {
        const int64_t width = inWidth == 1 && inDestWidth > 1 ? 2 : inWidth;
        const int64_t height = inHeight == 1 && inDestHeight > 1 ? 2 : inHeight;
        widened.resize(size_t(width * height * inChannels));
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x)
                std::memcpy(&widened[size_t((y * width + x) * inChannels)],
                            inSource + ((y % inHeight) * inWidth + x % inWidth) * inChannels,
                            size_t(inChannels));
        inSource = widened.data();
        inWidth = width;
        inHeight = height;
    }
    // Every destination position maps inside the source (at most W - 1 and
    // H - 1), so every pixel is written: no fill first.
    switch (inChannels) {
    case 1:
        Resize<1>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    case 3:
        Resize<3>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    default:
        Resize<4>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    }
    return true;
}
