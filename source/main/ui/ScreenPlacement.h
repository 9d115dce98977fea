// Keeps a restored window reachable when the screen it was saved on is gone.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

namespace tsui {

// The position for a window of the size whose saved top-left corner is pos,
// given the available areas of the present screens: pos itself when some
// area holds it (or there is no area); otherwise a point inside the area
// nearest to pos, as close to pos as lets the window fit there (its top-left
// corner when the window is larger than the area). Coordinates beyond
// +/-QWIDGETSIZE_MAX (2^24 - 1) are first taken as that bound.
QPoint placeOnScreens(const QPoint& pos, const QSize& size, const QVector<QRect>& areas);

// The available areas of the application's screens.
QVector<QRect> availableScreenAreas();

} // namespace tsui
