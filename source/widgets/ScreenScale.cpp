// Adapting fonts and row heights to the resolution of the screen.
#include "widgets/ScreenScale.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTableView>
#include <QWidget>
#include <cmath>
#include <utility>

namespace {

LogicalDpiSource g_dpiSource; // GUI thread only

// Without a widget: the program's main window, else the primary screen.
const QWidget* mainWindow() {
    // With several main windows the first one in Qt's list decides the scale.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) != nullptr)
            return widget;
    return nullptr;
}

double screenDpi(const QWidget* widget) {
    const QWidget* window = widget != nullptr ? widget->window() : mainWindow();
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen, 96 dpi gives a scale of exactly 1.
    return screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
}

} // namespace

double scaleForDpi(double dpi) {
    // A NaN compares false with everything and would slip past the second test, hence the
    // finiteness check.
    if (!std::isfinite(dpi) || dpi <= 0)
        return 1.0;
    // For example, 144 dpi gives 1.5 and 96 dpi gives 1.
    return dpi / 96.0;
}

void setLogicalDpiSource(LogicalDpiSource source) {
    g_dpiSource = std::move(source);
}

double screenScale(const QWidget* widget) {
    // A value from the installed source passes through scaleForDpi() too, so an unusable one also
    // counts as scale 1.
    return scaleForDpi(g_dpiSource ? g_dpiSource(widget) : screenDpi(widget));
}

// A scale of 1.25 gives 11 points (from 11.25) and paddings of 5 and 10 pixels.
ScaledStyle scaledStyle(double scale) {
    // Products are truncated toward zero, as the font and padding sizes are
    // whole points and pixels.
    return {int(scale * 9), int(scale * 4), int(scale * 8)};
}

void scaledFontStyleSheet(QApplication* application) {
    if (application == nullptr)
        return;
    const ScaledStyle style = scaledStyle(screenScale(nullptr));
    QFont font = QApplication::font();
    // Qt accepts only point sizes above zero, and a scale below 1/9 truncates to 0; the font then
    // keeps its size.
    if (style.pointSize > 0)
        font.setPointSize(style.pointSize);
    QApplication::setFont(font);
    const QString sheet =
        QStringLiteral("QTabBar::tab {   font-size: %1pt;   padding: %2px %3px; } "
                       "QPushButton {   font-size: %1pt;   padding: %2px %3px; }")
            .arg(style.pointSize)
            .arg(style.verticalPadding)
            .arg(style.horizontalPadding);
    const QString existing = application->styleSheet();
    // The new rules go after the existing sheet, so the application's other styles survive and,
    // between rules of equal specificity, these win. Each call appends them again.
    application->setStyleSheet(existing.isEmpty() ? sheet : existing + QLatin1Char('\n') + sheet);
}

void scaleTableRows(QTableView* table, const QWidget* widget) {
    if (table == nullptr)
        return;
    const double scale = screenScale(widget);
    QHeaderView* header = table->verticalHeader();
    // Both sizes are read before either is set. They are the header's present values, so repeated
    // calls compound: at scale 1.5 a row of 30 becomes 45, then 67.
    const int minimum = header->minimumSectionSize();
    const int preferred = header->defaultSectionSize();
    header->setDefaultSectionSize(int(preferred * scale));
    header->setMinimumSectionSize(int(minimum * scale));
}
