// The form loader of every window: Qt's loader plus the program's classes.
#include "main/ui/CustomWidgetLoader.h"

#include "main/ui/UiResources.h"
#include "main/ui/WebView.h"

#include <QDir>
#include <QFile>

CustomWidgetLoader::CustomWidgetLoader() : QUiLoader(nullptr) {
    // Relative paths inside a form, such as those of icons, are resolved against this folder.
    setWorkingDirectory(QDir(uiResourcesFolder()));
}

QWidget* CustomWidgetLoader::createWidget(const QString& className, QWidget* parent,
                                          const QString& name) {
    auto found = registry.find(className);
    // The registry is asked first, so an entry can replace even a class that Qt knows. An entry
    // with an empty function is passed over and the normal lookup goes on.
    if (found != registry.end() && found->second)
        return found->second(parent, name);
    if (className == QLatin1String("QWebEngineView"))
        return createWebView(parent, name);
    return QUiLoader::createWidget(className, parent, name);
}

// Null means that the form was not found, could not be opened or could not be built. A parent
// takes ownership of the new widget; without one it belongs to the caller.
QWidget* loadFormResource(CustomWidgetLoader& loader, const QString& fileName, QWidget* parent) {
    const QString path = uiResourcePath(fileName);
    if (path.isEmpty())
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return loader.load(&file, parent);
}
