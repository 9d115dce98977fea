/*
 * Reads and writes one path per settings key, through a UserSettings object made for each call.
 * Both functions catch std::exception, log it with the key and return normally, so a file dialog
 * goes on working when the settings fail.
 */
#include "widgets/RememberedPaths.h"

#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/UstringQt.h"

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
    // The try block covers opening the settings as well as the write, since either may throw.
    try {
        UserSettings settings;
        settings.set_string(settingsKey, toUstring(path));
    } catch (const std::exception& error) {
        TS_LOG_WARN("TSFileDialog") << "cannot remember " << settingsKey << ": " << error.what();
    }
}

} // namespace filedialog
