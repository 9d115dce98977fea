#pragma once

#include <QLabel>

// A label that shortens its text with an ellipsis where its elide mode says
// (Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight) when the text does not
// fit; the label's own text is never changed.
class QElideLabel : public QLabel {
  public:
    QElideLabel(int elideMode, const QString& text, QWidget* parent = nullptr);

    int elideMode() const { return m_elideMode; }
    // The text as painted at the label's present size.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Inside the frame and the margin: where the text is drawn.
    QRect textRect() const;
    bool elides() const;

    int m_elideMode;
};
