// A shared database file as the access object finds it: the reference data
// with the user row at a chosen version, encoded with the keys, and access
// options with quick lock and busy waits. Used by the access tests and the
// synchronisation tests.
#pragma once

#include "reference_data.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBAccess.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace tsdbtest {

inline TSDBAccess::Options quickAccessOptions() {
    TSDBAccess::Options o;
    o.keys = DBKeySettings::defaults();
    o.lockTries = 3;
    o.lockWait = std::chrono::milliseconds(20);
    o.busyStep = std::chrono::milliseconds(20);
    o.busyLimit = std::chrono::milliseconds(2000);
    return o;
}

// Builds the file at buildPath (replaced), runs extraSql on it and writes
// its encoded form to target.
inline void writeSharedDatabase(const std::string& buildPath, const UFileSpecCore& target,
                                const DBKeySettings& keys, int version, const char* extraSql = "") {
    std::remove(buildPath.c_str());
    {
        SQLiteDB::Options o;
        o.pad = keys.pagePad();
        SQLiteDB db(UFileSpecCore(buildPath.c_str()), o);
        ReferenceShape shape;
        shape.publishersPerCountry = 1;
        fillReferenceData(db, shape);
        db.exec("UPDATE user SET version=?;", {int64_t(version)});
        db.exec(extraSql);
    }
    tsdb::writeEncodedCopy(UFileSpecCore(buildPath.c_str()), target, keys);
}

// The reference data, changed by sql (with its bound values) when it is
// not empty, built at target + ".build" and encoded with the default keys
// at target: a database file as the preference DatabaseSpec names it.
// Answers target.
inline std::string encodedReferenceDatabase(const std::string& target, const ustring& sql = {},
                                            const std::vector<SQLValue>& values = {}) {
    const std::string build = target + ".build";
    const DBKeySettings keys = DBKeySettings::defaults();
    std::remove(build.c_str());
    {
        SQLiteDB::Options o;
        o.pad = keys.pagePad();
        SQLiteDB db(UFileSpecCore(build.c_str()), o);
        fillReferenceData(db);
        if (!sql.empty())
            db.exec(sql, values);
    }
    tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), UFileSpecCore(target.c_str()), keys);
    return target;
}

} // namespace tsdbtest
