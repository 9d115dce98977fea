#pragma once

#include <QWidget>

class QLabel;
class QtBusyWidget;

// A busy indicator beside a large text (20 points), for windows that wait.
// Callers start and stop `busy` directly.
class QtBusyLabelPair : public QWidget {
    Q_OBJECT
  public:
    QtBusyLabelPair(QWidget* parent, const QString& text);

    QtBusyWidget* busy;
    QLabel* label;
};
