#include "SubWindowPlaces.h"

#include <QMdiArea>
#include <QMdiSubWindow>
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
            const QSize room = area->viewport()->size();
            for (const QMdiSubWindow* sub : area->subWindowList()) {
                if (!sub->isVisible())
                    continue;
                const QRect frame = sub->frameGeometry();
                const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
                const bool squeezed =
                    frame.width() < least.width() || frame.height() < least.height();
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
