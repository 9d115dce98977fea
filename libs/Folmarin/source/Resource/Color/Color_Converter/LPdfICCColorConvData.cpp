/*
 * Runs bitmaps and single colours through a colour world and, in the ink-limiting kind, then
 * lowers the total of four-component results. The plain conversion returns without writing when it
 * holds no world; the ink kind looks for a world first and copies its input when there is none.
 * Bitmaps are limited in 8-bit integers and single colours in doubles, both in the same two steps:
 * part of the common C, M and Y moves to black, then C, M and Y are scaled into what black leaves.
 * Both forms of the limit are derived once, in the constructor, from one percentage.
 */
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"

#include "Base/UPdfDebugging.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

LPdfICCColorConvData::LPdfICCColorConvData(LPdfPDFDoc* inDoc, std::string inName,
                                           LPdfColorConverter* inConverter,
                                           std::shared_ptr<LPdfColorSpace> inSource,
                                           std::shared_ptr<LPdfColorSpace> inInput,
                                           std::shared_ptr<LPdfColorSpace> inOutput,
                                           std::shared_ptr<LPdfColorSpace> inDesired,
                                           UICCUtils::ColorWorldPtr inWorld)
    : LPdfColorConvData(inDoc, std::move(inName), inConverter, std::move(inSource),
                        std::move(inInput), std::move(inOutput), std::move(inDesired)),
      mWorld(std::move(inWorld)) {}

LPdfICCColorConvData::~LPdfICCColorConvData() = default;

void LPdfICCColorConvData::ConvertBitmapData(const uint8_t* inSource, PdfColorFamily,
                                             int64_t inInputComponents, int64_t inBitsPerComponent,
                                             int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    if (!PDF_ASSERT_NOT_NULL(mWorld.get(), "( mColorWorld ) == NULL"))
        return;
    const auto& output = GetOutputColorSpace();
    // Output samples keep the depth of the input and only the component count follows the output
    // space, so going from RGB to CMYK needs room for four samples per pixel in outDest where the
    // source has three.
    UICCUtils::ConvertBitmap(
        *mWorld, inWidth, inHeight, int32_t(inInputComponents), int32_t(inBitsPerComponent),
        inSource, int32_t(output->GetNumComponents()), int32_t(inBitsPerComponent), outDest);
}

void LPdfICCColorConvData::ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) {
    if (!PDF_ASSERT_NOT_NULL(mWorld.get(), "( mColorWorld ) == NULL"))
        return;
    PdfColor16 in16;
    GetInputColorSpace()->ConvertTo16Bit(inInput, true, in16);
    // The result vector is sized before the match. A negative component count is clamped to 0,
    // because the cast to size_t would turn it into a huge size.
    PdfColor16 out16(size_t(std::max<int64_t>(GetOutputColorSpace()->GetCSComponentCount(), 0)));
    UICCUtils::Match16BitColors(*mWorld, in16, out16);
    GetOutputColorSpace()->ConvertFrom16Bit(out16, outOutput);
}

LPdfICCInkConvData::LPdfICCInkConvData(
    LPdfPDFDoc* inDoc, std::string inName, LPdfColorConverter* inConverter,
    std::shared_ptr<LPdfColorSpace> inSource, std::shared_ptr<LPdfColorSpace> inInput,
    std::shared_ptr<LPdfColorSpace> inOutput, std::shared_ptr<LPdfColorSpace> inDesired,
    UICCUtils::ColorWorldPtr inWorld, double inInkLimitPercent, bool inJPEGMargin)
    : LPdfICCColorConvData(inDoc, std::move(inName), inConverter, std::move(inSource),
                           std::move(inInput), std::move(inOutput), std::move(inDesired),
                           std::move(inWorld)),
      mJPEGMargin(inJPEGMargin) {
    if (inInkLimitPercent > 0) {
        // The double limit is a sum of components from 0 to 1, the 8-bit one a sum of samples from
        // 0 to 255: 300 percent gives 3.0 and 765.
        mInkLimit = inInkLimitPercent / 100.0;
        // Four full channels reach 400 percent, so the cap loses nothing and keeps the cast in
        // range (1020 at most). The cast rounds down, towards less ink: 250 percent gives 637, not
        // 638.
        mInkLimit8 = int32_t(std::min(inInkLimitPercent, 400.0) * 255.0 / 100.0);
    }
}

// For example 765 becomes 745, 30 becomes 15, and 1 stays 1 because 1 / 2 is 0.
int32_t LPdfICCInkConvData::WithJPEGMargin(int32_t inLimit8) {
    if (inLimit8 <= 0)
        return inLimit8;
    // A small limit keeps at least half of itself: the margin lowers the
    // limit, never turns it off.
    return inLimit8 - std::min(kJPEGMargin, inLimit8 / 2);
}

void LPdfICCInkConvData::LimitPixels(uint8_t* ioPixels, int64_t inPixels, int64_t inComponents,
                                     int32_t inLimit8) {
    // Only CMYK output carries an ink total.
    if (inComponents != 4 || inLimit8 <= 0)
        return;
    const int32_t limit = inLimit8;
    for (int64_t p = 0; p < inPixels; ++p) {
        uint8_t* px = ioPixels + 4 * p;
        int32_t c = px[0], m = px[1], y = px[2], k = px[3];
        const int32_t sum = c + m + y + k;
        if (sum <= limit)
            continue;
        // Grey component replacement first: half the common part of C, M and
        // Y moves to black, as far as black has room and as the excess
        // needs. Each unit moved lowers the total by two, so the excess is
        // halved rounding up: an odd excess would otherwise leave the total
        // one unit over the limit.
        int32_t g = std::min({c, m, y}) * 50 / 100;
        // Black may not pass 255, or the cast back to uint8_t would wrap to a light value.
        g = std::min(g, 255 - k);
        // With a limit of 765, four samples of 200 total 800: the excess is 18, black has room for
        // 55, so 18 units move and the total becomes 3 * 182 + 218 = 764.
        const int32_t excess = (sum - limit + 1) / 2;
        g = std::min(g, excess);
        c -= g;
        m -= g;
        y -= g;
        k += g;
        if (g < excess) {
            // Not enough: C, M and Y share what black leaves of the limit.
            const int32_t budget = limit - k;
            const int32_t cmy = c + m + y;
            // Four samples of 255 under a limit of 765 leave black no room, so the budget is 510
            // and C, M and Y become 255 * 510 / 765 = 170 each. The division rounds down, so the
            // three shares never add up to more than the budget.
            if (budget >= 0 && cmy > 0) {
                c = c * budget / cmy;
                m = m * budget / cmy;
                y = y * budget / cmy;
            } else {
                // Black alone is over the limit here: k at 200 under a limit of 100 ends as black
                // at 100 with no other ink.
                c = m = y = 0;
                k = std::min(limit, 255);
            }
        }
        px[0] = uint8_t(c);
        px[1] = uint8_t(m);
        px[2] = uint8_t(y);
        px[3] = uint8_t(k);
    }
}

void LPdfICCInkConvData::LimitColor(PdfDoubles& ioColor, double inLimit) {
    // The negated comparisons here and below also catch NaN: a NaN limit or total leaves the
    // colour unchanged.
    if (!(inLimit > 0) || ioColor.size() != 4)
        return;
    double& c = ioColor[0];
    double& m = ioColor[1];
    double& y = ioColor[2];
    double& k = ioColor[3];
    const double sum = m + c + y + k;
    if (!(sum > inLimit))
        return;
    // Doubles need no rounding up: moving exactly half the excess brings the total down to the
    // limit.
    const double excess = (sum - inLimit) * 0.5;
    double g = std::min(c, std::min(m, y)) * 50 / 100;
    g = std::min(1 - k, g);
    g = std::min(excess, g);
    c -= g;
    m -= g;
    y -= g;
    k += g;
    if (!(excess > g))
        return;
    const double budget = inLimit - k;
    const double cmy = c + m + y;
    if (budget >= 0 && cmy > 0) {
        c = c * budget / cmy;
        m = m * budget / cmy;
        y = y * budget / cmy;
    } else {
        c = m = y = 0;
        k = std::min(inLimit, 1.0);
    }
}

void LPdfICCInkConvData::ConvertBitmapData(const uint8_t* inSource, PdfColorFamily inInputFamily,
                                           int64_t inInputComponents, int64_t inBitsPerComponent,
                                           int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    // LimitPixels works on single bytes, so another depth is refused before outDest is written.
    if (!PDF_ASSERT(inBitsPerComponent == 8, "!( inBitsPerComponent == 8 )"))
        return;
    int64_t outComponents = inInputComponents;
    if (GetColorWorld() != nullptr) {
        LPdfICCColorConvData::ConvertBitmapData(inSource, inInputFamily, inInputComponents,
                                                inBitsPerComponent, inWidth, inHeight, outDest);
        outComponents = GetOutputColorSpace()->GetNumComponents();
    } else {
        // memmove allows source and destination to overlap or be the same buffer. The size assumes
        // one byte per sample and rows without padding.
        std::memmove(outDest, inSource, size_t(inInputComponents * inWidth * inHeight));
    }
    // The margin concerns bitmaps only; ConvertColorData applies the full limit.
    const int32_t limit = mJPEGMargin ? WithJPEGMargin(mInkLimit8) : mInkLimit8;
    if (limit <= 0)
        return;
    LimitPixels(outDest, inWidth * inHeight, outComponents, limit);
}

void LPdfICCInkConvData::ConvertColorData(const PdfDoubles& inInput, PdfDoubles& outOutput) {
    if (GetColorWorld() != nullptr)
        LPdfICCColorConvData::ConvertColorData(inInput, outOutput);
    else
        outOutput = inInput;
    LimitColor(outOutput, mInkLimit);
}
