// The busy indicator of the long-operation and synchronisation windows.
#include "widgets/QtBusyWidget.h"

#include "widgets/UiResources.h"

#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kFrameMilliseconds = 100;
}

QtBusyWidget::QtBusyWidget(QWidget* parent) : QFrame(parent) {}

QtBusyWidget::~QtBusyWidget() {
    if (m_timerId != -1)
        killTimer(m_timerId);
}

// The strip is read from right to left: frame 0 starts at x = 28 * 11 = 308 and frame 11 at x = 0.
// A frame outside 0 to 11 gives a rectangle beyond the strip.
QRect QtBusyWidget::frameSource(int frame) {
    return QRect(kFrameSize * (kFrameCount - 1 - frame), 0, kFrameSize, kFrameSize);
}

QSize QtBusyWidget::sizeHint() const {
    return QSize(kFrameSize, kFrameSize);
}

void QtBusyWidget::start() {
    if (m_running)
        return;
    m_running = true;
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_frame = 0;
    m_timerId = startTimer(kFrameMilliseconds, Qt::CoarseTimer);
    update();
}

void QtBusyWidget::stop() {
    if (!m_running)
        return;
    m_running = false;
    if (m_timerId != -1)
        killTimer(m_timerId);
    // The identifier is forgotten once killed, so neither the destructor nor a later start() kills
    // it a second time.
    m_timerId = -1;
    update();
}

void QtBusyWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId && m_timerId != -1) {
        // Wraps from frame 11 back to 0, which keeps the index in the range frameSource() needs.
        m_frame = (m_frame + 1) % kFrameCount;
        update();
    }
    QFrame::timerEvent(event);
}

void QtBusyWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // While stopped only the QFrame part is painted, so the update() in stop() makes the spinner
    // disappear.
    if (!m_running)
        return;
    if (m_strip.isNull()) {
        // A missing strip is looked for again at the next paint.
        const QString path = uiResourcePath(QStringLiteral("busy_icons.png"));
        if (!path.isEmpty())
            m_strip.load(path, "PNG");
        if (m_strip.isNull())
            return;
    }
    QRect target(0, 0, kFrameSize, kFrameSize);
    // The frame is drawn unscaled in the middle, also when the widget is larger than 28 pixels.
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.drawPixmap(target, m_strip, frameSource(m_frame));
}
