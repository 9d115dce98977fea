// The label with a chosen elide mode (file paths elide on the left, titles
// on the right).
#include "widgets/QElideLabel.h"

#include <QPainter>
#include <QTextOption>

QElideLabel::QElideLabel(int elideMode, const QString& text, QWidget* parent)
    : QLabel(text, parent), m_elideMode(elideMode) {}

QRect QElideLabel::textRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

bool QElideLabel::elides() const {
    return textRect().width() < fontMetrics().horizontalAdvance(text());
}

QString QElideLabel::shownText() const {
    if (!elides())
        return text();
    const int mode = m_elideMode;
    const Qt::TextElideMode elide = mode == Qt::ElideLeft || mode == Qt::ElideMiddle ||
                                            mode == Qt::ElideRight || mode == Qt::ElideNone
                                        ? Qt::TextElideMode(mode)
                                        : Qt::ElideRight;
    // Elided to the room inside the frame and margin, where it is drawn.
    return fontMetrics().elidedText(text(), elide, textRect().width(), Qt::TextShowMnemonic);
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
