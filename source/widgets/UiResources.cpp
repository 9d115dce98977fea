// Where the GUI finds its resource files.
#include "widgets/UiResources.h"

#include "utils/file/ResourceFolders.h"

namespace {

QString g_folder; // GUI thread only; empty = the resources folder beside the program

ustring toUstring(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return ustring(utf8.constData(), std::size_t(utf8.size()));
}

} // namespace

QString uiResourcesFolder() {
    if (!g_folder.isEmpty())
        return g_folder;
    const ustring folder = resources_folder().path_text();
    return QString::fromUtf8(folder.c_str(), int(folder.size()));
}

void setUiResourcesFolder(const QString& folder) {
    g_folder = folder;
}

QString uiResourcePath(const QString& relative) {
    if (relative.isEmpty())
        return QString();
    const UFileSpecCore found =
        g_folder.isEmpty() ? find_localised_resource(toUstring(relative))
                           : find_localised_resource_in(UFileSpecCore(toUstring(g_folder)),
                                                        ui_language_code(), toUstring(relative));
    const ustring path = found.path_text();
    return QString::fromUtf8(path.c_str(), int(path.size()));
}
