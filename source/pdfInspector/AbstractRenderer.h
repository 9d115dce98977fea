// The preview's source of page images. A renderer answers queued RGB
// requests through renderingRGBDone (from the calling thread for answers it
// has at hand, else from the render worker: receivers connect it queued),
// queued plate requests through renderingSeparationsDone likewise, and
// renders plates and single images synchronously.
//
// Profiles 1 to 3 are the working profiles the document is opened with, in
// the caller's order; the display profile is a soft proof's target. An empty
// path means none. Modes: 0 plain, 1 with overprint simulation, 2 soft proof
// through the display profile.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "utils/file/UFileSpecCore.h"

#include <QImage>
#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(APDFLAPI::Separations)

class AbstractRenderer : public QObject {
    Q_OBJECT
  public:
    explicit AbstractRenderer(QObject* inParent = nullptr);
    ~AbstractRenderer() override = default;

  public slots:
    virtual void queueRGB(int inPage, const UFileSpecCore& inProfile1,
                          const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                          const UFileSpecCore& inDisplayProfile, int inResolution, int inMode) = 0;
    // Plate name to plate (one byte per pixel, 0 no ink, 255 full ink).
    virtual void renderSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                                   const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                                   int inResolution, APDFLAPI::Separations& outPlates) = 0;
    virtual QImage renderRGB(int inPage, const UFileSpecCore& inProfile1,
                             const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                             const UFileSpecCore& inDisplayProfile, int inResolution,
                             int inMode) = 0;
    // Asks for the plates of a page; the answer arrives by
    // renderingSeparationsDone (an empty map when there are none). This
    // renders them synchronously and signals; the PDF renderer renders them
    // on the render worker.
    virtual void queueSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                                  const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                                  int inResolution);
    // The image in the format the screen draws without converting.
    static QImage displayImage(const QImage& inImage);

  signals:
    // One finished RGB render: the page and mode asked for, the image (null
    // when the page could not be drawn) and the page rectangle it covers
    // (points for a PDF page, pixels for an EPS preview). i_display, when
    // not null, is the same pixels already in the screen's native format
    // (made on the render worker, so that showing the page converts
    // nothing on the GUI thread).
    void renderingRGBDone(int i_page, int i_type, QImage i_image, float x, float y, float w,
                          float h, QImage i_display = QImage());
    // The plates of a queued request of that page (empty when none came).
    void renderingSeparationsDone(int i_page, APDFLAPI::Separations i_plates);
};
