// A savepoint on a database connection: what runs between its making and
// release is kept or undone as one, inside or outside a transaction of the
// caller. Destroyed unreleased (an exception or a cancellation), it rolls
// back.
#pragma once

#include "tsdb/source/SQLDB.h"

class SQLSavepoint {
  public:
    SQLSavepoint(SQLDB& db, const char* name);
    ~SQLSavepoint();
    SQLSavepoint(const SQLSavepoint&) = delete;
    SQLSavepoint& operator=(const SQLSavepoint&) = delete;
    void release();

  private:
    SQLDB& m_db;
    ustring m_name;
    bool m_open = true;
};
