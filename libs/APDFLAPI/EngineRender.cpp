// The engine's render operations: one render context per call.
#include "APDFLAPI/PDFLRenderer.h"

namespace APDFLAPI {

void APDFLAPI_priv::renderPageRGB(
    const UFileSpecCore& inFile, const ustring& inPassword, int32_t inPage,
    const RenderSize& inSize, const UFileSpecCore& inRGBProfile, const UFileSpecCore& inCMYKProfile,
    const UFileSpecCore& inGrayProfile, const UFileSpecCore& inDisplayProfile, int32_t inMode,
    PageBoxRecord& outBox, RGBImagePtr& outImage, const WatermarkSettings& inWatermark) {
    PDFLRenderer renderer(inFile, inPassword, inRGBProfile, inCMYKProfile, inGrayProfile,
                          inWatermark);
    outImage = renderer.pageAsRGB(inPage, inSize, inMode, inDisplayProfile, outBox);
}

RenderStatus APDFLAPI_priv::renderSeparations(
    const UFileSpecCore& inFile, const ustring& inPassword, int32_t inPage,
    const RenderSize& inSize, const UFileSpecCore& inRGBProfile, const UFileSpecCore& inCMYKProfile,
    const UFileSpecCore& inGrayProfile, PageBoxRecord& outBox, Separations& outSeparations,
    const WatermarkSettings& inWatermark) {
    // The pages of a check come one after another: the renderer kept from
    // the page before draws this one without the document being opened
    // again, which would cost a walk of the whole file per page.
    const std::string request = PDFLRenderer::separationRequest(
        inFile, inPassword, inRGBProfile, inCMYKProfile, inGrayProfile, inWatermark, inSize);
    RenderStatus status;
    if (PDFLRenderer::continueSeparations(request, inPage, inSize, outBox, outSeparations, status))
        return status;
    PDFLRenderer renderer(inFile, inPassword, inRGBProfile, inCMYKProfile, inGrayProfile,
                          inWatermark);
    CountSeparationDocumentOpen();
    // A kept renderer that failed to take or answer has had its restart
    // here.
    return renderer.separations(inPage, inSize, outBox, outSeparations, request, status.drawn());
}

} // namespace APDFLAPI
