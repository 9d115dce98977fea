// The help balloon of the destination form: a white rounded box with a tip
// pointing left at the middle of the right edge of its target widget. It
// hides while the target's window is dragged by its frame and comes back at
// the new place with the next paint of the target.
#pragma once

#include <QLabel>
#include <QPointer>

class Bubble : public QLabel {
    Q_OBJECT
  public:
    explicit Bubble(QWidget* parent = nullptr);
    ~Bubble() override;

    void showFor(QWidget* target, const QString& text);
    void reposition();
    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    const QString& bubbleText() const { return text; }
    QWidget* bubbleTarget() const { return target; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text;
    QPointer<QWidget> target;
    QPointer<QWidget> targetWindow;
    bool reshowPending = false;
};
