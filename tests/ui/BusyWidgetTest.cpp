// The busy indicator and its pair with a label.
#include "ui_resources_fixture.h"
#include "widgets/QtBusyLabelPair.h"
#include "widgets/QtBusyWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>

namespace {

// Frame k of the strip (x = 28k) in its own colour: red k × 20.
QColor stripColour(int k) {
    // The largest k is 11, giving red 220, so no channel passes 255 and neighbouring frames stay
    // 20 apart.
    return QColor(k * 20, 100, 50);
}

// ASSERT_TRUE leaves only this function when saving fails, so the calling test runs on with the
// failure recorded.
void writeStrip(const QString& path) {
    QImage strip(QtBusyWidget::kFrameCount * QtBusyWidget::kFrameSize, QtBusyWidget::kFrameSize,
                 QImage::Format_ARGB32);
    QPainter painter(&strip);
    for (int k = 0; k < QtBusyWidget::kFrameCount; ++k)
        painter.fillRect(QRect(k * 28, 0, 28, 28), stripColour(k));
    // The painter must let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(strip.save(path, "PNG"));
}

// Grabbing renders the widget without showing it. In a 40 × 40 widget the pixel read is (20, 20),
// and its colour tells which frame was drawn.
QColor centre(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Delivers the widget's own timer event directly, so a frame steps without waiting. The indicator
// must be running, since a stopped one has the id -1.
void tick(QtBusyWidget& busy) {
    QTimerEvent event(busy.timerId());
    QCoreApplication::sendEvent(&busy, &event);
}

} // namespace

using BusyWidget = UiResourcesTest;

TEST_F(BusyWidget, OneTimerHowEverOftenItStarts) {
    QtBusyWidget busy;
    EXPECT_EQ(busy.sizeHint(), QSize(28, 28));
    busy.stop(); // stopped already: nothing
    EXPECT_FALSE(busy.isRunning());
    EXPECT_EQ(busy.timerId(), -1);
    busy.start();
    const int timer = busy.timerId();
    EXPECT_NE(timer, -1);
    tick(busy);
    busy.start(); // running already: same timer, same frame
    EXPECT_EQ(busy.timerId(), timer);
    EXPECT_EQ(busy.currentFrame(), 1);
    busy.stop();
    EXPECT_EQ(busy.timerId(), -1);
    busy.start();
    EXPECT_EQ(busy.currentFrame(), 0);
}

// Frame 0 is cut at x = 308, the strip's last picture, and frame 11 at x = 0.
TEST_F(BusyWidget, FramesStepFromRightToLeft) {
    for (int n : {0, 1, 11})
        EXPECT_EQ(QtBusyWidget::frameSource(n), QRect(308 - 28 * n, 0, 28, 28)) << n;
    writeStrip(path("busy_icons.png"));
    QtBusyWidget busy;
    busy.resize(40, 40);
    busy.start();
    // The thirteenth round, n = 12, sees the wrap: frame 0 again, with colour 11.
    for (int n = 0; n < 13; ++n) {
        EXPECT_EQ(busy.currentFrame(), n % 12);
        EXPECT_EQ(centre(busy), stripColour(11 - n % 12)) << n;
        tick(busy);
    }
    busy.stop();
    EXPECT_NE(centre(busy), stripColour(11 - busy.currentFrame()));
}

TEST_F(BusyWidget, AMissingStripIsLookedForAgain) {
    QtBusyWidget busy;
    busy.resize(28, 28);
    busy.start();
    const QColor empty = centre(busy); // nothing but the frame
    // The same running widget is grabbed before and after the strip appears, so a remembered
    // failure to load would show here.
    writeStrip(path("busy_icons.png"));
    EXPECT_NE(centre(busy), empty);
    EXPECT_EQ(centre(busy), stripColour(11));
}

TEST_F(BusyWidget, PairHoldsTheIndicatorBesideALargeLabel) {
    QtBusyLabelPair pair(nullptr, "Synchronising");
    ASSERT_NE(pair.busy, nullptr);
    ASSERT_NE(pair.label, nullptr);
    EXPECT_EQ(pair.label->text(), "Synchronising");
    EXPECT_EQ(pair.label->font().pointSize(), 20);
    EXPECT_EQ(pair.busy->maximumSize(), QSize(28, 28));
    EXPECT_TRUE(pair.isAncestorOf(pair.busy));
    EXPECT_FALSE(pair.busy->isRunning());
}
