#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The icon made from the resource file of that name (as uiResourcePath finds
// it); an empty icon when there is none.
QIcon resourceIcon(const QString& fileName);

// A square icon of `size` pixels from the name's ".svg" resource, else its
// ".png" resource (kept at its own size), painted in one colour: the shape of
// the image in `colour`, transparent elsewhere. An invalid colour stands for
// the application palette's text colour. An empty icon when neither file
// exists or the file cannot be read.
QIcon loadIcon(const QString& name, int size, const QColor& colour = QColor());

// The image's alpha shape filled with the colour (ARGB32, same size).
QImage tintedImage(const QImage& shape, const QColor& colour);
