#include "pdfInspector/APDFPreview.h"

#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/PreviewComposer.h"
#include "pdfInspector/TIFFRenderer.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr int kResolution = 144;

// A plate byte as the percentage shown, truncated: (v + 0.5) * 100 / 255.
const std::array<int, 256>& percentages() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = int((v + 0.5) * 100.0 / 255.0);
        return t;
    }();
    return table;
}

// The ink a plate prints in, for the view of several plates.
QColor inkColour(const QString& inName, const QMap<QString, QColor>& inSpots) {
    if (inName == "Cyan")
        return QColor(0, 174, 239);
    if (inName == "Magenta")
        return QColor(236, 0, 140);
    if (inName == "Yellow")
        return QColor(255, 242, 0);
    if (inName == "Black")
        return QColor(35, 31, 32);
    const auto found = inSpots.find(inName);
    return found != inSpots.end() && found->isValid() ? *found : QColor(128, 128, 128);
}

// Index of the plate pixel for each pixel of a line of inTarget pixels, the
// plate inSource pixels long: each plate is read within its own size.
std::vector<int> scaledIndexes(int inTarget, int inSource) {
    std::vector<int> indexes(std::size_t(std::max(inTarget, 0)));
    for (int i = 0; i < inTarget; ++i)
        indexes[std::size_t(i)] = int(int64_t(i) * inSource / inTarget);
    return indexes;
}

// The plates view: one plate in grey (ink dark; white when the page lacks
// it), several each in its ink with the tints multiplied, each plate read
// within its own size over the page image's size. Runs on the composer; a
// null image when an image cannot be allocated or the composition is
// cancelled.
QImage composePlates(const APDFLAPI::Separations& inPlates, const QStringList& inSelected,
                     const QMap<QString, QColor>& inSpots, const QSize& inPageSize,
                     const std::atomic<bool>& inCancel) {
    if (inSelected.size() == 1) {
        // One plate in grey, ink dark; white when the page lacks it.
        const auto found = inPlates.find(ustring(inSelected.front().toUtf8().constData()));
        if (found == inPlates.end()) {
            QImage white(inPageSize.isEmpty() ? QSize(1, 1) : inPageSize, QImage::Format_RGB888);
            if (white.isNull())
                return QImage();
            white.fill(Qt::white);
            return white;
        }
        const APDFLAPI::Image& plate = *found->second;
        QImage image(plate.width, plate.height, QImage::Format_RGB888);
        if (image.isNull())
            return QImage();
        for (int y = 0; y < plate.height; ++y) {
            if (inCancel.load(std::memory_order_relaxed))
                return QImage();
            const uint8_t* in = plate.row(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < plate.width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = uchar(255 - in[x]);
        }
        return image;
    }
    // Several plates: each in its ink, the tints multiplied, each plate read
    // within its own size over the page image's size.
    QSize size = inPageSize;
    if (size.isEmpty()) {
        for (const auto& entry : inPlates)
            size = size.expandedTo(QSize(entry.second->width, entry.second->height));
    }
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    image.fill(Qt::white);
    for (const QString& name : inSelected) {
        const auto found = inPlates.find(ustring(name.toUtf8().constData()));
        if (found == inPlates.end())
            continue;
        const APDFLAPI::Image& plate = *found->second;
        const QColor ink = inkColour(name, inSpots);
        const int inkChannel[3] = {ink.red(), ink.green(), ink.blue()};
        const std::vector<int> columns = scaledIndexes(size.width(), plate.width);
        for (int y = 0; y < size.height(); ++y) {
            if (inCancel.load(std::memory_order_relaxed))
                return QImage();
            const uint8_t* in = plate.row(int(int64_t(y) * plate.height / size.height()));
            uchar* out = image.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                const int v = in[columns[std::size_t(x)]];
                for (int c = 0; c < 3; ++c) {
                    const int tint = 255 - v * (255 - inkChannel[c]) / 255;
                    out[3 * x + c] = uchar(out[3 * x + c] * tint / 255);
                }
            }
        }
    }
    return image;
}

// The ink view: the page lightened halfway to white, red where the total
// of every plate is above the limit (percent; 0: none). Runs on the
// composer; null like the plates view.
QImage composeInk(const QImage& inPage, const APDFLAPI::Separations& inPlates, double inLimit,
                  const std::atomic<bool>& inCancel) {
    const QImage base = inPage.convertToFormat(QImage::Format_RGB888);
    QImage image(base.size(), QImage::Format_RGB888);
    if (base.isNull() || image.isNull())
        return QImage();
    const int width = base.width();
    const int height = base.height();
    struct Source {
        const APDFLAPI::Image* plate;
        std::vector<int> columns;
    };
    std::vector<Source> sources;
    for (const auto& entry : inPlates)
        sources.push_back({entry.second.get(), scaledIndexes(width, entry.second->width)});
    const auto& percent = percentages();
    std::vector<const uint8_t*> rows(sources.size());
    for (int y = 0; y < height; ++y) {
        if (inCancel.load(std::memory_order_relaxed))
            return QImage();
        for (std::size_t p = 0; p < sources.size(); ++p)
            rows[p] = sources[p].plate->row(int(int64_t(y) * sources[p].plate->height / height));
        const uchar* in = base.constScanLine(y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int average = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
            const uchar grey = uchar(255 - (255 - average) / 2);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
            if (inLimit > 0) {
                int total = 0;
                for (std::size_t p = 0; p < sources.size(); ++p)
                    total += percent[rows[p][sources[p].columns[std::size_t(x)]]];
                if (total > inLimit)
                    out[3 * x] = 255;
            }
        }
    }
    return image;
}

} // namespace

// ---- eye dropper -------------------------------------------------------------------

EyeDropper::EyeDropper() : QWidget(nullptr) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Window, QColor(253, 240, 200));
    setPalette(colours);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setVerticalSpacing(2);
    const QString letters = inspectorText("CMYK");
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(row < letters.size() ? QString(letters[row]) : QString(), this),
                        row, 0);
        mValues[row] = new QLabel(QStringLiteral("n/a"), this);
        grid->addWidget(mValues[row], row, 1);
    }
    grid->addWidget(new QLabel(inspectorText("total"), this), 0, 2);
    mTotal = new QLabel(QStringLiteral("0%"), this);
    grid->addWidget(mTotal, 0, 3);
}

void EyeDropper::setValues(int inCyan, int inMagenta, int inYellow, int inBlack, int inTotal) {
    const int values[4] = {inCyan, inMagenta, inYellow, inBlack};
    for (int i = 0; i < 4; ++i)
        mValues[i]->setText(QString::number(values[i]) + "%");
    mTotal->setText(QString::number(inTotal) + "%");
}

QStringList EyeDropper::valueTexts() const {
    QStringList texts;
    for (const QLabel* label : mValues)
        texts << label->text();
    texts << mTotal->text();
    return texts;
}

// ---- geometry ----------------------------------------------------------------------

APreview::APreview(QWidget* inParent) : QWidget(inParent) {}

void APreview::fitToView() {
    const double viewWidth = width();
    const double viewHeight = height();
    const double visibleWidth = std::abs(mVisible.width());
    const double visibleHeight = std::abs(mVisible.height());
    if (!mPageKnown || viewWidth == 0 || viewHeight == 0 || visibleWidth == 0 || visibleHeight == 0)
        return;
    double fit = viewWidth / viewHeight > visibleWidth / visibleHeight ? viewHeight / visibleHeight
                                                                       : viewWidth / visibleWidth;
    if (fit > 1 && !TSPreferences::isSet("EnlargeSmallPreview"))
        fit = 1;
    mFitScale = fit;
    const double targetWidth = fit * visibleWidth;
    const double targetHeight = fit * visibleHeight;
    mTarget = QRectF((viewWidth - targetWidth) / 2, 0, targetWidth, targetHeight);
}

QPointF APreview::pageToWidget(const QPointF& inPage) const {
    if (mVisible.width() == 0 || mVisible.height() == 0)
        return QPointF();
    return QPointF(mTarget.x() + (inPage.x() - mVisible.x()) * mTarget.width() / mVisible.width(),
                   mTarget.y() + (mVisible.y() + mVisible.height() - inPage.y()) *
                                     mTarget.height() / mVisible.height());
}

QPointF APreview::widgetToPage(const QPointF& inWidget) const {
    if (mTarget.width() == 0 || mTarget.height() == 0)
        return QPointF();
    return QPointF(mVisible.x() + (inWidget.x() - mTarget.x()) * mVisible.width() / mTarget.width(),
                   mVisible.y() + mVisible.height() -
                       (inWidget.y() - mTarget.y()) * mVisible.height() / mTarget.height());
}

QRectF APreview::imageRect() const {
    if (mMagnifying) {
        // Twice the page units: at 144 dpi one image pixel per screen pixel;
        // the page point under the magnifier's centre stays under it.
        const QPointF under = widgetToPage(mMagnifierCentre);
        const double left = mMagnifierCentre.x() - 2 * (under.x() - mPageRect.x());
        const double top =
            mMagnifierCentre.y() - 2 * (mPageRect.y() + mPageRect.height() - under.y());
        return QRectF(left, top, 2 * mPageRect.width(), 2 * mPageRect.height());
    }
    const QPointF topLeft =
        pageToWidget(QPointF(mPageRect.x(), mPageRect.y() + mPageRect.height()));
    const QPointF bottomRight =
        pageToWidget(QPointF(mPageRect.x() + mPageRect.width(), mPageRect.y()));
    return QRectF(topLeft, bottomRight);
}

// ---- preview -----------------------------------------------------------------------

// Carries the preferences' change signal, which comes on the setter's
// thread, to the GUI thread; the preview detaches it before it goes.
struct APDFPreview::PreferenceRelay {
    std::mutex mutex;
    APDFPreview* target = nullptr;
};

APDFPreview::APDFPreview(QWidget* inParent) : APreview(inParent) {
    qRegisterMetaType<tsu::Point2D>("tsu::Point2D");
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    mAnimation.setParent(this);
    connect(&mAnimation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    mRelay = std::make_shared<PreferenceRelay>();
    mRelay->target = this;
    std::weak_ptr<PreferenceRelay> relay = mRelay;
    mPreferenceConnection = TSPreferences::instance().prefChanged.connect([relay](ustring key) {
        const auto target = relay.lock();
        if (!target)
            return;
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->target)
            QMetaObject::invokeMethod(target->target, "preferenceChanged", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromUtf8(key.c_str())));
    });
}

APDFPreview::~APDFPreview() {
    mComposer.reset();
    mPreferenceConnection.disconnect();
    {
        std::lock_guard<std::mutex> lock(mRelay->mutex);
        mRelay->target = nullptr;
    }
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

    const QFileInfo file(QString::fromUtf8(inPath.path_ref().c_str()));
    if (file.exists() && !file.isDir()) {
        if (file.suffix().toLower() != QLatin1String("pdf")) {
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

void APDFPreview::setSelectedPlates(const QStringList& inPlates) {
    mSelectedPlates = inPlates;
    mDisplay = inPlates.isEmpty() ? Display::Page : Display::Plates;
    showPlates();
}

void APDFPreview::showPlates() {
    if (mSelectedPlates.isEmpty() || mDisplay != Display::Plates) {
        if (!mImage.isNull())
            showImage(mImage, mImageDisplay);
        return;
    }
    if (!mPlatesHere) {
        // Shown when the plates arrive.
        requestPlates();
        return;
    }
    if (mPlates.empty()) {
        showImage(mImage, mImageDisplay);
        return;
    }
    compose([plates = mPlates, selected = mSelectedPlates, spots = mSpotColours,
             size = mImage.size()](const std::atomic<bool>& cancel) {
        return composePlates(plates, selected, spots, size, cancel);
    });
}

void APDFPreview::showInkLimit(double, double, double inLimit3) {
    mInkLimit = inLimit3;
    mDisplay = Display::InkView;
    if (!mPlatesHere) {
        requestPlates();
        return;
    }
    if (mPlates.empty() || mImage.isNull())
        return;
    compose([image = mImage, plates = mPlates, inLimit3](const std::atomic<bool>& cancel) {
        return composeInk(image, plates, inLimit3, cancel);
    });
}

void APDFPreview::plateNames(QStringList& outNames) {
    outNames << "Cyan"
             << "Magenta"
             << "Yellow"
             << "Black";
    if (!mPlatesHere) {
        getPlatesPreview();
        return;
    }
    for (const auto& entry : mPlates) {
        const QString name = QString::fromUtf8(entry.first.c_str());
        if (entry.second && !outNames.contains(name))
            outNames << name;
    }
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

void APDFPreview::setSelection(const std::vector<tsu::Matrix2D>& inPlacements) {
    mSelection = inPlacements;
    zoom();
    update();
}

void APDFPreview::clearSelection() {
    mSelection.clear();
    update();
}

void APDFPreview::setZoomToSelection(bool inOn) {
    if (inOn == mZoomToSelection)
        return;
    mZoomToSelection = inOn;
    zoom();
    update();
}

void APDFPreview::zoom() {
    if (mZoomToSelection && !mSelection.empty()) {
        double left = 0, right = 0, bottom = 0, top = 0;
        bool first = true;
        for (const tsu::Matrix2D& placement : mSelection) {
            for (const Point2D corner :
                 {Point2D(0, 0), Point2D(1, 0), Point2D(1, 1), Point2D(0, 1)}) {
                const Point2D p = placement.transform_point(corner);
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                if (first) {
                    left = right = p.x;
                    bottom = top = p.y;
                    first = false;
                }
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                bottom = std::min(bottom, p.y);
                top = std::max(top, p.y);
            }
        }
        mVisible = first ? mPageRect : QRectF(left, bottom, right - left, top - bottom);
    } else {
        mVisible = mPageRect;
    }
    fitAndAnnounceScale();
}

void APDFPreview::fitToView() {
    APreview::fitToView();
}

void APDFPreview::fitAndAnnounceScale() {
    fitToView();
    emit signalScaleChange(scale());
}

void APDFPreview::setMagnifyTool(bool inOn) {
    mMagnifyTool = inOn;
    setCursor(inOn ? Qt::CrossCursor : Qt::ArrowCursor);
}

void APDFPreview::setShowPage(bool inOn) {
    mShowPage = inOn;
    update();
}

void APDFPreview::setEyeDropper(bool inOn) {
    mWantEyeDropper = inOn;
    if (!inOn) {
        mEyeDropper.reset();
        return;
    }
    if (mEyeDropper)
        return;
    if (getPlatesPreview())
        mEyeDropper = std::make_unique<EyeDropper>();
    // Otherwise it comes with the plates.
}

void APDFPreview::mousePressEvent(QMouseEvent* inEvent) {
    if (!mMagnifyTool) {
        const QPointF page = widgetToPage(inEvent->localPos());
        emit selectMouseDown(tsu::Point2D(page.x(), page.y()));
        return;
    }
    if (inEvent->button() == Qt::LeftButton && scale() < 2) {
        mLastMouse = inEvent->pos();
        mMagnifierCentre = inEvent->localPos();
        mMagnifying = true;
        update();
        emit signalScaleChange(2);
    }
}

void APDFPreview::mouseMoveEvent(QMouseEvent* inEvent) {
    if ((inEvent->buttons() & Qt::LeftButton) && mMagnifying && inEvent->pos() != mLastMouse) {
        mLastMouse = inEvent->pos();
        mMagnifierCentre = inEvent->localPos();
        update();
    }
    if (mEyeDropper && mPlatesHere && !mPlates.empty())
        updateEyeDropper(inEvent->pos());
}

void APDFPreview::updateEyeDropper(const QPoint& inPosition) {
    if (!mEyeDropper->isVisible())
        mEyeDropper->show();
    const QRectF image = imageRect();
    int values[4] = {0, 0, 0, 0};
    int total = 0;
    if (image.width() > 0 && image.height() > 0) {
        static const char* const kNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        const auto& percent = percentages();
        const double fx = (inPosition.x() - image.x()) / image.width();
        const double fy = (inPosition.y() - image.y()) / image.height();
        for (const auto& [name, plate] : mPlates) {
            // Each plate by its own size.
            const double px = std::floor(fx * plate->width);
            const double py = std::floor(fy * plate->height);
            if (px < 0 || py < 0 || px >= plate->width || py >= plate->height)
                continue;
            const int v = percent[plate->row(int(py))[int(px)]];
            total += v;
            for (int i = 0; i < 4; ++i) {
                if (name == kNames[i])
                    values[i] = v;
            }
        }
    }
    mEyeDropper->setValues(values[0], values[1], values[2], values[3], total);
    mEyeDropper->adjustSize();
    mEyeDropper->move(mapToGlobal(inPosition) + QPoint(4, 4));
    mEyeDropper->raise();
    mEyeDropper->update();
}

void APDFPreview::mouseReleaseEvent(QMouseEvent* inEvent) {
    if (inEvent->button() == Qt::LeftButton && mMagnifying) {
        mMagnifying = false;
        update();
        emit signalScaleChange(mFitScale);
    }
}

void APDFPreview::leaveEvent(QEvent*) {
    if (mEyeDropper)
        mEyeDropper->hide();
}

void APDFPreview::resizeEvent(QResizeEvent*) {
    fitAndAnnounceScale();
}

void APDFPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (mShownDisplay.isNull() && !mShown.isNull()) {
        mShownDisplay = AbstractRenderer::displayImage(mShown);
        // Kept with the image it came from, so that showing that image
        // again converts nothing.
        if (mShown.cacheKey() == mImage.cacheKey())
            mImageDisplay = mShownDisplay;
        else if (mShown.cacheKey() == mNoOverprint.cacheKey())
            mNoOverprintDisplay = mShownDisplay;
    }
    if (mShownDisplay.isNull()) {
        painter.eraseRect(rect());
        if (mState == Nothing)
            return;
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawLine(rect().topLeft(), rect().bottomRight());
        painter.drawLine(rect().topRight(), rect().bottomLeft());
        const QString text = mState == Rendering ? inspectorText("Rendering Preview...")
                                                 : inspectorText("Sorry, could not render preview");
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, 20, width(), height() - 20), Qt::AlignHCenter | Qt::AlignTop,
                         text);
        return;
    }
    const QRectF area = mMagnifying ? QRectF(rect()) : mTarget;
    if (area.width() == 0 || area.height() == 0)
        return;
    if (mShowPage) {
        painter.eraseRect(rect());
        const QRectF image = imageRect();
        if (!mMagnifying && (area.width() > image.width() || area.height() > image.height()))
            painter.fillRect(area, Qt::white);
        painter.save();
        painter.setClipRect(area);
        // A native-format image is drawn as it is, with no pixmap made.
        painter.drawImage(image, mShownDisplay, QRectF(mShownDisplay.rect()));
        painter.restore();
    }
    if (isActiveWindow())
        paintSelection(painter);
    else
        mAnimation.stop();
}

void APDFPreview::paintSelection(QPainter& inPainter) {
    if (mSelection.empty()) {
        mAnimation.stop();
        return;
    }
    QPen white(Qt::white, 1);
    QPen dashed(Qt::black, 1);
    dashed.setDashPattern({4, 2});
    dashed.setDashOffset(mDashOffset);
    if (++mDashOffset > 5)
        mDashOffset = 0;
    for (const tsu::Matrix2D& placement : mSelection) {
        QPolygonF outline;
        for (const Point2D corner : {Point2D(0, 0), Point2D(1, 0), Point2D(1, 1), Point2D(0, 1)}) {
            const Point2D p = placement.transform_point(corner);
            outline << pageToWidget(QPointF(p.x, p.y));
        }
        inPainter.setPen(white);
        inPainter.drawPolygon(outline);
        inPainter.setPen(dashed);
        inPainter.drawPolygon(outline);
    }
    if (!mAnimation.isActive())
        mAnimation.start(60);
}
