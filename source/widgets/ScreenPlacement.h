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

// Where a main window with no saved geometry first opens: three quarters of
// the available area, centred in it, but never below the window's minimum
// size nor beyond the area.
QRect firstWindowGeometry(const QRect& available, const QSize& minimum);

// Where a new sub-window of a document area goes: its current geometry
// (top-left relative to the area) grown to the size its contents want, and
// moved so that it lies wholly inside an area of the given size. Null when
// the wanted size does not fit the area: the sub-window is then maximised.
QRect placeInArea(const QRect& current, const QSize& wanted, const QSize& area);

// Where a sub-window goes once the area has arranged it (cascade, tile) or
// has become smaller: wholly inside an area of the given size. Its current
// geometry is kept where it lies inside; otherwise the window is moved in no
// further than it must and shrunk, never below the minimum size, so
// cascaded windows keep their steps, shrinking rather than piling up in a
// corner. Null when the minimum size does not fit the area: the sub-window
// is then maximised, never squeezed below what its contents need. The
// current geometry itself while the area has no size yet.
QRect fitInArea(const QRect& current, const QSize& minimum, const QSize& area);

// The available areas of the application's screens.
QVector<QRect> availableScreenAreas();

} // namespace tsui
