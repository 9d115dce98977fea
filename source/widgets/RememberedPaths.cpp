#include "widgets/RememberedPaths.h"

#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <exception>

namespace filedialog {

ustring rememberedPath(const ustring& settingsKey) {
    try {
        UserSettings settings;
        return settings.get_string(settingsKey, ustring());
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSFileDialog") << "cannot read " << settingsKey << ": " << error.what();
        return ustring();
    }
}

void rememberPath(const ustring& settingsKey, const QString& path) {
    // No path is no choice: the remembered one stays.
    if (path.isEmpty())
        return;
    try {
        UserSettings settings;
        settings.set_string(settingsKey, utext(path));
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSFileDialog") << "cannot remember " << settingsKey << ": " << error.what();
    }
}

QString qtext(const ustring& text) {
    return QString::fromUtf8(text.c_str(), int(text.size()));
}

ustring utext(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return ustring(bytes.constData(), ustring::size_type(bytes.size()));
}

} // namespace filedialog
