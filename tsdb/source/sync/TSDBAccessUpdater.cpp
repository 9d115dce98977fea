// The access object's factory of its one updater. It lives with the
// synchronisation, which the access object's own library does not include.
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"

std::unique_ptr<TSDBUpdater> TSDBAccess::createUpdater(const ServerConnectionSettings& settings) {
    std::shared_ptr<TSDBAccess> self = m_self.lock();
    if (!self || !lockUpdate())
        return nullptr;
    // From here the updater owns the permission: its destructor frees it,
    // also when reading the user row refuses a newer database.
    auto updater = std::make_unique<TSDBUpdater>(self, settings);
    updater->readUser();
    return updater;
}
