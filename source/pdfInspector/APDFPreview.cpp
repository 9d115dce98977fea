// The preview's document and its renders: the renderer chosen for the
// file, the page and the images a page's actions need asked for, the
// results arriving from the worker, and the image shown. Its plates, zoom,
// painting and composer each have a file (Preview*.cpp).
#include "pdfInspector/APDFPreview.h"

#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/PreviewComposer.h"
#include "pdfInspector/TIFFRenderer.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/UstringQt.h"
#include "widgets/ThreadRelay.h"

#include <QFileInfo>

#include <memory>

namespace {

constexpr int kResolution = 144;

} // namespace

// ---- preview -----------------------------------------------------------------------

APDFPreview::APDFPreview(QWidget* inParent) : APreview(inParent) {
    qRegisterMetaType<tsu::Point2D>("tsu::Point2D");
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    mAnimation.setParent(this);
    connect(&mAnimation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The preferences' change signal comes on the setter's thread; the
    // relay carries it to the GUI thread, and the preview detaches it before
    // it goes.
    mRelay = std::make_shared<ThreadRelay>(this);
    std::weak_ptr<ThreadRelay> relay = mRelay;
    mPreferenceConnection =
        TSPreferences::instance().prefChanged.connect([relay, this](ustring key) {
            if (const auto target = relay.lock())
                target->post([this, key] { preferenceChanged(toQString(key)); });
        });
}

APDFPreview::~APDFPreview() {
    mComposer.reset();
    mPreferenceConnection.disconnect();
    mRelay->detach();
    mEyeDropper.reset();
    mRenderer.reset();
}

void APDFPreview::preferenceChanged(const QString& inKey) {
    if (inKey == QLatin1String("EnlargeSmallPreview")) {
        fitAndAnnounceScale();
        update();
    }
}

void APDFPreview::setDocument(const UFileSpecCore& inPath, const ustring& inPassword,
                              bool inMonochrome, const UFileSpecCore& inProfile1,
                              const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                              std::shared_ptr<PageRenderService> inService) {
    mRenderer.reset();
    ++mGeneration;
    mMonochrome = inMonochrome;
    mProfiles[0] = inProfile1;
    mProfiles[1] = inProfile2;
    mProfiles[2] = inProfile3;
    mSelection.clear();
    mEps = false;
    mState = Nothing;
    mImage = mNoOverprint = mShown = QImage();
    mImageDisplay = mNoOverprintDisplay = mShownDisplay = QImage();
    mPlates.clear();
    mPlatesHere = mPlatesAsked = false;
    mPageKnown = false;

    const QFileInfo file(toQString(inPath.path_ref()));
    if (file.exists() && !file.isDir()) {
        if (inPath.type_extension() != "pdf") {
            mEps = true;
            mRenderer = std::make_unique<TIFFRenderer>(inPath);
        } else {
            mRenderer = std::make_unique<APDFLRenderer>(inPath, inPassword, std::move(inService));
        }
    }
    if (!mRenderer)
        return;
    const int generation = mGeneration;
    // Worker-thread results come through the event loop; those of a renderer
    // replaced meanwhile are dropped.
    connect(
        mRenderer.get(), &AbstractRenderer::renderingRGBDone, this,
        [this, generation](int page, int type, QImage image, float x, float y, float w, float h,
                           QImage display) {
            if (generation == mGeneration)
                renderingDoneMainThread(page, type, image, x, y, w, h, display);
        },
        Qt::QueuedConnection);
    connect(
        mRenderer.get(), &AbstractRenderer::renderingSeparationsDone, this,
        [this, generation](int page, APDFLAPI::Separations plates) {
            if (generation == mGeneration)
                separationsDoneMainThread(page, plates);
        },
        Qt::QueuedConnection);
}

void APDFPreview::gotoPage(int inPage) {
    mPage = inPage;
    if (!mRenderer) {
        mState = Failed;
    } else {
        TS_LOG_INFO("APDFPreview::gotoPage") << "RENDER PAGE " << inPage;
        mImage = mNoOverprint = QImage();
        mImageDisplay = mNoOverprintDisplay = QImage();
        mPlates.clear();
        mPlatesHere = mPlatesAsked = mNoOverprintAsked = mProofAsked = mProofWanted = false;
        mHoldNoOverprint = false;
        // The eye dropper and a plate selection read the new page's plates.
        mWantPlates = mWantEyeDropper || !mSelectedPlates.isEmpty();
        mDisplay = mSelectedPlates.isEmpty() ? Display::Page : Display::Plates;
        mState = Rendering;
        mRenderer->queueRGB(inPage, mProfiles[0], mProfiles[1], mProfiles[2], UFileSpecCore(),
                            kResolution, 1);
    }
    mSelection.clear();
    update();
}

void APDFPreview::renderingDoneMainThread(int i_page, int i_type, QImage i_image, float i_x,
                                          float i_y, float i_width, float i_height,
                                          QImage i_display) {
    if (i_page != mPage)
        return;
    if (i_type == 0) {
        mNoOverprint = i_image;
        mNoOverprintDisplay = i_display;
        if (mHoldNoOverprint && !i_image.isNull()) {
            mDisplay = Display::NoOverprint;
            showImage(mNoOverprint, mNoOverprintDisplay);
        }
        return;
    }
    if (i_type == 2) {
        mProofAsked = mProofWanted = false;
        emit softProofReady(i_page, i_image);
        return;
    }
    mPageRect = QRectF(i_x, i_y, i_width, i_height);
    mPageKnown = true;
    zoom();
    if (i_image.isNull()) {
        mImage = mImageDisplay = QImage();
        mShown = mShownDisplay = QImage();
        mState = Failed;
    } else {
        mImage = i_image;
        mImageDisplay = i_display;
        mState = Shown;
        showImage(mImage, mImageDisplay);
        if (mDisplay == Display::Plates)
            showPlates();
        requestPending();
    }
    update();
    emit signalRenderingDoneForPage(i_page);
}

void APDFPreview::separationsDoneMainThread(int i_page, APDFLAPI::Separations i_plates) {
    if (i_page != mPage || !mPlatesAsked)
        return;
    mPlates = std::move(i_plates);
    mPlatesHere = true;
    mWantPlates = false;
    if (mWantEyeDropper && !mPlates.empty() && !mEyeDropper)
        mEyeDropper = std::make_unique<EyeDropper>();
    if (mDisplay == Display::Plates)
        showPlates();
    else if (mDisplay == Display::InkView)
        showInkLimit(0, 0, mInkLimit);
    emit signalPlatesReady(i_page);
}

void APDFPreview::requestPending() {
    if (mState != Shown || !mRenderer)
        return;
    if (mWantPlates)
        requestPlates();
    if (mProofWanted && !mProofAsked) {
        mProofAsked = true;
        TS_LOG_INFO("APDFPreview::getSoftProofPreview") << "RENDER PAGE " << mPage;
        mRenderer->queueRGB(mPage, mProfiles[0], mProfiles[1], mProfiles[2], mDisplayProfile,
                            kResolution, 2);
    }
    if (mHoldNoOverprint && mNoOverprint.isNull() && !mNoOverprintAsked && !mEps) {
        mNoOverprintAsked = true;
        TS_LOG_INFO("APDFPreview::getNoOverprintPreview") << "RENDER PAGE " << mPage;
        mRenderer->queueRGB(mPage, mProfiles[0], mProfiles[1], mProfiles[2], UFileSpecCore(),
                            kResolution, 0);
    }
}

void APDFPreview::requestPlates() {
    mWantPlates = true;
    if (mPlatesHere || mPlatesAsked || mState != Shown || !mRenderer)
        return;
    mPlatesAsked = true;
    TS_LOG_INFO("APDFPreview::getPlatesPreview") << "RENDER PAGE " << mPage;
    mRenderer->queueSeparations(mPage, mMonochrome, mProfiles[0], mProfiles[1], mProfiles[2],
                                kResolution);
}

bool APDFPreview::getPlatesPreview() {
    if (mPlatesHere)
        return !mPlates.empty();
    if (mRenderer)
        requestPlates();
    return false;
}

bool APDFPreview::getSoftProofPreview(QImage& outImage) {
    if (!mRenderer)
        return false;
    if (mEps || mState == Failed) {
        // The EPS preview has no proof: said at once, through the event loop.
        const int page = mPage;
        QMetaObject::invokeMethod(
            this, [this, page] { emit softProofReady(page, QImage()); }, Qt::QueuedConnection);
        return false;
    }
    auto* pdf = dynamic_cast<APDFLRenderer*>(mRenderer.get());
    const RenderKey key{
        mPage, kResolution, mProfiles[0], mProfiles[1], mProfiles[2], mDisplayProfile, 2, 0};
    QImage cached;
    // One read of the cache, which never calls the adapter: a proof evicted
    // by the worker meanwhile is a miss and is asked for below.
    if (pdf && pdf->cachedRGB(key, cached)) {
        if (!cached.isNull()) {
            outImage = cached;
            return true;
        }
        // A failure kept in the cache is said like a fresh one, or the
        // caller would wait for it forever.
        const int page = mPage;
        QMetaObject::invokeMethod(
            this, [this, page] { emit softProofReady(page, QImage()); }, Qt::QueuedConnection);
        return false;
    }
    // Asked for once the page image is here.
    mProofWanted = true;
    requestPending();
    return false;
}

void APDFPreview::getNoOverprintPreview() {
    if (!mRenderer || mEps)
        return;
    mHoldNoOverprint = true;
    if (!mNoOverprint.isNull()) {
        mDisplay = Display::NoOverprint;
        showImage(mNoOverprint, mNoOverprintDisplay);
        return;
    }
    requestPending();
}

void APDFPreview::restoreImage() {
    mHoldNoOverprint = false;
    mDisplay = mSelectedPlates.isEmpty() ? Display::Page : Display::Plates;
    if (mImage.isNull())
        return;
    showImage(mImage, mImageDisplay);
    if (mDisplay == Display::Plates)
        showPlates();
}

void APDFPreview::showImage(const QImage& inImage, const QImage& inDisplay) {
    // Whatever composition is still under way is stale now.
    ++mComposeGeneration;
    mComposing = false;
    // An image without its native-format copy (a cached page, an EPS
    // preview) is converted when first painted: a hidden preview converts
    // nothing, and pages passed quickly are converted once at most.
    mShown = inImage;
    mShownDisplay = inDisplay;
    update();
}
