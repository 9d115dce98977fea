#pragma once

#include <QLabel>

// A label that shortens its plain text in the middle with an ellipsis when
// it does not fit; a text that fits is painted exactly as QLabel paints it.
// The label's text stays the full text (text(), tool tips, accessibility).
class TSElidedLabel : public QLabel {
  public:
    explicit TSElidedLabel(QWidget* parent = nullptr);

    // The text as painted at the label's present size.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The rectangle QLabel lays plain text out in (contents, margin, indent).
    QRect textRect() const;
    bool elides() const;
};
