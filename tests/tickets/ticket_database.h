// The reference database of the ticket tests: the tsdb reference data plus
// the ticket extras (a GWG publisher, asymmetric bleeds, a variable size,
// style 4 and its colours), opened once per test binary.
#pragma once

#include "tsdb/reference_data.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/tsdb_fixture.h"

#include <cstdlib>
#include <memory>

namespace tickettest {

class TicketDatabase {
  public:
    // The shared reader of the process-wide database.
    static std::shared_ptr<TSDBReader> reader() { return instance().mReader; }
    static std::shared_ptr<TSDBAccess> access() { return instance().mAccess; }
    static std::string folder() { return instance().mScratch.path(); }

  private:
    TicketDatabase() {
        ::setenv("TS_APPDATA_DIR", mScratch.file("appdata").c_str(), 1);
        const std::string build = mScratch.file("build.db");
        TSDBAccess::Options options;
        options.keys = DBKeySettings::defaults();
        {
            SQLiteDB::Options o;
            o.pad = options.keys.pagePad();
            SQLiteDB db(UFileSpecCore(build.c_str()), o);
            tsdbtest::fillReferenceData(db);
            tsdbtest::fillTicketReferenceData(db);
        }
        TSDBSpec spec;
        spec.path = UFileSpecCore(mScratch.file("shared.db").c_str());
        tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), spec.path, options.keys);
        mAccess = TSDBAccess::open(spec, options);
        if (mAccess)
            mReader = mAccess->getReader();
    }
    static TicketDatabase& instance() {
        static TicketDatabase database;
        return database;
    }

    tsdbtest::ScratchFolder mScratch;
    std::shared_ptr<TSDBAccess> mAccess;
    std::shared_ptr<TSDBReader> mReader;
};

} // namespace tickettest
