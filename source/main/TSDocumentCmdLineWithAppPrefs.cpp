// The command-line document's settings, read from the user's preferences.
#include "main/TSDocumentCmdLine.h"

#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"

#include <mutex>
#include <shared_mutex>

namespace {

// Holds the preferences' read lock for a scope.
class PrefsReadLock {
  public:
    PrefsReadLock() { TSPreferences::instance().lockForRead(); }
    ~PrefsReadLock() { TSPreferences::instance().unlockRead(); }
};

// Only the exact texts "true" and "1" count as on; an empty value or "yes" is off.
bool prefIsTrue(const char* key) {
    PrefsReadLock lock;
    const ustring value = TSPreferences::instance().value(ustring(key));
    return value == ustring("true") || value == ustring("1");
}

} // namespace

TSDocumentCmdLineWithAppPrefs::TSDocumentCmdLineWithAppPrefs(const Reader& reader)
    : TSDocumentCmdLine(reader) {}

// The path is copied into the result while the lock is held, so it stays valid after the lock is
// released.
UFileSpecCore TSDocumentCmdLineWithAppPrefs::dataFolder() const {
    PrefsReadLock lock;
    return UFileSpecCore(TSPreferences::instance().dataFolder());
}

ustring TSDocumentCmdLineWithAppPrefs::userUnits() const {
    PrefsReadLock lock;
    return TSPreferences::instance().value(ustring("UserUnits"));
}

// The stored check-settings name when a built-in profile or one of the
// user's has it, else the configured default.
ustring TSDocumentCmdLineWithAppPrefs::localProfileName() const {
    ustring name;
    UFileSpecCore folder;
    {
        // Name and folder are read under one lock, so they belong to the same state of the
        // preferences. The scope ends before the configuration and file lookups, which then run
        // without the lock.
        PrefsReadLock lock;
        name = TSPreferences::instance().value(ustring("LocalProfileName"));
        folder = UFileSpecCore(TSPreferences::instance().dataFolder());
    }
    ustring fallback = getConfigValue(ustring("DEFAULTSETTING"));
    if (fallback.empty())
        fallback = ustring("Default");
    // ":Default" is the preference's initial value and stands for the configured default, not for
    // a profile file of that name.
    if (name.empty() || name == ustring(":Default"))
        return fallback;
    // Built-in profiles are tried first, so a name found there needs no look into the user's
    // folder.
    if (find_localised_resource(ustring("Required/Settings/DefaultSet/") + name + ".mvs").is_file())
        return name;
    // For the name "Newsprint" and the data folder /data this gives /data/Settings/Newsprint.mvs.
    UFileSpecCore own = folder;
    own.append(ustring("Settings"));
    own.append(name + ".mvs");
    // A missing profile file counts against the name only if the data folder itself can be
    // reached. Otherwise nothing can be said about the user's profiles, and the stored name is
    // returned unchecked.
    if (folder.is_directory() && !own.is_file())
        return fallback;
    return name;
}

bool TSDocumentCmdLineWithAppPrefs::allowAnyCharacter() const {
    return prefIsTrue("AllowAnyCharacter");
}

bool TSDocumentCmdLineWithAppPrefs::allowLongFilenames() const {
    return prefIsTrue("AllowLongFilenames");
}
