/*
 * Shows a page proof full screen, measures the age of the monitor's calibration against two day
 * limits and turns a click, key press or button into one result record. create() enters the
 * session in a process-wide slot; run() then opens the image window and, when there are settings,
 * starts the record, computes the verdict and opens the panels the verdict allows. reject() and
 * accept() both end in finish(), which frees the slot, hides the windows, emits the record and
 * schedules the session's deletion.
 */
#include "softproofing/SoftProofSession.h"

#include "softproofing/MonitorProfile.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

const ustring kTable("SoftProofingSession");

QString text(const char* key) {
    return localised_qstring(ustring(key), kTable);
}

// Handed out by reference so that setSoftProofClock can replace it in place. While the function is
// empty, now() reads the local time instead.
SoftProofClock& clockHook() {
    static SoftProofClock clock;
    return clock;
}

UDateTime now() {
    if (clockHook())
        return clockHook()();
    UDateTime present(UDateTime::kLocal);
    present.set_now();
    return present;
}

// The slot behind the one-session rule. It is a QPointer, so it reads null by itself once the
// session object is destroyed, even if nobody cleared it.
QPointer<SoftProofSession>& openSession() {
    static QPointer<SoftProofSession> session;
    return session;
}

// A whole number of the settings: an int, a 64-bit int or a finite double
// (truncated), held within int; 0 when missing or of another type.
int settingDays(const umessage& settings, const char* name) {
    // The getters are tried in turn and the first that succeeds wins, so a stored 0 is returned as
    // 0 without trying the wider types.
    int value = 0;
    if (settings.get_int(ustring(name), 0, value))
        return value;
    // Clamped before the cast: 5000000000 becomes 2147483647, where a bare cast would give an
    // unrelated number of days.
    int64_t wide = 0;
    if (settings.get_int64(ustring(name), 0, wide))
        return static_cast<int>(std::clamp<int64_t>(wide, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    // A value of 30.9 gives 30. NaN and infinity fail isfinite and fall through to 0, which the
    // verdict reads as no limit; converting NaN to int would be undefined.
    double real = 0;
    if (settings.get_double(ustring(name), 0, real) && std::isfinite(real))
        return static_cast<int>(std::clamp<double>(
            std::trunc(real), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return 0;
}

QString withDaysAndLimit(const char* key, int64_t days, int limit) {
    const ustring filled = ustring_load(ustring(key), kTable).arg_int64(days).arg_int(limit);
    return QString::fromStdString(filled.str());
}

// The Qt::Tool flag makes the widget a window of its own although it has a parent. The parent
// still owns it, so deleting the image window deletes its panels too.
QWidget* panel(QWidget* parent) {
    auto* widget = new QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                                           Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    return widget;
}

// The button starts without a parent; the layout it is added to gives it one, and with that an
// owner.
QToolButton* answerButton(const QString& label, const char* icon) {
    auto* button = new QToolButton;
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize(QSize(61, 61));
    QFont font = button->font();
    font.setPointSize(20);
    button->setFont(font);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(label);
    button->setIcon(resourceIcon(QString::fromLatin1(icon)));
    return button;
}

} // namespace

// ---- the full-screen window ---------------------------------------------------------------

SoftProofingWidget::SoftProofingWidget(SoftProofSession* session, const QImage& image)
    : QWidget(nullptr), mSession(session), mImage(image) {
    setObjectName(QStringLiteral("softProofImage"));
    setFocusPolicy(Qt::StrongFocus);
}

// Shrinks to the window's width first, then to its height, keeping the proportions. An empty image
// or window gives a null rectangle.
QRect SoftProofingWidget::imageRect(QSize image, QSize window) {
    // 64-bit, because the products of two pixel sizes below can exceed an int.
    int64_t width = image.width();
    int64_t height = image.height();
    if (width <= 0 || height <= 0 || window.width() <= 0 || window.height() <= 0)
        return QRect();
    // For a 4000x3000 image in a 1920x1080 window, this step gives 1920x1440 and the height step
    // then gives 1440x1080, placed at x 240, y 0. An image smaller than the window passes both
    // steps unchanged.
    if (width > window.width()) {
        height = height * window.width() / width;
        width = window.width();
    }
    if (height > window.height()) {
        width = width * window.height() / height;
        height = window.height();
    }
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
}

// The target is worked out from the current size at each paint, so the picture follows a resize
// without stored geometry. The grey fill covers the borders that the image leaves free.
void SoftProofingWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(rect(), QColor(170, 170, 170));
    const QRect target = imageRect(mImage.size(), size());
    if (!target.isEmpty())
        painter.drawImage(target, mImage);
}

void SoftProofingWidget::mousePressEvent(QMouseEvent*) {
    // The window is deleted with deleteLater and can outlive its session for a while; the guarded
    // pointer is then null and the input is ignored.
    if (mSession)
        mSession->reject();
}

void SoftProofingWidget::keyPressEvent(QKeyEvent*) {
    if (mSession)
        mSession->reject();
}

void SoftProofingWidget::closeEvent(QCloseEvent* event) {
    // A window closed from outside (the window manager) ends the session
    // too, so that a new proof can be started.
    if (mSession)
        mSession->reject();
    event->accept();
}

// ---- the calibration test ------------------------------------------------------------------

CalibrationVerdict calibrationVerdict(const UDateTime& date, const UDateTime& present, int warn,
                                      int fault) {
    // Starts with mayAccept false, so the early return for an unknown date leaves the proof
    // unacceptable.
    CalibrationVerdict verdict;
    verdict.messages << text("RequiresSoftProof");
    // The markup needs a rich-text label; showMessagePanel shows these messages in one.
    const QString mustRecalibrate =
        QStringLiteral("<font color=\"red\">%1</font>").arg(text("MustRecalibrate"));
    if (date.is_null() || present.is_null()) {
        verdict.messages << mustRecalibrate;
        return verdict;
    }
    verdict.mayAccept = true;
    // Without limits a known date is enough, however old the calibration is.
    if (warn == 0 && fault == 0)
        return verdict;
    // Integer division counts whole days. With a fault limit of 30, an age of 30 days and 23 hours
    // counts as 30 and still passes; 31 full days do not.
    const int64_t days = present.seconds_between(date) / 86400;
    // The fault limit is tested first, so a calibration past both limits gets only the stale
    // message. With warn 20 and fault 30, 25 days adds a recommendation and leaves acceptance
    // open, while 31 days forbids it.
    if (fault > 0 && days > fault) {
        verdict.messages << withDaysAndLimit("MonitorCalibrationStale", days, fault)
                         << mustRecalibrate;
        verdict.mayAccept = false;
    } else if (warn > 0 && days > warn) {
        verdict.messages << withDaysAndLimit("MonitorCalibrationRipe", days, warn)
                         << text("ShouldRecalibrate");
    }
    return verdict;
}

// ---- the session ------------------------------------------------------------------------------

SoftProofSession* SoftProofSession::create(const QImage& image,
                                           std::shared_ptr<const umessage> settings) {
    if (image.isNull())
        return nullptr;
    if (SoftProofSession* open = openSession()) {
        // The pointers are null for a session that was created but not yet run, and a panel the
        // user closed is no longer visible; both are passed over.
        for (QWidget* window : {open->imageWidget(), open->messagePanel(), open->answerPanel()})
            if (window != nullptr && window->isVisible()) {
                window->raise();
                window->activateWindow();
            }
        return nullptr;
    }
    auto* session = new SoftProofSession(image, std::move(settings));
    // The slot is taken here, before run(), so a second create() is refused even while the first
    // session has no window yet.
    openSession() = session;
    return session;
}

SoftProofSession* SoftProofSession::running() {
    return openSession();
}

// QImage::copy() duplicates the pixels, so the session does not depend on a buffer that the caller
// may reuse or free.
SoftProofSession::SoftProofSession(const QImage& image, std::shared_ptr<const umessage> settings)
    : mImage(image.copy()), mSettings(std::move(settings)) {}

SoftProofSession::~SoftProofSession() {
    // After finish() the slot may already belong to a newer session, which must not be cleared
    // here.
    if (openSession() == this)
        openSession() = nullptr;
    // The panels are children of the image window; each goes on its own in
    // case a caller took one out.
    for (const QPointer<QWidget>& window : {mAnswerPanel, mMessagePanel, mImageWidget})
        if (window)
            window->deleteLater();
}

void SoftProofSession::run() {
    // A second call would open another set of windows, and a session that has been answered must
    // not reappear.
    if (mImageWidget || mFinished)
        return;
    auto* widget = new SoftProofingWidget(this, mImage);
    mImageWidget = widget;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        widget->setGeometry(screen->geometry());
    widget->showFullScreen();
    widget->activateWindow();
    // Key presses reach keyPressEvent only while the window has the keyboard focus.
    widget->setFocus();

    // Without settings the verdict keeps its defaults and no panel opens, so the window offers
    // only rejection, and the result holds nothing but "accepted".
    if (!mSettings || mSettings->empty())
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The position in the list serves as the screen number. monitorCalibrationDate knows a date
    // only for 0; any other value gives a null date and so a verdict without an answer panel.
    const int screen = static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen()));
    const UDateTime date = monitorCalibrationDate(screen);
    mResult.add_string(ustring("deviceCalibrationDate"), date.iso8601(true));
    mResult.append<int>(ustring("deviceId"), umessage_details::type_int, screen);
    mVerdict = calibrationVerdict(date, now(), settingDays(*mSettings, "warn"),
                                  settingDays(*mSettings, "fault"));
    showMessagePanel();
    // The message panel must be laid out first, since its height places the answers. It sits at y
    // 50, so a height of 200 puts them at 270, 20 pixels below its lower edge.
    if (mVerdict.mayAccept)
        showAnswerPanel(mMessagePanel->height() + 70);
}

// Reads mVerdict, so run() must have computed it before. The panel is stored in mMessagePanel for
// finish() and the destructor.
void SoftProofSession::showMessagePanel() {
    QWidget* messages = panel(mImageWidget);
    messages->setObjectName(QStringLiteral("softProofMessages"));
    auto* layout = new QVBoxLayout(messages);
    auto* disclaimer = new QLabel(text("SoftProofingDisclaimer"));
    disclaimer->setObjectName(QStringLiteral("disclaimer"));
    disclaimer->setTextFormat(Qt::PlainText);
    disclaimer->setFixedWidth(350);
    disclaimer->setWordWrap(true);
    layout->addWidget(disclaimer);
    QString lines;
    for (const QString& message : mVerdict.messages)
        lines += QStringLiteral("<b>%1 %2</b><br/>").arg(QChar(0x2022), message);
    auto* list = new QLabel(lines);
    list->setObjectName(QStringLiteral("messages"));
    list->setTextFormat(Qt::RichText);
    list->setFixedWidth(350);
    list->setWordWrap(true);
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(text("Close"));
    // Closes this panel only: the session goes on, and the image and any answer panel stay open.
    QObject::connect(close, &QToolButton::clicked, messages, &QWidget::close);
    row->addWidget(close);
    layout->addLayout(row);
    messages->move(50, 50);
    messages->setWindowOpacity(0.7);
    // Sizes the panel to its contents at once, because run() reads the height right after this
    // method returns.
    messages->adjustSize();
    messages->show();
    messages->raise();
    mMessagePanel = messages;
}

// Opened only when the verdict allows acceptance. Both buttons are connected to the session, so
// they lead to finish() just as a click on the image does.
void SoftProofSession::showAnswerPanel(int y) {
    QWidget* answers = panel(mImageWidget);
    answers->setObjectName(QStringLiteral("softProofAnswers"));
    auto* grid = new QGridLayout(answers);
    grid->setSpacing(0);
    QToolButton* reject = answerButton(text("Reject"), "reject.png");
    reject->setObjectName(QStringLiteral("reject"));
    QToolButton* accept = answerButton(text("Accept"), "accept.png");
    accept->setObjectName(QStringLiteral("accept"));
    grid->addWidget(reject, 0, 1);
    grid->addWidget(accept, 1, 1);
    connect(reject, &QToolButton::clicked, this, &SoftProofSession::reject);
    connect(accept, &QToolButton::clicked, this, &SoftProofSession::accept);
    answers->move(50, y);
    answers->setWindowOpacity(0.7);
    answers->adjustSize();
    answers->show();
    answers->raise();
    mAnswerPanel = answers;
}

void SoftProofSession::reject() {
    finish(false);
}

void SoftProofSession::accept() {
    finish(true);
}

void SoftProofSession::finish(bool accepted) {
    // A click and a key press can both arrive before the windows go: the
    // first answer is the one.
    if (mFinished)
        return;
    mFinished = true;
    // Freed before the signal goes out, so that a receiver can already create the next session
    // from its handler.
    if (openSession() == this)
        openSession() = nullptr;
    for (const QPointer<QWidget>& window : {mAnswerPanel, mMessagePanel, mImageWidget})
        if (window)
            window->hide();
    // Removed first so that the record holds one "accepted" entry, with this answer.
    mResult.erase(ustring("accepted"));
    mResult.append<bool>(ustring("accepted"), umessage_details::type_bool, accepted);
    // A receiver may delete the session itself.
    const QPointer<SoftProofSession> self(this);
    finished(mResult);
    // Deferred, because finish() can be running inside an event handler of one of the session's
    // own windows or buttons.
    if (self)
        deleteLater();
}

void runSoftProofSession(SoftProofSession* session) {
    if (session != nullptr)
        session->run();
}

SoftProofClock setSoftProofClock(SoftProofClock clock) {
    // The old function is moved out before the slot is overwritten, so the caller can pass it back
    // later to restore it.
    SoftProofClock previous = std::move(clockHook());
    clockHook() = std::move(clock);
    return previous;
}

// ---- proofs that cannot be shown ------------------------------------------------------------

QString softProofFailureText(SoftProofFailure failure) {
    switch (failure) {
    case SoftProofFailure::NotPdf:
        return text("ProofNeedsPDF");
    case SoftProofFailure::RenderFailed:
        // Leaves the switch for the general text below, which also serves a value outside the
        // enumeration.
        break;
    }
    return text("ProofNotRendered");
}

void tellSoftProofFailure(QWidget* parent, SoftProofFailure failure) {
    showInformationMessage(parent, ustring_load(ustring("SoftProof"), kTable),
                           ustring(softProofFailureText(failure).toStdString()), QMessageBox::Ok);
}
