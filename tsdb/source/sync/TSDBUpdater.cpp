// The updater object: construction under the access object's update
// permission, the user row, the callbacks, commit, and the failure handling
// the two synchronisation entry points share.
#include "tsdb/source/sync/TSDBUpdater.h"

#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "utils/log/Logger.h"

#include <boost/thread/exceptions.hpp>

TSDBUpdater::TSDBUpdater(const std::shared_ptr<TSDBAccess>& access,
                         const ServerConnectionSettings& settings)
    : m_access(access), m_settings(settings) {}

TSDBUpdater::~TSDBUpdater() {
    // Frees the permission this updater was made under, unless a failed run
    // has freed it already (a later updater may hold it by now).
    if (m_access && m_ownsLock && m_access->updateLocked())
        m_access->unlockUpdate();
}

std::shared_ptr<TSDBAccess> TSDBUpdater::lockAccess(SQLDB*& store) const {
    store = nullptr;
    if (m_access)
        store = m_access->store();
    if (store == nullptr)
        return nullptr;
    return m_access;
}

void TSDBUpdater::readUser() {
    SQLDB* store = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(store);
    if (!access)
        return;
    try {
        tsu::optional<DBUser> user = store->selectOne<DBUser>("user", "");
        _user = user ? *user : DBUser();
    } catch (const std::exception&) {
        // an unreadable user table leaves the record as it was
    }
    if (_user.version > kDatabaseVersion)
        throw TSDBException(10);
}

void TSDBUpdater::setCommentaryCallback(CommentaryCallback callback) {
    m_commentary = std::move(callback);
}

void TSDBUpdater::setExceptionCallback(ExceptionCallback callback) {
    m_exception = std::move(callback);
}

void TSDBUpdater::setProgressCallback(ProgressCallback callback) {
    m_progress = std::move(callback);
}

void TSDBUpdater::comment(const ParamString& text) const {
    if (m_commentary)
        m_commentary(text);
}

void TSDBUpdater::progress(int percent) const {
    if (m_progress)
        m_progress(percent);
}

void TSDBUpdater::reportException(const ParamString& title, const ParamString& message) const {
    if (m_exception)
        m_exception(title, message);
}

bool TSDBUpdater::commit() {
    const char* f = "TSDBUpdater::commit";
    TS_LOG_DEBUG(f) << "=== TSDBUpdater::commit called ===";
    SQLDB* store = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(store);
    if (!access) {
        TS_LOG_DEBUG(f) << "Commit failed - no access or sqldb available";
        return false;
    }
    TS_LOG_DEBUG(f) << "Access and sqldb available";
    TS_LOG_DEBUG(f) << "Current updater state: "
                    << (m_state == kUpdated ? "kUpdated" : "NOT_kUpdated");
    if (m_state != kUpdated) {
        TS_LOG_DEBUG(f) << "Commit failed - state is not kUpdated";
        return false;
    }
    TS_LOG_DEBUG(f) << "Calling finishUpdate()...";
    const bool published = access->publishUpdate();
    TS_LOG_DEBUG(f) << "finishUpdate() result: " << (published ? "SUCCESS" : "FAILED");
    return published;
}

void TSDBUpdater::failRun() {
    m_state = kFailed;
    SQLDB* store = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(store);
    // A country's transaction left open by the failure is rolled back, so
    // the countries committed before stay and nothing half-written does.
    if (store != nullptr)
        store->rollbackIfOpen();
    if (m_access && m_ownsLock && m_access->updateLocked())
        m_access->unlockUpdate();
    m_ownsLock = false;
}

bool TSDBUpdater::runGuarded(const std::function<void()>& work) {
    if (m_state == kFailed)
        return false;
    const ParamString title("An error occurred trying to synchronise the database");
    try {
        work();
        return m_state != kFailed;
    } catch (const boost::thread_interrupted&) {
        comment(ParamString("Update cancelled"));
        failRun();
    } catch (const std::exception& e) {
        reportException(title, ParamString(ustring(e.what())));
        failRun();
    } catch (...) {
        reportException(title, ParamString("Unknown exception"));
        failRun();
    }
    return false;
}
