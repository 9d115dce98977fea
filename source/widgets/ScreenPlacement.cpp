#include "widgets/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace tsui {
namespace {

// Squared distance from the point to the nearest point of the rectangle.
qint64 distanceSquared(const QPoint& p, const QRect& r) {
    const qint64 dx = p.x() < r.left()    ? qint64(r.left()) - p.x()
                      : p.x() > r.right() ? qint64(p.x()) - r.right()
                                          : 0;
    const qint64 dy = p.y() < r.top()      ? qint64(r.top()) - p.y()
                      : p.y() > r.bottom() ? qint64(p.y()) - r.bottom()
                                           : 0;
    return dx * dx + dy * dy;
}

// The start of a span of the given length inside [low, low + room), as close
// to wanted as fits; low when it cannot fit.
int clampSpan(int wanted, int length, int low, int room) {
    const int high = low + std::max(0, room - std::max(0, length));
    return std::max(low, std::min(wanted, high));
}

// The largest window coordinate Qt takes (QWIDGETSIZE_MAX).
constexpr int kMaxCoordinate = (1 << 24) - 1;

// Saved coordinates are kept within the range of window coordinates, so
// that a damaged value (INT_MIN) cannot overflow the distances.
int clampCoordinate(int value) {
    return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

} // namespace

QPoint placeOnScreens(const QPoint& saved, const QSize& size, const QVector<QRect>& areas) {
    const QPoint pos(clampCoordinate(saved.x()), clampCoordinate(saved.y()));
    const QRect* nearest = nullptr;
    qint64 best = 0;
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        if (area.contains(pos))
            return pos;
        const qint64 d = distanceSquared(pos, area);
        if (!nearest || d < best) {
            nearest = &area;
            best = d;
        }
    }
    if (!nearest)
        return pos;
    return QPoint(clampSpan(pos.x(), size.width(), nearest->left(), nearest->width()),
                  clampSpan(pos.y(), size.height(), nearest->top(), nearest->height()));
}

QRect firstWindowGeometry(const QRect& available, const QSize& minimum) {
    if (available.isEmpty())
        return QRect(QPoint(0, 0), minimum);
    const QSize size = (available.size() * 3 / 4).expandedTo(minimum).boundedTo(available.size());
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(available.center());
    return geometry;
}

QRect placeInArea(const QRect& current, const QSize& wanted, const QSize& area) {
    if (wanted.width() > area.width() || wanted.height() > area.height())
        return QRect();
    const QSize size = current.size().expandedTo(wanted).boundedTo(area);
    return QRect(QPoint(clampSpan(current.x(), size.width(), 0, area.width()),
                        clampSpan(current.y(), size.height(), 0, area.height())),
                 size);
}

QRect fitInArea(const QRect& current, const QSize& minimum, const QSize& area) {
    if (area.isEmpty())
        return current;
    if (minimum.width() > area.width() || minimum.height() > area.height())
        return QRect();
    // Along each side: the start moved in only as far as leaves room for the
    // minimum, then the length cut to the room left after it.
    const auto fit = [](int start, int length, int least, int room) {
        least = std::max(least, 0);
        const int placed = std::clamp(start, 0, room - least);
        return std::pair(placed, std::clamp(length, least, room - placed));
    };
    const auto [x, width] = fit(current.x(), current.width(), minimum.width(), area.width());
    const auto [y, height] = fit(current.y(), current.height(), minimum.height(), area.height());
    return QRect(x, y, width, height);
}

QVector<QRect> availableScreenAreas() {
    QVector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

} // namespace tsui
