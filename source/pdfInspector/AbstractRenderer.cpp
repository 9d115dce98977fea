#include "pdfInspector/AbstractRenderer.h"

AbstractRenderer::AbstractRenderer(QObject* inParent) : QObject(inParent) {
    // Plates cross threads through queued connections.
    qRegisterMetaType<APDFLAPI::Separations>("APDFLAPI::Separations");
}

void AbstractRenderer::queueSeparations(int inPage, bool inMonochrome,
                                        const UFileSpecCore& inProfile1,
                                        const UFileSpecCore& inProfile2,
                                        const UFileSpecCore& inProfile3, int inResolution) {
    APDFLAPI::Separations plates;
    renderSeparations(inPage, inMonochrome, inProfile1, inProfile2, inProfile3, inResolution,
                      plates);
    emit renderingSeparationsDone(inPage, plates);
}

QImage AbstractRenderer::displayImage(const QImage& inImage) {
    if (inImage.isNull())
        return QImage();
    // The raster paint engine draws these two without converting; any other
    // format is converted each time it is drawn or made a pixmap.
    const QImage::Format native =
        inImage.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (inImage.format() == native)
        return inImage;
    return inImage.convertToFormat(native);
}
