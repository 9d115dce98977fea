// Tinted icons from the SVG and PNG resources, so one drawing serves every
// colour scheme of the windows.
#include "widgets/Icons.h"

#include "widgets/UiResources.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Icons beyond this edge are refused: they would only cost memory.
constexpr int kMaxIconSize = 4096;

// The name with the extension: as it is when it already ends with it, else
// its part before the first '.' followed by the extension.
QString withExtension(const QString& name, const QString& extension) {
    if (name.endsWith(extension))
        return name;
    const int dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QImage renderedSvg(const QString& path, int size) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

} // namespace

QImage tintedImage(const QImage& shape, const QColor& colour) {
    QImage tinted(shape.size(), QImage::Format_ARGB32);
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.fillRect(tinted.rect(), colour);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, shape);
    painter.end();
    return tinted;
}

QIcon resourceIcon(const QString& fileName) {
    const QString path = uiResourcePath(fileName);
    return isFile(path) ? QIcon(path) : QIcon();
}

QIcon loadIcon(const QString& name, int size, const QColor& colour) {
    const QColor paint = colour.isValid() ? colour : QApplication::palette().color(QPalette::Text);
    const QString svg = uiResourcePath(withExtension(name, QStringLiteral(".svg")));
    if (isFile(svg)) {
        if (size <= 0 || size > kMaxIconSize)
            return QIcon();
        const QImage shape = renderedSvg(svg, size);
        return shape.isNull() ? QIcon() : QIcon(QPixmap::fromImage(tintedImage(shape, paint)));
    }
    const QString png = uiResourcePath(withExtension(name, QStringLiteral(".png")));
    if (!isFile(png))
        return QIcon();
    // The header's size is checked before the pixels are allocated.
    QImageReader reader(png);
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.width() > kMaxIconSize || stated.height() > kMaxIconSize)
        return QIcon();
    const QImage image = reader.read();
    if (image.isNull())
        return QIcon();
    return QIcon(
        QPixmap::fromImage(tintedImage(image.convertToFormat(QImage::Format_ARGB32), paint)));
}
