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
