// Tinted icons from SVG and PNG resources.
#include "widgets/Icons.h"
#include "ui_resources_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace {

// x.svg fills the left half of its square; x.png (written beside it) the
// right half, so a picture shows which file was used.
const char kLeftHalfSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"
    R"(<rect x="0" y="0" width="16" height="32" fill="#123456"/></svg>)";

// Only the columns from width / 2 on are painted, at alpha 128: a 20 by 10 image is clear in
// columns 0 to 9 and half covered in 10 to 19. The partial alpha lets a test tell kept coverage
// from a solid fill.
QImage rightHalfImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(width / 2, 0, width - width / 2, height), QColor(200, 10, 10, 128));
    return image;
}

QImage iconImage(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

using Icons = UiResourcesTest;

TEST_F(Icons, SvgBesideThePngIsPaintedInTheTextColour) {
    write("x.svg", kLeftHalfSvg);
    ASSERT_TRUE(rightHalfImage(20, 10).save(path("x.png")));
    const QColor text = QApplication::palette().color(QPalette::Text);
    for (const char* name : {"x.png", "x", "x.svg", "x.any.thing"}) {
        const QImage image = iconImage(loadIcon(name, 16, QColor()), 16);
        ASSERT_EQ(image.size(), QSize(16, 16)) << name;
        // At 16 pixels the SVG's rectangle ends at column 8. Column 3 lies in its half and column
        // 12 in the PNG's, so a clear pixel there proves the PNG was not used, whatever extension
        // the name carried.
        EXPECT_EQ(QColor::fromRgba(image.pixel(3, 8)), text) << name;
        EXPECT_EQ(qAlpha(image.pixel(12, 8)), 0) << name;
    }
    // A valid colour replaces the text colour.
    const QImage red = iconImage(loadIcon("x", 64, QColor(255, 0, 0)), 64);
    EXPECT_EQ(red.size(), QSize(64, 64));
    EXPECT_EQ(QColor::fromRgba(red.pixel(10, 40)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(red.pixel(50, 40)), 0);
}

TEST_F(Icons, PngAloneKeepsItsSizeAndShape) {
    ASSERT_TRUE(rightHalfImage(20, 10).save(path("p.png")));
    // Only p.png exists here, so the extension asked for does not decide which file is read.
    const QIcon icon = loadIcon("p.svg", 16, QColor(0, 0, 255));
    ASSERT_FALSE(icon.isNull());
    // value(0) yields an invalid size for an empty list, so an icon without sizes fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(20, 10));
    const QImage image = iconImage(icon, 20);
    EXPECT_EQ(qAlpha(image.pixel(2, 5)), 0);
    // The colour with the PNG's own coverage (alpha 128).
    const QRgb shape = image.pixel(15, 5);
    // One step of tolerance allows for rounding when the colour is blended with the coverage. The
    // source pixels were (200, 10, 10), so zero red and green show that the tint replaced them.
    EXPECT_NEAR(qAlpha(shape), 128, 1);
    EXPECT_EQ(qRed(shape), 0);
    EXPECT_EQ(qGreen(shape), 0);
}

TEST_F(Icons, MissingOrDamagedFilesGiveAnEmptyIcon) {
    write("broken.png", QByteArray("\x89PNG\r\n\x1a\n not really", 19));
    write("bad.svg", "<svg");
    // A PNG header that claims 100000 × 100000 pixels.
    QByteArray huge =
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
    write("huge.png", huge + QByteArray(64, '\0'));
    for (const char* name : {"none", "broken.png", "bad.svg", "huge.png"})
        EXPECT_TRUE(loadIcon(name, 16, QColor()).isNull()) << name;
    EXPECT_TRUE(resourceIcon("none.png").isNull());
    // The counterpart to the null icon above: a sound file in the same folder does load by its
    // name.
    ASSERT_TRUE(rightHalfImage(8, 8).save(path("r.png")));
    EXPECT_FALSE(resourceIcon("r.png").isNull());
}
