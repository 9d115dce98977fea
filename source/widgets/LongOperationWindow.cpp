/*
 * Lays out the progress window once in the constructor; afterwards its only change of state is a
 * one-way step to cancelled, made by a click on the Cancel button or a direct call of the slot.
 */
#include "widgets/LongOperationWindow.h"

#include "utils/string/StringTableQt.h"
#include "widgets/SlidingBusyBar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

LongOperationWindow::LongOperationWindow(const QString& label, std::function<void()> cancel)
    : QWidget(nullptr), m_cancel(std::move(cancel)) {
    setObjectName(QStringLiteral("LOOMTProgress"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    layout->addWidget(new SlidingBusyBar(this));
    // An empty function means the work cannot be cancelled; m_cancelButton then stays null, which
    // cancelClicked allows for.
    if (m_cancel) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        m_cancelButton = new QPushButton(localised_qstring("Cancel", "main_ui"), this);
        connect(m_cancelButton, &QPushButton::clicked, this, &LongOperationWindow::cancelClicked);
        row->addWidget(m_cancelButton);
        layout->addLayout(row);
    }
    setFixedWidth(500);
    setFixedHeight(130);
    adjustSize();
    setMinimumSize(width(), height());
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::Window |
                   Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
}

void LongOperationWindow::cancelClicked() {
    if (m_cancelled)
        return;
    // Set before the callback runs, so that a second call, even one made from inside it, stops at
    // the check above.
    m_cancelled = true;
    if (m_cancelButton != nullptr)
        m_cancelButton->setEnabled(false);
    if (m_cancel)
        m_cancel();
}

void LongOperationWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}
