// What the preview paints: the image shown (or why there is none), and the
// selection's outlines with their marching dashes while the window is
// active.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTexts.h"

#include <QPainter>

// The zoom is redone before the repaint because, with zoom to selection on, the visible area is
// worked out from mSelection.
void APDFPreview::setSelection(const std::vector<tsu::Matrix2D>& inPlacements) {
    mSelection = inPlacements;
    zoom();
    update();
}

void APDFPreview::clearSelection() {
    mSelection.clear();
    update();
}

void APDFPreview::setShowPage(bool inOn) {
    mShowPage = inOn;
    update();
}

void APDFPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The display copy is made at the first paint that needs it and reused by later paints until
    // mShownDisplay is emptied.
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
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
        // shrunk rectangle keeps the right and bottom edges inside the widget.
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
    // The magnified page may fill the whole widget; otherwise painting is held to the fitted area.
    const QRectF area = mMagnifying ? QRectF(rect()) : mTarget;
    if (area.width() == 0 || area.height() == 0)
        return;
    if (mShowPage) {
        painter.eraseRect(rect());
        const QRectF image = imageRect();
        // A visible area larger than the page image, such as a selection reaching past the page
        // edge, gets white behind the part the image does not cover.
        if (!mMagnifying && (area.width() > image.width() || area.height() > image.height()))
            painter.fillRect(area, Qt::white);
        painter.save();
        // imageRect() gives the place of the whole page, which can be far larger than the area
        // when zoomed in; the clip cuts off the rest.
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
    // The dash pattern is 4 + 2 = 6 long, so the offset runs from 0 to 5 and then wraps: an offset
    // of 6 would look just like 0, and the dashes move on without a jump.
    if (++mDashOffset > 5)
        mDashOffset = 0;
    for (const tsu::Matrix2D& placement : mSelection) {
        QPolygonF outline;
        // Each placement maps the unit square onto the page, so a rotated or skewed item gets its
        // true outline and not a bounding box.
        for (const Point2D corner : {Point2D(0, 0), Point2D(1, 0), Point2D(1, 1), Point2D(0, 1)}) {
            const Point2D p = placement.transform_point(corner);
            outline << pageToWidget(QPointF(p.x, p.y));
        }
        // The solid white line goes first and fills the gaps between the black dashes, which keeps
        // the outline visible on dark and light content.
        inPainter.setPen(white);
        inPainter.drawPolygon(outline);
        inPainter.setPen(dashed);
        inPainter.drawPolygon(outline);
    }
    if (!mAnimation.isActive())
        mAnimation.start(60);
}
