// An opened access object over a shared database file in a scratch folder,
// for the updater tests: the reference data (tests/tsdb) with a chosen user
// version, a private application-data folder and quick lock waits.
#pragma once

#include "tsdb/reference_data.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "tsdb/tsdb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace tsdbsynctest {

class UpdaterFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TS_APPDATA_DIR", scratch.file("appdata").c_str(), 1);
        ::mkdir(scratch.file("shared").c_str(), 0700);
        spec.path = UFileSpecCore(scratch.file("shared/tessarin.db").c_str());
    }

    // A new shared file with the reference data, the user row at version;
    // extra SQL runs on it before it is encoded.
    void writeShared(int version, const char* extraSql = "") {
        const std::string build = scratch.file("build.db");
        std::remove(build.c_str());
        {
            SQLiteDB::Options o;
            o.pad = options.keys.pagePad();
            SQLiteDB db(UFileSpecCore(build.c_str()), o);
            tsdbtest::ReferenceShape shape;
            shape.publishersPerCountry = 1;
            tsdbtest::fillReferenceData(db, shape);
            db.exec("UPDATE user SET version=?;", {int64_t(version)});
            db.exec(extraSql);
        }
        tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), spec.path, options.keys);
    }

    std::shared_ptr<TSDBAccess> open() { return TSDBAccess::open(spec, options); }

    static TSDBAccess::Options quickOptions() {
        TSDBAccess::Options o;
        o.keys = DBKeySettings::defaults();
        o.lockTries = 3;
        o.lockWait = std::chrono::milliseconds(20);
        o.busyStep = std::chrono::milliseconds(20);
        o.busyLimit = std::chrono::milliseconds(2000);
        return o;
    }

    tsdbtest::ScratchFolder scratch;
    TSDBAccess::Options options = quickOptions();
    TSDBSpec spec;
    ServerConnectionSettings settings;
};

} // namespace tsdbsynctest
