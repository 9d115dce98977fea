#pragma once

#include <functional>

class QApplication;
class QTableView;
class QWidget;

// The screen's logical pixels per inch divided by 96: the factor by which
// fonts, row heights and web-view zoom grow on a dense screen. A screen that
// reports no usable resolution (0, negative, not a number) counts as 96 dpi.
double screenScale(const QWidget* widget);

// The scale for a logical resolution in dots per inch (1 when unusable).
double scaleForDpi(double dpi);

// Where screenScale reads the logical dpi (tests set a fixed value); an
// empty function goes back to the widget's screen.
using LogicalDpiSource = std::function<double(const QWidget* widget)>;
void setLogicalDpiSource(LogicalDpiSource source);

// Scales the application font to (int)(scale × 9) points and appends the tab
// and button padding (scale × 4 and × 8 pixels) to the style sheet.
void scaledFontStyleSheet(QApplication* application);

// The style sheet scaledFontStyleSheet appends for a scale.
struct ScaledStyle {
    int pointSize;
    int verticalPadding;
    int horizontalPadding;
};
ScaledStyle scaledStyle(double scale);

// Row heights of the table grow with the widget's scale.
void scaleTableRows(QTableView* table, const QWidget* widget);
