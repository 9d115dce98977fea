// Fonts, paddings and row heights follow the screen's resolution.
#include "widgets/ScreenScale.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Sets a fixed logical resolution for one test and restores the screen's.
class FixedDpi {
  public:
    explicit FixedDpi(double dpi) {
        // The value is captured by copy, and the widget asked about makes no difference while this
        // source is set.
        setLogicalDpiSource([dpi](const QWidget*) { return dpi; });
    }
    // The source is shared by the whole program, so leaving it set would change the scale for
    // later tests.
    ~FixedDpi() { setLogicalDpiSource(nullptr); }
};

} // namespace

TEST(ScreenScale, UnusableResolutionsCountAsNinetySixDpi) {
    struct Case {
        double dpi;
        // The scale is dpi / 96, so 72 gives 0.75; zero, negative, NaN and infinite values give
        // 1.0.
        double scale;
    } cases[] = {{96, 1.0}, {144, 1.5}, {192, 2.0}, {72, 0.75},
                 {0, 1.0},  {-96, 1.0}, {NAN, 1.0}, {INFINITY, 1.0}};
    for (const Case& c : cases) {
        // Lives for one round, so no fixed value is left when the loop ends.
        FixedDpi dpi(c.dpi);
        EXPECT_DOUBLE_EQ(screenScale(nullptr), c.scale) << c.dpi;
    }
    // Without a fixed value: the test screen's own logical resolution, for
    // no widget and for a widget on it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The next line dereferences the screen, so the test must stop here without one.
    ASSERT_NE(screen, nullptr);
    const double expected = screen->logicalDotsPerInchX() / 96.0;
    EXPECT_DOUBLE_EQ(screenScale(nullptr), expected);
    QWidget widget;
    EXPECT_DOUBLE_EQ(screenScale(&widget), expected);
}

TEST(ScreenScale, StyleSizesAreTruncatedProducts) {
    struct Case {
        double dpi;
        int point, vertical, horizontal;
    } cases[] = {{144, 13, 6, 12}, {96, 9, 4, 8}, {120, 11, 5, 10}, {0, 9, 4, 8}};
    for (const Case& c : cases) {
        const ScaledStyle style = scaledStyle(scaleForDpi(c.dpi));
        EXPECT_EQ(style.pointSize, c.point) << c.dpi;
        EXPECT_EQ(style.verticalPadding, c.vertical) << c.dpi;
        EXPECT_EQ(style.horizontalPadding, c.horizontal) << c.dpi;
    }
}

TEST(ScreenScale, FontAndStyleSheetOfTheApplication) {
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // Font and style sheet belong to the one application object that other tests share, so both
    // are kept here and put back at the end.
    const QFont font = QApplication::font();
    const QString sheet = app->styleSheet();
    {
        FixedDpi dpi(144);
        app->setStyleSheet("QLabel { color: red; }");
        scaledFontStyleSheet(app);
        EXPECT_EQ(QApplication::font().pointSize(), 13);
        // The sheet set before stays in front, and the scaled rules follow after a line break.
        EXPECT_EQ(app->styleSheet(), "QLabel { color: red; }\n"
                                     "QTabBar::tab {   font-size: 13pt;   padding: 6px 12px; } "
                                     "QPushButton {   font-size: 13pt;   padding: 6px 12px; }");
    }
    app->setStyleSheet(sheet);
    QApplication::setFont(font);
}

TEST(ScreenScale, TableRowsGrowWithTheScale) {
    QTableView table;
    QHeaderView* header = table.verticalHeader();
    header->setMinimumSectionSize(10);
    header->setDefaultSectionSize(20);
    FixedDpi dpi(144);
    scaleTableRows(&table, &table);
    // Default and minimum both grow by 1.5: 20 becomes 30 and 10 becomes 15.
    EXPECT_EQ(header->defaultSectionSize(), 30);
    EXPECT_EQ(header->minimumSectionSize(), 15);
}
