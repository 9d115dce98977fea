#pragma once

#include <QWidget>

class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The small non-modal window of a database synchronisation the user asked
// for: the latest status text, the progress (0 to 100) and Cancel. Its
// object name "synchroniseProgress" keys its saved geometry, restored when
// it is made and saved when it goes. Closed, it deletes itself; while its
// error box is open (alertOpen) it refuses to close and goes when the box
// is answered. Its width is fixed; its text wraps (between words, and
// anywhere inside a word longer than a line), and the window is as tall as
// the text's lines need, up to the available height of its screen, where
// the text scrolls.
class TSSyncProgressDialog : public QWidget {
    Q_OBJECT

  public:
    TSSyncProgressDialog();
    ~TSSyncProgressDialog() override;

    bool alertOpen = false;
    QProgressBar* progressBar = nullptr;
    QLabel* label = nullptr;
    // The label's scrolled room.
    QScrollArea* textArea = nullptr;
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
    // The same for a new text, which the label asks of its scroll area.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void fitHeightToText();

    // The bar and the button, below the text.
    QLayout* buttonRow = nullptr;
    bool m_runEnded = false;
};
