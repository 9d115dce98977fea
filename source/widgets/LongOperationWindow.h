#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The progress window of a long operation: the label, an endless busy bar
// and, for work that can be cancelled, a Cancel button. Application-modal,
// without parent; its object name "LOOMTProgress" keys its saved geometry.
// Pressing Cancel greys the button and calls the cancel function once; the
// window stays until its owner destroys it (closing it by the title bar
// does nothing, so the wait always shows).
class LongOperationWindow : public QWidget {
    Q_OBJECT

  public:
    LongOperationWindow(const QString& label, std::function<void()> cancel);

    bool cancelled() const { return m_cancelled; }
    // The Cancel button; null without one.
    QPushButton* cancelButton() const { return m_cancelButton; }

  public slots:
    void cancelClicked();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> m_cancel;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancelled = false;
};
