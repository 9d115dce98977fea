// Saving and restoring window geometry, with the cascade of windows of one
// kind.
#include "widgets/WindowState.h"

#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/UstringQt.h"
#include "widgets/WindowStateHex.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <map>
#include <memory>

namespace {

// Windows restored and not yet saved, by settings key, in the order they
// were restored. Guarded pointers: a window destroyed without being saved
// drops out instead of leaving a dangling entry.
using OpenWindows = std::multimap<QString, QPointer<QObject>>;

OpenWindows& openWindows() {
    static OpenWindows windows; // GUI thread only
    return windows;
}

// The cascade step, in pixels right and down.
constexpr int kCascadeOffset = 23;

QWidget* geometryWidget(QObject* object) {
    QWidget* widget = qobject_cast<QWidget*>(object);
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return widget;
}

QString stateKey(const QObject* object) {
    return object->objectName() + QStringLiteral("_window");
}

// The settings, or null when the store cannot be opened (then nothing is
// restored and nothing saved).
std::unique_ptr<UserSettings> openSettings() {
    try {
        return std::make_unique<UserSettings>();
    } catch (const std::exception& e) {
        TS_LOG_WARN("openSettings") << "window state unavailable: " << e.what();
        return nullptr;
    }
}

// Moves the widget beside the open window of the same key furthest right
// (the first one listed while the best place is the origin). Entries of
// destroyed windows are dropped on the way.
void cascade(const QString& key, const QObject* window, QWidget* widget) {
    OpenWindows& windows = openWindows();
    QPoint best(0, 0);
    auto [it, end] = windows.equal_range(key);
    while (it != end) {
        QWidget* open = geometryWidget(it->second.data());
        if (open == nullptr) {
            it = windows.erase(it);
            continue;
        }
        if (it->second.data() == window) { // restored twice: not beside itself
            ++it;
            continue;
        }
        const QPoint pos = open->pos();
        if (best.isNull() || pos.x() > best.x())
            best = pos;
        ++it;
    }
    if (best.isNull())
        return;
    widget->move(best + QPoint(kCascadeOffset, kCascadeOffset));
    // Restoring its own geometry fits the moved window into the screen.
    widget->restoreGeometry(widget->saveGeometry());
}

// The window's entry under the key, or the end of the list.
OpenWindows::iterator openWindowEntry(const QString& key, const QObject* window) {
    auto [it, end] = openWindows().equal_range(key);
    for (; it != end; ++it)
        if (it->second.data() == window)
            return it;
    return openWindows().end();
}

} // namespace

bool loadWindowState(QObject* window) {
    QWidget* widget = geometryWidget(window);
    // A window without a name has no key of its own: it would take the
    // place of any other unnamed window.
    if (widget == nullptr || window->objectName().isEmpty())
        return false;
    const QString key = stateKey(window);
    std::unique_ptr<UserSettings> settings = openSettings();
    if (!settings)
        return false;
    const ustring hex = settings->get_string(toUstring(key), ustring());
    if (hex.empty())
        return false;
    QByteArray geometry;
    if (hex.size() > std::size_t(kMaxWindowStateHexLength) ||
        !readWindowStateHex(QByteArray(hex.c_str(), int(hex.size())), geometry) ||
        !widget->restoreGeometry(geometry)) {
        TS_LOG_WARN("loadWindowState") << "damaged window state ignored: " << toUstring(key);
        return false;
    }
    const ustring extra =
        settings->get_string(toUstring(key + QStringLiteral("_extra")), ustring());
    if (!extra.empty())
        QMetaObject::invokeMethod(window, "loadExtraState", Qt::DirectConnection,
                                  Q_ARG(QString, toQString(extra)));
    cascade(key, window, widget);
    if (openWindowEntry(key, window) == openWindows().end())
        openWindows().emplace(key, QPointer<QObject>(window));
    return true;
}

void saveWindowState(QObject* window) {
    QWidget* widget = geometryWidget(window);
    if (widget == nullptr || window->objectName().isEmpty())
        return;
    const QString key = stateKey(window);
    if (std::unique_ptr<UserSettings> settings = openSettings()) {
        const QByteArray hex = widget->saveGeometry().toHex();
        settings->set_string(toUstring(key), ustring(hex.constData(), std::size_t(hex.size())));
        // Asked only of windows that have it: invokeMethod warns on the others.
        QString extra;
        if (window->metaObject()->indexOfMethod("saveExtraState()") >= 0 &&
            QMetaObject::invokeMethod(window, "saveExtraState", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, extra)))
            settings->set_string(toUstring(key + QStringLiteral("_extra")), toUstring(extra));
    }
    auto entry = openWindowEntry(key, window);
    if (entry != openWindows().end())
        openWindows().erase(entry);
}

int openWindowCount(const QString& objectName) {
    const QString key = objectName + QStringLiteral("_window");
    int count = 0;
    auto [it, end] = openWindows().equal_range(key);
    for (; it != end; ++it)
        count += it->second.isNull() ? 0 : 1;
    return count;
}
