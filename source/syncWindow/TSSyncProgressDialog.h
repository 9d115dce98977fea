#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The small non-modal window of a database synchronisation the user asked
// for: the latest status text, the progress (0 to 100) and Cancel. Its
// object name "synchroniseProgress" keys its saved geometry, restored when
// it is made and saved when it goes. Closed, it deletes itself; while its
// error box is open (alertOpen) it refuses to close and goes when the box
// is answered. Its width is fixed; its text wraps, and the window is as tall
// as the text's lines need.
class TSSyncProgressDialog : public QWidget {
    Q_OBJECT

  public:
    TSSyncProgressDialog();
    ~TSSyncProgressDialog() override;

    bool alertOpen = false;
    QProgressBar* progressBar = nullptr;
    QLabel* label = nullptr;
    QPushButton* cancelButton = nullptr;

    // Cancel was pressed: the label says so and the button greys until the
    // run has ended.
    void showCancelling();
    // The run stopped on an error, shown in a box over the window: the label
    // shows the error's text, the progress stays where the run stood, and
    // the button is greyed, since the window stays until the box is answered
    // and then closes.
    void showError(const QString& title, const QString& message);
    // The run has ended: with failed, the label says so, the progress stays
    // where the run stood and the window stays with a Close button;
    // otherwise it closes itself after a second (unless its error box is
    // open).
    void runEnded(bool failed);

  public slots:
    void on_alert_finished(int result);

  protected:
    // A layout request (a new text) fits the height to the wrapped text.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool m_runEnded = false;
};
