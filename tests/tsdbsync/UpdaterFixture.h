// An opened access object over a shared database file in a scratch folder,
// for the updater tests: the reference data (tests/tsdb) with a chosen user
// version, a private application-data folder and quick lock waits.
#pragma once

#include "tsdb/shared_database.h"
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
        tsdbtest::writeSharedDatabase(scratch.file("build.db"), spec.path, options.keys, version,
                                      extraSql);
    }

    std::shared_ptr<TSDBAccess> open() { return TSDBAccess::open(spec, options); }

    tsdbtest::ScratchFolder scratch;
    TSDBAccess::Options options = tsdbtest::quickAccessOptions();
    TSDBSpec spec;
    ServerConnectionSettings settings;
};

} // namespace tsdbsynctest
