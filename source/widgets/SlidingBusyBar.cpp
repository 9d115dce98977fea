/*
 * Paints an endless progress bar whose block is moved by a timer of its own. The timer runs only
 * between showEvent() and hideEvent(); each tick advances m_frame, and paintEvent() derives the
 * block's position from it. Hiding keeps the frame, so the block resumes where it stopped.
 */
#include "widgets/SlidingBusyBar.h"

#include <QStyle>
#include <QStyleOptionProgressBar>

#include <QStylePainter>
#include <QTimerEvent>
#include <algorithm>

SlidingBusyBar::SlidingBusyBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setTextVisible(false);
}

void SlidingBusyBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // No style object: the style starts no animation of its own.
    option.styleObject = nullptr;
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    const QRect groove = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const int block = std::max(1, groove.width() / 4);
    const int travel = groove.width() + block;
    // The block enters from beyond the left edge and leaves at the right. With a groove 200 wide,
    // the block is 50 and the travel 250: frame 0 puts it at -50, out of sight, frame 12 at 75,
    // the middle, and frame 23 at 189, with 11 pixels left to see.
    const int left = groove.left() - block + travel * m_frame / kFrames;
    painter.fillRect(QRect(left, groove.top(), block, groove.height()).intersected(groove),
                     palette().highlight());
}

void SlidingBusyBar::timerEvent(QTimerEvent* event) {
    // Other timers belong to the base class and must not move the block.
    if (event->timerId() != m_timer.timerId()) {
        QProgressBar::timerEvent(event);
        return;
    }
    m_frame = (m_frame + 1) % kFrames;
    update();
}

void SlidingBusyBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    m_timer.start(kFrameMilliseconds, this);
}

void SlidingBusyBar::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QProgressBar::hideEvent(event);
}
