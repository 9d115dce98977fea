// ui-walk FILE...: reads each file the way the desktop program reads its
// GUI resources and prints one line per file:
//   PATH <tab> KIND <tab> RESULT <tab> DETAIL
// .svg and .png files become icons through loadIcon at 16 and 64 pixels
// (RESULT icon, or empty when no icon came out); .ui files are loaded by
// CustomWidgetLoader (form, or no-widget); .xml files are read as main_ui.xml
// (menus, or refused with the reason). Other files are skipped. The exit
// status is 0 when every file was read (whatever the result), 2 on usage.
#include "desktop/MainUiFile.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/Icons.h"
#include "widgets/UiResources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Pixels of the icon's picture at that size that are not fully transparent.
int paintedPixels(const QIcon& icon, int size) {
    if (icon.isNull())
        return 0;
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) != 0;
    return painted;
}

// The file is linked alone into a folder of its own, so that the icon is
// made of it and not of a neighbour with the other extension.
QString walkIcon(const QString& path, const QString& extension) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return QStringLiteral("empty\tno temporary folder");
    const QString name = QStringLiteral("walk.") + extension;
    if (!QFile::link(QFileInfo(path).absoluteFilePath(), folder.filePath(name)))
        return QStringLiteral("empty\tcannot link the file");
    setUiResourcesFolder(folder.path());
    QString detail;
    bool empty = false;
    for (const int size : {16, 64}) {
        const QIcon icon = loadIcon(name, size);
        const QSize actual = icon.isNull() ? QSize() : icon.availableSizes().value(0);
        const int painted = paintedPixels(icon, size);
        // An icon that paints nothing is as empty as none.
        empty = empty || painted == 0;
        detail += QStringLiteral("%1:%2x%3 painted %4 ")
                      .arg(size)
                      .arg(actual.width())
                      .arg(actual.height())
                      .arg(painted);
    }
    setUiResourcesFolder(QString());
    return (empty ? QStringLiteral("empty\t") : QStringLiteral("icon\t")) + detail.trimmed();
}

QString walkForm(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no-widget\tcannot open");
    CustomWidgetLoader loader;
    std::unique_ptr<QWidget> widget(loader.loadForm(&file));
    if (!widget)
        return QStringLiteral("no-widget\t") + loader.errorString().simplified();
    return QStringLiteral("form\t%1 %2 children")
        .arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->findChildren<QObject*>().size());
}

QString walkMainUi(const QString& path) {
    try {
        const tsui::MainUiDeclarations declared = tsui::readMainUiFile(path);
        return QStringLiteral("menus\t%1 actions %2 menus")
            .arg(declared.actions.size())
            .arg(declared.menus.size());
    } catch (const std::exception& e) {
        return QStringLiteral("refused\t") + QString::fromUtf8(e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: ui-walk FILE...\n");
        return 2;
    }
    for (const QString& path : files) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        QString kind = suffix;
        QString result;
        if (!QFileInfo(path).isFile())
            result = QStringLiteral("missing\tno such file");
        else if (suffix == "svg" || suffix == "png")
            result = walkIcon(path, suffix);
        else if (suffix == "ui")
            result = walkForm(path);
        else if (suffix == "xml")
            result = walkMainUi(path);
        else {
            kind = QStringLiteral("other");
            result = QStringLiteral("skipped\t");
        }
        const QString line = path + '\t' + kind + '\t' + result.replace('\n', ' ');
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
