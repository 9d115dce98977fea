#pragma once

#include <QLabel>

class QFontMetricsF;

// A label that shortens its text with an ellipsis where its elide mode says
// (Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight) when the text does not
// fit; the label's own text is never changed. The text is measured as the
// painter draws it, the ink of its first and last glyph included, so that
// what is shown stays whole inside the frame and margin. Its minimum width
// is a few characters, so that a long text is shortened instead of widening
// the window; its size hint is the whole text's, as it is drawn.
class QElideLabel : public QLabel {
  public:
    QElideLabel(int elideMode, const QString& text, QWidget* parent = nullptr);

    int elideMode() const { return m_elideMode; }
    // The text as painted at the label's present size.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Inside the frame and the margin: where the text is drawn.
    QRect textRect() const;
    bool elides() const;
    // The metrics of the font the painter draws with on this label.
    QFontMetricsF drawnMetrics() const;
    // The whole pixels a text takes when the painter draws it from the left
    // of a rectangle: its glyphs' ink, which may reach before the origin and
    // past the advance, and one pixel for the rounding of glyph positions.
    static qreal drawnWidth(const QFontMetricsF& metrics, const QString& text);
    // The frame and the margins on both sides.
    int chromeWidth() const;

    int m_elideMode;
};
