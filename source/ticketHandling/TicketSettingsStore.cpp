// Loading, saving, copying and listing the whole preferences object;
// passwords go to the secret store when one answers.

#include "ticketHandling/TicketSettings.h"

#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/secret/SecretStore.h"

#include <exception>
#include <iostream>
#include <string_view>
#include <utility>

namespace {

// Reached through setSecretStore and currentSecretStore, which hold secretStoreLock while they
// touch the pointer.
std::shared_ptr<SecretStore>& secretStore() {
    static std::shared_ptr<SecretStore> store;
    return store;
}
std::mutex& secretStoreLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// ---- Loading, saving, copying, listing -------------------------------------

std::shared_ptr<SecretStore> TSPreferences::setSecretStore(std::shared_ptr<SecretStore> store) {
    // The previous store is handed back, so a caller can put it back later. A null store makes
    // loadAll and saveAll treat secret entries like the others.
    std::lock_guard<std::mutex> hold(secretStoreLock());
    return std::exchange(secretStore(), std::move(store));
}

namespace {
// Returns a copy of the pointer: the lock is held just for the copy, and the store stays alive for
// a running load or save even if setSecretStore replaces it meanwhile.
std::shared_ptr<SecretStore> currentSecretStore() {
    std::lock_guard<std::mutex> hold(secretStoreLock());
    return secretStore();
}
} // namespace

bool TSPreferences::loadAll(ustring* failure) {
    if (failure != nullptr)
        failure->clear();
    try {
        UserSettings settings;
        // Without the marker that saveAll writes, the entries keep their present values and the
        // load still counts as a success.
        if (settings.get_int("TessarinPrefs", 0) != 0) {
            const std::shared_ptr<SecretStore> secrets = currentSecretStore();
            for (OnePrefAbstract* e : mEntries) {
                if (!e->secret || !secrets) {
                    e->loadFromRegistry(settings);
                    continue;
                }
                ustring kept;
                // The fallback "\x01" tells a missing key from one stored with an empty string.
                const bool inFile = settings.get_string(e->key, "\x01") != "\x01";
                // The store's value wins over the settings file, and a leftover copy in the file
                // is removed.
                if (secrets->lookup(e->key, kept)) {
                    e->setFromString(kept);
                    if (inFile)
                        settings.remove(e->key);
                    continue;
                }
                e->loadFromRegistry(settings);
                // A password still in the settings file moves to the store;
                // it leaves the file only once the store confirmed it.
                if (inFile && secrets->store(e->key, e->text()))
                    settings.remove(e->key);
            }
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSPreferences::loadAll") << "cannot read the preferences: " << e.what();
        if (failure != nullptr)
            *failure = ustring(e.what());
        // Needed after a failure too: an exception at the third entry leaves the first two already
        // loaded.
        resetConfigCache();
        return false;
    }
    resetConfigCache();
    return true;
}

bool TSPreferences::saveAll(ustring* failure) const {
    const auto fail = [failure](const ustring& reason) {
        TS_LOG_ERROR("TSPreferences::saveAll") << "cannot write the preferences: " << reason;
        if (failure != nullptr)
            *failure = reason;
        return false;
    };
    try {
        UserSettings settings;
        const std::shared_ptr<SecretStore> secrets = currentSecretStore();
        for (const OnePrefAbstract* e : mEntries) {
            if (e->secret && secrets) {
                const ustring text = e->text();
                // An empty secret is removed from the store rather than stored as an empty string.
                // When the store reports failure, the entry goes on to saveToRegistry, and a later
                // loadAll tries to move it.
                const bool kept =
                    text.empty() ? secrets->remove(e->key) : secrets->store(e->key, text);
                if (kept) {
                    settings.remove(e->key);
                    continue;
                }
            }
            e->saveToRegistry(settings);
        }
        // Written after the entries, so an exception among them ends the save before this call
        // sets the marker.
        settings.set_int("TessarinPrefs", 1);
        if (settings.folder().empty())
            return fail("no settings key is set");
        if (settings.write_failed())
            return fail(ustring(std::string_view(settings.write_failure())));
    } catch (const std::exception& e) {
        return fail(ustring(e.what()));
    } catch (...) {
        return fail("unknown exception");
    }
    if (failure != nullptr)
        failure->clear();
    return true;
}

void TSPreferences::copyAll(const TSPreferences& other) {
    // Entries are paired by position, so both objects must list them in the same order; a surplus
    // on either side is left alone.
    for (std::size_t i = 0; i < mEntries.size() && i < other.mEntries.size(); ++i) {
        // copyFrom has to stay the left operand: it runs for each pair, while the cache is reset
        // just for DatabaseSpec and when copyFrom returned true.
        if (mEntries[i]->copyFrom(*other.mEntries[i]) && mEntries[i] == &DatabaseSpec)
            resetConfigCache();
    }
}

void TSPreferences::printAll(std::ostream& out) const {
    for (const OnePrefAbstract* e : mEntries) {
        if (!e->listed)
            continue;
        out << e->key.str() << ' ';
        e->print(out);
        out << '\n';
    }
}

void TSPreferences::printAll() const {
    printAll(std::cout);
}
