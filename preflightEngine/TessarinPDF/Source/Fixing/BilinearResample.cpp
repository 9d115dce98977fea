// The resampling itself is Boost.GIL's resize_view with its bilinear
// sampler; its headers stay in this file.
#include "Fixing/BilinearResample.h"

#include <boost/gil/extension/numeric/resample.hpp>
#include <boost/gil/extension/numeric/sampler.hpp>
#include <boost/gil/image_view_factory.hpp>
#include <boost/gil/typedefs.hpp>

#include <cstring>
#include <vector>

namespace {

namespace gil = boost::gil;

template <class Pixel>
void Resize(const uint8_t* inSource, int64_t inWidth, int64_t inHeight, uint8_t* outDest,
            int64_t inDestWidth, int64_t inDestHeight) {
    const auto source = gil::interleaved_view(std::ptrdiff_t(inWidth), std::ptrdiff_t(inHeight),
                                              reinterpret_cast<const Pixel*>(inSource),
                                              std::ptrdiff_t(inWidth * int64_t(sizeof(Pixel))));
    const auto dest = gil::interleaved_view(
        std::ptrdiff_t(inDestWidth), std::ptrdiff_t(inDestHeight),
        reinterpret_cast<Pixel*>(outDest), std::ptrdiff_t(inDestWidth * int64_t(sizeof(Pixel))));
    gil::resize_view(source, dest, gil::bilinear_sampler());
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
    // H - 1), so the sampler writes every pixel: no fill first.
    switch (inChannels) {
    case 1:
        Resize<gil::gray8_pixel_t>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    case 3:
        Resize<gil::rgb8_pixel_t>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    default:
        Resize<gil::cmyk8_pixel_t>(inSource, inWidth, inHeight, outDest, inDestWidth, inDestHeight);
        break;
    }
    return true;
}
