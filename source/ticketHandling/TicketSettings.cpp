// The preferences object: its entries by key, the one object of the process,
// and the text views of single entries. The configuration values, the
// entries' text forms, the lock, the announcements, loading and saving and
// the derived answers each have a file TicketSettings<Part>.cpp.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/system/MachineIdentity.h"

#include <exception>
#include <initializer_list>

// ---- The preferences object ------------------------------------------------

TSPreferences::TSPreferences() {
    for (OnePrefAbstract* secretEntry :
         std::initializer_list<OnePrefAbstract*>{&mysql_password, &hgdll_password, &ProxyPassword})
        secretEntry->secret = true;
    // Only the default: the value stays empty until reset or loaded
    // without a stored one.
    OperatorName.defaultValue = computer_name();
}

TSPreferences::~TSPreferences() = default;

void TSPreferences::registerEntry(OnePrefAbstract* entry) {
    mEntries.push_back(entry);
    mByKey.emplace(entry->key, entry);
}

TSPreferences& TSPreferences::instance() {
    static TSPreferences& preferences = []() -> TSPreferences& {
        static TSPreferences global;
        // A new data folder brings its own configuration copy.
        global.prefChanged.connect([](const ustring& key) {
            if (key == "DatabaseSpec")
                resetConfigCache();
        });
        return global;
    }();
    return preferences;
}

bool TSPreferences::isGlobal() const {
    return this == &instance();
}

OnePrefAbstract* TSPreferences::entry(const ustring& key) {
    auto found = mByKey.find(key);
    return found == mByKey.end() ? nullptr : found->second;
}

const OnePrefAbstract* TSPreferences::entry(const ustring& key) const {
    auto found = mByKey.find(key);
    return found == mByKey.end() ? nullptr : found->second;
}

ustring TSPreferences::value(const ustring& key) const {
    if (const OnePrefAbstract* found = entry(key))
        return found->text();
    auto extra = mExtraValues.find(key);
    return extra == mExtraValues.end() ? ustring() : extra->second;
}

void TSPreferences::setValue(const ustring& key, const ustring& newValue) {
    preferencesinternal::WriteLockUnlessHeld lock(*this);
    if (OnePrefAbstract* found = entry(key)) {
        const ustring before = found->text();
        if (found == &private1 && newValue.empty())
            private1.value = private1.defaultValue; // an unset mask grants everything
        else
            found->setFromString(newValue);
        if (found->text() != before)
            found->notifyChanged();
    } else {
        auto extra = mExtraValues.find(key);
        if (extra == mExtraValues.end() || extra->second != newValue) {
            mExtraValues[key] = newValue;
            prefChanged_(key);
        }
    }
}
