// The updater's use of the server's rows: any reply becomes the answer to
// the user query, the date query, the country list and the publications of
// a country. The user row is refreshed or refused, the country list
// replaced or kept; never a crash, a transaction left open or a user table
// with more than one row.
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/sync/HGReply.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "tsdb/source/sync/TSDBUpdaterQueries.h"
#include "utils/log/Logger.h"

#include "fuzz_private_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Serves the same rows for every table.
class ReplyServer : public HGDLLQueryService, public UpdaterQueries {
  public:
    std::vector<HGDLLRow> rows;
    void perform(const ServerConnectionSettings&, const ustring&, const DBUser&,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        for (const HGDLLRow& row : rows)
            handleRow(row);
    }
    void perform(const ServerConnectionSettings&, const DBUser&, const ustring&,
                 const std::vector<ustring>&,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        for (const HGDLLRow& row : rows)
            handleRow(row);
    }
};

SQLDB& database() {
    static SQLiteDB* db = [] {
        const std::string path = FuzzPrivateFolder("hg-updater-rows") + "/db";
        SQLiteDB::Options options; // plain: no page pad
        auto* made = new SQLiteDB(UFileSpecCore(path.c_str()), options);
        tsdb::createUserTable(*made);
        tsdb::createTables(*made);
        return made;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    static const std::shared_ptr<ReplyServer> server = [] {
        auto made = std::make_shared<ReplyServer>();
        setHGDLLQueryService(made);
        setUpdaterQueries(made);
        return made;
    }();
    // The frame's rows point into the body.
    const std::string body(reinterpret_cast<const char*>(data), size);
    HGReplyFrame frame;
    try {
        frameHGReply(body, frame, "Ordinal 1 (fuzz)");
    } catch (const HGDLL_exception&) {
        return 0;
    }
    server->rows.clear();
    for (std::string_view row : frame.rows)
        server->rows.push_back(buildHGRow(frame.columns, row));

    SQLDB& db = database();
    db.exec("DELETE FROM user;");
    db.exec("INSERT INTO user(userID, part1, part2, password, version) "
            "VALUES ('u-1', 'a', 'b', 'c', 4);");
    TSDBUpdater updater(nullptr, ServerConnectionSettings());
    try {
        updater.getAndUpdateUserRecord(db, true);
    } catch (const TSDBException&) {
    }
    try {
        updater.synchroniseCountryList(&db);
    } catch (const TSDBException&) {
    }
    try {
        db.createTempTable<DBPublisherPublication>("temp_countryPublications");
        insertQueryRows<DBPublisherPublication>(db, ServerConnectionSettings(), DBUser(),
                                                "temp_countryPublications", {"DE", "u-1"});
        std::vector<DBPublisherPublication> out;
        db.select(DBPublisherPublication::fieldDescriptors(), "temp_countryPublications", "", out);
    } catch (const TSDBException&) {
    }
    std::set<ustring> users;
    db.singleColumnQuery("SELECT count(*) FROM user;", users);
    if (db.inTransaction() || users.size() != 1 || !(*users.begin() == ustring("1")))
        std::abort();
    return 0;
}
