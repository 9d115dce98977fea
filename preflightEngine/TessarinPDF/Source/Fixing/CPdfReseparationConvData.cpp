/*
 * Narrows the inherited ICC and ink conversion to 8-bit samples: construction hands the colour
 * spaces, colour world and ink settings to the base class, and each bitmap passes a depth check
 * before the base converts it.
 */
#include "Fixing/CPdfReseparationConvData.h"

#include "Base/UPdfDebugging.h"
#include "Fixing/CPdfColorFixer.h"

// The fixer pointer is copied, not moved, so the base and mFixer both hold it; neither the
// constructor nor the defaulted destructor takes ownership here.
CPdfReseparationConvData::CPdfReseparationConvData(
    LPdfPDFDoc* inDoc, std::string inName, CPdfColorFixer* inFixer,
    std::shared_ptr<LPdfColorSpace> inSource, std::shared_ptr<LPdfColorSpace> inInput,
    std::shared_ptr<LPdfColorSpace> inOutput, std::shared_ptr<LPdfColorSpace> inDesired,
    UICCUtils::ColorWorldPtr inWorld, double inInkLimitPercent, bool inJPEGMargin)
    : LPdfICCInkConvData(inDoc, std::move(inName), inFixer, std::move(inSource), std::move(inInput),
                         std::move(inOutput), std::move(inDesired), std::move(inWorld),
                         inInkLimitPercent, inJPEGMargin),
      mFixer(inFixer) {}

CPdfReseparationConvData::~CPdfReseparationConvData() = default;

void CPdfReseparationConvData::ConvertBitmapData(const uint8_t* inSource,
                                                 PdfColorFamily inInputFamily,
                                                 int64_t inInputComponents,
                                                 int64_t inBitsPerComponent, int64_t inWidth,
                                                 int64_t inHeight, uint8_t* outDest) {
    // Samples of, say, 1 or 16 bits never reach the base conversion, and this method writes
    // nothing to outDest for them.
    if (!PDF_ASSERT(inBitsPerComponent == 8, "!( inBitsPerComponent == 8 )"))
        return;
    LPdfICCInkConvData::ConvertBitmapData(inSource, inInputFamily, inInputComponents,
                                          inBitsPerComponent, inWidth, inHeight, outDest);
}
