// The label with a chosen elide mode (file paths elide on the left, titles
// on the right).
#include "main/ui/QElideLabel.h"

#include <QPainter>
#include <QTextOption>

QElideLabel::QElideLabel(int elideMode, const QString& text, QWidget* parent)
    : QLabel(text, parent), m_elideMode(elideMode) {}

// Text exactly as wide as the contents still fits: only a strictly wider one is shortened.
bool QElideLabel::elides() const {
    return contentsRect().width() < fontMetrics().horizontalAdvance(text());
}

QString QElideLabel::shownText() const {
    if (!elides())
        return text();
    const int mode = m_elideMode;
    // The mode arrives as a plain int, so a value outside the four known ones falls back to
    // eliding on the right.
    const Qt::TextElideMode elide = mode == Qt::ElideLeft || mode == Qt::ElideMiddle ||
                                            mode == Qt::ElideRight || mode == Qt::ElideNone
                                        ? Qt::TextElideMode(mode)
                                        : Qt::ElideRight;
    return fontMetrics().elidedText(text(), elide, rect().width(), Qt::TextShowMnemonic);
}

// Text that fits is left to QLabel; only text that is too wide is drawn here, in its shortened
// form.
void QElideLabel::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawText(QRectF(rect()), shownText(), QTextOption());
}
