// The renderer of an EPS document: the TIFF preview stored inside a DOS EPS
// file, decoded again on every request, in the calling thread. There are no
// plates and no single renders: those answer nothing.
#pragma once

#include "pdfInspector/AbstractRenderer.h"

class TIFFRenderer : public AbstractRenderer {
    Q_OBJECT
  public:
    explicit TIFFRenderer(const UFileSpecCore& inDocument) : mDocument(inDocument) {}

    // Signals the preview (page rectangle 0, 0, width, height in pixels), or
    // a null image and an empty rectangle when there is none.
    void queueRGB(int inPage, const UFileSpecCore& inProfile1, const UFileSpecCore& inProfile2,
                  const UFileSpecCore& inProfile3, const UFileSpecCore& inDisplayProfile,
                  int inResolution, int inMode) override;
    void renderSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                           const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                           int inResolution, APDFLAPI::Separations& outPlates) override;
    QImage renderRGB(int inPage, const UFileSpecCore& inProfile1, const UFileSpecCore& inProfile2,
                     const UFileSpecCore& inProfile3, const UFileSpecCore& inDisplayProfile,
                     int inResolution, int inMode) override;

  private:
    const UFileSpecCore mDocument;
};
