#include "syncWindow/TSSyncProgressDialog.h"

#include "utils/string/StringTableQt.h"
#include "widgets/WindowState.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

// A label whose plain text wraps between words, and inside a word that is
// longer than a line (a path or a server's token without blanks) anywhere,
// so that no part of the text is cut at the label's width; its height is
// what its lines take at that width.
class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        return lines(width - m.left() - m.right(), nullptr) + m.top() + m.bottom();
    }
    // As wide as the layout gives; one line high at the least.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return QSize(fontMetrics().averageCharWidth() * 4 + m.left() + m.right(),
                     fontMetrics().height() + m.top() + m.bottom());
    }
    QSize sizeHint() const override {
        return QSize(QLabel::sizeHint().width(), heightForWidth(width()));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect room = contentsRect();
        lines(room.width(), &painter);
    }

  private:
    // Lays the text out in lines of the width (drawn with the painter when
    // one is given); the height they take.
    int lines(int width, QPainter* painter) const {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(painter != nullptr);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (painter != nullptr)
            layout.draw(painter, contentsRect().topLeft());
        return int(std::ceil(height));
    }
};

} // namespace

TSSyncProgressDialog::TSSyncProgressDialog() : QWidget(nullptr) {
    setObjectName(QStringLiteral("synchroniseProgress"));
    setWindowTitle(text("Synchronising Database"));
    auto* layout = new QVBoxLayout(this);
    // A long text (a server's reason for a failure) wraps: the window keeps
    // its width and grows in height to show it whole, up to the screen's
    // height; the text scrolls beyond that.
    label = new WrappingLabel(text("Synchronising..."), this);
    textArea = new QScrollArea(this);
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea->setWidgetResizable(true);
    textArea->setWidget(label);
    textArea->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    layout->addWidget(textArea);
    // A new text asks the scroll area's viewport, not the window, for a new
    // layout.
    textArea->viewport()->installEventFilter(this);
    auto* row = new QHBoxLayout;
    buttonRow = row;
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
    // the height (the layout has been set up before the window is told), up
    // to the screen's available height, where the text scrolls.
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) &&
        layout() != nullptr)
        fitHeightToText();
    return handled;
}

bool TSSyncProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched == textArea->viewport())
        fitHeightToText();
    return QWidget::eventFilter(watched, event);
}

void TSSyncProgressDialog::fitHeightToText() {
    // What the window needs besides the text: its margins, the bar and the
    // button, and the room between them (from the layout, which may not yet
    // have placed the widgets at the window's present height).
    const QMargins margins = layout()->contentsMargins();
    const int around = margins.top() + margins.bottom() + std::max(0, layout()->spacing()) +
                       buttonRow->sizeHint().height();
    const int textWidth = width() - margins.left() - margins.right();
    const int whole = std::max(kLeastHeight, around + label->heightForWidth(textWidth));
    QScreen* shownOn = screen();
    if (shownOn == nullptr)
        return;
    const QRect available = shownOn->availableGeometry();
    // The frame the window system adds (none before the window is shown).
    const int frame = isVisible() ? frameGeometry().height() - height() : 0;
    const int wanted = std::min(whole, std::max(kLeastHeight, available.height() - frame));
    // The scroll bar only where the whole text cannot be shown: one that
    // came while the window grew would narrow the text by a line's worth
    // and stay.
    textArea->setVerticalScrollBarPolicy(wanted < whole ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    if (wanted != height())
        setFixedHeight(wanted);
    // A window grown below the screen's bottom edge moves up, so that its
    // button stays in reach.
    if (isVisible()) {
        const QRect outer = frameGeometry();
        if (outer.bottom() > available.bottom())
            move(x(), std::max(available.top(), y() - (outer.bottom() - available.bottom())));
    }
}

void TSSyncProgressDialog::closeEvent(QCloseEvent* event) {
    if (alertOpen) {
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}
