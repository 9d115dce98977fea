// The dark theme's palette as the program's menus draw with it.
#include "desktop/TSApplicationQt.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The pixels of the picture lighter than the threshold (0-255).
int lightPixels(const QImage& image, int threshold) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) > threshold ? 1 : 0;
    return count;
}

// A disabled menu entry is drawn in the disabled grey alone: Fusion etches
// disabled text with the palette's Light colour, which the dark palette must
// keep dark (left at its default, white, the entry got a white shadow).
TEST(DarkTheme, DisabledMenuEntriesHaveNoLightShadow) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    const QPalette dark = darkPalette();
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        QMenu menu;
        menu.setStyle(fusion.get());
        menu.setPalette(dark);
        QAction* entry = menu.addAction(QStringLiteral("Synchronise Database Now"));
        entry->setEnabled(enabled);
        menu.resize(menu.sizeHint());
        const QImage picture = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (enabled)
            EXPECT_GT(lightPixels(picture, 200), 0) << "white text on dark";
        else
            EXPECT_EQ(lightPixels(picture, 160), 0) << "no light etching";
    }
}

} // namespace
