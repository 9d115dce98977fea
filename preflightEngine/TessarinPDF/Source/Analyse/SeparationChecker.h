// SeparationChecker: how much ink an image lays down. Made once per check
// run from the run's CMYK output profile, from which it learns the darkest
// black the process reproduces (its recipe and total ink); then, for each
// image, it separates the samples into one 8-bit plate per ink channel and
// measures the largest total ink of any pixel, each plate's maximum, the
// hue of the coloured pixels and whether the darkest areas carry more ink
// than the process can print as black.
//
// The plates are never held whole: the samples are read row by row into one
// buffer of one row and every pixel is scanned as it arrives, so the memory
// used is one row whatever Width and Height say, and the counts and sums are
// 64-bit. An image that cannot be measured (stencil mask, RGB or Lab space,
// no channel, a size not positive, samples that cannot or need not be
// decoded, data shorter than the image) is reported as not analysed with
// the reason, which the caller counts and can print.
//
// A checker is immutable after construction; it reads the image and its
// stream, nothing else.
#pragma once

#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LPdfColorSpace;
class LPdfImage;

// Why an image's inks were not measured (kNone: they were).
enum class ImageInkRefusal : uint8_t {
    kNone = 0,
    kStencilMask,
    kNoColourSpace,
    kNotSeparable, // RGB-family and Lab spaces
    kNoChannels,   // no channel to separate (a Separation of None)
    kBadGeometry,  // Width or Height not positive, or an invalid depth
    kNotSampled,   // JPEG 2000, JBIG2 or a filter that cannot decode
    kShortData,    // fewer rows of samples than Height
    kDecodeFailed, // an error while the samples were read
};
inline constexpr size_t kImageInkRefusalCount = 9;
// One line for a report: "stencil mask", "image data too short" ...
const char* ImageInkRefusalText(ImageInkRefusal inRefusal);

// The channels of a colour space that become plates: component positions
// in plate order, the positions in that list of the cyan, magenta, yellow
// and black channels (-1 when absent), and whether a sample of 255 means no
// ink (grey).
struct PlateChannels {
    bool additive = false;
    std::vector<int64_t> channels;
    int32_t cyan = -1;
    int32_t magenta = -1;
    int32_t yellow = -1;
    int32_t black = -1;
};

// The plates of a space by its own family: Gray and CalGray one additive
// black channel; CMYK four; Separation and DeviceN every colourant but
// None, the first colourant named Cyan, Magenta, Yellow or Black taking
// that process position. False for RGB, CalRGB and Lab (not separable). A
// Pattern space is an error for an image (raised through the library's
// assertion; when throwing is refused, true with no channels).
bool GetPlateChannels(LPdfColorSpace& inSpace, PlateChannels& outChannels);

// What the scan of one image found.
struct ImageInks {
    ImageInkRefusal refusal = ImageInkRefusal::kNone;
    double maxInk = 0;               // percent of one ink, floor of the densest pixel
    std::vector<double> processHue;  // c, m, y of the coloured pixels, the largest 1.0
    std::vector<double> plateMaxima; // per plate, 0 to 1
    bool inkFlag = false;            // darker than the process reproduces
    // Pixels scanned (0 when not analysed or not scanned).
    uint64_t pixelsScanned = 0;

    bool Analysed() const { return refusal == ImageInkRefusal::kNone; }
};

class SeparationChecker {
  public:
    // The profile from a file; a file that is no profile leaves none.
    explicit SeparationChecker(const std::string& inProfileFile);
    // A profile already opened (may be empty). A CMYK profile gives its
    // darkest black; any other is dropped, with a black of K 255, 100 %.
    explicit SeparationChecker(UICCUtils::ProfilePtr inProfile);
    // A profile whose black the owner measured already.
    SeparationChecker(UICCUtils::ProfilePtr inProfile, const std::array<uint8_t, 4>& inBlackRecipe,
                      double inBlackTotal);

    bool HasProfile() const { return mProfile != nullptr; }
    const std::array<uint8_t, 4>& GetBlackRecipe() const { return mBlackRecipe; }
    double GetBlackTotal() const { return mBlackTotal; }

    // Separates and scans the image (see the header comment). The image's
    // stream is read from its start; its read position is left at the end.
    ImageInks AnalyseImageInks(LPdfImage& ioImage) const;

    // Pixels of a decoded row converted to 8 bits per call: their 8-bit
    // form (inStride bytes a pixel) fits in the decoded row's size, or in a
    // few kilobytes for a short row, so the buffer never outgrows the data
    // read; a multiple of 8 pixels, so each run starts on a whole byte of
    // the row at any depth.
    static int64_t ConversionPixels(int64_t inWidth, int64_t inStride, int64_t inRowBytes);

  private:
    UICCUtils::ProfilePtr mProfile;
    std::array<uint8_t, 4> mBlackRecipe = {0, 0, 0, 0};
    double mBlackTotal = 0;
};
