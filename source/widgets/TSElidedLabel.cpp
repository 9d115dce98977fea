// The middle-eliding label of the preferences and document windows. It
// draws the shortened text itself: setting it as the label's text while
// painting would schedule another paint, and so on without end.
#include "widgets/TSElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

TSElidedLabel::TSElidedLabel(QWidget* parent) : QLabel(parent) {}

QRect TSElidedLabel::textRect() const {
    QRect rect = contentsRect();
    const int m = margin();
    rect.adjust(m, m, -m, -m);
    int shift = indent();
    if (shift < 0 && frameWidth() != 0)
        shift = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
    if (shift > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + shift);
        if (align & Qt::AlignRight)
            rect.setRight(rect.right() - shift);
        if (align & Qt::AlignTop)
            rect.setTop(rect.top() + shift);
        if (align & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - shift);
    }
    return rect;
}

bool TSElidedLabel::elides() const {
    // Rich text and wrapped text are QLabel's own business.
    if (wordWrap() || textFormat() == Qt::RichText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        return false;
    return contentsRect().width() < fontMetrics().horizontalAdvance(text());
}

QString TSElidedLabel::shownText() const {
    if (!elides())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect().width());
}

void TSElidedLabel::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    // What QLabel draws for plain text, with the shortened text.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const QString shown = shownText();
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    flags |= shown.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    if (buddy() != nullptr) {
        flags |= Qt::TextShowMnemonic;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
    }
    style()->drawItemText(&painter, textRect(), flags, option.palette, isEnabled(), shown,
                          foregroundRole());
}
