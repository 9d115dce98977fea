#pragma once

#include <QFrame>
#include <QPixmap>

// A 28 × 28 spinner drawn from the resource "busy_icons.png", a strip of 12
// frames of 28 × 28 pixels; it steps one frame every 100 ms from the
// rightmost frame to the leftmost while running.
class QtBusyWidget : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kFrameCount = 12;
    static constexpr int kFrameSize = 28;

    explicit QtBusyWidget(QWidget* parent = nullptr);
    ~QtBusyWidget() override;

    // Starts the animation at frame 0; nothing when it runs already.
    void start();
    // Stops it; nothing when it is stopped.
    void stop();

    bool isRunning() const { return m_running; }
    int currentFrame() const { return m_frame; }
    // The animation timer's identifier, -1 while stopped.
    int timerId() const { return m_timerId; }

    // Where frame n lies in the strip.
    static QRect frameSource(int frame);

    QSize sizeHint() const override;

  protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_frame = 0;
    int m_timerId = -1;
    bool m_running = false;
    QPixmap m_strip; // loaded at the first paint while running
};
