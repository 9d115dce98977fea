#pragma once

#include <QBasicTimer>
#include <QProgressBar>

// An endless busy bar (range 0 to 0, no text) whose block slides along the
// groove 15 times a second while the bar is shown. The styles' own busy
// animation repaints 60 times a second, which costs a waiting GUI thread
// several per cent of a core; this one a quarter of that.
class SlidingBusyBar : public QProgressBar {
  public:
    explicit SlidingBusyBar(QWidget* parent = nullptr);

    // Frames per crossing of the groove, and the time per frame.
    static constexpr int kFrames = 24;
    static constexpr int kFrameMilliseconds = 66;
    int frame() const { return m_frame; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QBasicTimer m_timer;
    int m_frame = 0;
};
