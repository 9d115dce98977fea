// A soft-proof session: the proof of a page shown full screen, how old the
// monitor's calibration is, and the user's answer. The inspector makes a
// session with the proof image and the settings of the check report's
// soft-proof problem (integers "warn" and "fault", numbers of days; no
// record means no calibration test) and starts it with run(), which
// returns at once. The answer comes as the `finished` signal with the
// result record ("deviceCalibrationDate" ISO 8601 text, "deviceId" screen
// number, "accepted"), emitted once; the session then deletes itself and
// its windows. One session is open at a time. GUI thread only.
#pragma once

#include "utils/record/umessage.h"
#include "utils/time/UDateTime.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>

class SoftProofSession;

// The full-screen window of a session: the image on grey, fitted into the
// window (never enlarged) and centred. A click or a key press rejects the
// proof; so does closing the window.
class SoftProofingWidget : public QWidget {
    Q_OBJECT
  public:
    SoftProofingWidget(SoftProofSession* session, const QImage& image);

    // Where an image of that size is drawn in a window of that size.
    static QRect imageRect(QSize image, QSize window);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPointer<SoftProofSession> mSession;
    QImage mImage;
};

// The calibration test: the messages (already in the user's language) and
// whether the user may accept the proof.
struct CalibrationVerdict {
    QStringList messages;
    bool mayAccept = false;
};
// `date` null means the calibration date is unknown; warn and fault are
// day limits, 0 for none. A calibration exactly `fault` days old is not
// stale yet.
CalibrationVerdict calibrationVerdict(const UDateTime& date, const UDateTime& now, int warn,
                                      int fault);

class SoftProofSession : public QObject {
    Q_OBJECT
  public:
    using FinishedSignal = boost::signals2::signal<void(umessage&)>;

    // A new session over copies of the image and the settings; null when the
    // image is null or another session is still open (its windows are then
    // raised).
    static SoftProofSession* create(const QImage& image, std::shared_ptr<const umessage> settings);
    // The open session, or null.
    static SoftProofSession* running();
    ~SoftProofSession() override;

    // Shows the full-screen image and, with settings, the message panel and
    // (when the calibration allows it) the answer panel. Returns at once.
    void run();

    FinishedSignal finished;

    const umessage& result() const { return mResult; }
    const CalibrationVerdict& verdict() const { return mVerdict; }
    QWidget* imageWidget() const { return mImageWidget; }
    QWidget* messagePanel() const { return mMessagePanel; }
    QWidget* answerPanel() const { return mAnswerPanel; }

  public slots:
    void reject();
    void accept();

  private:
    SoftProofSession(const QImage& image, std::shared_ptr<const umessage> settings);
    void showMessagePanel();
    void showAnswerPanel(int y);
    void finish(bool accepted);

    QImage mImage;
    std::shared_ptr<const umessage> mSettings;
    umessage mResult;
    CalibrationVerdict mVerdict;
    QPointer<QWidget> mImageWidget;
    QPointer<QWidget> mMessagePanel;
    QPointer<QWidget> mAnswerPanel;
    bool mFinished = false;
};

// Starts the session (SoftProofSession::run).
void runSoftProofSession(SoftProofSession* session);

// What the session takes as the present moment; tests set a fixed one.
// Null restores the clock. Returns the previous one.
using SoftProofClock = std::function<UDateTime()>;
SoftProofClock setSoftProofClock(SoftProofClock clock);

// Why no proof could be shown, told to the user in words.
enum class SoftProofFailure {
    NotPdf,       // the document is no PDF (an EPS shows only its preview)
    RenderFailed, // the page could not be drawn in the monitor's colours
};
QString softProofFailureText(SoftProofFailure failure);
// An information box with the text; the document stays as it is.
void tellSoftProofFailure(QWidget* parent, SoftProofFailure failure);
