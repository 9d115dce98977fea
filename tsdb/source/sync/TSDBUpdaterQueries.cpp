/*
 * Routes the updater's server queries and guards groups of database changes with savepoints.
 * performUpdaterQuery takes the registered UpdaterQueries, or a DefaultQueries when none is set,
 * and passes each reply row to the caller's handler. The default sends a query without parameters
 * to the HGDLLQueryService and looks up the operation for one with parameters by table name. The
 * registered object is shared between threads under a mutex, which is not held while a query runs.
 */
#include "tsdb/source/sync/TSDBUpdaterQueries.h"

#include "tsdb/source/sync/HGDLLTCPQuery.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_queriesMutex;
// Guarded by g_queriesMutex; null means that DefaultQueries is used.
std::shared_ptr<UpdaterQueries> g_queries;

// The server operation (ordinal, reply layout version) of each table.
struct TableOperation {
    const char* table;
    int ordinal;
    int version;
};
// Searched only for queries with parameters; the name must match exactly, and a table without an
// entry is refused with TSDBException.
constexpr TableOperation kOperations[] = {
    {"user", 1, 1},
    {"temp_country", 2, 1},
    {"temp_countryPublications", 5, 1},
    {"temp_this_country_publication_updates", 6, 1},
    {"publisher", 8, 2},
    {"publication", 9, 2},
    {"section", 10, 3},
    {"colour", 11, 1},
    {"mechspec", 12, 1},
    {"size", 13, 1},
    {"style", 14, 1},
    {"", 24, 1},
    {"temp_colourProfile", 25, 2},
};

// An HG query of one table whose rows go to a handler.
class TableQuery : public HGDLLHTTPQuery {
  public:
    TableQuery(const ServerConnectionSettings& settings, const TableOperation& operation,
               const DBUser& credentials, const std::vector<ustring>& requestParameters,
               const std::function<void(const HGDLLRow&)>& handleRow)
        : HGDLLHTTPQuery(settings, operation.ordinal, operation.version, ustring(operation.table)),
          m_handleRow(handleRow) {
        // The request fields have to be filled before perform is called on the query.
        part1 = credentials.part1;
        part2 = credentials.part2;
        password = credentials.password;
        parameters = requestParameters;
    }
    void handleReply(const HGDLLRow& row) override { m_handleRow(row); }

  private:
    // A reference, not a copy: the handler must outlive the query, as it does in
    // DefaultQueries::perform, where both end with the call.
    const std::function<void(const HGDLLRow&)>& m_handleRow;
};

class DefaultQueries : public UpdaterQueries {
  public:
    void perform(const ServerConnectionSettings& settings, const DBUser& credentials,
                 const ustring& table, const std::vector<ustring>& parameters,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        if (parameters.empty()) {
            std::shared_ptr<HGDLLQueryService> service = hgdllQueryService();
            if (!service)
                throw TSDBException(9);
            service->perform(settings, table, credentials, handleRow);
            return;
        }
        for (const TableOperation& operation : kOperations) {
            if (table.compare_cstr(operation.table) == 0) {
                TableQuery query(settings, operation, credentials, parameters, handleRow);
                query.perform();
                return;
            }
        }
        TS_LOG_ERROR("performUpdaterQuery") << "no server operation for table " << table;
        throw TSDBException(9);
    }
};

} // namespace

void setUpdaterQueries(std::shared_ptr<UpdaterQueries> queries) {
    std::lock_guard<std::mutex> lock(g_queriesMutex);
    // Affects later queries only; one already running holds its own shared pointer to the previous
    // object.
    g_queries = std::move(queries);
}

void performUpdaterQuery(const ServerConnectionSettings& settings, const DBUser& credentials,
                         const ustring& table, const std::vector<ustring>& parameters,
                         const std::function<void(const HGDLLRow&)>& handleRow) {
    std::shared_ptr<UpdaterQueries> queries;
    {
        std::lock_guard<std::mutex> lock(g_queriesMutex);
        // Copied under the lock and used outside it, so a slow query does not block
        // setUpdaterQueries.
        queries = g_queries;
    }
    if (!queries)
        queries = std::make_shared<DefaultQueries>();
    boost::this_thread::interruption_point();
    queries->perform(settings, credentials, table, parameters, handleRow);
    boost::this_thread::interruption_point();
}

void logRefusedRow(const char* what) {
    TS_LOG_ERROR("HGDLLInsert::handleReply") << "Failed to insert record: " << what;
}

SQLSavepoint::SQLSavepoint(SQLDB& db, const char* name) : m_db(db), m_name(name) {
    // An identifier cannot be bound as a parameter, so the name is checked before it is joined
    // into SQL. If this or the SAVEPOINT throws, the destructor does not run and nothing is rolled
    // back.
    SQLDB::checkIdentifier(m_name);
    m_db.exec(ustring("SAVEPOINT ") + m_name + ";");
}

SQLSavepoint::~SQLSavepoint() {
    if (!m_open)
        return;
    // An exception leaving a destructor would end the program, so a failed rollback is logged
    // instead.
    try {
        m_db.exec(ustring("ROLLBACK TO ") + m_name + ";");
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        m_db.exec(ustring("RELEASE ") + m_name + ";");
    } catch (const std::exception& e) {
        TS_LOG_ERROR("SQLSavepoint") << "Failed to roll back " << m_name << ": " << e.what();
    }
}

void SQLSavepoint::release() {
    m_db.exec(ustring("RELEASE ") + m_name + ";");
    // Cleared only after RELEASE has succeeded; if that throws, the destructor still rolls back.
    m_open = false;
}
