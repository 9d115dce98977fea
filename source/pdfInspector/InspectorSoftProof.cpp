// The inspector view's soft proof: the current page rendered into the
// monitor's colours and handed to a soft-proof session, one session at a
// time, and a proof that cannot be drawn told to the user in words.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "softproofing/MonitorProfile.h"
#include "softproofing/SoftProofSession.h"
#include "widgets/MessageBoxes.h"

#include <QImage>

void PDFInspectorView::startSoftProof(std::shared_ptr<const umessage> settings) {
    // One session at a time: an open one is raised, a proof already on its
    // way is not asked for twice.
    if (SoftProofSession* running = SoftProofSession::running()) {
        if (QWidget* window = running->imageWidget()) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    if (mProofWaiting)
        return;
    mSoftProofFailure.clear();
    if (!mPreview->renderer()) {
        // No document, or a file no renderer reads.
        tellSoftProofFailure(softProofFailureText(SoftProofFailure::NotPdf));
        return;
    }
    mProofSettings = std::move(settings);
    mProofPage = mPreview->page();
    mProofWaiting = true;
    mPreview->setDisplayProfile(monitorProfileFile());
    QImage image;
    if (mPreview->getSoftProofPreview(image))
        softProofArrived(mProofPage, image);
    // Otherwise softProofReady brings it.
}

void PDFInspectorView::softProofArrived(int page, const QImage& image) {
    if (!mProofWaiting || page != mProofPage)
        return;
    mProofWaiting = false;
    std::shared_ptr<const umessage> settings = std::move(mProofSettings);
    if (image.isNull()) {
        bool pdf = dynamic_cast<APDFLRenderer*>(mPreview->renderer()) != nullptr;
        tellSoftProofFailure(
            softProofFailureText(pdf ? SoftProofFailure::RenderFailed : SoftProofFailure::NotPdf));
        return;
    }
    SoftProofSession* session = SoftProofSession::create(image, settings);
    if (!session)
        return;
    // Signal to signal: the relay tracks this view's signal and goes with it.
    session->finished.connect(softProofFinished);
    runSoftProofSession(session);
}

void PDFInspectorView::tellSoftProofFailure(const QString& message) {
    mSoftProofFailure = message;
    showCriticalMessageLater(this, nullptr, message, QString());
}
