// The command-line document's settings, read from the user's preferences.
#include "app/TSDocumentCmdLine.h"

#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"

#include <mutex>
#include <shared_mutex>

namespace {

// Holds the preferences' read lock for a scope.

} // namespace

TSDocumentCmdLineWithAppPrefs::TSDocumentCmdLineWithAppPrefs(const Reader& reader)
    : TSDocumentCmdLine(reader) {}

UFileSpecCore TSDocumentCmdLineWithAppPrefs::dataFolder() const {
    TSPreferences::ReadLock lock;
    return UFileSpecCore(TSPreferences::instance().dataFolder());
}

ustring TSDocumentCmdLineWithAppPrefs::userUnits() const {
    TSPreferences::ReadLock lock;
    return TSPreferences::instance().value(ustring("UserUnits"));
}

// The stored check-settings name when a built-in profile or one of the
// user's has it, else the configured default.
ustring TSDocumentCmdLineWithAppPrefs::localProfileName() const {
    ustring name;
    UFileSpecCore folder;
    {
        TSPreferences::ReadLock lock;
        name = TSPreferences::instance().value(ustring("LocalProfileName"));
        folder = UFileSpecCore(TSPreferences::instance().dataFolder());
    }
    ustring fallback = getConfigValue(ustring("DEFAULTSETTING"));
    if (fallback.empty())
        fallback = ustring("Default");
    if (name.empty() || name == ustring(":Default"))
        return fallback;
    if (find_localised_resource(ustring("Required/Settings/DefaultSet/") + name + ".mvs").is_file())
        return name;
    UFileSpecCore own = folder;
    own.append(ustring("Settings"));
    own.append(name + ".mvs");
    if (folder.is_directory() && !own.is_file())
        return fallback;
    return name;
}

bool TSDocumentCmdLineWithAppPrefs::allowAnyCharacter() const {
    return TSPreferences::isSet("AllowAnyCharacter");
}

bool TSDocumentCmdLineWithAppPrefs::allowLongFilenames() const {
    return TSPreferences::isSet("AllowLongFilenames");
}
