// The bilinear resampler against Boost.GIL's resize_view with its bilinear
// sampler, whose mapping and arithmetic it keeps: byte for byte the same
// result over a table of sizes (down by two and by odd ratios, up, to one
// pixel, column or row) for one, three and four channels.
#include "Fixing/BilinearResample.h"

#include <boost/gil/extension/numeric/resample.hpp>
#include <boost/gil/extension/numeric/sampler.hpp>
#include <boost/gil/image_view_factory.hpp>
#include <boost/gil/typedefs.hpp>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

namespace gil = boost::gil;

template <class Pixel>
std::vector<uint8_t> GilResize(const std::vector<uint8_t>& inSource, int64_t inWidth,
                               int64_t inHeight, int64_t inDestWidth, int64_t inDestHeight) {
    std::vector<uint8_t> dest(size_t(inDestWidth * inDestHeight) * sizeof(Pixel), 0);
    const auto source = gil::interleaved_view(std::ptrdiff_t(inWidth), std::ptrdiff_t(inHeight),
                                              reinterpret_cast<const Pixel*>(inSource.data()),
                                              std::ptrdiff_t(inWidth * sizeof(Pixel)));
    const auto view = gil::interleaved_view(
        std::ptrdiff_t(inDestWidth), std::ptrdiff_t(inDestHeight),
        reinterpret_cast<Pixel*>(dest.data()), std::ptrdiff_t(inDestWidth * sizeof(Pixel)));
    gil::resize_view(source, view, gil::bilinear_sampler());
    return dest;
}

std::vector<uint8_t> Reference(const std::vector<uint8_t>& inSource, int inChannels,
                               int64_t inWidth, int64_t inHeight, int64_t inDestWidth,
                               int64_t inDestHeight) {
    switch (inChannels) {
    case 1:
        return GilResize<gil::gray8_pixel_t>(inSource, inWidth, inHeight, inDestWidth,
                                             inDestHeight);
    case 3:
        return GilResize<gil::rgb8_pixel_t>(inSource, inWidth, inHeight, inDestWidth, inDestHeight);
    default:
        return GilResize<gil::cmyk8_pixel_t>(inSource, inWidth, inHeight, inDestWidth,
                                             inDestHeight);
    }
}

TEST(BilinearResample, SameBytesAsGilResizeView) {
    struct Case {
        int64_t width, height, destWidth, destHeight;
    };
    // Sources one pixel wide or high are left out: GIL writes nothing
    // there, which is why the resampler doubles such a source first
    // (ImageResamplerTest covers that case).
    const Case cases[] = {
        {3600 / 8, 2400 / 8, 1800 / 8, 1200 / 8}, // by two, as 600 to 300 ppi
        {2401 / 3, 1801 / 3, 1200 / 3, 900 / 3},  // just over two
        {97, 61, 30, 19},                         // an odd ratio
        {2, 2, 3, 3},                             // up
        {17, 5, 40, 11},                          // up, each way differently
        {50, 40, 1, 1},                           // to one pixel
        {50, 40, 1, 7},                           // to one column
        {50, 40, 9, 1},                           // to one row
        {1, 1, 1, 1},                             // one pixel to one
    };
    std::mt19937 rng(7);
    for (const int channels : {1, 3, 4}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> source(size_t(c.width * c.height * channels));
            for (uint8_t& b : source)
                b = uint8_t(rng());
            std::vector<uint8_t> ours(size_t(c.destWidth * c.destHeight * channels), 0);
            ASSERT_TRUE(BilinearResample(source.data(), c.width, c.height, channels, ours.data(),
                                         c.destWidth, c.destHeight));
            EXPECT_EQ(ours,
                      Reference(source, channels, c.width, c.height, c.destWidth, c.destHeight))
                << channels << " channels, " << c.width << "x" << c.height << " to " << c.destWidth
                << "x" << c.destHeight;
        }
    }
}

} // namespace
