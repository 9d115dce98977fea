// Stateless helpers of the colour layer: family codes and component counts
// of colour-space elements, the DeviceN merges after a conversion through
// the alternate space, and the sample-level converters (packed samples of
// 1, 2, 4, 8 or 16 bits, most significant bits first, 16-bit samples high
// byte first, every row starting on a byte boundary).
#pragma once

#include "Base/InlineVector.h"
#include "Element/TPdfElement.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfColorSpace;

namespace UPdfColorSpaceUtils {

// Elements and names.
int64_t GetColorCompCount(PdfColorFamily inFamily, const StPdfElement& inColorSpace);
bool GetColorSpaceName(const StPdfElement& inElement, std::string& outName);
PdfColorFamily GetFamilyFromName(const std::string& inName);
PdfColorFamily GetFamilyFromElement(const StPdfElement& inElement);

// DeviceN merges: the desired DeviceN values built from the source values
// (its colorants) and the converted alternate values (the None channels).
void MergeDeviceNAltColors(const std::shared_ptr<LPdfColorSpace>& inSource,
                           const std::shared_ptr<LPdfColorSpace>& inDesired,
                           const PdfDoubles& inSourceColor, const PdfDoubles& inAltColor,
                           PdfDoubles& outComponents);
void MergeDeviceNAltBitmaps(const std::shared_ptr<LPdfColorSpace>& inSource,
                            const std::shared_ptr<LPdfColorSpace>& inDesired,
                            const uint8_t* inSourceSamples, const uint8_t* inAltSamples,
                            int32_t inSourceBits, int32_t inAltBits, int32_t inOutBits,
                            int64_t inWidth, int64_t inHeight, uint8_t* outSamples);

// Samples.
uint32_t MaxSampleValue(int32_t inBits);
int32_t ReadSample(const uint8_t* inData, int64_t inIndex, int32_t inBits);
void WriteSample(int64_t inIndex, uint32_t inValue, uint8_t* ioData, int32_t inBits);
// Bytes of a row of inWidth pixels of inSamples samples at inBits.
inline int64_t RowBytes(int32_t inBits, int64_t inSamples, int64_t inWidth) {
    return (int64_t(inBits) * inSamples * inWidth + 7) / 8;
}
void Convert16To8Bits(const uint8_t* inSource, int64_t inByteCount, uint8_t* outDest);
void CopyPixelSamples(const uint8_t* inSource, int64_t inSourcePixel, int64_t inSamples,
                      int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                      uint8_t* outDest);
void ConvertBitmapBits(const uint8_t* inSource, int64_t inWidth, int64_t inHeight,
                       int64_t inSamples, int32_t inSourceBits, int32_t inDestBits,
                       uint8_t* outDest);
void GrayToRGBBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                     int64_t inWidth, int64_t inHeight, uint8_t* outDest);
void GrayToCMYKBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                      int64_t inWidth, int64_t inHeight, uint8_t* outDest);
void GrayToLabBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                     int64_t inWidth, int64_t inHeight, uint8_t* outDest);
void SpaceGrayToRGBBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                          int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                          int64_t inHeight, uint8_t* outDest);
void SpaceGrayToCMYKBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                           int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest);
void SpaceGrayToLabBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                          int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                          int64_t inHeight, uint8_t* outDest);
void ConvertBitmapPixels(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                         bool inFlag, int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                         int64_t inHeight, uint8_t* outDest);

} // namespace UPdfColorSpaceUtils
