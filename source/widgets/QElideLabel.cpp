// The label with a chosen elide mode (file paths elide on the left, titles
// on the right).
#include "widgets/QElideLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

Qt::TextElideMode elideModeOf(int mode) {
    return mode == Qt::ElideLeft || mode == Qt::ElideMiddle || mode == Qt::ElideRight ||
                   mode == Qt::ElideNone
               ? Qt::TextElideMode(mode)
               : Qt::ElideRight;
}

} // namespace

QElideLabel::QElideLabel(int elideMode, const QString& text, QWidget* parent)
    : QLabel(text, parent), m_elideMode(elideMode) {}

QRect QElideLabel::textRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QFontMetricsF QElideLabel::drawnMetrics() const {
    // The label as the paint device: the painter resolves the label's font
    // for it, so these are the widths it lays the text out with.
    return QFontMetricsF(font(), this);
}

qreal QElideLabel::drawnWidth(const QFontMetricsF& metrics, const QString& text) {
    if (text.isEmpty())
        return 0;
    // The glyphs' ink as laid out: before the origin (a "j" at the start),
    // past the advance (the hook of an "f" at the end).
    const QRectF ink = metrics.boundingRect(text);
    const qreal before = std::max<qreal>(0, -ink.left());
    const qreal after =
        std::max(metrics.horizontalAdvance(text) - metrics.rightBearing(text.back()), ink.right());
    // The painter puts each glyph on a whole pixel, which moves the last one
    // up to half a pixel to the right: one pixel is kept free for it.
    return std::ceil(before + after) + 1;
}

bool QElideLabel::elides() const {
    return elideModeOf(m_elideMode) != Qt::ElideNone &&
           drawnWidth(drawnMetrics(), text()) > textRect().width();
}

QString QElideLabel::shownText() const {
    if (!elides())
        return text();
    const Qt::TextElideMode elide = elideModeOf(m_elideMode);
    const QFontMetricsF metrics = drawnMetrics();
    // Elided to the room inside the frame and margin, where it is drawn;
    // when the ink of the shortened text's ends still reaches past it, the
    // text is shortened again by that much.
    const qreal room = textRect().width();
    qreal width = room;
    QString shown;
    for (int attempt = 0; attempt < 8; ++attempt) {
        shown = metrics.elidedText(text(), elide, width, Qt::TextShowMnemonic);
        const qreal over = drawnWidth(metrics, shown) - room;
        if (over <= 0 || shown.isEmpty())
            break;
        width -= std::max<qreal>(over, 1);
    }
    return shown;
}

int QElideLabel::chromeWidth() const {
    const QMargins frame = contentsMargins();
    return frame.left() + frame.right() + 2 * margin();
}

QSize QElideLabel::sizeHint() const {
    // Room for the whole text as it is drawn, so that a label given its
    // size hint shows the text unshortened.
    const QSize whole = QLabel::sizeHint();
    if (elideModeOf(m_elideMode) == Qt::ElideNone || wordWrap())
        return whole;
    const int drawn = int(drawnWidth(drawnMetrics(), text())) + chromeWidth();
    return QSize(std::max(whole.width(), drawn), whole.height());
}

QSize QElideLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    if (elideModeOf(m_elideMode) == Qt::ElideNone || wordWrap())
        return whole;
    // Three characters at each end of an ellipsis, with the frame and margin.
    const int few = int(drawnWidth(drawnMetrics(),
                                   QStringLiteral("xxx") + QChar(0x2026) + QStringLiteral("xxx"))) +
                    chromeWidth();
    return QSize(std::min(sizeHint().width(), few), whole.height());
}

void QElideLabel::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // One line, never wrapped: a wrapped last word would fall onto a line
    // below the label's height and be lost.
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::NoWrap);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(textRect()), shownText(), option);
}
