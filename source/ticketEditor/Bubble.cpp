/*
 * Draws a balloon as a pixmap with text over it and ties its place to a target widget. showFor
 * stores the text and resizes, which lets resizeEvent build the outline and the mask, then moves
 * the event filter from the old target to the new one and its window. From then on eventFilter
 * drives it: paints of the target reposition it, and presses on the window's frame hide it.
 */
#include "ticketEditor/Bubble.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTextOption>

Bubble::Bubble(QWidget* parent) : QLabel(parent) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

Bubble::~Bubble() {
    if (target)
        target->removeEventFilter(this);
    if (targetWindow)
        targetWindow->removeEventFilter(this);
}

void Bubble::showFor(QWidget* newTarget, const QString& newText) {
    text = newText;
    updateGeometry();
    resize(sizeHint());
    // A new text of the same size causes no resizeEvent, so the repaint is asked for here.
    update();
    if (target)
        target->removeEventFilter(this);
    if (targetWindow)
        targetWindow->removeEventFilter(this);
    target = newTarget;
    targetWindow = newTarget ? newTarget->window() : nullptr;
    reposition();
    show();
    if (target)
        target->installEventFilter(this);
    // A target that is itself a window already has the filter.
    if (targetWindow && targetWindow != target)
        targetWindow->installEventFilter(this);
}

void Bubble::reposition() {
    if (!target)
        return;
    const QRect r = target->rect();
    // For a target of 100 by 20 at global (200, 300) the anchor is (299, 309). A balloon 32 high
    // then moves to (299, 293), which puts its tip, at half its height, on 309.
    const QPoint anchor = target->mapToGlobal(QPoint(r.right(), r.center().y()));
    move(anchor.x(), anchor.y() - sizeHint().height() / 2);
}

QSize Bubble::sizeHint() const {
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, 0, 0), 0, text);
    // The 28 is the 20 that paintEvent leaves before the text plus 8 after it; the 16 is 8 above
    // and 8 below. Change them together.
    return QSize(bounds.width() + 28, bounds.height() + 16);
}

void Bubble::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Integer division on purpose of whole pixels: a height of 33 gives 16.
    const double h2 = h / 2;
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainterPath path;
    // Runs clockwise from the tip at x = 1. The body's left edge is at x = 10, and each corner is
    // a quarter of a 16 by 16 box, so its radius is 8.
    path.moveTo(1, h2);
    path.lineTo(10, h2 - 6);
    path.lineTo(10, 9);
    path.arcTo(10, 1, 16, 16, 180, -90);
    path.lineTo(w - 9, 1);
    path.arcTo(w - 17, 1, 16, 16, 90, -90);
    path.lineTo(w - 1, h - 9);
    path.arcTo(w - 17, h - 17, 16, 16, 0, -90);
    path.lineTo(18, h - 1);
    path.arcTo(10, h - 17, 16, 16, -90, -90);
    path.lineTo(10, h2 + 6);
    path.closeSubpath();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor(255, 255, 255));
    painter.strokePath(path, QPen(QColor(150, 150, 150), 1));
    painter.end();
    setPixmap(pixmap);
    // Without a compositing window manager the transparent corners would
    // show black: the window is cut to the balloon's outline.
    setMask(QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill));
}

void Bubble::paintEvent(QPaintEvent* event) {
    // The base class paints the pixmap, so the text has to be drawn after it.
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.drawText(QRectF(rect().translated(20, 8)), text, QTextOption());
}

bool Bubble::eventFilter(QObject* watched, QEvent* event) {
    if (watched == targetWindow && watched != target) {
        if (event->type() == QEvent::NonClientAreaMouseButtonPress)
            hide();
        else if (event->type() == QEvent::NonClientAreaMouseButtonRelease)
            reshowPending = true;
    } else if (watched == target && event->type() == QEvent::Paint) {
        reposition();
        if (reshowPending) {
            reshowPending = false;
            show();
        }
    }
    // The events are only observed; the target and its window still receive them.
    return false;
}
