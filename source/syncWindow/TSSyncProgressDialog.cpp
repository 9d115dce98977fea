#include "syncWindow/TSSyncProgressDialog.h"

#include "utils/string/StringTableQt.h"
#include "widgets/WindowState.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const char* english) {
    return localised_qstring(english, "database");
}

// How long the window stays after a run that ended well, so that its last
// text can be read.
constexpr int kCloseDelayMs = 1000;

// The window's width, and its height while its text takes one line.
constexpr int kWidth = 450;
constexpr int kLeastHeight = 110;

} // namespace

TSSyncProgressDialog::TSSyncProgressDialog() : QWidget(nullptr) {
    setObjectName(QStringLiteral("synchroniseProgress"));
    setWindowTitle(text("Synchronising Database"));
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(text("Synchronising..."), this);
    // A long text (a server's reason for a failure) wraps: the window keeps
    // its width and grows in height to show it whole.
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    row->addWidget(progressBar);
    cancelButton = new QPushButton(text("Cancel"), this);
    row->addWidget(cancelButton);
    layout->addLayout(row);
    // After the run the button only closes the window; while it runs the
    // controller takes the click.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (m_runEnded)
            close();
    });
    setFixedWidth(kWidth);
    setFixedHeight(kLeastHeight);
    adjustSize();
    setMinimumSize(size());
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::CustomizeWindowHint);
    setWindowModality(Qt::NonModal);
    loadWindowState(this);
}

TSSyncProgressDialog::~TSSyncProgressDialog() {
    saveWindowState(this);
}

void TSSyncProgressDialog::showCancelling() {
    label->setText(text("Cancelling\xE2\x80\xA6"));
    cancelButton->setEnabled(false);
}

// The bar stays where the run stood when it failed (as the setup wizard's
// page shows it): a full bar would say that the run got to its end.
void TSSyncProgressDialog::showError(const QString& title, const QString& message) {
    label->setText(message.isEmpty() ? title : message);
    label->setToolTip(message.isEmpty() ? title : title + QLatin1Char('\n') + message);
    cancelButton->setEnabled(false);
}

void TSSyncProgressDialog::runEnded(bool failed) {
    m_runEnded = true;
    // While the error box is open the window cannot close: the button stays
    // greyed, the box's answer closes the window.
    cancelButton->setEnabled(!alertOpen);
    if (failed) {
        label->setText(text("Synchronisation failed"));
        cancelButton->setText(text("Close"));
        return;
    }
    if (!alertOpen)
        QTimer::singleShot(kCloseDelayMs, this, [this] {
            if (!alertOpen)
                close();
        });
}

void TSSyncProgressDialog::on_alert_finished(int) {
    alertOpen = false;
    close();
}

bool TSSyncProgressDialog::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A new text asks for a new layout; its lines at the window's width set
    // the height (the layout has been set up before the window is told).
    if (event->type() == QEvent::LayoutRequest && layout() != nullptr) {
        const int wanted = std::max(kLeastHeight, layout()->totalHeightForWidth(width()));
        if (wanted != height())
            setFixedHeight(wanted);
    }
    return handled;
}

void TSSyncProgressDialog::closeEvent(QCloseEvent* event) {
    if (alertOpen) {
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}
