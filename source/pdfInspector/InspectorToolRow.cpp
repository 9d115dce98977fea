// The inspector view's tool row: the profile and destinations line, a
// running job's progress in place of the preview tools, a failure's reason
// in place of the zoom text, the preview tools' buttons, and Shift held to
// hide the page.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/PDFInspectorView.h"
#include "utils/string/UstringQt.h"
#include "widgets/ScreenScale.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The widest a failure's sentence is shown in the tool row, in pixels at
// 96 dpi: a long converter's reason must not widen the document window.
constexpr int kFailureTextWidth = 600;

} // namespace

// ---- tool bar ----------------------------------------------------------------------

void PDFInspectorView::setProfileAndDestinations(const ustring& profile,
                                                 const std::vector<ustring>& destinations) {
    destinationListWidget->clear();
    profileName->setText(toQString(profile));
    if (destinations.empty())
        destinationLabel->setText(inspectorText("No destinations"));
    else if (destinations.size() == 1)
        destinationLabel->setText(toQString(destinations.front()));
    else
        destinationLabel->setText(
            inspectorText("%1 destinations")
                .arg(QString::number(static_cast<qulonglong>(destinations.size()))));
    for (const ustring& name : destinations)
        destinationListWidget->addItem(toQString(name));
    destinationLabel->setToolTip(destinationLabel->text());
}

void PDFInspectorView::showProgress(const QString& message) {
    clearFailure();
    scaleLabel->hide();
    progressLabel->setText(message);
    progressLabel->show();
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    progressBar->show();
    for (QToolButton* button :
         {platesBtn, eyeDropperToolBtn, overPrintPreviewBtn, hideBtn, selectToolBtn, magToolBtn})
        button->hide();
}

void PDFInspectorView::setProgress(int done, int total) {
    progressBar->setMaximum(total);
    progressBar->setValue(done);
}

void PDFInspectorView::hideProgress() {
    progressLabel->hide();
    progressBar->hide();
    showToolRow();
}

void PDFInspectorView::showFailure(const QString& message) {
    mFailureText = message;
    // While a job's progress shows, the failure waits for its end.
    if (progressBar->isHidden())
        showToolRow();
}

void PDFInspectorView::clearFailure() {
    if (mFailureText.isEmpty())
        return;
    mFailureText.clear();
    scaleLabel->setToolTip(QString());
    if (progressBar->isHidden())
        showToolRow();
}

void PDFInspectorView::showToolRow() {
    const bool failed = !mFailureText.isEmpty();
    if (failed) {
        // Shortened to a width the tool row has in any document window; the
        // whole sentence stays in the tool tip.
        const int room = static_cast<int>(std::lround(kFailureTextWidth * screenScale(this)));
        scaleLabel->setText(
            scaleLabel->fontMetrics().elidedText(mFailureText, Qt::ElideRight, room));
        scaleLabel->setToolTip(mFailureText);
    } else {
        scaleLabel->setText(mScaleText);
    }
    scaleLabel->show();
    for (QToolButton* button :
         {platesBtn, eyeDropperToolBtn, overPrintPreviewBtn, hideBtn, selectToolBtn, magToolBtn})
        button->setVisible(!failed);
    if (failed)
        pageButton->hide();
}

void PDFInspectorView::on_preview_signalScaleChange(double scale) {
    double percent = scale * 100;
    long long whole = std::isfinite(percent)
                          ? static_cast<long long>(std::trunc(std::clamp(percent, -1e15, 1e15)))
                          : 0;
    mScaleText = inspectorText("Previewed at %1%").arg(QString::number(whole));
    if (mFailureText.isEmpty())
        scaleLabel->setText(mScaleText);
}

void PDFInspectorView::on_hideBtn_pressedReleased() {
    mPreview->setShowPage(!hideBtn->isDown());
}

void PDFInspectorView::on_magSelectTool_clicked() {
    bool magnify = sender() && sender()->objectName() == "magToolBtn";
    selectToolBtn->setChecked(!magnify);
    magToolBtn->setChecked(magnify);
    mPreview->setMagnifyTool(magnify);
}

void PDFInspectorView::on_eyeDropperToolBtn_toggled(bool on) {
    mPreview->setEyeDropper(on);
}

void PDFInspectorView::on_overPrintPreviewBtn_pressed() {
    mPreview->getNoOverprintPreview();
}

void PDFInspectorView::on_overPrintPreviewBtn_released() {
    mPreview->restoreImage();
}

void PDFInspectorView::on_destinationDisclosure_toggled(bool on) {
    destinationListWidget->setVisible(on);
    destinationDisclosure->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    emit viewStateChange(5, on ? 1 : 0);
}

bool PDFInspectorView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (mPreview)
            mPreview->setShowPage(
                !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (mPreview)
            mPreview->setShowPage(true);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
