// Where the GUI finds its resource files.
#include "widgets/UiResources.h"

#include "utils/file/ResourceFolders.h"
#include "utils/string/UstringQt.h"

namespace {

QString g_folder; // GUI thread only; empty = the resources folder beside the program

} // namespace

QString uiResourcesFolder() {
    if (!g_folder.isEmpty())
        return g_folder;
    const ustring folder = resources_folder().path_text();
    return toQString(folder);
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
    return toQString(path);
}
