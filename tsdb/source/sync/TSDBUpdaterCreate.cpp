// Creation of a new database for the service user, the refresh of the user
// row from the server, and the country list.
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/HGDLLQueries.h"
#include "tsdb/source/sync/SQLSavepoint.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"
#include "utils/time/UDateTime.h"

#include <boost/thread/thread.hpp>

namespace {

const char* const kUnexpectedReply =
    "The database server returned an unexpected response. Please contact support if this issue "
    "persists.";

// The fields the server keeps for the user and the credentials: a change of
// any of them is published; the version and the sync stamp are not.
bool sameUser(const DBUser& a, const DBUser& b) {
    return a.userID == b.userID && a.countryCode == b.countryCode &&
           a.refreshHours == b.refreshHours && a.trackUploads == b.trackUploads &&
           a.trackDiscards == b.trackDiscards && a.userType == b.userType && a.part1 == b.part1 &&
           a.part2 == b.part2 && a.password == b.password;
}

const char* yesNo(const ustring& text) {
    return text.empty() ? "NO" : "YES";
}

} // namespace

void TSDBUpdater::performQuery(HGDLLHTTPQuery& query) {
    // A cancel that arrives while the query runs surfaces at the second point, before the caller
    // uses the result. boost::thread_interrupted is not a std::exception, so callers need a
    // handler of its own or a catch-all to clean up after it.
    boost::this_thread::interruption_point();
    query.perform();
    boost::this_thread::interruption_point();
}

// Replaces the whole of _user, including the credentials held in memory. Unlike readUser it lets a
// read error through, so the caller's transaction fails with it.
void TSDBUpdater::readUserRow(SQLDB& db) {
    tsu::optional<DBUser> user = db.selectOne<DBUser>("user", "");
    _user = user ? *user : DBUser();
}

// Builds the database in one transaction: user row, tables, then the user's own country. The
// country list follows in a second transaction. False means only that no store was open; rejected
// credentials and every other failure leave as exceptions, after the store has been closed.
bool TSDBUpdater::create(const ServiceCredentials& credentials) {
    const char* f = "TSDBUpdater::create";
    TS_LOG_DEBUG(f) << "=== TSDBUpdater::create called ===";
    TS_LOG_DEBUG(f) << "User data - part1: " << credentials.part1;
    TS_LOG_DEBUG(f) << "User data - part2: " << credentials.part2;
    TS_LOG_DEBUG(f) << "User data - password provided: " << yesNo(credentials.password);
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access) {
        TS_LOG_DEBUG(f) << "TSDBUpdater::create failed - no access or sqldb";
        return false;
    }
    // Whatever fails, the half-made database is rolled back and the access
    // object keeps no connection to it.
    const auto abandon = [&] {
        // The rollback needs the connection that closeStore drops, so it comes first, and db must
        // not be used once this has run.
        db->rollbackIfOpen();
        access->closeStore();
    };
    try {
        TS_LOG_DEBUG(f) << "Beginning database transaction...";
        db->exec("BEGIN;");
        TS_LOG_DEBUG(f) << "Setting user credentials in _user object...";
        // getAndUpdateUserRecord takes no credentials as arguments: it sends what _user holds, so
        // these fields must be set before the call.
        _user.part1 = credentials.part1;
        _user.part2 = credentials.part2;
        _user.password = credentials.password;
        TS_LOG_DEBUG(f) << "Calling getAndUpdateUserRecord for user validation and sync...";
        if (!getAndUpdateUserRecord(*db, false)) {
            TS_LOG_DEBUG(f)
                << "getAndUpdateUserRecord failed - invalid user credentials or sync error";
            // A plain return would skip the handlers below and leave the transaction open, so the
            // rejection is raised as an exception and passes through abandon.
            throw TSDBException(4);
        }
        TS_LOG_DEBUG(f) << "User record validated and synced successfully";
        TS_LOG_DEBUG(f) << "Creating database tables...";
        // The user table and its row are already there, made by getAndUpdateUserRecord in this
        // same transaction. createTables has to accept that table and leave its row alone, since
        // the row is read back next.
        tsdb::createTables(*db);
        TS_LOG_DEBUG(f) << "All database tables created successfully";
        TS_LOG_DEBUG(f) << "Reading back user record to get country code...";
        readUserRow(*db);
        TS_LOG_DEBUG(f) << "User country code: " << _user.countryCode;
        TS_LOG_DEBUG(f) << "Inserting default country record for: " << _user.countryCode;
        // The country code comes from the server's user row, hence the read-back before it. The
        // row must exist before synchroniseCountryList runs, which replaces the table but carries
        // each old choice over by code.
        db->insert<DBCountry>("country", DBCountry{_user.countryCode, ustring(), "ALL"});
        // synchroniseCountryList issues its own BEGIN, and SQLite refuses a BEGIN inside an open
        // transaction, so this one has to end first. If the list then fails, rollback no longer
        // undoes the tables; createNew removes the working copy instead.
        db->commitTransaction();
        TS_LOG_DEBUG(f) << "Database transaction committed successfully";
        synchroniseCountryList(db);
        TS_LOG_DEBUG(f) << "Country list synchronised successfully";
    } catch (const TSDBException& e) {
        TS_LOG_ERROR(f) << "TSDBException in create(): " << e.what();
        TS_LOG_ERROR(f) << "Exception code: " << e.code();
        abandon();
        throw;
    } catch (const boost::thread_interrupted&) {
        // The user (or the job pool) cancelled: no failure to report.
        TS_LOG_INFO(f) << "the creation was cancelled";
        abandon();
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << "std::exception in create(): " << e.what();
        abandon();
        throw;
    } catch (...) {
        TS_LOG_ERROR(f) << "Unknown exception in create()";
        abandon();
        throw;
    }
    TS_LOG_DEBUG(f) << "TSDBUpdater::create completed successfully";
    return true;
}

// Replaces the stored user row with the server's and stamps it. False means that the credentials
// were rejected, with the reason in m_rejectionCode and m_rejectionMessage; any other failure
// throws. Either way the savepoint, still unreleased, puts the old row back. It works inside a
// caller's transaction, as in create, or without one.
bool TSDBUpdater::getAndUpdateUserRecord(SQLDB& db, bool setSyncDate) {
    const char* f = "TSDBUpdater::getAndUpdateUserRecord";
    TS_LOG_DEBUG(f) << "=== getAndUpdateUserRecord called ===";
    TS_LOG_DEBUG(f) << "setSyncDate flag: " << (setSyncDate ? "TRUE" : "FALSE");
    TS_LOG_DEBUG(f) << "Using stored _user credentials";
    TS_LOG_DEBUG(f) << "User credentials - part1: " << _user.part1;
    TS_LOG_DEBUG(f) << "User credentials - part2: " << _user.part2;
    TS_LOG_DEBUG(f) << "User credentials - password provided: " << yesNo(_user.password);
    m_rejectionCode = 0;
    m_rejectionMessage = ustring();
    // This copy serves three times: as the credentials sent to the server, as the credentials
    // written back into the new row, and as the state the new row is compared with.
    const DBUser previous = _user;

    TS_LOG_DEBUG(f) << "Creating user table if not exists...";
    tsdb::createUserTable(db);
    TS_LOG_DEBUG(f) << "Checking for existing user records...";
    // Read before the replace, because the old sync stamp is needed afterwards and an empty reply
    // is judged by whether a row was stored.
    tsu::optional<DBUser> stored = db.selectOne<DBUser>("user", "");
    if (stored)
        TS_LOG_DEBUG(f) << "Found existing user record with userID: " << stored->userID;
    else
        TS_LOG_DEBUG(f) << "No existing user record found";

    // The old row goes only together with the new one's arrival and stamp:
    // the replace, the date and the stamp are kept or undone as one.
    SQLSavepoint replace(db, "user_replace");
    TS_LOG_DEBUG(f) << "Performing HGDLL user replace query...";
    TS_LOG_DEBUG(f) << "HGDLL sync URL: " << m_settings.syncURL;
    int received = 0;
    try {
        HGDLLReplace<DBUser> query(m_settings, db, previous, ustring("user"));
        performQuery(query);
        received = query.insertedCount() + query.failedCount();
        if (query.failedCount() > 0)
            // The table refused the server's row: the old row stays.
            throw SQLException(ustring("the user row could not be stored"));
    } catch (const HGDLL_exception& e) {
        TS_LOG_DEBUG(f) << "HGDLL exception caught in getAndUpdateUserRecord:";
        TS_LOG_DEBUG(f) << "  Exception code: " << e.code();
        TS_LOG_DEBUG(f) << "  Exception message: " << e.what();
        // Only these three codes count as a refusal of the credentials. Code 1001, for example, is
        // recorded and answered with false, while a code such as 3 finds no reason here and is
        // rethrown as an error.
        const char* reason = e.code() == 1000   ? "  Reason: Invalid username - returning false"
                             : e.code() == 1001 ? "  Reason: Invalid password - returning false"
                             : e.code() == 1006 ? "  Reason: Account not approved - returning false"
                                                : nullptr;
        if (reason == nullptr) {
            TS_LOG_DEBUG(f) << "  Reason: Other HGDLL error - rethrowing";
            throw;
        }
        TS_LOG_DEBUG(f) << reason;
        m_rejectionCode = e.code();
        m_rejectionMessage = ustring(e.what());
        return false;
    }
    if (received > 1) {
        // One user answers to one set of credentials: several rows are a
        // damaged reply, not a choice.
        TS_LOG_ERROR(f) << "the user query returned " << received << " rows";
        throw HGDLL_exception(3, ustring(kUnexpectedReply));
    }
    // An empty reply is a rejection only when no row was stored before. It gets code 1000, the one
    // handled above as an invalid username, so callers see the same kind of refusal.
    if (received == 0 && !stored) {
        // Nothing to validate the credentials against: a rejection, never a
        // user row made of the credentials alone.
        TS_LOG_DEBUG(f) << "  Reason: no user record for the credentials - returning false";
        m_rejectionCode = 1000;
        m_rejectionMessage = ustring("The server returned no user record for these credentials.");
        return false;
    }
    TS_LOG_DEBUG(f) << "HGDLL user replace query completed successfully";

    TS_LOG_DEBUG(f) << "Determining sync date...";
    ustring syncTime;
    // The new stamp is the server's date, not the local clock. Without setSyncDate the stamp of
    // the earlier row is carried over, since the replaced row would otherwise lose it; a new user
    // starts with an empty one.
    if (setSyncDate) {
        TS_LOG_DEBUG(f) << "Getting current date from server...";
        HGDLLGetDate date(m_settings, previous);
        performQuery(date);
        if (!date.date().is_null())
            syncTime = date.date().iso8601(true);
        TS_LOG_DEBUG(f) << "Server date retrieved: " << syncTime;
    } else if (stored) {
        syncTime = stored->syncTime;
        TS_LOG_DEBUG(f) << "Using existing sync time: " << syncTime;
    } else {
        TS_LOG_DEBUG(f) << "No sync date set - new user creation";
    }

    TS_LOG_DEBUG(f) << "Setting database version and updating user record...";
    _user.version = kDatabaseVersion;
    TS_LOG_DEBUG(f) << "Executing user UPDATE SQL statement...";
    // The statement has no WHERE because at most one row can be left: a reply of several rows has
    // thrown above. The credentials come from previous, so the row keeps the ones just used,
    // whatever the reply held in those columns.
    db.exec(
        "UPDATE user SET part1=?, part2=?, password=?, version=?, syncTime=?;",
        {previous.part1, previous.part2, previous.password, int64_t(kDatabaseVersion), syncTime});
    replace.release();

    TS_LOG_DEBUG(f) << "Reading back updated user record...";
    readUserRow(db);
    // The credentials were just written from previous, so a difference normally comes from the
    // fields the server keeps. A new stamp alone does not count. In create, previous holds little
    // more than the credentials, so the server's user ID or country sets kUpdated, without which
    // commit refuses to publish.
    if (sameUser(_user, previous)) {
        TS_LOG_DEBUG(f) << "User record was not changed";
    } else {
        TS_LOG_DEBUG(f) << "User record was updated - setting state to kUpdated";
        m_state = kUpdated;
    }
    TS_LOG_DEBUG(f) << "getAndUpdateUserRecord returning true - success";
    return true;
}

void TSDBUpdater::synchroniseCountryList(SQLDB* db) {
    const char* f = "TSDBUpdater::synchroniseCountryList";
    std::shared_ptr<TSDBAccess> access;
    if (db == nullptr) {
        access = lockAccess(db);
        if (!access)
            return;
    }
    // Begun outside the try block: if BEGIN fails because the caller has a transaction open, the
    // handlers below do not roll that transaction back.
    db->exec("BEGIN;");
    try {
        // The reply is collected in a temporary table, so the country table stays untouched until
        // the query has succeeded. Rows are later copied with SELECT *, which pairs columns by
        // position, so both tables need the same column order.
        db->createTempTable<DBCountry>("temp_country");
        {
            HGDLLGetCountries query(m_settings, *db, _user, ustring("temp_country"));
            performQuery(query);
        }
        // Must run before the DELETE, while the old choices still exist. If country holds GB and
        // the server sends GB and FR, GB keeps its choice and FR gets NULL, as the subquery finds
        // no row for it.
        db->exec("UPDATE temp_country SET choice = (SELECT choice FROM country WHERE "
                 "country.code = temp_country.code);");
        db->exec("DELETE FROM country;");
        // One row per code, the first the server sent: a code listed twice
        // would otherwise be two countries, and a look-up by code would
        // find none.
        db->exec("INSERT INTO country SELECT * FROM temp_country WHERE rowid IN (SELECT "
                 "min(rowid) FROM temp_country GROUP BY code) ORDER BY rowid;");
        // A temporary table lasts as long as its connection, so without the drop the next call
        // could not create it afresh. After a failure the rollback removes it, as it was created
        // in this transaction.
        db->exec("DROP TABLE temp_country;");
        db->commitTransaction();
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << "Exception in synchroniseCountryList: " << e.what();
        try {
            // Guarded separately so that a failing rollback is only logged and the throw below
            // still passes on the original error.
            db->rollback();
        } catch (const std::exception& r) {
            TS_LOG_ERROR(f) << "Failed to rollback transaction: " << r.what();
        }
        throw;
    } catch (...) {
        // A cancellation too leaves the old list and no open transaction.
        db->rollbackIfOpen();
        throw;
    }
}

void TSDBAccess::closeStore() {
    // Pointers obtained earlier from store() must not be used after this; lockAccess answers null
    // once the store is closed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_store.reset();
}

std::shared_ptr<TSDBAccess> TSDBAccess::createNew(const TSDBSpec& spec,
                                                  const ServerConnectionSettings& settings,
                                                  const ServiceCredentials& credentials) {
    return createNew(spec, Options(), settings, credentials);
}

// Creates the database in a working copy and publishes it through commit as the last step. Null
// means a refused spec or a step that answered false; exceptions are passed on. Each failure after
// the two checks on spec removes the working copy again.
std::shared_ptr<TSDBAccess> TSDBAccess::createNew(const TSDBSpec& spec, const Options& options,
                                                  const ServerConnectionSettings& settings,
                                                  const ServiceCredentials& credentials) {
    const char* f = "TSDBAccess::createNew";
    if (!spec.isFileDatabase()) {
        TS_LOG_ERROR(f) << "only a database file can be created";
        return nullptr;
    }
    if (spec.path.exists()) {
        TS_LOG_ERROR(f) << "a file is already at " << spec.path.path() << "; it is kept";
        return nullptr;
    }
    std::shared_ptr<TSDBAccess> access = create(new TSDBAccess(spec, options));
    // The working copy of an earlier database of the name goes: the new
    // database starts from an empty file.
    const auto removeCopy = [&access] {
        // The connection is closed before its files are deleted. The side files have to go too:
        // SQLite could take a leftover journal or write-ahead log for part of the new database.
        access->closeStore();
        access->m_stampKnown = false;
        for (const char* suffix : {"", ".source", "-journal", "-wal", "-shm"}) {
            const UFileSpecCore old = access->besideCopy(suffix);
            if (old.exists())
                old.remove();
        }
    };
    bool created = false;
    try {
        removeCopy();
        access->openStore();
        // The updater is local to the try block, so its destructor has freed the update permission
        // before a handler or the check of created runs.
        std::unique_ptr<TSDBUpdater> updater = access->createUpdater(settings);
        // The chain stops at the first failure: no updater when the permission is taken, false
        // from create without a store, false from commit unless the state is kUpdated. None of
        // these throws, so the check below does the clean-up.
        created = updater && updater->create(credentials) && updater->commit();
    } catch (const boost::thread_interrupted&) {
        removeCopy();
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << "the database could not be created: " << e.what();
        removeCopy();
        throw;
    } catch (...) {
        TS_LOG_ERROR(f) << "the database could not be created: unknown exception";
        removeCopy();
        throw;
    }
    if (!created) {
        TS_LOG_ERROR(f) << "the database could not be created";
        removeCopy();
        return nullptr;
    }
    return access;
}
