// The busy indicator with its text.
#include "widgets/QtBusyLabelPair.h"

#include "widgets/QtBusyWidget.h"

#include <QHBoxLayout>
#include <QLabel>

QtBusyLabelPair::QtBusyLabelPair(QWidget* parent, const QString& text) : QWidget(parent) {
    QHBoxLayout* layout = new QHBoxLayout(this);
    QWidget* inner = new QWidget(this);
    QHBoxLayout* innerLayout = new QHBoxLayout(inner);
    innerLayout->addWidget(new QWidget(inner));
    busy = new QtBusyWidget(inner);
    // The cap equals one strip frame, so the layout cannot stretch the indicator; spare width goes
    // to its neighbours.
    busy->setMaximumSize(QtBusyWidget::kFrameSize, QtBusyWidget::kFrameSize);
    innerLayout->addWidget(busy);
    label = new QLabel(text, this);
    // The label's own font is copied and only its size replaced, so the family and weight stay as
    // they were.
    QFont font = label->font();
    font.setPointSize(20);
    label->setFont(font);
    layout->addWidget(inner);
    layout->addWidget(label);
}
