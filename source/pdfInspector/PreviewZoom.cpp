// The preview's geometry and zoom: the page fitted into the widget, page and
// widget points mapped both ways, the zoom to the selection, and the
// magnifier that shows the page at twice the size while the button is down.
#include "pdfInspector/APDFPreview.h"
#include "ticketHandling/TicketSettings.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

// ---- geometry ----------------------------------------------------------------------

APreview::APreview(QWidget* inParent) : QWidget(inParent) {}

// Sets mFitScale and mTarget from the visible page area and the widget's size. When the page is
// unknown or a side is zero it returns early, which avoids a division by zero and leaves the
// previous scale and target in place.
void APreview::fitToView() {
    const double viewWidth = width();
    const double viewHeight = height();
    const double visibleWidth = std::abs(mVisible.width());
    const double visibleHeight = std::abs(mVisible.height());
    if (!mPageKnown || viewWidth == 0 || viewHeight == 0 || visibleWidth == 0 || visibleHeight == 0)
        return;
    // The tighter side decides. A 400 x 300 widget (1.33) showing a 600 x 800 area (0.75) fits by
    // height: 300 / 800 = 0.375, a target of 225 x 300 at x = 87.5.
    double fit = viewWidth / viewHeight > visibleWidth / visibleHeight ? viewHeight / visibleHeight
                                                                       : viewWidth / visibleWidth;
    if (fit > 1 && !TSPreferences::isSet("EnlargeSmallPreview"))
        fit = 1;
    mFitScale = fit;
    const double targetWidth = fit * visibleWidth;
    const double targetHeight = fit * visibleHeight;
    // Centred across the widget but aligned to its top.
    mTarget = QRectF((viewWidth - targetWidth) / 2, 0, targetWidth, targetHeight);
}

// Page y grows upwards and widget y downwards, so y is measured from the top edge of the visible
// area: a point at mVisible.y() + mVisible.height() lands on mTarget.y(). An empty visible area
// gives the null point instead of a division by zero.
QPointF APreview::pageToWidget(const QPointF& inPage) const {
    if (mVisible.width() == 0 || mVisible.height() == 0)
        return QPointF();
    return QPointF(mTarget.x() + (inPage.x() - mVisible.x()) * mTarget.width() / mVisible.width(),
                   mTarget.y() + (mVisible.y() + mVisible.height() - inPage.y()) *
                                     mTarget.height() / mVisible.height());
}

// The inverse of pageToWidget(). The result is not clamped, so a widget point outside the target
// gives a page point outside the visible area.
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
        // With the centre at x = 150 over a point 100 units from the page's left edge, left is 150
        // - 200 = -50, and that point is drawn at -50 + 200 = 150 again.
        const double left = mMagnifierCentre.x() - 2 * (under.x() - mPageRect.x());
        const double top =
            mMagnifierCentre.y() - 2 * (mPageRect.y() + mPageRect.height() - under.y());
        return QRectF(left, top, 2 * mPageRect.width(), 2 * mPageRect.height());
    }
    // The page's top left corner has the larger y in page units, hence y plus height here and
    // plain y for the bottom right.
    const QPointF topLeft =
        pageToWidget(QPointF(mPageRect.x(), mPageRect.y() + mPageRect.height()));
    const QPointF bottomRight =
        pageToWidget(QPointF(mPageRect.x() + mPageRect.width(), mPageRect.y()));
    return QRectF(topLeft, bottomRight);
}

// ---- zoom and magnifier -----------------------------------------------------------

void APDFPreview::setZoomToSelection(bool inOn) {
    if (inOn == mZoomToSelection)
        return;
    mZoomToSelection = inOn;
    zoom();
    update();
}

// Chooses the visible page area, then fits it to the widget. With zoom on and a selection present
// it is the box around the corners of all placements; otherwise it is the whole page.
void APDFPreview::zoom() {
    if (mZoomToSelection && !mSelection.empty()) {
        double left = 0, right = 0, bottom = 0, top = 0;
        bool first = true;
        for (const tsu::Matrix2D& placement : mSelection) {
            for (const Point2D corner :
                 {Point2D(0, 0), Point2D(1, 0), Point2D(1, 1), Point2D(0, 1)}) {
                const Point2D p = placement.transform_point(corner);
                // One NaN or infinite corner would spoil the whole box, so it is left out.
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                // The first usable corner starts the box; starting from the zeros above would
                // always pull the page origin into it.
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
        // If no corner was usable, the whole page is shown.
        mVisible = first ? mPageRect : QRectF(left, bottom, right - left, top - bottom);
    } else {
        mVisible = mPageRect;
    }
    fitAndAnnounceScale();
}

void APDFPreview::fitToView() {
    APreview::fitToView();
}

// The fit has to come before the signal, because it is what updates the scale to be announced.
void APDFPreview::fitAndAnnounceScale() {
    fitToView();
    emit signalScaleChange(scale());
}

void APDFPreview::setMagnifyTool(bool inOn) {
    mMagnifyTool = inOn;
    setCursor(inOn ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Without the magnify tool, a press of any button is reported in page coordinates. With it, only
// the left button starts the magnifier, and only below a scale of 2, since the magnifier shows the
// page at 2 and would enlarge nothing beyond that.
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
    // A move event that reports the same position again causes no repaint.
    if ((inEvent->buttons() & Qt::LeftButton) && mMagnifying && inEvent->pos() != mLastMouse) {
        mLastMouse = inEvent->pos();
        mMagnifierCentre = inEvent->localPos();
        update();
    }
    // updateEyeDropper() uses mEyeDropper without a check of its own, so this test has to stay in
    // front of it.
    if (mEyeDropper && mPlatesHere && !mPlates.empty())
        updateEyeDropper(inEvent->pos());
}

void APDFPreview::mouseReleaseEvent(QMouseEvent* inEvent) {
    if (inEvent->button() == Qt::LeftButton && mMagnifying) {
        mMagnifying = false;
        update();
        // Magnifying leaves mFitScale alone, so the fitted scale can be announced again without a
        // new fit.
        emit signalScaleChange(mFitScale);
    }
}

void APDFPreview::resizeEvent(QResizeEvent*) {
    fitAndAnnounceScale();
}
