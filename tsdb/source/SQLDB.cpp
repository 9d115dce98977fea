/*
 * Turns record descriptors into CREATE TABLE statements and holds the checks and rollback helper
 * that go with them. columnDefinitions passes each column name through checkIdentifier before
 * splicing it in, because SQL cannot bind names as parameters, then takes its type from sqlType
 * and runs the finished text through exec.
 */
#include "tsdb/source/SQLDB.h"

const char* SQLDB::sqlType(const ustring& typeName) {
    if (typeName.compare_cstr("std::string") == 0 || typeName.compare_cstr("ustring") == 0 ||
        typeName.compare_cstr("md5Array_t") == 0)
        return "TEXT";
    if (typeName.compare_cstr("float") == 0 || typeName.compare_cstr("double") == 0)
        return "REAL";
    if (typeName.compare_cstr("DB_BLOB_t") == 0)
        return "BLOB";
    if (typeName.compare_cstr("int64_t") == 0)
        return "BIGINT";
    // Type words not listed above end up here.
    return "INTEGER";
}

void SQLDB::checkIdentifier(const ustring& name) {
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name.view())
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_');
    if (!ok)
        throw SQLException("invalid SQL name");
}

void SQLDB::rollbackIfOpen() noexcept {
    try {
        // inTransaction is inside the try as well, since an exception leaving a noexcept function
        // would end the process.
        if (inTransaction())
            rollback();
    } catch (const std::exception&) {
        // the store has logged its error; the caller is already failing
    }
}

void SQLDB::columnDefinitions(const ustring& head, const DBFieldDescriptorList& descriptors,
                              bool unique) {
    ustring sql = head + " (";
    for (const DBFieldDescriptor& d : descriptors) {
        checkIdentifier(d.localColumn);
        const char* type = sqlType(d.typeName);
        sql += d.localColumn + " " + type;
        // The key flag has no effect on TEXT, REAL or BLOB columns.
        if (d.primaryKey &&
            (std::string_view(type) == "INTEGER" || std::string_view(type) == "BIGINT"))
            sql += " PRIMARY KEY";
        sql += ",";
    }
    if (supportsOnConflict() && unique) {
        sql += "UNIQUE(";
        for (const DBFieldDescriptor& d : descriptors)
            sql += d.localColumn + ",";
        // Drops the comma after the last column.
        sql.resize(sql.size() - 1);
        sql += ") ON CONFLICT IGNORE";
    } else {
        sql.resize(sql.size() - 1);
    }
    sql += ");";
    exec(sql);
}
