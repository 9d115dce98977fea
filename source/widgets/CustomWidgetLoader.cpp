// The form loader of every window: Qt's loader plus the program's classes.
#include "widgets/CustomWidgetLoader.h"

#include "widgets/UiResources.h"
#include "widgets/WebView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

// Turns .ui forms into widgets. loadFormResource opens the file for loadForm, which holds the
// bytes in memory and checks them before Qt's loader parses them. That parse calls createWidget
// for the form's widgets, so factories must be registered before loading.
CustomWidgetLoader::CustomWidgetLoader() : QUiLoader(nullptr) {
    setWorkingDirectory(QDir(uiResourcesFolder()));
}

QWidget* CustomWidgetLoader::createWidget(const QString& className, QWidget* parent,
                                          const QString& name) {
    auto found = registry.find(className);
    // An entry holding an empty function counts as unregistered; calling it would throw.
    if (found != registry.end() && found->second)
        return found->second(parent, name);
    if (className == QLatin1String("QWebEngineView"))
        return createWebView(parent, name);
    return QUiLoader::createWidget(className, parent, name);
}

namespace {

constexpr qint64 kMaxFormBytes = 16 * 1024 * 1024;

// Whether the form is well-formed XML no deeper than the limit.
bool formIsSound(const QByteArray& bytes, int maxDepth) {
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Siblings do not add up: with a limit of 2, a root with ten children passes, but one
        // grandchild fails.
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return !reader.hasError();
}

} // namespace

QWidget* CustomWidgetLoader::loadForm(QIODevice* device, QWidget* parent) {
    if (device == nullptr || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return nullptr;
    // The extra byte tells a form of exactly 16 MiB, which passes, from a longer one.
    QByteArray bytes = device->read(kMaxFormBytes + 1);
    if (bytes.size() > kMaxFormBytes || !formIsSound(bytes, kMaxFormDepth))
        return nullptr;
    // The read has used up the device, so Qt parses the checked bytes from memory.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return load(&buffer, parent);
}

QWidget* loadFormResource(CustomWidgetLoader& loader, const QString& fileName, QWidget* parent) {
    const QString path = uiResourcePath(fileName);
    if (path.isEmpty())
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return loader.loadForm(&file, parent);
}
