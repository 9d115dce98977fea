/*
 * Answers an RGB request at once: queueRGB opens the document, decodes its preview and emits the
 * result before it returns. A failure travels through the same signal as a null image.
 */
#include "pdfInspector/TIFFRenderer.h"

#include "pdfInspector/EpsPreview.h"

#include <exception>
#include <fstream>
#include <stdexcept>

// The profiles and the resolution have no effect on the preview. Page and mode are handed back
// unchanged in the signal.
void TIFFRenderer::queueRGB(int inPage, const UFileSpecCore&, const UFileSpecCore&,
                            const UFileSpecCore&, const UFileSpecCore&, int, int inMode) {
    QImage image;
    try {
        std::ifstream stream;
        mDocument.open_ifstream(stream, std::ios::in | std::ios::binary);
        if (!stream)
            throw std::runtime_error("cannot open file");
        image = readEpsPreview(stream);
    } catch (const std::exception&) {
        // Both the failed open thrown above and a std::exception from the decoder end here, so the
        // request still gets its signal.
        image = QImage();
    }
    if (image.isNull())
        emit renderingRGBDone(inPage, inMode, image, 0, 0, 0, 0);
    else
        emit renderingRGBDone(inPage, inMode, image, 0, 0, float(image.width()),
                              float(image.height()));
}

void TIFFRenderer::renderSeparations(int, bool, const UFileSpecCore&, const UFileSpecCore&,
                                     const UFileSpecCore&, int, APDFLAPI::Separations&) {}

QImage TIFFRenderer::renderRGB(int, const UFileSpecCore&, const UFileSpecCore&,
                               const UFileSpecCore&, const UFileSpecCore&, int, int) {
    return QImage();
}
