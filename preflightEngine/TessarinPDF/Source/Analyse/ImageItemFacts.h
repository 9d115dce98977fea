// The facts of image items that do not need the walk: the effective
// resolution of an image under its placement, whether an image is printed
// (its Alternates), the names of its stream's filters. The handler itself,
// ItemFactsHandlers::AnalyseImageItem, is in ImageItemFacts.cpp.
#pragma once

#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <string>
#include <vector>

class LPdfImage;

// Pixels per inch of an image of inWidth x inHeight pixels mapped onto the
// unit square by inCtm: the pixel counts over the lengths of the matrix's
// two axes, in inches. When the two differ by more than one pixel per inch
// they stay apart and the difference is (max - min) x 100 / min percent;
// otherwise both become their average. An axis of length zero or not
// finite (a degenerate placement) gives 0 for both and no difference;
// values past the 32-bit range are held at its largest value.
struct ImageResolution {
    int32_t horizontal = 0;
    int32_t vertical = 0;
    double difference = 0;
};
ImageResolution EffectiveResolution(int64_t inWidth, int64_t inHeight, const tsu::Matrix2D& inCtm);

// False when some element of the image's Alternates array is a dictionary
// whose DefaultForPrinting is true: another version is printed instead.
bool IsImagePrinted(const LPdfImage& inImage);

// The names of the image stream's filters in the order they apply.
std::vector<std::string> ImageFilterNames(const LPdfImage& inImage);
