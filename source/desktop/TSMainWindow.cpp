#include "desktop/TSMainWindow.h"

#include "widgets/ScreenPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QUrl>

namespace tsui {

const char* const kMainWindowPosKey = "TSMainWindow_pos";
const char* const kMainWindowSizeKey = "TSMainWindow_size";
const char* const kMainWindowMaxKey = "TSMainWindow_max";

namespace {

QSettings windowSettings() {
    return QSettings(QStringLiteral("corvalen"), QStringLiteral("tessarin"));
}

// A stored value of the type, or the default when it is missing or holds
// something else.
template <typename T> T readValue(const QSettings& settings, const char* key, const T& fallback) {
    QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() || !value.convert(qMetaTypeId<T>()))
        return fallback;
    return value.value<T>();
}

} // namespace

QList<QUrl> droppedLocalFiles(const QMimeData* data) {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.push_back(url);
    return files;
}

TSMainWindow::TSMainWindow() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("TSMainWindow"));
    setWindowTitle(QStringLiteral("Tessarin"));
    setAcceptDrops(true);

    const QSettings settings = windowSettings();
    const int maximised = readValue<int>(settings, kMainWindowMaxKey, -1);
    const QPoint pos = readValue<QPoint>(settings, kMainWindowPosKey, QPoint(-1, -1));
    const QSize size = readValue<QSize>(settings, kMainWindowSizeKey, QSize(-1, -1));
    if (pos == QPoint(-1, -1) || size == QSize(-1, -1)) {
        // Nothing saved: a window manager maximises the window; without one
        // (or while it has not yet) it stands at a size that shows its menus.
        const QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(firstWindowGeometry(screen != nullptr ? screen->availableGeometry() : QRect(),
                                        minimumSizeHint()));
        showMaximized();
        return;
    }
    move(placeOnScreens(pos, size, availableScreenAreas()));
    resize(size);
    if (maximised == 1)
        showMaximized();
    else
        show();
}

void TSMainWindow::closeEvent(QCloseEvent* event) {
    {
        QSettings settings = windowSettings();
        settings.setValue(QLatin1String(kMainWindowPosKey), pos());
        settings.setValue(QLatin1String(kMainWindowSizeKey), size());
        settings.setValue(QLatin1String(kMainWindowMaxKey),
                          windowState().testFlag(Qt::WindowMaximized) ? 1 : 0);
    }
    QMainWindow::closeEvent(event);
    // Quits the running event loop. With none running there is nothing to
    // quit, and a quit then would make every later local loop (a dialog's
    // exec) return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

void TSMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void TSMainWindow::dropEvent(QDropEvent* event) {
    // Only local files: anything else would reach the application as an
    // empty path, which names the working folder.
    for (const QUrl& url : droppedLocalFiles(event->mimeData())) {
        QFileOpenEvent open(url);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &open);
    }
    event->acceptProposedAction();
}

} // namespace tsui
