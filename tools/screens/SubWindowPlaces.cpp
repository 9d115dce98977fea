/*
 * Inspects a live widget tree for misplaced or squeezed parts and reports them, changing nothing.
 * One search compares the frames of shown sub-windows with their area's viewport and their least
 * size; describe() turns such a record into a line. The other compares the geometry of sibling
 * widgets, and findOverlapsInSubWindows applies it to the contents of sub-windows. Hidden widgets
 * are skipped, so windows must be shown before a search.
 */
#include "SubWindowPlaces.h"

#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>
#include <QWidget>

QString SubWindowOutside::describe() const {
    QString text = QStringLiteral("'%1' at %2,%3 %4 x %5 px, its area %6 x %7")
                       .arg(window)
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(area.width())
                       .arg(area.height());
    // Left empty for a window that is only out of place.
    if (!least.isEmpty())
        text +=
            QStringLiteral(", below its least size %1 x %2").arg(least.width()).arg(least.height());
    return text;
}

std::vector<SubWindowOutside> findSubWindowsOutside(const QList<QWidget*>& windows) {
    std::vector<SubWindowOutside> found;
    for (const QWidget* window : windows) {
        if (window == nullptr || !window->isVisible())
            continue;
        for (const QMdiArea* area : window->findChildren<QMdiArea*>()) {
            if (!area->isVisible())
                continue;
            // The viewport and not the area, as sub-window frames are in the viewport's
            // coordinates.
            const QSize room = area->viewport()->size();
            for (const QMdiSubWindow* sub : area->subWindowList()) {
                if (!sub->isVisible())
                    continue;
                const QRect frame = sub->frameGeometry();
                // The larger of hint and set minimum in each direction: 640 x 400 and 600 x 480
                // give 640 x 480.
                const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
                const bool squeezed =
                    frame.width() < least.width() || frame.height() < least.height();
                // Maximised windows are excused from this test, not from the size test. In a room
                // of 800 x 560, a frame at 30,60 of 900 x 700 reaches 930,760 and is outside; one
                // that just fills the room is inside.
                const bool outside =
                    !sub->isMaximized() && !QRect(QPoint(0, 0), room).contains(frame);
                if (!squeezed && !outside)
                    continue;
                QString name = sub->windowTitle();
                if (name.isEmpty())
                    name = QString::fromLatin1(sub->metaObject()->className()) + QLatin1Char('#') +
                           sub->objectName();
                found.push_back({name, frame, room, squeezed ? least : QSize()});
            }
        }
    }
    return found;
}

QStringList findOverlappingParts(const QWidget& window) {
    QStringList found;
    if (!window.isVisible())
        return found;
    // The text is read as a Qt property, so labels and buttons need no cast; a widget without one
    // gives only its name.
    const auto name = [](const QWidget* widget) {
        const QString text = widget->property("text").toString();
        return (widget->objectName().isEmpty()
                    ? QString::fromLatin1(widget->metaObject()->className())
                    : widget->objectName()) +
               (text.isEmpty() ? QString() : QStringLiteral(" '") + text + QLatin1Char('\''));
    };
    std::vector<const QWidget*> parents{&window};
    for (const QWidget* child : window.findChildren<QWidget*>())
        parents.push_back(child);
    for (const QWidget* parent : parents) {
        if (parent->layout() == nullptr || !parent->isVisible())
            continue;
        // Widgets in nested layouts of the parent are its children too.
        std::vector<const QWidget*> placed;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && child->isVisible() &&
                parent->layout()->indexOf(child) >= 0)
                placed.push_back(child);
        }
        // Starting j after i takes each pair once. Both geometries are in the parent's
        // coordinates, and parts that merely touch do not intersect.
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                if (placed[i]->geometry().intersects(placed[j]->geometry()))
                    found.push_back(name(parent) + QStringLiteral(": ") + name(placed[i]) +
                                    QStringLiteral(" / ") + name(placed[j]));
    }
    return found;
}

QStringList findOverlapsInSubWindows(const QList<QWidget*>& windows) {
    QStringList found;
    for (const QWidget* window : windows) {
        if (window == nullptr || !window->isVisible())
            continue;
        // An inner widget that is itself hidden adds nothing, as findOverlappingParts returns
        // early.
        for (const QMdiArea* area : window->findChildren<QMdiArea*>())
            for (const QMdiSubWindow* sub : area->subWindowList())
                if (sub->isVisible() && sub->widget() != nullptr)
                    for (const QString& overlap : findOverlappingParts(*sub->widget()))
                        found.push_back(QStringLiteral("'%1': ").arg(sub->windowTitle()) + overlap);
    }
    return found;
}
