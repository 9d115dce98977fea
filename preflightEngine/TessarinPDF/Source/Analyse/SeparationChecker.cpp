/*
 * Measures how much ink an image puts down and flags it when it is denser or blacker than the
 * black of a CMYK profile. The image's colour space is first resolved to the space that defines
 * the plates, and its plates are mapped to byte positions. The sample rows are then converted to 8
 * bits in runs and fed to a scanner that keeps running totals. The results are worked out only
 * after every row has arrived; otherwise the answer is a refusal with its reason. The constructors
 * fix the black recipe and its total ink, the limits that each analysis compares against.
 */
#include "Analyse/SeparationChecker.h"

#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/XObjects/LPdfImage.h"

#include <algorithm>
#include <exception>

namespace {

// How far past the reproducible black the densest pixels may go before the
// image is flagged: 20 points of total ink over more than 0.05 % of the
// pixels, or a black plate 0.07 above the recipe's black.
constexpr double kTotalInkMargin = 20;
constexpr double kDarkAreaPercent = 0.05;
constexpr double kBlackPlateMargin = 0.07;

// The space whose components the plates are: through ICCBased alternates
// and Indexed bases.
std::shared_ptr<LPdfColorSpace> SeparatedSpace(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    for (int depth = 0; depth <= LPdfColorSpace::kMaxNesting && space; ++depth) {
        const PdfColorFamily family = space->GetCSType();
        if (family != kColorSpace_ICCBased && family != kColorSpace_Indexed)
            return space;
        std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
        if (!base)
            return space;
        space = std::move(base);
    }
    return space;
}

// Scans 8-bit pixels as they arrive. Plate j of a pixel is byte
// channels[j] of it (255 minus that byte for grey).
class InkScan {
  public:
    // The plate channels are held by reference and must outlive the scan. Every channel must be
    // below the stride, since ScanRow does not check it.
    InkScan(const PlateChannels& inChannels, int64_t inStride, double inBlackTotal)
        : mChannels(inChannels), mStride(inStride), mBlackTotal(inBlackTotal),
          mMaxima(inChannels.channels.size(), 0) {}

    void ScanRow(const uint8_t* inRow, int64_t inWidth) {
        const size_t n = mChannels.channels.size();
        const int64_t* channel = mChannels.channels.data();
        uint32_t* maxima = mMaxima.data();
        const bool additive = mChannels.additive;
        for (int64_t x = 0; x < inWidth; ++x) {
            const uint8_t* pixel = inRow + x * mStride;
            uint32_t total = 0;
            for (size_t j = 0; j < n; ++j) {
                const uint32_t s = additive ? 255u - pixel[channel[j]] : pixel[channel[j]];
                total += s;
                maxima[j] = std::max(maxima[j], s);
            }
            mHighest = std::max(mHighest, total);
            // The percentage is cut to a whole number before the comparison: with a black total of
            // 300, a pixel summing to 767 gives 300 and does not count, while 768 gives 301 and
            // does.
            if (double(uint64_t(total) * 100 / 255) > mBlackTotal)
                ++mOver;
            const uint64_t c = PlateValue(pixel, mChannels.cyan);
            const uint64_t m = PlateValue(pixel, mChannels.magenta);
            const uint64_t y = PlateValue(pixel, mChannels.yellow);
            // Each pixel is weighted by its strongest process plate, so dense pixels shape the hue
            // more than pale ones. Black and spot plates do not take part.
            const uint64_t b = std::max({c, m, y});
            if (b > 0) {
                mSumC += c * b;
                mSumM += m * b;
                mSumY += y * b;
                mSumB += b;
            }
        }
        mPixels += uint64_t(inWidth);
    }

    // The results, the ink flag set when the checker has a profile.
    void Finish(ImageInks& outInks, bool inHasProfile, uint8_t inRecipeBlack) const {
        outInks.maxInk = double(uint64_t(mHighest) * 100 / 255);
        outInks.plateMaxima.resize(mMaxima.size());
        for (size_t j = 0; j < mMaxima.size(); ++j)
            outInks.plateMaxima[j] = mMaxima[j] / 255.0;
        outInks.processHue.clear();
        // The sums are scaled so that the strongest plate is 1: a single pixel of C 200, M 100, Y
        // 0 gives sums 40000, 20000 and 0, hence the hue 1, 0.5, 0. A non-zero mSumB means that
        // one of the three sums is non-zero too, so the division is sound. Grey images have no
        // such plates and leave the hue empty.
        if (mSumB > 0) {
            const double d = double(std::max({mSumC, mSumM, mSumY}));
            outInks.processHue = {double(mSumC) / d, double(mSumM) / d, double(mSumY) / d};
        }
        outInks.pixelsScanned = mPixels;
        outInks.inkFlag = false;
        // Without a profile there is no recipe to compare with, and without pixels the percentage
        // below would divide by zero.
        if (!inHasProfile || mPixels == 0)
            return;
        // The two density tests use different limits: with a black total of 300, the densest pixel
        // must exceed 320, while the area counts pixels above 300. In an image of 1,000,000 pixels
        // more than 500 of them are needed, so a few stray dense pixels do not flag it.
        const double darkPercent = double(mOver) / double(mPixels) * 100;
        const bool tooDense =
            outInks.maxInk > mBlackTotal + kTotalInkMargin && darkPercent > kDarkAreaPercent;
        // With a recipe black of 230 the limit is 0.902 + 0.07, so a black plate reaching byte 248
        // is flagged and 247 is not.
        const bool blackTooHigh =
            mChannels.black >= 0 && outInks.plateMaxima[size_t(mChannels.black)] >
                                        inRecipeBlack / 255.0 + kBlackPlateMargin;
        outInks.inkFlag = tooDense || blackTooHigh;
    }

  private:
    // A position of -1 means the space lacks that plate, which then counts as no ink.
    uint64_t PlateValue(const uint8_t* inPixel, int32_t inPosition) const {
        if (inPosition < 0)
            return 0;
        const uint8_t byte = inPixel[mChannels.channels[size_t(inPosition)]];
        return mChannels.additive ? 255u - byte : byte;
    }

    const PlateChannels& mChannels;
    const int64_t mStride;
    const double mBlackTotal;
    std::vector<uint32_t> mMaxima;
    uint32_t mHighest = 0;
    // Pixels and sums: a sum grows by at most 255 × 255 per pixel, so 64
    // bits hold the sums of more pixels than any stream can carry.
    uint64_t mPixels = 0;
    // Pixels above the black total itself, without the margin that Finish adds for the densest
    // one.
    uint64_t mOver = 0;
    uint64_t mSumC = 0, mSumM = 0, mSumY = 0, mSumB = 0;
};

bool IsValidDepth(int32_t inBits) {
    return inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 || inBits == 16;
}

} // namespace

// The switch has no default, so a compiler can warn when a new reason lacks a text; the last
// return serves values outside the enum.
const char* ImageInkRefusalText(ImageInkRefusal inRefusal) {
    switch (inRefusal) {
    case ImageInkRefusal::kNone:
        return "analysed";
    case ImageInkRefusal::kStencilMask:
        return "stencil mask";
    case ImageInkRefusal::kNoColourSpace:
        return "no colour space";
    case ImageInkRefusal::kNotSeparable:
        return "colour space not separable (RGB or Lab)";
    case ImageInkRefusal::kNoChannels:
        return "no ink channel";
    case ImageInkRefusal::kBadGeometry:
        return "invalid width, height or bits per component";
    case ImageInkRefusal::kNotSampled:
        return "encoding not sampled (JPEG 2000, JBIG2 or undecodable)";
    case ImageInkRefusal::kShortData:
        return "image data too short";
    case ImageInkRefusal::kDecodeFailed:
        return "image data could not be decoded";
    }
    return "unknown";
}

// False means the space has no ink plates at all. True with an empty channel list is also
// possible, so callers must test for that as well. The cyan, magenta, yellow and black members are
// positions in the channel list, not component numbers.
bool GetPlateChannels(LPdfColorSpace& inSpace, PlateChannels& outChannels) {
    outChannels.cyan = outChannels.magenta = outChannels.yellow = outChannels.black = -1;
    switch (inSpace.GetCSType()) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        outChannels.additive = true;
        outChannels.channels = {0};
        outChannels.black = 0;
        return true;
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
    case kColorSpace_Lab:
        return false;
    case kColorSpace_DeviceCMYK:
        outChannels.additive = false;
        outChannels.channels = {0, 1, 2, 3};
        outChannels.cyan = 0;
        outChannels.magenta = 1;
        outChannels.yellow = 2;
        outChannels.black = 3;
        return true;
    case kColorSpace_Separation:
    case kColorSpace_DeviceN: {
        outChannels.additive = false;
        outChannels.channels.clear();
        const std::shared_ptr<LPdfSeparationColorSpace> separation =
            inSpace.GetSeparationColorSpace();
        if (!separation)
            return true;
        const int64_t count = std::max<int64_t>(separation->GetCSComponentCount(), 0);
        for (int64_t i = 0; i < count; ++i) {
            // A None component makes no plate but still takes up a byte in the pixel, so the list
            // keeps the original component number. For None, Cyan, Black the channels are 1 and 2,
            // with cyan at position 0 and black at position 1.
            const std::string name = separation->GetNthComponentName(i);
            if (name == "None")
                continue;
            const int32_t position = int32_t(outChannels.channels.size());
            int32_t* process = name == "Cyan"      ? &outChannels.cyan
                               : name == "Magenta" ? &outChannels.magenta
                               : name == "Yellow"  ? &outChannels.yellow
                               : name == "Black"   ? &outChannels.black
                                                   : nullptr;
            // If a process name occurs twice, the first one keeps the role; the second is still
            // scanned as a plate.
            if (process != nullptr && *process < 0)
                *process = position;
            outChannels.channels.push_back(i);
        }
        return true;
    }
    case kColorSpace_Pattern:
        outChannels.channels.clear();
        PDF_ASSERT(false, "The Pattern Colour Space is an invalid Colour Space for an Image");
        return true;
    default:
        return true;
    }
}

SeparationChecker::SeparationChecker(const std::string& inProfileFile)
    : SeparationChecker(inProfileFile.empty() ? UICCUtils::ProfilePtr()
                                              : UICCUtils::CreateProfileFromFile(inProfileFile)) {}

SeparationChecker::SeparationChecker(UICCUtils::ProfilePtr inProfile)
    : mProfile(std::move(inProfile)) {
    if (!mProfile)
        return;
    // Only a CMYK profile yields a black recipe. Any other is dropped, and the limits become black
    // ink alone: 100 percent in total, with the black plate full.
    if (UICCUtils::GetICCColorSpaceType(mProfile) == kColorSpace_DeviceCMYK) {
        mBlackTotal = UICCUtils::CalculateProfileMaxCMYKForBlack(mProfile, &mBlackRecipe);
    } else {
        mProfile.reset();
        mBlackTotal = 100;
        mBlackRecipe[3] = 255;
    }
}

// Takes the recipe and total as given, without checking the profile's colour space or calculating
// anything from it.
SeparationChecker::SeparationChecker(UICCUtils::ProfilePtr inProfile,
                                     const std::array<uint8_t, 4>& inBlackRecipe,
                                     double inBlackTotal)
    : mProfile(std::move(inProfile)), mBlackRecipe(inBlackRecipe), mBlackTotal(inBlackTotal) {}

int64_t SeparationChecker::ConversionPixels(int64_t inWidth, int64_t inStride, int64_t inRowBytes) {
    constexpr int64_t kShortRowBytes = 4096;
    if (inWidth <= 0 || inStride <= 0)
        return 0;
    int64_t pixels = std::max(inRowBytes, kShortRowBytes) / inStride;
    // Runs are multiples of 8 pixels, so each starts on a whole byte even at 1 bit per pixel. For
    // 3000 pixels, a stride of 4 and rows of 375 bytes, 4096 / 4 gives runs of 1024, 1024 and 952.
    pixels = std::max<int64_t>(8, pixels - pixels % 8);
    return std::min(inWidth, pixels);
}

ImageInks SeparationChecker::AnalyseImageInks(LPdfImage& ioImage) const {
    ImageInks inks;
    // Returns the result with its measurements unfilled, since Finish has not run; totals from a
    // scan that broke off are thrown away.
    auto refuse = [&inks](ImageInkRefusal inWhy) {
        inks.refusal = inWhy;
        return inks;
    };
    if (ioImage.IsImageMask())
        return refuse(ImageInkRefusal::kStencilMask);
    const std::shared_ptr<LPdfColorSpace> own = ioImage.GetColorSpace();
    if (!own)
        return refuse(ImageInkRefusal::kNoColourSpace);
    const int64_t width = ioImage.GetWidth(), height = ioImage.GetHeight();
    const int32_t bits = ioImage.GetBitsPerComponent();
    if (width <= 0 || height <= 0 || !IsValidDepth(bits) || ioImage.GetRowBytes() <= 0)
        return refuse(ImageInkRefusal::kBadGeometry);
    const std::shared_ptr<LPdfColorSpace> separated = SeparatedSpace(own);
    PlateChannels plates;
    if (!GetPlateChannels(*separated, plates))
        return refuse(ImageInkRefusal::kNotSeparable);
    if (plates.channels.empty())
        return refuse(ImageInkRefusal::kNoChannels);
    // Answered without reading any samples, and ahead of the encoding test below, so a JBIG2 image
    // with a single plate gets a result instead of a refusal.
    if (plates.channels.size() == 1 && bits == 1) {
        // One channel of 1 bit: either no ink or full ink.
        inks.maxInk = 100;
        inks.plateMaxima = {1.0};
        return inks;
    }
    if (ioImage.IsJPX() || ioImage.IsJBIG2() || !ioImage.CanDecodeSamples())
        return refuse(ImageInkRefusal::kNotSampled);
    // Bytes per pixel once a row is at 8 bits through the image's own space
    // (an Indexed space expands to its base); every plate must be inside.
    const int64_t stride = own->GetMaxComponentCount(false);
    // Guards the unchecked reads in ScanRow: each plate's byte must lie inside the pixel. The list
    // is known to be non-empty here, which max_element needs before it is dereferenced.
    if (stride <= 0 || stride > 64 ||
        *std::max_element(plates.channels.begin(), plates.channels.end()) >= stride)
        return refuse(ImageInkRefusal::kNoChannels);

    InkScan scan(plates, stride, mBlackTotal);
    std::vector<uint8_t> converted;
    const int64_t rowBytes = ioImage.GetRowBytes();
    const int64_t pixelBits = ioImage.GetComponentCount() * int64_t(bits);
    const int64_t runPixels = ConversionPixels(width, stride, rowBytes);
    int64_t rows = 0;
    try {
        rows = ioImage.ReadSampleRows(true, [&](uint8_t* ioRows, int64_t inCount) {
            // Made once the first row is present, and no larger than it, so
            // a Width that the data does not back costs nothing.
            converted.resize(size_t(runPixels * stride));
            for (int64_t r = 0; r < inCount; ++r) {
                const uint8_t* row = ioRows + r * rowBytes;
                for (int64_t x = 0; x < width; x += runPixels) {
                    const int64_t count = std::min(runPixels, width - x);
                    // The source offset is in bits divided by 8, which is exact because x is a
                    // multiple of the run length. The target always has 8 bits per component,
                    // whatever the source depth.
                    own->ConvertBitmap(row + x * pixelBits / 8, false, bits, count, 1, 8,
                                       converted.data());
                    scan.ScanRow(converted.data(), count);
                }
            }
            return true;
        });
    } catch (const std::exception&) {
        return refuse(ImageInkRefusal::kDecodeFailed);
    }
    if (rows < 0)
        return refuse(ImageInkRefusal::kNotSampled);
    // Fewer rows than the height would give figures for only part of the image, so they are not
    // reported.
    if (rows < height)
        return refuse(ImageInkRefusal::kShortData);
    scan.Finish(inks, HasProfile(), mBlackRecipe[3]);
    return inks;
}
