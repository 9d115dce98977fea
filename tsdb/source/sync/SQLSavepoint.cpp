/*
 * Groups database statements under a named SQL savepoint, which the destructor undoes unless
 * release ran first.
 */
#include "tsdb/source/sync/SQLSavepoint.h"

#include "utils/log/Logger.h"

SQLSavepoint::SQLSavepoint(SQLDB& db, const char* name) : m_db(db), m_name(name) {
    SQLDB::checkIdentifier(m_name);
    m_db.exec(ustring("SAVEPOINT ") + m_name + ";");
}

SQLSavepoint::~SQLSavepoint() {
    if (!m_open)
        return;
    try {
        // ROLLBACK TO undoes the changes but keeps the savepoint on the stack, so RELEASE has to
        // follow.
        m_db.exec(ustring("ROLLBACK TO ") + m_name + ";");
        m_db.exec(ustring("RELEASE ") + m_name + ";");
    } catch (const std::exception& e) {
        TS_LOG_ERROR("SQLSavepoint") << "Failed to roll back " << m_name << ": " << e.what();
    }
}

void SQLSavepoint::release() {
    m_db.exec(ustring("RELEASE ") + m_name + ";");
    m_open = false;
}
